#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

/** Keeps the keyboard-shortcut switch equal across every open editor of the same product
    and wrapper type in the process. Message thread only. */
namespace zavUiShortcuts
{
/** One per open editor. */
struct Subscription
{
    Subscription() = default;
    ~Subscription();

    std::atomic<int32_t>* stateSlot = nullptr;
    juce::String productName;
    int wrapperType = 0;
    std::function<void()> onChange;

    JUCE_DECLARE_NON_COPYABLE (Subscription)
};

/** Registers the subscription unless it is already registered. */
void subscribe (Subscription&);

/** Removes the subscription; safe during a broadcast and for one never registered. */
void unsubscribe (Subscription&);

/** Writes the new state into every other subscription of the same product and wrapper
    type and calls its onChange. Does nothing for the Standalone wrapper type. */
void broadcast (std::atomic<int32_t>* senderSlot, const juce::String& productName, int wrapperType, int32_t newState);

/** Number of registered subscriptions. */
int numSubscriptions();
}

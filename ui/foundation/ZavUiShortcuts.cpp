/*
 * Keeps one list of subscriptions for the process and copies a changed state to those that match
 * the sender's product name and wrapper type. The first valid subscribe creates the list;
 * unsubscribe, broadcast and the count reach it through a pointer that is null before then and
 * after its destruction.
 */
#include "ui/foundation/ZavUiShortcuts.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zavUiShortcuts
{
namespace
{
struct Registry;

/** The registry while it exists; subscriptions and broadcasts at exit find it gone. */
Registry*& existingRegistry()
{
    static Registry* existing = nullptr;
    return existing;
}

/** Subscriptions in registration order. JUCE 7's ListenerList walks last-to-first, so the
    list keeps its own walk positions, which removals during a walk adjust. */
struct Registry
{
    Registry() = default;
    ~Registry() { existingRegistry() = nullptr; }

    juce::Array<Subscription*> entries;
    juce::Array<int*> walkPositions;

    void add (Subscription* s)
    {
        entries.addIfNotAlreadyThere (s);
    }

    void remove (Subscription* s)
    {
        const auto index = entries.indexOf (s);

        if (index < 0)
            return;

        entries.remove (index);

        // A position names the next entry to visit. With A, B, C and B being called it is 2;
        // removing A moves C to 1, so the position drops to 1 and C is not skipped.
        for (auto* position : walkPositions)
            if (index < *position)
                --*position;
    }

    template <typename Fn>
    void call (Fn&& fn)
    {
        int next = 0;
        walkPositions.add (&next);

        while (next < entries.size())
        {
            auto* s = entries.getUnchecked (next++);
            fn (*s);
        }

        // The stored address is that of a local variable, so it has to leave the list before this
        // call returns.
        walkPositions.removeFirstMatchingValue (&next);
    }

    int size() const noexcept { return entries.size(); }
};

Registry& registry()
{
    static Registry list;
    existingRegistry() = &list;
    return list;
}
}

Subscription::~Subscription()
{
    if (stateSlot != nullptr)
    {
        unsubscribe (*this);
        stateSlot = nullptr;
        onChange = nullptr;
    }
}

void subscribe (Subscription& s)
{
    // The broadcast calls onChange unconditionally.
    if (! s.onChange || s.stateSlot == nullptr)
        return;

    registry().add (&s);
}

void unsubscribe (Subscription& s)
{
    if (auto* list = existingRegistry())
        list->remove (&s);
}

void broadcast (std::atomic<int32_t>* senderSlot, const juce::String& productName, int wrapperType, int32_t newState)
{
    if (wrapperType == (int) juce::AudioProcessor::wrapperType_Standalone)
        return;

    auto* list = existingRegistry();

    if (list == nullptr)
        return;

    list->call ([&] (Subscription& s)
    {
        if (s.stateSlot == senderSlot || s.stateSlot == nullptr)
            return;

        if (s.productName != productName || s.wrapperType != wrapperType)
            return;

        // Stored before the callback, which can therefore read the new state from its slot.
        s.stateSlot->store (newState);

        if (s.onChange)
        {
            // A copy keeps the function alive if the callback destroys its own subscription.
            auto callback = s.onChange;
            callback();
        }
    });
}

int numSubscriptions()
{
    if (auto* list = existingRegistry())
        return list->size();

    return 0;
}
}

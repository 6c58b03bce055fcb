#pragma once

#include <atomic>
#include <functional>

#include <juce_events/juce_events.h>

namespace nalvex::rt
{
/** A message-thread timer that runs its callback when poked.

    poke() is a single atomic store, so any thread (the audio thread included) can ask
    for work on the message thread without allocating, locking or posting a message.
    The owner starts the timer once it is fully built. */
class MessageThreadPoller final : private juce::Timer
{
public:
    explicit MessageThreadPoller (std::function<void()> callbackToUse);
    ~MessageThreadPoller() override;

    void poke() noexcept { poked.store (true); }

    using juce::Timer::startTimer;
    using juce::Timer::stopTimer;
    using juce::Timer::isTimerRunning;

    /** Clears the poke flag without running the callback. */
    void clearPoke() noexcept { poked.store (false); }

    bool isPoked() const noexcept { return poked.load(); }

private:
    void timerCallback() override;

    std::function<void()> callback;
    std::atomic<bool> poked { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadPoller)
};
}

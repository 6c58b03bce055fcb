#pragma once

#include <atomic>
#include <functional>

#include <juce_events/juce_events.h>

namespace nalvex::rt
{
/** A message-thread timer that runs its callback when poked.

    poke() is a single atomic store, so any thread (the audio thread included) can ask
    for work on the message thread without allocating, locking or posting a message.
    The owner starts the timer once it is fully built.

    The rule for every timer, poller and async callback an object owns: stop and drain it
    first in the owner's destructor, so that none runs during or after the destructor,
    whichever thread destroys it. Hosts destroy instances on their own threads (JUCE 7's
    LV2 host does so inside every prepareToPlay), and JUCE runs a timer's callback with its
    timer list unlocked, so juce::Timer::stopTimer on another thread neither waits for a
    running callback nor stops one that is about to start. This poller drains itself:
    stopTimer() waits for a running callback and keeps a late one from running, and the
    destructor leaves the timer's own memory to the message thread. Whoever stops it must
    not hold a lock that its callback takes, or the two wait for each other.
*/
class MessageThreadPoller final
{
public:
    explicit MessageThreadPoller (std::function<void()> callbackToUse);

    /** Stops and drains; any thread. */
    ~MessageThreadPoller();

    void poke() noexcept;

    void startTimer (int intervalMilliseconds);

    /** Any thread. Returns once no callback is running; none runs until the next start.
        From inside the callback it returns at once and the callback finishes. */
    void stopTimer();

    bool isTimerRunning() const noexcept;

    /** Clears the poke flag without running the callback. */
    void clearPoke() noexcept;

    bool isPoked() const noexcept;

private:
    class Core;
    Core* core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadPoller)
};
}

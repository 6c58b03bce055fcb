/*
 * Checks when a MessageThreadPoller runs its callback: a poke from whichever thread leaves a mark,
 * and a running timer turns it into a call on the message thread. The test thread is the message
 * thread, so callbacks run only while a test pumps the loop. The tests therefore start the timer,
 * poke, pump until something has happened, then pump several ticks more to catch calls that should
 * not come. The later ones stop or destroy the poller from different threads, during a callback
 * and from inside it.
 */
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/MessageLoop.h"
#include <juce_events/juce_events.h>

#include "processor/MessageThreadPoller.h"

namespace
{
using testing_support::pumpUntil;
using testing_support::pumpSeveralTicks;

// The initialiser makes the test thread the message thread. The pollers are locals of the test
// bodies, so they are gone before it and the counter are.
struct MessageThreadPollerTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::atomic<int> calls { 0 };
};
}

TEST_F (MessageThreadPollerTest, ManyPokesFromAnyThreadRunTheCallbackOnce)
{
    nalvex::rt::MessageThreadPoller poller ([this] { ++calls; });
    poller.startTimer (16);

    for (int i = 0; i < 100; ++i)
        poller.poke();

    std::thread other ([&poller]
    {
        for (int i = 0; i < 1000; ++i)
            poller.poke();
    });
    // Joining before the first pump means all 1100 pokes are in before a tick can be handled,
    // which is why exactly one call is expected.
    other.join();

    ASSERT_TRUE (pumpUntil ([this] { return calls > 0; }));
    pumpSeveralTicks();
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (poller.isPoked());
}

TEST_F (MessageThreadPollerTest, DoesNothingUntilStartedOrPoked)
{
    nalvex::rt::MessageThreadPoller poller ([this] { ++calls; });
    EXPECT_FALSE (poller.isTimerRunning());

    poller.poke();
    pumpSeveralTicks();
    EXPECT_EQ (calls, 0) << "the owner starts the timer";

    // Without this the earlier poke would still stand, and starting the timer would run the
    // callback.
    poller.clearPoke();
    poller.startTimer (16);
    pumpSeveralTicks();
    EXPECT_EQ (calls, 0) << "running without a poke";
}

TEST_F (MessageThreadPollerTest, DestructionOnAnotherThreadWaitsForARunningCallback)
{
    // The callback holds on until the destroying thread has started; a poller that does not
    // drain is gone before the callback finishes.
    std::atomic<bool> entered { false }, destroying { false }, destroyed { false };
    std::atomic<bool> finished { false }, finishedBeforeDestructorReturned { false };

    auto poller = std::make_unique<nalvex::rt::MessageThreadPoller> ([&]
    {
        entered = true;
        // The time limit keeps the message loop from hanging if the other thread never gets as far
        // as destroying.
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;

        while (! destroying.load() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        // Long enough for a destructor that does not wait to return.
        juce::Thread::sleep (100);
        finished = true;
    });

    poller->startTimer (1);
    poller->poke();

    std::thread host ([&]
    {
        while (! entered.load())
            std::this_thread::yield();

        // Set before reset, because reset is expected to block until the callback returns, and the
        // callback is waiting for this flag.
        destroying = true;
        poller.reset();
        // Read straight after the destructor returns and before destroyed lets the test thread go
        // on.
        finishedBeforeDestructorReturned = finished.load();
        destroyed = true;
    });

    // The loop has to be pumped before the join: host waits for the callback to be entered, and
    // that happens only on this thread.
    ASSERT_TRUE (pumpUntil ([&] { return destroyed.load(); }));
    host.join();
    EXPECT_TRUE (finishedBeforeDestructorReturned);

    // And nothing runs afterwards, though the loop goes on and the last poke stands.
    pumpSeveralTicks();
}

TEST_F (MessageThreadPollerTest, NoCallAfterStopOrDestructionAnywhere)
{
    struct Case { const char* name; bool onOtherThread; bool destroy; };
    const Case cases[] {
        { "stopped here", false, false }, { "destroyed here", false, true },
        { "stopped on another thread", true, false }, { "destroyed on another thread", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        calls = 0;
        auto poller = std::make_unique<nalvex::rt::MessageThreadPoller> ([this] { ++calls; });
        poller->startTimer (1);
        poller->poke();
        // Shows that this poller did work, so the silence afterwards comes from stopping or
        // destroying it.
        ASSERT_TRUE (pumpUntil ([this] { return calls > 0; }));

        const auto end = [&] { if (c.destroy) poller.reset(); else poller->stopTimer(); };
        const auto before = calls.load();

        if (c.onOtherThread)
            std::thread (end).join();
        else
            end();

        // A stopped poller is poked once more, so a timer that was still running would show up as
        // an extra call.
        if (poller != nullptr)
            poller->poke();

        pumpSeveralTicks();
        EXPECT_EQ (calls, before);
    }
}

TEST_F (MessageThreadPollerTest, ACallbackMayDestroyItsOwnPoller)
{
    std::unique_ptr<nalvex::rt::MessageThreadPoller> poller;
    // The pointer is declared first, so the lambda can capture it by reference and reset it. The
    // second increment uses the captured this after that, so the callback object has to outlive
    // the poller, and a count of 2 shows that it ran to its end.
    poller = std::make_unique<nalvex::rt::MessageThreadPoller> ([this, &poller]
    {
        ++calls;
        poller.reset();
        ++calls;   // still running after its poller is gone
    });

    poller->startTimer (1);
    poller->poke();

    ASSERT_TRUE (pumpUntil ([&] { return poller == nullptr; }));
    pumpSeveralTicks();
    EXPECT_EQ (calls, 2);
}

TEST_F (MessageThreadPollerTest, PokeFromInsideTheCallbackRunsItAgain)
{
    nalvex::rt::MessageThreadPoller* self = nullptr;
    nalvex::rt::MessageThreadPoller poller ([this, &self]
    {
        // Calls one and two poke again and the third does not, so the count stops at 3. A poller
        // that cleared the poke after the callback, rather than before it, would lose these pokes
        // and stop at 1.
        if (++calls < 3)
            self->poke();
    });
    self = &poller;

    poller.startTimer (16);
    poller.poke();

    ASSERT_TRUE (pumpUntil ([this] { return calls >= 3; }));
    pumpSeveralTicks();
    EXPECT_EQ (calls, 3);
}

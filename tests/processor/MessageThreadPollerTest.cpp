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

    poller.clearPoke();
    poller.startTimer (16);
    pumpSeveralTicks();
    EXPECT_EQ (calls, 0) << "running without a poke";
}

TEST_F (MessageThreadPollerTest, NoCallAfterDestruction)
{
    auto poller = std::make_unique<nalvex::rt::MessageThreadPoller> ([this] { ++calls; });
    poller->startTimer (1);
    poller->poke();
    poller.reset();

    pumpSeveralTicks();
    EXPECT_EQ (calls, 0);
}

TEST_F (MessageThreadPollerTest, PokeFromInsideTheCallbackRunsItAgain)
{
    nalvex::rt::MessageThreadPoller* self = nullptr;
    nalvex::rt::MessageThreadPoller poller ([this, &self]
    {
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

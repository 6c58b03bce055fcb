#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "processor/MessageThreadPoller.h"

namespace
{
/** Runs the message loop until the condition holds or two seconds have passed. */
bool pumpUntil (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Several poller periods of message loop, for checking that nothing more happens. */
void pumpSeveralTicks()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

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

#pragma once

#include <functional>

#include <juce_events/juce_events.h>

namespace testing_support
{
/** Runs the message loop until the condition holds or two seconds have passed. */
inline bool pumpUntil (const std::function<bool()>& condition)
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
inline void pumpSeveralTicks()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}
}

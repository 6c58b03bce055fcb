#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

namespace testing_support
{
/** Runs the message loop until the condition holds or five seconds have passed: a window
    manager and a popup's fade on a loaded machine can take more than two. */
inline bool pumpUntil (const std::function<bool()>& condition, juce::uint32 timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Runs body (0 .. count - 1) on threads of their own, hosts' threads say, while this
    thread runs the message loop; returns when every one has returned. */
inline void runOnThreadsWhilePumping (int count, const std::function<void (int)>& body)
{
    std::atomic<int> running { count };
    std::vector<std::thread> threads;

    for (int i = 0; i < count; ++i)
        threads.emplace_back ([&, i] { body (i); --running; });

    while (running.load() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    for (auto& thread : threads)
        thread.join();
}

/** Several poller periods of message loop, for checking that nothing more happens. */
inline void pumpSeveralTicks()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}
}

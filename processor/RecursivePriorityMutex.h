#pragma once

#include <pthread.h>

#include <juce_core/juce_core.h>

/** A recursive POSIX mutex with the priority-inheritance protocol.
    Satisfies Lockable, so std::scoped_lock and std::unique_lock work with it. */
class RecursivePriorityMutex
{
public:
    RecursivePriorityMutex() noexcept;
    ~RecursivePriorityMutex();

    void lock() noexcept;
    void unlock() noexcept;
    bool try_lock() noexcept;

private:
    pthread_mutex_t mutex;

    JUCE_DECLARE_NON_COPYABLE (RecursivePriorityMutex)
};

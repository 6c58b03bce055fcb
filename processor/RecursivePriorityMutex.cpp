/*
 * Wraps one POSIX mutex that its owning thread may lock again while holding it, with one unlock()
 * due for each successful lock.
 */
#include "processor/RecursivePriorityMutex.h"

RecursivePriorityMutex::RecursivePriorityMutex() noexcept
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);

    // Not every platform offers priority inheritance; a plain recursive mutex is the fallback.
    if (pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT) != 0)
        pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_NONE);

    // The mutex takes its type and protocol from the attributes here, so both are set before this
    // call and the attributes can go right after it.
    pthread_mutex_init (&mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

RecursivePriorityMutex::~RecursivePriorityMutex()
{
    pthread_mutex_destroy (&mutex);
}

void RecursivePriorityMutex::lock() noexcept { pthread_mutex_lock (&mutex); }
void RecursivePriorityMutex::unlock() noexcept { pthread_mutex_unlock (&mutex); }
bool RecursivePriorityMutex::try_lock() noexcept { return pthread_mutex_trylock (&mutex) == 0; }

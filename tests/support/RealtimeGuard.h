#pragma once

#include <cstdint>

/** Counts heap allocations and mutex locks made by the calling thread while a
    RealtimeGuard::Scope is alive. The counting replaces the global operator new and the
    malloc family, and interposes the pthread mutex and rwlock entry points, for the whole
    test binary; other threads and other times pass straight through.
*/
namespace RealtimeGuard
{
    struct Counts
    {
        uint64_t allocations = 0;
        uint64_t locks = 0;
    };

    /** Counts on this thread for its lifetime; nests. */
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope() noexcept;
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    /** Counts gathered on this thread since the last clear. */
    Counts counts() noexcept;
    void clear() noexcept;
}

// Block-sized scratch that lives only through one process call, shared by the instances that run
// on the same thread. A call leaves nothing in its scratch that a later call reads, so the calls a
// thread makes one after the other can use the same memory, which then stays in the cache instead
// of every instance bringing in its own.

#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vortane::engine
{

/** Zeroed floats that start on a cache line, sized on the message thread. */
class ScratchStorage
{
public:
    /** Floats per cache line: scratch arrays start on one. */
    static constexpr size_t lineFloats = 16;

    static constexpr size_t rounded (size_t floats) noexcept { return (floats + lineFloats - 1) / lineFloats * lineFloats; }

    /** Allocates floats zeroed floats (none for 0). */
    void resize (size_t floats);

    float* data() noexcept { return start; }
    size_t size() const noexcept { return count; }

private:
    std::vector<float> storage;
    float* start = nullptr;
    size_t count = 0;
};

/** The process-wide arenas of block-sized scratch.

    The message thread makes sure that there are enough arenas, large enough, for the instances it
    prepares (reserve); the audio threads take one for the length of a process call (Claim) without
    waiting, locking or allocating, and use their own scratch when every arena that is large
    enough is held by another thread. Arenas are freed with the pool, once no instance holds it.
*/
class ScratchPool
{
    struct Arena
    {
        alignas (64) std::atomic<bool> held { false };      // a line of its own: the threads that take it write it
        alignas (64) ScratchStorage memory;
        std::atomic<Arena*> next { nullptr };
    };

public:
    ScratchPool() = default;
    ~ScratchPool();

    /** The pool every instance of this process shares (any thread but an audio thread). */
    static std::shared_ptr<ScratchPool> shared();

    /** Makes sure that at least count arenas hold floats floats or more, adding arenas of the next
        power of two (any thread but an audio thread). */
    void reserve (size_t floats, int count);

    /** The number of arenas (for tests and diagnostics). */
    int size() const;

    /** An arena held while this lives, or none (data() is null). */
    class Claim
    {
    public:
        /** Takes the first free arena that holds floats floats or more; none for 0 floats. */
        Claim (ScratchPool& pool, size_t floats) noexcept
        {
            if (floats == 0)
                return;

            for (auto* a = pool.first.load (std::memory_order_acquire); a != nullptr; a = a->next.load (std::memory_order_acquire))
            {
                // A plain look first: only a free arena's line is written.
                if (a->memory.size() >= floats && ! a->held.load (std::memory_order_relaxed)
                    && ! a->held.exchange (true, std::memory_order_acquire))
                {
                    arena = a;
                    return;
                }
            }
        }

        ~Claim()
        {
            // Everything this call did with the arena happens before the next holder's use of it.
            if (arena != nullptr)
                arena->held.store (false, std::memory_order_release);
        }

        float* data() const noexcept { return arena != nullptr ? arena->memory.data() : nullptr; }
        size_t size() const noexcept { return arena != nullptr ? arena->memory.size() : 0; }

        Claim (const Claim&) = delete;
        Claim& operator= (const Claim&) = delete;

    private:
        Arena* arena = nullptr;
    };

private:
    std::atomic<Arena*> first { nullptr };
    Arena* last = nullptr;
    mutable std::mutex growing;     // reserve and size only
    std::vector<std::unique_ptr<Arena>> arenas;

    ScratchPool (const ScratchPool&) = delete;
    ScratchPool& operator= (const ScratchPool&) = delete;
};

} // namespace vortane::engine

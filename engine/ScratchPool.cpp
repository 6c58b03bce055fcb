// The process-wide scratch arenas (see the header).

#include "engine/ScratchPool.h"

#include <algorithm>
#include <cstdint>

namespace vortane::engine
{

void ScratchStorage::resize (size_t floats)
{
    count = floats;
    storage.assign (floats > 0 ? floats + lineFloats - 1 : 0, 0.0f);

    // The first float of the vector that starts a cache line.
    const auto address = reinterpret_cast<std::uintptr_t> (storage.data());
    const auto line = lineFloats * sizeof (float);
    start = floats > 0 ? storage.data() + (line - address % line) % line / sizeof (float) : nullptr;
}

//==============================================================================
ScratchPool::~ScratchPool() = default;

std::shared_ptr<ScratchPool> ScratchPool::shared()
{
    static std::mutex creating;
    static std::weak_ptr<ScratchPool> current;

    const std::scoped_lock lock (creating);
    auto pool = current.lock();

    if (pool == nullptr)
    {
        pool = std::make_shared<ScratchPool>();
        current = pool;
    }

    return pool;
}

void ScratchPool::reserve (size_t floats, int count)
{
    // Sizes grow by doubling, so that a host trying one block size after another adds few arenas.
    size_t size = 1;
    while (size < floats)
        size *= 2;

    floats = size;
    const std::scoped_lock lock (growing);
    auto large = (int) std::count_if (arenas.begin(), arenas.end(), [floats] (const auto& a) { return a->memory.size() >= floats; });

    for (; large < count; ++large)
    {
        auto arena = std::make_unique<Arena>();
        arena->memory.resize (floats);

        // Published complete: a thread walking the list sees its memory before the link.
        if (last != nullptr)
            last->next.store (arena.get(), std::memory_order_release);
        else
            first.store (arena.get(), std::memory_order_release);

        last = arena.get();
        arenas.push_back (std::move (arena));
    }
}

int ScratchPool::size() const
{
    const std::scoped_lock lock (growing);
    return (int) arenas.size();
}

} // namespace vortane::engine

// How the audio thread reads a raw parameter. No fast path.

#pragma once

#include <atomic>
#include <cmath>

namespace vortane::engine
{

/** A raw parameter value as the audio thread reads it: the fallback when the pointer is
    null or the value is not finite. */
inline float readParameter (const std::atomic<float>* source, float fallback) noexcept
{
    if (source == nullptr)
        return fallback;

    const auto value = source->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : fallback;
}

} // namespace vortane::engine

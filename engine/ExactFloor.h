// std::floor for the oscillators' phase wraps, without the compiler's long rounding sequence.
// Exact for every input, so it stands in for the plain call everywhere.

#pragma once

#include <cmath>

/** std::floor for floats, with the same result for every input (signed zeros, NaN and
    infinities included), but without the long rounding sequence the compiler emits for
    std::floor on processors without a rounding instruction. */
inline float exactFloor (float x) noexcept
{
    // Beyond 2^23 every float is an integer; NaN and the infinities pass through as well.
    if (! (std::abs (x) < 8388608.0f))
        return x;

    const auto truncated = (float) (int) x;

    if (truncated == x)
        return x;

    return truncated > x ? truncated - 1.0f : truncated;
}

/** A phase in cycles wrapped into [0, 1): x - floor (x), with 0 where rounding would give 1. */
inline float wrapPhase (float x) noexcept
{
    const auto r = x - exactFloor (x);
    return r < 1.0f ? r : 0.0f;
}

// std::floor for the oscillators' phase wraps, without the compiler's long rounding sequence.
// Exact for every input, so it stands in for the plain call everywhere. The Float4 versions
// give every lane the float result.

#pragma once

#include <cmath>

#include "engine/Float4.h"

namespace vortane::engine
{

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

/** exactFloor in four lanes. */
inline Float4 exactFloor (Float4 x) noexcept
{
    const auto truncated = Float4 (_mm_cvtepi32_ps (_mm_cvttps_epi32 (x.v)));
    const auto floored = select (truncated > x, truncated - 1.0f, truncated);
    const auto whole = (truncated == x) | Mask4 { _mm_cmpnlt_ps (absOf (x).v, _mm_set1_ps (8388608.0f)) };
    return select (whole, x, floored);
}

/** wrapPhase in four lanes. */
inline Float4 wrapPhase (Float4 x) noexcept
{
    const auto r = x - exactFloor (x);
    return select (r < Float4 (1.0f), r, Float4 (0.0f));
}

} // namespace vortane::engine

#pragma once

#include <algorithm>
#include <cmath>

namespace voicereference
{

/** The curve of every parameter macro of the engine: (3 - 2x) x^2 on x clamped to 0..1. */
namespace Smoothstep
{
    inline float clampTo (float x, float lo, float hi) noexcept { return std::min (std::max (x, lo), hi); }

    /** Clamps to 0..1; NaN gives 0. */
    inline float clamp01 (float x) noexcept { return std::isfinite (x) ? clampTo (x, 0.0f, 1.0f) : (x > 0.0f ? 1.0f : 0.0f); }

    inline float ss (float x) noexcept
    {
        x = clamp01 (x);
        return (3.0f - 2.0f * x) * x * x;
    }
}
} // namespace voicereference

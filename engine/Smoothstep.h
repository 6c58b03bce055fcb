// The curve of every parameter macro of the engine and its clamps, shared by every path.

#pragma once

#include <cmath>

#include "engine/Float4.h"

namespace vortane::engine
{

/** The curve of every parameter macro of the engine: (3 - 2x) x^2 on x clamped to 0..1. */
namespace Smoothstep
{
    using engine::clampTo;

    /** Clamps to 0..1; NaN gives 0. */
    inline float clamp01 (float x) noexcept { return std::isfinite (x) ? clampTo (x, 0.0f, 1.0f) : (x > 0.0f ? 1.0f : 0.0f); }

    inline float ss (float x) noexcept
    {
        x = clamp01 (x);
        return (3.0f - 2.0f * x) * x * x;
    }
}

} // namespace vortane::engine

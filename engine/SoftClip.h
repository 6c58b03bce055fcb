// The soft clipper of the swirl feedback and the weave stage, written once for a float or four lanes.

#pragma once

#include "engine/Float4.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The rational soft clipper of the swirl feedback and the weave stage: x clamped to -3..3, then
    x (x^2 + 27) / (9 x^2 + 27 + 0.000001). It follows tanh closely and reaches 1 at 3. For one
    float or four at once (Float4). */
template <typename V>
inline V softClip (V x) noexcept
{
    x = clampTo (x, V (-3.0f), V (3.0f));
    const auto x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x * x + 27.0f + 0.000001f);
}

VORTANE_TARGET_END

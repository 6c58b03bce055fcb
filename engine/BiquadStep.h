// The second-order filter step of every hand-run section of the engine (weave stage, output
// stage, inline IIR filter). Written once: the four-lane form gives each lane the float result.

#pragma once

#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** One step of a second-order section in transposed direct form II, as the framework's IIR
    filter computes it: coefficients b0, b1, b2, a1, a2 (a0 = 1) and the two state values. For one
    float, or four lanes at once (Float4) with float coefficients. */
template <typename V, typename C>
inline V biquadStep (V x, V& s1, V& s2, C b0, C b1, C b2, C a1, C a2) noexcept
{
    const V y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

VORTANE_TARGET_END

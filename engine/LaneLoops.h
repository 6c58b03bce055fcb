// Loops over a block's samples that call back into the engine's formulas: a pass written once as
// a generic lambda runs in lanes of four consecutive samples (Float4, lane j on sample k + j),
// then on the samples left over one at a time. They live in the engine's region (EngineTarget.h)
// so that the AVX2 copy's loops are its own and take its lambdas inline.

#pragma once

#include "engine/Float4.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** Calls step (Float4, k) for the whole fours of a run of samples, then step (float, k) for the
    samples left over: a pass written once as a generic lambda, with decltype of its first
    argument as its lane type. */
template <typename Step>
inline void inFours (int numSamples, Step&& step) noexcept
{
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
        step (Float4 (0.0f), k);

    for (; k < numSamples; ++k)
        step (0.0f, k);
}

/** Whether values[0 .. count) all equal values[0] (true for none). */
inline bool allEqual (const float* values, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        if (! (values[k] == values[0]))
            return false;

    return true;
}

VORTANE_TARGET_END

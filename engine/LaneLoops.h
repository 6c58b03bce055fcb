// Loops over a block's samples that call back into the engine's formulas: a pass written once as
// a generic lambda runs in lanes of consecutive samples (Float8 or Float4, lane j on sample k + j),
// then on the samples left over one at a time. They live in the engine's region (EngineTarget.h)
// so that the AVX2 copy's loops are its own and take its lambdas inline.

#pragma once

#include <array>
#include <type_traits>

#include "engine/Float4.h"
#include "engine/Float8.h"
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

/** inFours with eights first: step (Float8, k) for the whole eights, then a Float4 for a four
    left over, then floats. */
template <typename Step>
inline void inEights (int numSamples, Step&& step) noexcept
{
    int k = 0;

    for (; k + 8 <= numSamples; k += 8)
        step (Float8 (0.0f), k);

    inFours (numSamples - k, [&step, k] (auto lane, int i) { step (lane, k + i); });
}

/** One sample (float) or consecutive ones (Float4, Float8) from p. */
template <typename V>
inline V loadSamples (const float* p) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return *p;
    else
        return V::load (p);
}

/** One sample (float) or consecutive ones (Float4, Float8) to p. */
template <typename V>
inline void storeSamples (float* p, V x) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        *p = x;
    else
        x.store (p);
}

/** Values stored four per sample (v0 v1 v2 v3 of sample 0, then of sample 1, ...): value i of
    one sample (float) or of consecutive ones (Float4, Float8, lane j on sample j) in element i. */
template <typename V>
inline std::array<V, 4> fourPerSample (const float* p) noexcept
{
    if constexpr (std::is_same_v<V, float>)
    {
        return { p[0], p[1], p[2], p[3] };
    }
    else if constexpr (std::is_same_v<V, Float4>)
    {
        std::array<V, 4> t { V::load (p), V::load (p + 4), V::load (p + 8), V::load (p + 12) };
        transpose (t[0], t[1], t[2], t[3]);
        return t;
    }
    else
    {
       #if VORTANE_TARGET_AVX2
        // Row j: sample j's four values, then sample j + 4's; each 128-bit half turned as Float4's.
        const auto row = [p] (int j) { return _mm256_loadu2_m128 (p + 16 + 4 * j, p + 4 * j); };
        const auto t0 = _mm256_unpacklo_ps (row (0), row (1)), t1 = _mm256_unpacklo_ps (row (2), row (3));
        const auto t2 = _mm256_unpackhi_ps (row (0), row (1)), t3 = _mm256_unpackhi_ps (row (2), row (3));
        return { V (_mm256_shuffle_ps (t0, t1, 0x44)), V (_mm256_shuffle_ps (t0, t1, 0xee)),
                 V (_mm256_shuffle_ps (t2, t3, 0x44)), V (_mm256_shuffle_ps (t2, t3, 0xee)) };
       #else
        const auto low = fourPerSample<Float4> (p), high = fourPerSample<Float4> (p + 16);
        return { V (low[0].v, high[0].v), V (low[1].v, high[1].v), V (low[2].v, high[2].v), V (low[3].v, high[3].v) };
       #endif
    }
}

/** Sets arrays[i][0 .. numSamples) to values[i] for every i in one loop, eight samples a store:
    the stores run on past numSamples to the next multiple of eight, so each array must hold that
    many floats (the voice's lanes are padded to whole lines). */
template <size_t count>
inline void fillInEights (int numSamples, std::array<float*, count> arrays, std::array<float, count> values) noexcept
{
    for (int k = 0; k < numSamples; k += 8)
        for (size_t i = 0; i < count; ++i)
            Float8 (values[i]).store (arrays[i] + k);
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

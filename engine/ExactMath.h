// The engine's own sine, cosine, exponential and hyperbolic tangent (and, built on them, the
// tangent of filter designs and the gain of a level in decibels): one definition each, written
// once over float and the lane types (Float4, Float8), from + - * / and exact operations alone
// (comparisons, selections, scaling by a power of two). Every path, C library and compiler flag
// gives the same floats, within 1 ulp of the correctly rounded value (ExactMathTest).

#pragma once

#include <cstdint>
#include <cstring>

#include "engine/EngineTarget.h"
#include "engine/Float4.h"
#include "engine/Float8.h"

VORTANE_TARGET_BEGIN

namespace ExactMath
{
/** The ranges over which the functions keep within 1 ulp (the engine's arguments lie well
    inside them): sin and cos for |x| up to sinCosLimit, exp for |x| up to expLimit (beyond, the
    value at the nearest end), tanh for every float. */
constexpr float sinCosLimit = 200.0f;
constexpr float expLimit = 87.0f;

template <typename V>
struct SinCos { V sin, cos; };

/** Each function inlines into its caller, so that a caller of sin alone drops the cosine's steps. */
#if defined (__GNUC__) || defined (__clang__)
 #define VORTANE_EXACT_INLINE inline __attribute__ ((always_inline))
#else
 #define VORTANE_EXACT_INLINE inline
#endif

/** The sine's and cosine's constants in lanes. sinCos (x) sets them up where it is inlined; a
    loop that runs on every block may keep them in its object and pass them in. */
template <typename V>
struct SinConstants
{
    V quarterTurnsPerRadian { 0.636619772f }, shift { 12582912.0f };
    V quarterTurn0 { 1.5703125f }, quarterTurn1 { 4.83810902e-4f }, quarterTurn2 { 1.58931925e-8f }, quarterTurn3 { 6.22337197e-14f };
    V sine1 { -1.666665524e-1f }, sine2 { 8.332160302e-3f }, sine3 { -1.951528247e-4f };
    V cosine1 { 4.166664556e-2f }, cosine2 { -1.388731645e-3f }, cosine3 { 2.443315498e-5f };
    V zero { 0.0f }, quarter { 0.25f }, half { 0.5f }, one { 1.0f }, minusOne { -1.0f }, four { 4.0f };
};

namespace detail
{
    inline bool allOf (bool b) noexcept   { return b; }
    inline bool allOf (Mask4 m) noexcept  { return m.all(); }
    inline bool allOf (Mask8 m) noexcept  { return m.all(); }
    inline bool anyOf (bool b) noexcept   { return b; }
    inline bool anyOf (Mask4 m) noexcept  { return m.any(); }
    inline bool anyOf (Mask8 m) noexcept  { return m.any(); }

    /** x * 2^k for a whole k in [-126, 127] (exact while the result is normal). */
    VORTANE_EXACT_INLINE float timesPowerOfTwo (float x, float k) noexcept
    {
        const auto bits = (uint32_t) ((k == k ? (int32_t) k : 0) + 127) << 23;   // NaN stays NaN in x
        float scale;
        std::memcpy (&scale, &bits, sizeof scale);
        return x * scale;
    }

    VORTANE_EXACT_INLINE Float4 timesPowerOfTwo (Float4 x, Float4 k) noexcept
    {
        const auto bits = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (k.v), _mm_set1_epi32 (127)), 23);
        return x * Float4 (_mm_castsi128_ps (bits));
    }

    VORTANE_EXACT_INLINE Float8 timesPowerOfTwo (Float8 x, Float8 k) noexcept
    {
        return x * powerOfTwo (Int8::truncating (k) + Int8 (127));
    }

    /** The whole number nearest x (ties to even), for |x| below 2^22: adding 1.5 * 2^23 (shift,
        in lanes where a caller keeps it) leaves no bits below the units. */
    template <typename V, typename Shift = float>
    VORTANE_EXACT_INLINE V nearestWhole (V x, Shift shift = 12582912.0f) noexcept
    {
        return (x + shift) - shift;
    }

    /** x - k pi/2 as r + lo for |k| below 2^7, pi/2 in four parts: k times each of the first
        three is exact, and so are the differences with the first two; lo holds the rounding
        error of the third and the fourth part. */
    template <typename V>
    VORTANE_EXACT_INLINE void reduceByQuarterTurns (V x, V k, V& r, V& lo, const SinConstants<V>& c) noexcept
    {
        const auto u = (x - k * c.quarterTurn0) - k * c.quarterTurn1;
        const auto m = k * c.quarterTurn2;
        r = u - m;
        lo = ((u - r) - m) - k * c.quarterTurn3;
    }

    /** sin (r + lo) and cos (r + lo) for |r| up to pi/4 (and lo below an ulp of r). */
    template <typename V>
    VORTANE_EXACT_INLINE SinCos<V> sinCosNearZero (V r, V lo, const SinConstants<V>& c) noexcept
    {
        const auto z = r * r;
        const auto sine = r + (lo + (r * z) * (c.sine1 + z * (c.sine2 + z * c.sine3)));

        // 1 - z/2 exactly as t + e, then the rest.
        const auto half = c.half * z;
        const auto t = c.one - half;
        const auto e = (c.one - t) - half;
        const auto tail = (z * z) * (c.cosine1 + z * (c.cosine2 + z * c.cosine3));
        return { sine, t + (e + (tail - r * lo)) };
    }
}

/** sin x and cos x, with the constants in c. */
template <typename V>
VORTANE_EXACT_INLINE SinCos<V> sinCos (V x, const SinConstants<V>& c) noexcept
{
    using namespace detail;
    const auto k = nearestWhole (x * c.quarterTurnsPerRadian, c.shift);
    V r = c.zero, lo = c.zero;
    reduceByQuarterTurns (x, k, r, lo, c);
    const auto p = sinCosNearZero (r, lo, c);

    // The quadrant q = k mod 4 in -2..2: odd ones swap the two, and each result takes its sign.
    const auto q = k - c.four * nearestWhole (k * c.quarter, c.shift);
    const auto odd = absOf (q) == c.one;
    const auto s = select (odd, p.cos, p.sin);
    const auto cs = select (odd, p.sin, p.cos);
    return { select ((q < c.zero) | (q > c.one), -s, s),
             select ((q > c.zero) | (q < c.minusOne), -cs, cs) };
}

template <typename V>
VORTANE_EXACT_INLINE SinCos<V> sinCos (V x) noexcept
{
    return sinCos (x, SinConstants<V> {});
}

template <typename V>
VORTANE_EXACT_INLINE V sin (V x) noexcept
{
    return sinCos (x).sin;
}

template <typename V>
VORTANE_EXACT_INLINE V sin (V x, const SinConstants<V>& c) noexcept
{
    return sinCos (x, c).sin;
}

template <typename V>
VORTANE_EXACT_INLINE V cos (V x) noexcept
{
    return sinCos (x).cos;
}

/** tan x, as the quotient of the two (within 2 ulps over the sines' range, away from the poles). */
template <typename V>
VORTANE_EXACT_INLINE V tan (V x) noexcept
{
    const auto r = sinCos (x);
    return r.sin / r.cos;
}

/** e^x. */
template <typename V>
VORTANE_EXACT_INLINE V exp (V x) noexcept
{
    using namespace detail;
    x = clampTo (x, V (-expLimit), V (expLimit));
    const auto k = nearestWhole (x * 1.44269504f);

    // x - k ln2 in two parts: k times the first, and the difference with it, are exact.
    const auto u = x - k * 0.693359375f;
    const auto tail = k * -2.12194440e-4f;
    const auto r = u - tail;
    const auto lo = (u - r) - tail;

    const auto p = 4.999999404e-1f + r * (1.666652113e-1f + r * (4.166838899e-2f + r * (8.368710056e-3f + r * 1.381461043e-3f)));
    return timesPowerOfTwo (1.0f + (r + (lo + (r * r) * p)), k);
}

/** 10^(dB / 20), the gain of a level in decibels: e^(dB ln 10 / 20), whose product's rounding
    puts it within 8 ulps of the correctly rounded gain from -100 to 24 dB. */
template <typename V>
VORTANE_EXACT_INLINE V decibelsToGain (V dB) noexcept
{
    return exp (dB * 0.115129255f);   // ln 10 / 20
}

/** tanh x. */
template <typename V>
VORTANE_EXACT_INLINE V tanh (V x) noexcept
{
    using namespace detail;
    const auto a = absOf (x);
    const auto small = a < V (0.625f);

    // Near zero: an odd polynomial.
    V y = 0.0f;

    if (anyOf (small))
    {
        const auto z = x * x;
        const auto p = -3.333328068e-1f + z * (1.333144158e-1f + z * (-5.373971164e-2f + z * (2.063907869e-02f + z * -5.704978481e-03f)));
        y = x + (x * z) * p;
    }

    if (allOf (small))
        return y;

    // Beyond: 1 - 2 / (e^2|x| + 1) with x's sign (1 from about 9 on).
    const auto t = 1.0f - 2.0f / (exp (a + a) + 1.0f);
    return select (small, y, select (x < V (0.0f), -t, t));
}

//==============================================================================
/** out[i] = f (in[i]) over arrays, eight values at a time, the last few as a padded group of
    four or eight, a last one alone (out may be in). */
template <typename Function>
void process (const float* in, float* out, int n, Function f) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
        f (Float8::load (in + i)).store (out + i);

    const auto rest = n - i;

    if (rest == 1)
    {
        out[i] = f (in[i]);
    }
    else if (rest > 1)
    {
        alignas (32) float x[8] = {};
        std::memcpy (x, in + i, sizeof (float) * (size_t) rest);

        if (rest <= 4)
            f (Float4::loadAligned (x)).storeAligned (x);
        else
            f (Float8::loadAligned (x)).storeAligned (x);

        std::memcpy (out + i, x, sizeof (float) * (size_t) rest);
    }
}

inline void sin (const float* in, float* out, int n) noexcept   { process (in, out, n, [] (auto x) { return sin (x); }); }
inline void exp (const float* in, float* out, int n) noexcept   { process (in, out, n, [] (auto x) { return exp (x); }); }
inline void tanh (const float* in, float* out, int n) noexcept  { process (in, out, n, [] (auto x) { return tanh (x); }); }
}

#undef VORTANE_EXACT_INLINE

VORTANE_TARGET_END

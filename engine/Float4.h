// Four-lane arithmetic for the engine's formulas: a template written once runs on a float
// (plain path) or on a Float4 (four samples or pairs at once), with the float result in every lane.

#pragma once

#include <algorithm>

#include "engine/Sse2.h"

/** Four floats side by side with the arithmetic operators, so that a formula written once as a
    template serves one sample (float) and four samples at once (Float4). Each operator is the one
    SSE2 operation on all four lanes, so every lane gets exactly the float result; a float mixed
    into an expression is broadcast to the four lanes. */
struct Float4
{
    __m128 v;

    explicit Float4 (__m128 lanes) noexcept : v (lanes) {}
    Float4 (float x) noexcept : v (_mm_set1_ps (x)) {}

    static Float4 load (const float* p) noexcept        { return Float4 (_mm_loadu_ps (p)); }
    static Float4 loadAligned (const float* p) noexcept { return Float4 (_mm_load_ps (p)); }
    void store (float* p) const noexcept                { _mm_storeu_ps (p, v); }
    void storeAligned (float* p) const noexcept         { _mm_store_ps (p, v); }
};

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return Float4 (_mm_add_ps (a.v, b.v)); }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return Float4 (_mm_sub_ps (a.v, b.v)); }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return Float4 (_mm_mul_ps (a.v, b.v)); }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return Float4 (_mm_div_ps (a.v, b.v)); }
inline Float4 sqrt (Float4 x) noexcept                { return Float4 (_mm_sqrt_ps (x.v)); }

/** x limited to lo..hi; a NaN x stays NaN. The lane version gives every lane the float result. */
inline float clampTo (float x, float lo, float hi) noexcept     { return std::min (std::max (x, lo), hi); }
inline Float4 clampTo (Float4 x, Float4 lo, Float4 hi) noexcept { return Float4 (_mm_min_ps (hi.v, _mm_max_ps (lo.v, x.v))); }

/** Stores one sample or four consecutive ones. */
inline void storeAt (float* p, float x) noexcept  { *p = x; }
inline void storeAt (float* p, Float4 x) noexcept { x.store (p); }

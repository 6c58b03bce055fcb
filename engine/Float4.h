// Four-lane arithmetic for the engine's formulas: a template written once runs on a float
// (plain path) or on a Float4 (four samples or pairs at once), with the float result in every lane.

#pragma once

#include <algorithm>
#include <cmath>

#include "engine/Sse2.h"

namespace vortane::engine
{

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

//==============================================================================
// Comparisons, selection and the std:: min, max and abs, so that a formula with a comparison or
// a clamp is also written once. std::max (a, b) is (a < b ? b : a): maxps gives exactly that with
// its operands swapped (and std::min likewise with minps), so every lane gets the float result,
// NaN and signed zeros included.

/** The lanes where a comparison of two Float4s holds (all bits set) or not (all clear). */
struct Mask4
{
    __m128 v;

    int bits() const noexcept  { return _mm_movemask_ps (v); }    // lane i in bit i
    bool any() const noexcept  { return bits() != 0; }
    bool all() const noexcept  { return bits() == 15; }
};

inline Mask4 operator<  (Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline Mask4 operator>  (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline Mask4 operator<= (Float4 a, Float4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
inline Mask4 operator>= (Float4 a, Float4 b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
inline Mask4 operator== (Float4 a, Float4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }
inline Mask4 operator&  (Mask4 a, Mask4 b) noexcept   { return { _mm_and_ps (a.v, b.v) }; }
inline Mask4 operator|  (Mask4 a, Mask4 b) noexcept   { return { _mm_or_ps (a.v, b.v) }; }

/** a where the condition holds, else b. */
inline float select (bool condition, float a, float b) noexcept   { return condition ? a : b; }
inline Float4 select (Mask4 condition, Float4 a, Float4 b) noexcept { return Float4 (selectLanes (condition.v, a.v, b.v)); }

inline float maxOf (float a, float b) noexcept    { return std::max (a, b); }
inline Float4 maxOf (Float4 a, Float4 b) noexcept { return Float4 (_mm_max_ps (b.v, a.v)); }
inline float minOf (float a, float b) noexcept    { return std::min (a, b); }
inline Float4 minOf (Float4 a, Float4 b) noexcept { return Float4 (_mm_min_ps (b.v, a.v)); }
inline float absOf (float x) noexcept             { return std::abs (x); }
inline Float4 absOf (Float4 x) noexcept           { return Float4 (_mm_andnot_ps (_mm_set1_ps (-0.0f), x.v)); }
inline Float4 operator- (Float4 x) noexcept       { return Float4 (_mm_xor_ps (_mm_set1_ps (-0.0f), x.v)); }

/** Turns four rows into four columns: lane j of row i becomes lane i of row j. */
inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
{
    _MM_TRANSPOSE4_PS (r0.v, r1.v, r2.v, r3.v);
}

/** One lane's value. */
inline float laneOf (Float4 x, int lane) noexcept
{
    alignas (16) float values[4];
    x.storeAligned (values);
    return values[lane & 3];
}

/** Loads one sample (float) or four consecutive ones (Float4). */
template <typename V> V loadAt (const float* p) noexcept;
template <> inline float loadAt<float> (const float* p) noexcept   { return *p; }
template <> inline Float4 loadAt<Float4> (const float* p) noexcept { return Float4::load (p); }

} // namespace vortane::engine

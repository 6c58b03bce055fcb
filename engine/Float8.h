// Eight lanes for the engine's formulas, written once over float, Float4 and Float8: the AVX2
// copy (engine/EngineTarget.h) holds them in one 256-bit register, the plain build in two SSE2
// registers. Each operation is the one IEEE operation on every lane, so every lane gets the
// float result on both paths; the names follow Float4.h.

#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/EngineTarget.h"
#include "engine/Sse2.h"

#if VORTANE_TARGET_AVX2
 #include <immintrin.h>
#endif

VORTANE_TARGET_BEGIN

#if VORTANE_TARGET_AVX2

// The operations are friends of their types, found through their arguments only, so that inside a
// region they never hide the float and Float4 functions of the same names. (The region's target
// does not reach friends defined in a class: they name it themselves.)
#define VORTANE_AVX2_FRIEND friend __attribute__ ((target ("avx2"), always_inline))

/** The lanes where a comparison holds (all bits set) or not (all clear). */
struct Mask8
{
    __m256 v;

    int bits() const noexcept  { return _mm256_movemask_ps (v); }    // lane i in bit i
    bool any() const noexcept  { return bits() != 0; }
    bool all() const noexcept  { return bits() == 255; }

    /** The lanes whose bits are set in bits (lane i in bit i). */
    static Mask8 fromBits (int bits) noexcept
    {
        const auto lane = _mm256_setr_epi32 (1, 2, 4, 8, 16, 32, 64, 128);
        return { _mm256_castsi256_ps (_mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_set1_epi32 (bits), lane), lane)) };
    }

    VORTANE_AVX2_FRIEND Mask8 operator& (Mask8 a, Mask8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
    VORTANE_AVX2_FRIEND Mask8 operator| (Mask8 a, Mask8 b) noexcept { return { _mm256_or_ps (a.v, b.v) }; }
};

/** Eight floats side by side; a float mixed into an expression is broadcast. */
struct alignas (32) Float8
{
    __m256 v;

    explicit Float8 (__m256 lanes) noexcept : v (lanes) {}
    Float8 (float x) noexcept : v (_mm256_set1_ps (x)) {}

    static Float8 load (const float* p) noexcept        { return Float8 (_mm256_loadu_ps (p)); }
    static Float8 loadAligned (const float* p) noexcept { return Float8 (_mm256_load_ps (p)); }
    void store (float* p) const noexcept                { _mm256_storeu_ps (p, v); }
    void storeAligned (float* p) const noexcept         { _mm256_store_ps (p, v); }

    VORTANE_AVX2_FRIEND Float8 operator+ (Float8 a, Float8 b) noexcept { return Float8 (_mm256_add_ps (a.v, b.v)); }
    VORTANE_AVX2_FRIEND Float8 operator- (Float8 a, Float8 b) noexcept { return Float8 (_mm256_sub_ps (a.v, b.v)); }
    VORTANE_AVX2_FRIEND Float8 operator* (Float8 a, Float8 b) noexcept { return Float8 (_mm256_mul_ps (a.v, b.v)); }
    VORTANE_AVX2_FRIEND Float8 operator/ (Float8 a, Float8 b) noexcept { return Float8 (_mm256_div_ps (a.v, b.v)); }
    VORTANE_AVX2_FRIEND Float8 operator- (Float8 x) noexcept           { return Float8 (_mm256_xor_ps (_mm256_set1_ps (-0.0f), x.v)); }
    VORTANE_AVX2_FRIEND Float8 sqrt (Float8 x) noexcept                { return Float8 (_mm256_sqrt_ps (x.v)); }

    VORTANE_AVX2_FRIEND Mask8 operator<  (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OS) }; }
    VORTANE_AVX2_FRIEND Mask8 operator>  (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OS) }; }
    VORTANE_AVX2_FRIEND Mask8 operator>= (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OS) }; }
    VORTANE_AVX2_FRIEND Mask8 operator== (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) }; }

    /** a where the condition holds, else b. */
    VORTANE_AVX2_FRIEND Float8 select (Mask8 condition, Float8 a, Float8 b) noexcept { return Float8 (_mm256_blendv_ps (b.v, a.v, condition.v)); }

    /** std::max, std::min and std::abs on every lane (maxps with its operands swapped is std::max). */
    VORTANE_AVX2_FRIEND Float8 maxOf (Float8 a, Float8 b) noexcept { return Float8 (_mm256_max_ps (b.v, a.v)); }
    VORTANE_AVX2_FRIEND Float8 minOf (Float8 a, Float8 b) noexcept { return Float8 (_mm256_min_ps (b.v, a.v)); }
    VORTANE_AVX2_FRIEND Float8 absOf (Float8 x) noexcept           { return Float8 (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), x.v)); }

    /** x limited to lo..hi, as clampTo of a float does; a NaN x stays NaN. */
    VORTANE_AVX2_FRIEND Float8 clampTo (Float8 x, Float8 lo, Float8 hi) noexcept { return Float8 (_mm256_min_ps (hi.v, _mm256_max_ps (lo.v, x.v))); }
};

/** Eight 32-bit integers side by side. */
struct alignas (32) Int8
{
    __m256i v;

    explicit Int8 (__m256i lanes) noexcept : v (lanes) {}
    Int8 (int32_t x) noexcept : v (_mm256_set1_epi32 (x)) {}

    static Int8 loadAligned (const int32_t* p) noexcept { return Int8 (_mm256_load_si256 ((const __m256i*) p)); }
    void storeAligned (int32_t* p) const noexcept       { _mm256_store_si256 ((__m256i*) p, v); }

    VORTANE_AVX2_FRIEND Int8 operator+ (Int8 a, Int8 b) noexcept  { return Int8 (_mm256_add_epi32 (a.v, b.v)); }
    VORTANE_AVX2_FRIEND Int8 operator- (Int8 a, Int8 b) noexcept  { return Int8 (_mm256_sub_epi32 (a.v, b.v)); }
    VORTANE_AVX2_FRIEND Int8 operator& (Int8 a, Int8 b) noexcept  { return Int8 (_mm256_and_si256 (a.v, b.v)); }
    VORTANE_AVX2_FRIEND Mask8 operator> (Int8 a, Int8 b) noexcept { return { _mm256_castsi256_ps (_mm256_cmpgt_epi32 (a.v, b.v)) }; }

    VORTANE_AVX2_FRIEND Int8 select (Mask8 condition, Int8 a, Int8 b) noexcept
    {
        return Int8 (_mm256_castps_si256 (_mm256_blendv_ps (_mm256_castsi256_ps (b.v), _mm256_castsi256_ps (a.v), condition.v)));
    }

    /** Truncation towards zero (out of range: INT32_MIN), and back to floats. */
    static Int8 truncating (Float8 x) noexcept { return Int8 (_mm256_cvttps_epi32 (x.v)); }
    VORTANE_AVX2_FRIEND Float8 toFloat (Int8 x) noexcept    { return Float8 (_mm256_cvtepi32_ps (x.v)); }

    /** The bits of every lane of x, as a signed integer. */
    static Int8 bitsOf (Float8 x) noexcept     { return Int8 (_mm256_castps_si256 (x.v)); }

    /** 2^(e - 127) for a biased exponent e in [1, 254]. */
    VORTANE_AVX2_FRIEND Float8 powerOfTwo (Int8 e) noexcept { return Float8 (_mm256_castsi256_ps (_mm256_slli_epi32 (e.v, 23))); }

    /** first, first + 1, ... first + 7. */
    static Int8 counting (int32_t first) noexcept { return Int8 (_mm256_add_epi32 (_mm256_set1_epi32 (first), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7))); }

    /** base[index] for every lane. */
    static Float8 gather (const float* base, Int8 index) noexcept { return Float8 (_mm256_i32gather_ps (base, index.v, 4)); }

    VORTANE_AVX2_FRIEND Mask8 operator< (Int8 a, Int8 b) noexcept { return { _mm256_castsi256_ps (_mm256_cmpgt_epi32 (b.v, a.v)) }; }
};

#undef VORTANE_AVX2_FRIEND

#else

// Each operation on both halves.
#define VORTANE_HALVES(type, op, a, b) type { op (a.lo, b.lo), op (a.hi, b.hi) }

/** The lanes where a comparison holds (all bits set) or not (all clear). */
struct Mask8
{
    __m128 lo, hi;

    int bits() const noexcept  { return _mm_movemask_ps (lo) | (_mm_movemask_ps (hi) << 4); }   // lane i in bit i
    bool any() const noexcept  { return bits() != 0; }
    bool all() const noexcept  { return bits() == 255; }

    /** The lanes whose bits are set in bits (lane i in bit i). */
    static Mask8 fromBits (int bits) noexcept
    {
        const auto lane = _mm_setr_epi32 (1, 2, 4, 8);
        const auto set = [&lane] (int four) { return _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (_mm_set1_epi32 (four), lane), lane)); };
        return { set (bits & 15), set ((bits >> 4) & 15) };
    }

    friend Mask8 operator& (Mask8 a, Mask8 b) noexcept { return VORTANE_HALVES (Mask8, _mm_and_ps, a, b); }
    friend Mask8 operator| (Mask8 a, Mask8 b) noexcept { return VORTANE_HALVES (Mask8, _mm_or_ps, a, b); }
};

/** Eight floats side by side as two halves of four; a float mixed into an expression is broadcast. */
struct alignas (32) Float8
{
    __m128 lo, hi;

    Float8 (__m128 low, __m128 high) noexcept : lo (low), hi (high) {}
    Float8 (float x) noexcept : lo (_mm_set1_ps (x)), hi (lo) {}

    static Float8 load (const float* p) noexcept        { return { _mm_loadu_ps (p), _mm_loadu_ps (p + 4) }; }
    static Float8 loadAligned (const float* p) noexcept { return { _mm_load_ps (p), _mm_load_ps (p + 4) }; }
    void store (float* p) const noexcept                { _mm_storeu_ps (p, lo); _mm_storeu_ps (p + 4, hi); }
    void storeAligned (float* p) const noexcept         { _mm_store_ps (p, lo); _mm_store_ps (p + 4, hi); }

    friend Float8 operator+ (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Float8, _mm_add_ps, a, b); }
    friend Float8 operator- (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Float8, _mm_sub_ps, a, b); }
    friend Float8 operator* (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Float8, _mm_mul_ps, a, b); }
    friend Float8 operator/ (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Float8, _mm_div_ps, a, b); }
    friend Float8 operator- (Float8 x) noexcept           { return VORTANE_HALVES (Float8, _mm_xor_ps, Float8 (-0.0f), x); }
    friend Float8 sqrt (Float8 x) noexcept                { return { _mm_sqrt_ps (x.lo), _mm_sqrt_ps (x.hi) }; }

    friend Mask8 operator<  (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Mask8, _mm_cmplt_ps, a, b); }
    friend Mask8 operator>  (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Mask8, _mm_cmpgt_ps, a, b); }
    friend Mask8 operator>= (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Mask8, _mm_cmpge_ps, a, b); }
    friend Mask8 operator== (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Mask8, _mm_cmpeq_ps, a, b); }

    /** a where the condition holds, else b. */
    friend Float8 select (Mask8 condition, Float8 a, Float8 b) noexcept
    {
        return { selectLanes (condition.lo, a.lo, b.lo), selectLanes (condition.hi, a.hi, b.hi) };
    }

    /** std::max, std::min and std::abs on every lane (maxps with its operands swapped is std::max). */
    friend Float8 maxOf (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Float8, _mm_max_ps, b, a); }
    friend Float8 minOf (Float8 a, Float8 b) noexcept { return VORTANE_HALVES (Float8, _mm_min_ps, b, a); }
    friend Float8 absOf (Float8 x) noexcept           { return VORTANE_HALVES (Float8, _mm_andnot_ps, Float8 (-0.0f), x); }

    /** x limited to lo..hi, as clampTo of a float does; a NaN x stays NaN. */
    friend Float8 clampTo (Float8 x, Float8 lo, Float8 hi) noexcept { return minOf (maxOf (x, lo), hi); }
};

/** Eight 32-bit integers side by side as two halves of four. */
struct alignas (32) Int8
{
    __m128i lo, hi;

    Int8 (__m128i low, __m128i high) noexcept : lo (low), hi (high) {}
    Int8 (int32_t x) noexcept : lo (_mm_set1_epi32 (x)), hi (lo) {}

    static Int8 loadAligned (const int32_t* p) noexcept { return { _mm_load_si128 ((const __m128i*) p), _mm_load_si128 ((const __m128i*) p + 1) }; }
    void storeAligned (int32_t* p) const noexcept       { _mm_store_si128 ((__m128i*) p, lo); _mm_store_si128 ((__m128i*) p + 1, hi); }

    friend Int8 operator+ (Int8 a, Int8 b) noexcept  { return VORTANE_HALVES (Int8, _mm_add_epi32, a, b); }
    friend Int8 operator- (Int8 a, Int8 b) noexcept  { return VORTANE_HALVES (Int8, _mm_sub_epi32, a, b); }
    friend Int8 operator& (Int8 a, Int8 b) noexcept  { return VORTANE_HALVES (Int8, _mm_and_si128, a, b); }
    friend Mask8 operator> (Int8 a, Int8 b) noexcept
    {
        return { _mm_castsi128_ps (_mm_cmpgt_epi32 (a.lo, b.lo)), _mm_castsi128_ps (_mm_cmpgt_epi32 (a.hi, b.hi)) };
    }

    friend Int8 select (Mask8 condition, Int8 a, Int8 b) noexcept
    {
        return { selectLanes (_mm_castps_si128 (condition.lo), a.lo, b.lo), selectLanes (_mm_castps_si128 (condition.hi), a.hi, b.hi) };
    }

    /** Truncation towards zero (out of range: INT32_MIN), and back to floats. */
    static Int8 truncating (Float8 x) noexcept { return { _mm_cvttps_epi32 (x.lo), _mm_cvttps_epi32 (x.hi) }; }
    friend Float8 toFloat (Int8 x) noexcept    { return { _mm_cvtepi32_ps (x.lo), _mm_cvtepi32_ps (x.hi) }; }

    /** The bits of every lane of x, as a signed integer. */
    static Int8 bitsOf (Float8 x) noexcept     { return { _mm_castps_si128 (x.lo), _mm_castps_si128 (x.hi) }; }

    /** 2^(e - 127) for a biased exponent e in [1, 254]. */
    friend Float8 powerOfTwo (Int8 e) noexcept { return { _mm_castsi128_ps (_mm_slli_epi32 (e.lo, 23)), _mm_castsi128_ps (_mm_slli_epi32 (e.hi, 23)) }; }

    /** first, first + 1, ... first + 7. */
    static Int8 counting (int32_t first) noexcept
    {
        const auto base = _mm_set1_epi32 (first);
        return { _mm_add_epi32 (base, _mm_setr_epi32 (0, 1, 2, 3)), _mm_add_epi32 (base, _mm_setr_epi32 (4, 5, 6, 7)) };
    }

    /** base[index] for every lane. */
    static Float8 gather (const float* base, Int8 index) noexcept
    {
        alignas (32) int32_t i[8];
        index.storeAligned (i);
        return { _mm_setr_ps (base[i[0]], base[i[1]], base[i[2]], base[i[3]]), _mm_setr_ps (base[i[4]], base[i[5]], base[i[6]], base[i[7]]) };
    }

    friend Mask8 operator< (Int8 a, Int8 b) noexcept
    {
        return { _mm_castsi128_ps (_mm_cmplt_epi32 (a.lo, b.lo)), _mm_castsi128_ps (_mm_cmplt_epi32 (a.hi, b.hi)) };
    }
};

#undef VORTANE_HALVES

#endif

static_assert (sizeof (Float8) == 32 && alignof (Float8) == 32, "the same layout in both copies");

VORTANE_TARGET_END

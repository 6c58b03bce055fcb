// tanh for the global chain's saturation, several values at a time with the C library's tanhf
// steps (four lanes, eight in the AVX2 copy); infinities, NaN and other C libraries take the
// plain std::tanh.

#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/ExactLanes.h"
#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

#if VORTANE_TARGET_AVX2
 #include <immintrin.h>
#endif

VORTANE_TARGET_BEGIN

/** std::tanh on float arrays, four values at a time (eight in the engine's AVX2 copy), giving
    the very same result as the GNU C library's tanhf for every finite input (the same
    operations, in the same order, as its expm1f-based algorithm, lane by lane). Infinities and
    NaN go to std::tanh itself, and so does everything with another C library, whose tanhf may
    round differently.
*/
namespace ExactTanh
{
namespace detail
{
    //==============================================================================
    // The lane operations of the kernel below, for four lanes and (AVX2 copy) for eight. Every
    // mask is a comparison's (all bits of a lane set or clear): the AVX2 copy blends.

    /** Constants broadcast to count lanes; LanesOf, those of a lane type. */
    template <int count> struct Lanes;

    template <typename Float>
    using LanesOf = Lanes<(int) (sizeof (Float) / sizeof (float))>;

    template <> struct Lanes<4>
    {
        static __m128 of (float x) noexcept    { return _mm_set1_ps (x); }
        static __m128i of (int32_t x) noexcept { return _mm_set1_epi32 (x); }
    };

    inline __m128 add (__m128 a, __m128 b) noexcept    { return _mm_add_ps (a, b); }
    inline __m128 sub (__m128 a, __m128 b) noexcept    { return _mm_sub_ps (a, b); }
    inline __m128 mul (__m128 a, __m128 b) noexcept    { return _mm_mul_ps (a, b); }
    inline __m128 div (__m128 a, __m128 b) noexcept    { return _mm_div_ps (a, b); }
    inline __m128 bitAnd (__m128 a, __m128 b) noexcept { return _mm_and_ps (a, b); }
    inline __m128 bitOr (__m128 a, __m128 b) noexcept  { return _mm_or_ps (a, b); }
    inline __m128 bitXor (__m128 a, __m128 b) noexcept { return _mm_xor_ps (a, b); }

    inline __m128i add (__m128i a, __m128i b) noexcept    { return _mm_add_epi32 (a, b); }
    inline __m128i sub (__m128i a, __m128i b) noexcept    { return _mm_sub_epi32 (a, b); }
    inline __m128i bitAnd (__m128i a, __m128i b) noexcept { return _mm_and_si128 (a, b); }
    inline __m128i bitOr (__m128i a, __m128i b) noexcept  { return _mm_or_si128 (a, b); }
    inline __m128i bitXor (__m128i a, __m128i b) noexcept { return _mm_xor_si128 (a, b); }
    inline __m128i toExponent (__m128i a) noexcept        { return _mm_slli_epi32 (a, 23); }

    inline __m128i lessThan (__m128i a, int32_t b) noexcept    { return _mm_cmplt_epi32 (a, _mm_set1_epi32 (b)); }
    inline __m128i greaterThan (__m128i a, int32_t b) noexcept { return _mm_cmpgt_epi32 (a, _mm_set1_epi32 (b)); }
    inline __m128i equalTo (__m128i a, int32_t b) noexcept     { return _mm_cmpeq_epi32 (a, _mm_set1_epi32 (b)); }
    inline bool all (__m128i mask) noexcept                    { return _mm_movemask_epi8 (mask) == 0xffff; }

    inline __m128i bitsOf (__m128 x) noexcept    { return _mm_castps_si128 (x); }
    inline __m128 floatOf (__m128i x) noexcept   { return _mm_castsi128_ps (x); }
    inline __m128i truncated (__m128 x) noexcept { return _mm_cvttps_epi32 (x); }
    inline __m128 converted (__m128i x) noexcept { return _mm_cvtepi32_ps (x); }

    inline __m128 select (__m128i mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
       #if VORTANE_TARGET_AVX2
        return _mm_blendv_ps (ifFalse, ifTrue, _mm_castsi128_ps (mask));
       #else
        return selectLanes (_mm_castsi128_ps (mask), ifTrue, ifFalse);
       #endif
    }

    inline __m128i select (__m128i mask, __m128i ifTrue, __m128i ifFalse) noexcept
    {
       #if VORTANE_TARGET_AVX2
        return _mm_blendv_epi8 (ifFalse, ifTrue, mask);
       #else
        return selectLanes (mask, ifTrue, ifFalse);
       #endif
    }

   #if VORTANE_TARGET_AVX2
    template <> struct Lanes<8>
    {
        static __m256 of (float x) noexcept    { return _mm256_set1_ps (x); }
        static __m256i of (int32_t x) noexcept { return _mm256_set1_epi32 (x); }
    };

    inline __m256 add (__m256 a, __m256 b) noexcept    { return _mm256_add_ps (a, b); }
    inline __m256 sub (__m256 a, __m256 b) noexcept    { return _mm256_sub_ps (a, b); }
    inline __m256 mul (__m256 a, __m256 b) noexcept    { return _mm256_mul_ps (a, b); }
    inline __m256 div (__m256 a, __m256 b) noexcept    { return _mm256_div_ps (a, b); }
    inline __m256 bitAnd (__m256 a, __m256 b) noexcept { return _mm256_and_ps (a, b); }
    inline __m256 bitOr (__m256 a, __m256 b) noexcept  { return _mm256_or_ps (a, b); }
    inline __m256 bitXor (__m256 a, __m256 b) noexcept { return _mm256_xor_ps (a, b); }

    inline __m256i add (__m256i a, __m256i b) noexcept    { return _mm256_add_epi32 (a, b); }
    inline __m256i sub (__m256i a, __m256i b) noexcept    { return _mm256_sub_epi32 (a, b); }
    inline __m256i bitAnd (__m256i a, __m256i b) noexcept { return _mm256_and_si256 (a, b); }
    inline __m256i bitOr (__m256i a, __m256i b) noexcept  { return _mm256_or_si256 (a, b); }
    inline __m256i bitXor (__m256i a, __m256i b) noexcept { return _mm256_xor_si256 (a, b); }
    inline __m256i toExponent (__m256i a) noexcept        { return _mm256_slli_epi32 (a, 23); }

    inline __m256i lessThan (__m256i a, int32_t b) noexcept    { return _mm256_cmpgt_epi32 (_mm256_set1_epi32 (b), a); }
    inline __m256i greaterThan (__m256i a, int32_t b) noexcept { return _mm256_cmpgt_epi32 (a, _mm256_set1_epi32 (b)); }
    inline __m256i equalTo (__m256i a, int32_t b) noexcept     { return _mm256_cmpeq_epi32 (a, _mm256_set1_epi32 (b)); }
    inline bool all (__m256i mask) noexcept                    { return _mm256_movemask_epi8 (mask) == -1; }

    inline __m256i bitsOf (__m256 x) noexcept    { return _mm256_castps_si256 (x); }
    inline __m256 floatOf (__m256i x) noexcept   { return _mm256_castsi256_ps (x); }
    inline __m256i truncated (__m256 x) noexcept { return _mm256_cvttps_epi32 (x); }
    inline __m256 converted (__m256i x) noexcept { return _mm256_cvtepi32_ps (x); }

    inline __m256 select (__m256i mask, __m256 ifTrue, __m256 ifFalse) noexcept
    {
        return _mm256_blendv_ps (ifFalse, ifTrue, _mm256_castsi256_ps (mask));
    }

    inline __m256i select (__m256i mask, __m256i ifTrue, __m256i ifFalse) noexcept
    {
        return _mm256_blendv_epi8 (ifFalse, ifTrue, mask);
    }
   #endif

    template <typename Float>
    inline auto absBits (Float x) noexcept { return bitAnd (bitsOf (x), LanesOf<Float>::of (0x7fffffff)); }

    template <typename Float>
    inline bool allFinite (Float x) noexcept { return all (lessThan (absBits (x), 0x7f800000)); }

    //==============================================================================
    /** expm1f for arguments in [2, 44) or (-2, 0); with onlyNegative, in (-2, 0) alone. */
    template <bool onlyNegative, typename Float>
    inline Float expm1 (Float u) noexcept
    {
        using L = LanesOf<Float>;
        const auto ln2Hi = L::of (6.9313812256e-01f);
        const auto ln2Lo = L::of (9.0580006145e-06f);
        const auto invLn2 = L::of (1.4426950216e+00f);
        const auto one = L::of (1.0f);
        const auto half = L::of (0.5f);

        const auto hx = absBits (u);
        const auto negative = lessThan (bitsOf (u), 0);

        // Reduction: k = 0 up to 0.5 ln2, +-1 below 1.5 ln2, else rounded u / ln2.
        const auto signedHalf = onlyNegative ? L::of (-0.5f) : select (negative, L::of (-0.5f), half);
        const auto kRounded = truncated (add (mul (invLn2, u), signedHalf));
        const auto kOne = onlyNegative ? L::of (-1) : select (negative, L::of (-1), L::of (1));
        const auto reduced = greaterThan (hx, 0x3eb17218);
        const auto k = bitAnd (reduced, select (lessThan (hx, 0x3F851592), kOne, kRounded));

        const auto t = converted (k);
        const auto hi = sub (u, mul (t, ln2Hi));
        const auto lo = mul (t, ln2Lo);
        const auto xr = select (reduced, sub (hi, lo), u);
        const auto c = sub (sub (hi, xr), lo);

        const auto hfx = mul (half, xr);
        const auto hxs = mul (xr, hfx);
        auto p = mul (hxs, L::of (-2.0109921195e-07f));
        p = mul (hxs, add (L::of (4.0082177293e-06f), p));
        p = mul (hxs, add (L::of (-7.9365076090e-05f), p));
        p = mul (hxs, add (L::of (1.5873016091e-03f), p));
        p = mul (hxs, add (L::of (-3.3333335072e-02f), p));
        const auto r1 = add (one, p);
        const auto t3 = sub (L::of (3.0f), mul (r1, hfx));
        const auto e = mul (hxs, div (sub (r1, t3), sub (L::of (6.0f), mul (xr, t3))));

        // k == 0
        const auto r0 = sub (xr, sub (mul (xr, e), hxs));

        const auto e2 = sub (sub (mul (xr, sub (e, c)), c), hxs);
        const auto kShift = toExponent (k);

        // k == -1
        const auto rMinusOne = sub (mul (half, sub (xr, e2)), half);

        // k <= -2 or k > 56
        const auto yWide = sub (one, sub (e2, xr));
        const auto rWide = sub (floatOf (add (bitsOf (yWide), kShift)), one);

        const auto kIsZero = equalTo (k, 0);
        const auto kIsMinusOne = equalTo (k, -1);
        const auto tinyArgument = lessThan (hx, 0x33000000);

        if constexpr (onlyNegative)
        {
            // k is 0, -1, -2 or -3.
            auto r = select (kIsMinusOne, rMinusOne, rWide);
            r = select (kIsZero, r0, r);
            return select (tinyArgument, u, r);
        }

        // 2 <= k < 23: t = 1 - 2^-k
        const auto twoToMinusK = floatOf (toExponent (sub (L::of (0x7f), k)));
        const auto yLow = sub (sub (one, twoToMinusK), sub (e2, xr));
        const auto rLow = floatOf (add (bitsOf (yLow), kShift));

        // 23 <= k <= 56: t = 2^-k
        const auto yMid = add (sub (xr, add (e2, twoToMinusK)), one);
        const auto rMid = floatOf (add (bitsOf (yMid), kShift));

        const auto kWide = bitOr (lessThan (k, -1), greaterThan (k, 56));
        const auto kLow = lessThan (k, 23);

        auto r = select (kLow, rLow, rMid);
        r = select (kWide, rWide, r);
        r = select (kIsMinusOne, rMinusOne, r);
        r = select (kIsZero, r0, r);

        // Below 2^-25 the result is the argument.
        return select (tinyArgument, u, r);
    }

    /** tanh (x) from its magnitude z (ix: x's bits without the sign): x's sign on z, x (1 + x)
        below 2^-55, zeros themselves. */
    template <typename Float, typename Int>
    inline Float withSign (Float x, Int ix, Float z) noexcept
    {
        using L = LanesOf<Float>;
        z = bitOr (z, bitAnd (x, L::of (-0.0f)));   // z is never negative here
        const auto tiny = mul (x, add (L::of (1.0f), x));
        z = select (lessThan (ix, 0x24000000), tiny, z);
        return select (equalTo (ix, 0), x, z);
    }

    /** tanh of finite values, every lane. */
    template <typename Float>
    inline Float tanhLanes (Float x) noexcept
    {
        using L = LanesOf<Float>;
        const auto one = L::of (1.0f);
        const auto two = L::of (2.0f);

        const auto ix = absBits (x);
        const auto ax = floatOf (ix);
        const auto small = lessThan (ix, 0x3f800000);

        if (all (small))
        {
            // All below 1: one expm1 of -2|x| each.
            const auto t = expm1<true> (mul (L::of (-2.0f), ax));
            return withSign (x, ix, div (bitXor (t, L::of (-0.0f)), add (t, two)));
        }

        const auto large = bitXor (small, L::of (-1));
        const auto u = select (large, mul (two, ax), mul (L::of (-2.0f), ax));
        const auto t = expm1<false> (u);
        const auto tPlusTwo = add (t, two);
        const auto zLarge = sub (one, div (two, tPlusTwo));
        const auto zSmall = div (bitXor (t, L::of (-0.0f)), tPlusTwo);

        const auto z = select (large, zLarge, zSmall);
        return withSign (x, ix, select (lessThan (ix, 0x41b00000), z, one));
    }

    /** process(), returning how many values went eight at a time (none but in the AVX2 copy). */
    inline int processCountingEights (const float* in, float* out, int n) noexcept
    {
       #if ! defined (__GLIBC__)
        for (int i = 0; i < n; ++i)
            out[i] = std::tanh (in[i]);

        return 0;
       #else
        #if VORTANE_TARGET_AVX2
         VORTANE_EXACT_EIGHTS (tanhLanes, allFinite)
        #else
         const int first = 0;
        #endif

        VORTANE_EXACT_LOOP_FROM (first, tanhLanes, allFinite, std::tanh)
        return first;
       #endif
    }
}

/** out[i] = std::tanh (in[i]); out may be in. */
inline void process (const float* in, float* out, int n) noexcept
{
    detail::processCountingEights (in, out, n);
}
}

VORTANE_TARGET_END

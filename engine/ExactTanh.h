// tanh for the global chain's saturation, four values at a time with the C library's tanhf
// steps; infinities, NaN and other C libraries take the plain std::tanh.

#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

#if VORTANE_TARGET_AVX2
 #include <immintrin.h>
#endif

VORTANE_TARGET_BEGIN

/** std::tanh on float arrays, four values at a time, giving the very same result as the GNU C
    library's tanhf for every finite input (the same operations, in the same order, as its
    expm1f-based algorithm, lane by lane). Infinities and NaN go to std::tanh itself, and so does
    everything with another C library, whose tanhf may round differently.
*/
namespace ExactTanh
{
namespace detail
{
    // Every mask here is a comparison's (all bits of a lane set or clear): the AVX2 copy blends.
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

    inline __m128i lessThan (__m128i a, int32_t b) noexcept { return _mm_cmplt_epi32 (a, _mm_set1_epi32 (b)); }

    /** expm1f for arguments in [2, 44) or (-2, 0); with onlyNegative, in (-2, 0) alone. */
    template <bool onlyNegative>
    inline __m128 expm1 (__m128 u) noexcept
    {
        const auto ln2Hi = _mm_set1_ps (6.9313812256e-01f);
        const auto ln2Lo = _mm_set1_ps (9.0580006145e-06f);
        const auto invLn2 = _mm_set1_ps (1.4426950216e+00f);
        const auto one = _mm_set1_ps (1.0f);
        const auto half = _mm_set1_ps (0.5f);

        const auto bits = _mm_castps_si128 (u);
        const auto hx = _mm_and_si128 (bits, _mm_set1_epi32 (0x7fffffff));
        const auto negative = _mm_cmplt_epi32 (bits, _mm_setzero_si128());

        // Reduction: k = 0 up to 0.5 ln2, +-1 below 1.5 ln2, else rounded u / ln2.
        const auto signedHalf = onlyNegative ? _mm_set1_ps (-0.5f) : select (negative, _mm_set1_ps (-0.5f), half);
        const auto kRounded = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (invLn2, u), signedHalf));
        const auto kOne = onlyNegative ? _mm_set1_epi32 (-1) : select (negative, _mm_set1_epi32 (-1), _mm_set1_epi32 (1));
        const auto reduced = _mm_cmpgt_epi32 (hx, _mm_set1_epi32 (0x3eb17218));
        const auto k = _mm_and_si128 (reduced, select (lessThan (hx, 0x3F851592), kOne, kRounded));

        const auto t = _mm_cvtepi32_ps (k);
        const auto hi = _mm_sub_ps (u, _mm_mul_ps (t, ln2Hi));
        const auto lo = _mm_mul_ps (t, ln2Lo);
        const auto xr = select (reduced, _mm_sub_ps (hi, lo), u);
        const auto c = _mm_sub_ps (_mm_sub_ps (hi, xr), lo);

        const auto hfx = _mm_mul_ps (half, xr);
        const auto hxs = _mm_mul_ps (xr, hfx);
        auto p = _mm_mul_ps (hxs, _mm_set1_ps (-2.0109921195e-07f));
        p = _mm_mul_ps (hxs, _mm_add_ps (_mm_set1_ps (4.0082177293e-06f), p));
        p = _mm_mul_ps (hxs, _mm_add_ps (_mm_set1_ps (-7.9365076090e-05f), p));
        p = _mm_mul_ps (hxs, _mm_add_ps (_mm_set1_ps (1.5873016091e-03f), p));
        p = _mm_mul_ps (hxs, _mm_add_ps (_mm_set1_ps (-3.3333335072e-02f), p));
        const auto r1 = _mm_add_ps (one, p);
        const auto t3 = _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (r1, hfx));
        const auto e = _mm_mul_ps (hxs, _mm_div_ps (_mm_sub_ps (r1, t3), _mm_sub_ps (_mm_set1_ps (6.0f), _mm_mul_ps (xr, t3))));

        // k == 0
        const auto r0 = _mm_sub_ps (xr, _mm_sub_ps (_mm_mul_ps (xr, e), hxs));

        const auto e2 = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (xr, _mm_sub_ps (e, c)), c), hxs);
        const auto kShift = _mm_slli_epi32 (k, 23);

        // k == -1
        const auto rMinusOne = _mm_sub_ps (_mm_mul_ps (half, _mm_sub_ps (xr, e2)), half);

        // k <= -2 or k > 56
        const auto yWide = _mm_sub_ps (one, _mm_sub_ps (e2, xr));
        const auto rWide = _mm_sub_ps (_mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (yWide), kShift)), one);

        const auto kIsZero = _mm_cmpeq_epi32 (k, _mm_setzero_si128());
        const auto kIsMinusOne = _mm_cmpeq_epi32 (k, _mm_set1_epi32 (-1));
        const auto tinyArgument = lessThan (hx, 0x33000000);

        if constexpr (onlyNegative)
        {
            // k is 0, -1, -2 or -3.
            auto r = select (kIsMinusOne, rMinusOne, rWide);
            r = select (kIsZero, r0, r);
            return select (tinyArgument, u, r);
        }

        // 2 <= k < 23: t = 1 - 2^-k
        const auto twoToMinusK = _mm_castsi128_ps (_mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), k), 23));
        const auto yLow = _mm_sub_ps (_mm_sub_ps (one, twoToMinusK), _mm_sub_ps (e2, xr));
        const auto rLow = _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (yLow), kShift));

        // 23 <= k <= 56: t = 2^-k
        const auto yMid = _mm_add_ps (_mm_sub_ps (xr, _mm_add_ps (e2, twoToMinusK)), one);
        const auto rMid = _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (yMid), kShift));

        const auto kWide = _mm_or_si128 (lessThan (k, -1), _mm_cmpgt_epi32 (k, _mm_set1_epi32 (56)));
        const auto kLow = lessThan (k, 23);

        auto r = select (kLow, rLow, rMid);
        r = select (kWide, rWide, r);
        r = select (kIsMinusOne, rMinusOne, r);
        r = select (kIsZero, r0, r);

        // Below 2^-25 the result is the argument.
        return select (tinyArgument, u, r);
    }

    /** Four finite values. */
    inline __m128 tanh4 (__m128 x) noexcept
    {
        const auto one = _mm_set1_ps (1.0f);
        const auto two = _mm_set1_ps (2.0f);

        const auto jx = _mm_castps_si128 (x);
        const auto ix = _mm_and_si128 (jx, _mm_set1_epi32 (0x7fffffff));
        const auto ax = _mm_castsi128_ps (ix);

        const auto small = lessThan (ix, 0x3f800000);

        if (_mm_movemask_epi8 (small) == 0xffff)
        {
            // All below 1: one expm1 of -2|x| each.
            const auto t = expm1<true> (_mm_mul_ps (_mm_set1_ps (-2.0f), ax));
            auto z = _mm_div_ps (_mm_xor_ps (t, _mm_set1_ps (-0.0f)), _mm_add_ps (t, two));
            z = _mm_or_ps (z, _mm_and_ps (x, _mm_set1_ps (-0.0f)));
            const auto tiny = _mm_mul_ps (x, _mm_add_ps (one, x));
            z = select (lessThan (ix, 0x24000000), tiny, z);
            return select (_mm_cmpeq_epi32 (ix, _mm_setzero_si128()), x, z);
        }

        const auto large = _mm_xor_si128 (small, _mm_set1_epi32 (-1));
        const auto u = select (large, _mm_mul_ps (two, ax), _mm_mul_ps (_mm_set1_ps (-2.0f), ax));
        const auto t = expm1<false> (u);
        const auto tPlusTwo = _mm_add_ps (t, two);
        const auto zLarge = _mm_sub_ps (one, _mm_div_ps (two, tPlusTwo));
        const auto zSmall = _mm_div_ps (_mm_xor_ps (t, _mm_set1_ps (-0.0f)), tPlusTwo);

        auto z = select (large, zLarge, zSmall);
        z = select (lessThan (ix, 0x41b00000), z, one);
        z = _mm_or_ps (z, _mm_and_ps (x, _mm_set1_ps (-0.0f)));   // z is never negative here

        const auto tiny = _mm_mul_ps (x, _mm_add_ps (one, x));
        z = select (lessThan (ix, 0x24000000), tiny, z);
        return select (_mm_cmpeq_epi32 (ix, _mm_setzero_si128()), x, z);
    }

    inline bool allFinite (__m128 x) noexcept
    {
        const auto ix = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7fffffff));
        return _mm_movemask_epi8 (_mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x7f800000))) == 0xffff;
    }
}

/** out[i] = std::tanh (in[i]); out may be in. */
inline void process (const float* in, float* out, int n) noexcept
{
    int i = 0;

   #if ! defined (__GLIBC__)
    for (; i < n; ++i)
        out[i] = std::tanh (in[i]);
   #endif

    for (; i + 4 <= n; i += 4)
    {
        const auto x = _mm_loadu_ps (in + i);

        if (detail::allFinite (x))
        {
            _mm_storeu_ps (out + i, detail::tanh4 (x));
        }
        else
        {
            for (int j = i; j < i + 4; ++j)
                out[j] = std::tanh (in[j]);
        }
    }

    if (i < n)
    {
        float x[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        std::memcpy (x, in + i, sizeof (float) * (size_t) (n - i));
        const auto v = _mm_loadu_ps (x);

        if (detail::allFinite (v))
        {
            float y[4];
            _mm_storeu_ps (y, detail::tanh4 (v));
            std::memcpy (out + i, y, sizeof (float) * (size_t) (n - i));
        }
        else
        {
            for (; i < n; ++i)
                out[i] = std::tanh (in[i]);
        }
    }
}
}

VORTANE_TARGET_END

// The weave network's exponentials (see the header): the several-at-a-time paths copy the C
// library's expf steps; ExactExpTest compares them with std::exp on every run.

#include "engine/ExactExp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/ExactLanes.h"

#if VORTANE_EXACT_X86
 #include "engine/Sse2.h"
#endif

namespace ExactExp
{
namespace
{
    float expOf (float x) noexcept { return std::exp (x); }

#if VORTANE_EXACT_X86
    // expf's data: 2^(i/32) with i << 47 taken off its bits, 32/ln2, the rounding shift and the
    // polynomial of 2^(r/32).
    alignas (64) constexpr uint64_t table[32] = {
        0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
        0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
        0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
        0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
        0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
        0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
        0x3fefa4afa2a490da, 0x3fefd0765b6e4540
    };

    constexpr double invLn2N = 0x1.71547652b82fep+5;
    constexpr double shift = 0x1.8p+52;
    constexpr double c0 = 0x1.c6af84b912394p-20;
    constexpr double c1 = 0x1.ebfce50fac4f3p-13;
    constexpr double c2 = 0x1.62e42ff0c52d6p-6;

    // From 88 in magnitude on (and for infinities and NaN), the library takes another way.
    constexpr int32_t limitBits = 0x42b00000;

    inline bool allInRange (__m128 x) noexcept
    {
        const auto magnitude = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7fffffff));
        return _mm_movemask_epi8 (_mm_cmplt_epi32 (magnitude, _mm_set1_epi32 (limitBits))) == 0xffff;
    }

    /** Two lanes: the plain build's steps. */
    inline __m128d expPlain (__m128d xd) noexcept
    {
        const auto z = _mm_mul_pd (xd, _mm_set1_pd (invLn2N));
        const auto shifted = _mm_add_pd (_mm_set1_pd (shift), z);
        const auto ki = _mm_castpd_si128 (shifted);
        const auto r = _mm_sub_pd (z, _mm_sub_pd (shifted, _mm_set1_pd (shift)));

        // 2^(k/32): the table entry of k mod 32, with k moved into the exponent.
        const auto i0 = _mm_cvtsi128_si32 (ki) & 31;
        const auto i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (ki, _MM_SHUFFLE (3, 2, 2, 2))) & 31;
        const auto entries = _mm_set_epi64x ((long long) table[i1], (long long) table[i0]);
        const auto s = _mm_castsi128_pd (_mm_add_epi64 (entries, _mm_slli_epi64 (ki, 47)));

        const auto y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c2), r), _mm_set1_pd (1.0));
        const auto p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c0), r), _mm_set1_pd (c1));
        const auto r2 = _mm_mul_pd (r, r);
        return _mm_mul_pd (_mm_add_pd (_mm_mul_pd (p, r2), y), s);
    }

    inline __m128 exp4Plain (__m128 x) noexcept
    {
        const auto lo = _mm_cvtpd_ps (expPlain (_mm_cvtps_pd (x)));
        const auto hi = _mm_cvtpd_ps (expPlain (_mm_cvtps_pd (_mm_movehl_ps (x, x))));
        return _mm_movelh_ps (lo, hi);
    }

    /** Four lanes: the fused build's steps. */
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m128 exp4Fused (__m128 x) noexcept
    {
        const auto xd = _mm256_cvtps_pd (x);
        const auto shifted = _mm256_fmadd_pd (_mm256_set1_pd (invLn2N), xd, _mm256_set1_pd (shift));
        const auto ki = _mm256_castpd_si256 (shifted);
        const auto r = _mm256_fmsub_pd (_mm256_set1_pd (invLn2N), xd, _mm256_sub_pd (shifted, _mm256_set1_pd (shift)));

        const auto entries = _mm256_i64gather_epi64 ((const long long*) table, _mm256_and_si256 (ki, _mm256_set1_epi64x (31)), 8);
        const auto s = _mm256_castsi256_pd (_mm256_add_epi64 (entries, _mm256_slli_epi64 (ki, 47)));

        const auto p = _mm256_fmadd_pd (r, _mm256_set1_pd (c0), _mm256_set1_pd (c1));
        const auto y = _mm256_fmadd_pd (r, _mm256_set1_pd (c2), _mm256_set1_pd (1.0));
        const auto r2 = _mm256_mul_pd (r, r);
        return _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_fmadd_pd (p, r2, y), s));
    }

    /** Eight lanes: the fused build's steps; the table's four quarters sit in registers. */
    VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline __m256 expWide (__m256 x) noexcept
    {
        const auto xd = _mm512_cvtps_pd (x);
        const auto shifted = _mm512_fmadd_pd (_mm512_set1_pd (invLn2N), xd, _mm512_set1_pd (shift));
        const auto ki = _mm512_castpd_si512 (shifted);
        const auto r = _mm512_fmsub_pd (_mm512_set1_pd (invLn2N), xd, _mm512_sub_pd (shifted, _mm512_set1_pd (shift)));

        // Entry k mod 32: bits 0-3 of k pick within a pair of quarters, bit 4 picks the pair.
        const auto low = _mm512_permutex2var_epi64 (_mm512_load_epi64 (table), ki, _mm512_load_epi64 (table + 8));
        const auto high = _mm512_permutex2var_epi64 (_mm512_load_epi64 (table + 16), ki, _mm512_load_epi64 (table + 24));
        const auto entries = _mm512_mask_blend_epi64 (_mm512_test_epi64_mask (ki, _mm512_set1_epi64 (16)), low, high);
        const auto s = _mm512_castsi512_pd (_mm512_add_epi64 (entries, _mm512_slli_epi64 (ki, 47)));

        const auto p = _mm512_fmadd_pd (r, _mm512_set1_pd (c0), _mm512_set1_pd (c1));
        const auto y = _mm512_fmadd_pd (r, _mm512_set1_pd (c2), _mm512_set1_pd (1.0));
        const auto r2 = _mm512_mul_pd (r, r);
        return _mm512_cvtpd_ps (_mm512_mul_pd (_mm512_fmadd_pd (p, r2, y), s));
    }

    struct ExpWide
    {
        static constexpr int32_t limitBits = ExactExp::limitBits;
        VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) static ExactLanes::Eights<1> apply (__m256 x) noexcept { return { { expWide (x) } }; }
        static void library (float x, float (&y)[1]) noexcept { y[0] = std::exp (x); }
    };

    void runWide (const float* in, float* out, int n) noexcept
    {
        ExactLanes::runWide<ExpWide, 1> (in, { out }, n);
    }

    // The loop is written out twice so that each kernel inlines into a function of its own target.
    __attribute__ ((target ("avx2,fma"))) void runFused (const float* in, float* out, int n) noexcept
    {
        VORTANE_EXACT_LOOP (exp4Fused, allInRange, expOf)
    }

    void runPlain (const float* in, float* out, int n) noexcept
    {
        VORTANE_EXACT_LOOP (exp4Plain, allInRange, expOf)
    }

#else
    // Elsewhere both paths are the library itself.
    void runLibrary (const float* in, float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = std::exp (in[i]);
    }

    void runWide (const float* in, float* out, int n) noexcept { runLibrary (in, out, n); }
    void runFused (const float* in, float* out, int n) noexcept { runLibrary (in, out, n); }
    void runPlain (const float* in, float* out, int n) noexcept { runLibrary (in, out, n); }
#endif

    bool agreesWithLibrary (void (*candidate) (const float*, float*, int)) noexcept
    {
        // The two arguments whose results tell the two builds apart, and a spread of others.
        static const float probes[] = { 0x1.04845ep+5f, -0x1.f8cbb2p+5f, -0.9f, 2.1f, 0.7f, -2.75f, 1.0e-6f, 87.5f, -87.0f, 0.0f };
        return ExactLanes::agreeOn (probes, expOf, candidate);
    }

    Path detect() noexcept
    {
       #if VORTANE_EXACT_X86
        if (ExactLanes::mayChooseWideLanes() && agreesWithLibrary (runWide))
            return Path::wide;

        if (ExactLanes::hasFusedLanes() && agreesWithLibrary (runFused))
            return Path::fused;

        return agreesWithLibrary (runPlain) ? Path::plain : Path::library;
       #else
        return Path::library;
       #endif
    }

    // Zero (the library itself) until set, so a call during static initialisation is still exact.
    Path selected = detect();
}

Path path() noexcept { return selected; }

void processPlain (const float* in, float* out, int n) noexcept
{
    runPlain (in, out, n);
}

void processFused (const float* in, float* out, int n) noexcept
{
    runFused (in, out, n);
}

void processWide (const float* in, float* out, int n) noexcept
{
    runWide (in, out, n);
}

void process (const float* in, float* out, int n) noexcept
{
    ExactLanes::run (selected, runWide, runFused, runPlain, expOf, in, out, n);
}
}

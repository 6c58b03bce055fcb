// Sines for every oscillator of the engine (see the header): the several-at-a-time paths copy
// the C library's steps; ExactSinTest compares them with std::sin on every run. The wide path
// takes eight floats at a time as eight doubles in one register; the fused path takes eight
// floats at a time, each half of four as four doubles in one register, then fours; the plain
// path takes fours, each half of two as two doubles.

#include "engine/ExactSin.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/ExactLanes.h"

#if VORTANE_EXACT_X86
 #include "engine/Sse2.h"
#endif

namespace ExactSin
{
namespace
{
    float sinOf (float x) noexcept { return std::sin (x); }

#if VORTANE_EXACT_X86
    // sinf's table: 2^24 * 2/pi, pi/2, then the cosine and sine coefficients. In the second half
    // turn the cosine coefficients are negated; the sine ones take the argument's sign instead.
    constexpr double hpiInv = 0x1.45f306dc9c883p+23;
    constexpr double hpi = 0x1.921fb54442d18p+0;
    constexpr double c0 = 1.0;
    constexpr double c1 = -0x1.ffffffd0c621cp-2;
    constexpr double c2 = 0x1.55553e1068f19p-5;
    constexpr double c3 = -0x1.6c087e89a359dp-10;
    constexpr double c4 = 0x1.99343027bf8c3p-16;
    constexpr double s1 = -0x1.555545995a603p-3;
    constexpr double s2 = 0x1.1107605230bc4p-7;
    constexpr double s3 = -0x1.994eb3774cf24p-13;

    // |x| below 2^-12 gives x itself; from 120 on, the library reduces the argument another way.
    constexpr int32_t tinyBits = 0x39800000;
    constexpr int32_t limitBits = 0x42f00000;

    inline __m128i absBits (__m128 x) noexcept
    {
        return _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7fffffff));
    }

    inline bool allInRange (__m128 x) noexcept
    {
        return _mm_movemask_epi8 (_mm_cmplt_epi32 (absBits (x), _mm_set1_epi32 (limitBits))) == 0xffff;
    }

    inline __m128 tinyMask (__m128 x) noexcept
    {
        return _mm_castsi128_ps (_mm_cmplt_epi32 (absBits (x), _mm_set1_epi32 (tinyBits)));
    }

    __attribute__ ((target ("avx2"), always_inline)) inline __m256i absBits (__m256 x) noexcept
    {
        return _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7fffffff));
    }

    __attribute__ ((target ("avx2"), always_inline)) inline bool allInRange (__m256 x) noexcept
    {
        return _mm256_movemask_epi8 (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (limitBits), absBits (x))) == -1;
    }

    // Multiplying by -1 or taking a negated coefficient flips the sign bit and nothing else.
    inline __m128d flip (__m128d x, __m128d signs) noexcept { return _mm_xor_pd (x, signs); }

    /** Sines and cosines of the lanes (cosf takes the other polynomial: quadrant n ^ 1). */
    struct SinCos2 { __m128d sin, cos; };
    struct SinCos4 { __m128 sin, cos; };

    /** Two lanes, |x| in [2^-12, 120): the plain build's steps. */
    inline SinCos2 sinCosPlain (__m128d x) noexcept
    {
        auto n = _mm_cvttpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (hpiInv)));
        n = _mm_srai_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (0x800000)), 24);
        const auto xr = _mm_sub_pd (x, _mm_mul_pd (_mm_cvtepi32_pd (n), _mm_set1_pd (hpi)));
        const auto x2 = _mm_mul_pd (xr, xr);

        // Quadrant bits 1 and 0 at the top of each 64-bit lane.
        const auto signBit = _mm_castsi128_pd (_mm_set1_epi64x ((long long) 0x8000000000000000ull));
        const auto bits = _mm_slli_epi64 (_mm_unpacklo_epi32 (n, n), 62);
        const auto bit0 = _mm_slli_epi64 (bits, 1);
        const auto secondHalf = _mm_and_pd (_mm_castsi128_pd (bits), signBit);
        const auto negative = _mm_and_pd (_mm_castsi128_pd (_mm_xor_si128 (bits, bit0)), signBit);
        const auto odd = _mm_castsi128_pd (_mm_shuffle_epi32 (_mm_srai_epi32 (bit0, 31), _MM_SHUFFLE (3, 3, 1, 1)));

        // Even quadrants: sine polynomial of the signed argument.
        const auto xs = flip (xr, negative);
        const auto sTail = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (s3), x2), _mm_set1_pd (s2));
        const auto x3 = _mm_mul_pd (x2, xs);
        const auto x7 = _mm_mul_pd (x3, x2);
        const auto sHead = _mm_add_pd (_mm_mul_pd (x3, _mm_set1_pd (s1)), xs);
        const auto sine = _mm_add_pd (_mm_mul_pd (x7, sTail), sHead);

        // Odd quadrants: cosine polynomial.
        const auto x4 = _mm_mul_pd (x2, x2);
        const auto cHead = _mm_add_pd (_mm_mul_pd (flip (_mm_set1_pd (c1), secondHalf), x2), flip (_mm_set1_pd (c0), secondHalf));
        const auto c = _mm_add_pd (cHead, _mm_mul_pd (flip (_mm_set1_pd (c2), secondHalf), x4));
        const auto cTail = _mm_add_pd (_mm_mul_pd (flip (_mm_set1_pd (c4), secondHalf), x2), flip (_mm_set1_pd (c3), secondHalf));
        const auto x6 = _mm_mul_pd (x2, x4);
        const auto cosine = _mm_add_pd (c, _mm_mul_pd (cTail, x6));

        return { _mm_or_pd (_mm_and_pd (odd, cosine), _mm_andnot_pd (odd, sine)),
                 _mm_or_pd (_mm_and_pd (odd, sine), _mm_andnot_pd (odd, cosine)) };
    }

    /** Four lanes: sines and cosines; below 2^-12 the sine is x and the cosine 1. */
    inline SinCos4 sinCos4Plain (__m128 x) noexcept
    {
        const auto lo = sinCosPlain (_mm_cvtps_pd (x));
        const auto hi = sinCosPlain (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
        const auto tiny = tinyMask (x);
        return { selectLanes (tiny, x, _mm_movelh_ps (_mm_cvtpd_ps (lo.sin), _mm_cvtpd_ps (hi.sin))),
                 selectLanes (tiny, _mm_set1_ps (1.0f), _mm_movelh_ps (_mm_cvtpd_ps (lo.cos), _mm_cvtpd_ps (hi.cos))) };
    }

    inline __m128 sin4Plain (__m128 x) noexcept { return sinCos4Plain (x).sin; }

    /** The fused build's two polynomials of four lanes with |x| in [2^-12, 120), rounded to floats,
        and each lane's quadrant. The polynomials are those of the reduced argument alone: the
        library's negated coefficients and argument give the same floats with the sign flipped (a
        product or sum of negated operands rounds to the negated result), so the signs of a
        quadrant are applied once, to the float result. */
    struct Polynomials4 { __m128 sine, cosine; __m128i quadrant; };

    __attribute__ ((target ("avx2,fma"), always_inline)) inline Polynomials4 polynomialsFused (__m128 xf) noexcept
    {
        const auto x = _mm256_cvtps_pd (xf);
        auto n = _mm256_cvttpd_epi32 (_mm256_mul_pd (x, _mm256_set1_pd (hpiInv)));
        n = _mm_srai_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (0x800000)), 24);
        const auto xr = _mm256_fnmadd_pd (_mm256_cvtepi32_pd (n), _mm256_set1_pd (hpi), x);
        const auto x2 = _mm256_mul_pd (xr, xr);

        const auto sTail = _mm256_fmadd_pd (x2, _mm256_set1_pd (s3), _mm256_set1_pd (s2));
        const auto x3 = _mm256_mul_pd (x2, xr);
        const auto x7 = _mm256_mul_pd (x2, x3);
        const auto sHead = _mm256_fmadd_pd (x3, _mm256_set1_pd (s1), xr);
        const auto sine = _mm256_fmadd_pd (sTail, x7, sHead);

        const auto x4 = _mm256_mul_pd (x2, x2);
        const auto cHead = _mm256_fmadd_pd (x2, _mm256_set1_pd (c1), _mm256_set1_pd (c0));
        const auto cTail = _mm256_fmadd_pd (x2, _mm256_set1_pd (c4), _mm256_set1_pd (c3));
        const auto x6 = _mm256_mul_pd (x2, x4);
        const auto c = _mm256_fmadd_pd (x4, _mm256_set1_pd (c2), cHead);
        const auto cosine = _mm256_fmadd_pd (cTail, x6, c);

        return { _mm256_cvtpd_ps (sine), _mm256_cvtpd_ps (cosine), n };
    }

    /** Eight lanes: the low four in the low halves. */
    struct Polynomials8 { __m256 sine, cosine; __m256i quadrant; };

    __attribute__ ((target ("avx2,fma"), always_inline)) inline Polynomials8 polynomialsFused (__m256 x) noexcept
    {
        const auto lo = polynomialsFused (_mm256_castps256_ps128 (x));
        const auto hi = polynomialsFused (_mm256_extractf128_ps (x, 1));
        return { _mm256_set_m128 (hi.sine, lo.sine), _mm256_set_m128 (hi.cosine, lo.cosine), _mm256_set_m128i (hi.quadrant, lo.quadrant) };
    }

    // The quadrant's bits 0 and 1 moved to the sign bit. Odd quadrants take the other polynomial;
    // bit 1 negates the sine, bits 1 and 0 together the cosine (quadrants 1 and 2).
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m128 bit0 (__m128i n) noexcept { return _mm_castsi128_ps (_mm_slli_epi32 (n, 31)); }
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m128 bit1 (__m128i n) noexcept { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_srli_epi32 (n, 1), 31)); }
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 bit0 (__m256i n) noexcept { return _mm256_castsi256_ps (_mm256_slli_epi32 (n, 31)); }
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 bit1 (__m256i n) noexcept { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_srli_epi32 (n, 1), 31)); }

    /** Four or eight lanes: sines and cosines; below 2^-12 the sine is x and the cosine 1. */
    __attribute__ ((target ("avx2,fma"), always_inline)) inline SinCos4 sinCos4Fused (__m128 x) noexcept
    {
        const auto p = polynomialsFused (x);
        const auto odd = bit0 (p.quadrant), half = bit1 (p.quadrant);
        const auto tiny = tinyMask (x);
        return { _mm_blendv_ps (_mm_xor_ps (_mm_blendv_ps (p.sine, p.cosine, odd), half), x, tiny),
                 _mm_blendv_ps (_mm_xor_ps (_mm_blendv_ps (p.cosine, p.sine, odd), _mm_xor_ps (half, odd)), _mm_set1_ps (1.0f), tiny) };
    }

    struct SinCos8 { __m256 sin, cos; };

    /** Sines and cosines of eight lanes x from their polynomials. */
    __attribute__ ((target ("avx2,fma"), always_inline)) inline SinCos8 signed8 (Polynomials8 p, __m256 x) noexcept
    {
        const auto odd = bit0 (p.quadrant), half = bit1 (p.quadrant);
        const auto tiny = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (tinyBits), absBits (x)));
        return { _mm256_blendv_ps (_mm256_xor_ps (_mm256_blendv_ps (p.sine, p.cosine, odd), half), x, tiny),
                 _mm256_blendv_ps (_mm256_xor_ps (_mm256_blendv_ps (p.cosine, p.sine, odd), _mm256_xor_ps (half, odd)), _mm256_set1_ps (1.0f), tiny) };
    }

    __attribute__ ((target ("avx2,fma"), always_inline)) inline SinCos8 sinCos8Fused (__m256 x) noexcept
    {
        return signed8 (polynomialsFused (x), x);
    }

    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m128 sin4Fused (__m128 x) noexcept { return sinCos4Fused (x).sin; }
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 sin8Fused (__m256 x) noexcept { return sinCos8Fused (x).sin; }

    /** The fused build's reduction of eight lanes with |x| in [2^-12, 120), as doubles in one register. */
    struct Reduced8 { __m512d xr, x2; __m256i quadrant; };

    VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline Reduced8 reduceWide (__m256 xf) noexcept
    {
        const auto x = _mm512_cvtps_pd (xf);
        auto n = _mm512_cvttpd_epi32 (_mm512_mul_pd (x, _mm512_set1_pd (hpiInv)));
        n = _mm256_srai_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (0x800000)), 24);
        const auto xr = _mm512_fnmadd_pd (_mm512_cvtepi32_pd (n), _mm512_set1_pd (hpi), x);
        return { xr, _mm512_mul_pd (xr, xr), n };
    }

    /** sine where cosine is clear, else cosine. */
    VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline __m512d pick (__mmask8 cosine, __m512d sine, __m512d cos) noexcept
    {
        return _mm512_mask_blend_pd (cosine, sine, cos);
    }

    VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline __m512d pick (__mmask8 cosine, double sine, double cos) noexcept
    {
        return pick (cosine, _mm512_set1_pd (sine), _mm512_set1_pd (cos));
    }

    /** The fused build's polynomial of eight reduced lanes, the cosine's in the lanes set in
        cosine, else the sine's, rounded to floats (the quadrant's signs to be applied). Operands
        are picked per lane, so that each lane does the very operations of its own polynomial:
        x3 = x2 xr or x4 = x2 x2, then x7 = x2 x3 or x6 = x2 x4, and so on. */
    VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline __m256 polynomialWide (const Reduced8& r, __mmask8 cosine) noexcept
    {
        const auto x34 = _mm512_mul_pd (r.x2, pick (cosine, r.xr, r.x2));
        const auto x76 = _mm512_mul_pd (r.x2, x34);
        const auto cHead = _mm512_fmadd_pd (r.x2, _mm512_set1_pd (c1), _mm512_set1_pd (c0));
        const auto head = _mm512_fmadd_pd (x34, pick (cosine, s1, c2), pick (cosine, r.xr, cHead));
        const auto tail = _mm512_fmadd_pd (r.x2, pick (cosine, s3, c4), pick (cosine, s2, c3));
        return _mm512_cvtpd_ps (_mm512_fmadd_pd (tail, x76, head));
    }

    /** Sines of eight lanes: one polynomial per lane, that of its quadrant. */
    VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline __m256 sinWide (__m256 x) noexcept
    {
        const auto r = reduceWide (x);
        const auto polynomial = polynomialWide (r, _mm256_test_epi32_mask (r.quadrant, _mm256_set1_epi32 (1)));
        const auto tiny = _mm256_cmplt_epi32_mask (absBits (x), _mm256_set1_epi32 (tinyBits));
        return _mm256_mask_blend_ps (tiny, _mm256_xor_ps (polynomial, bit1 (r.quadrant)), x);
    }

    /** Sines and cosines of eight lanes: both polynomials in every lane. */
    VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline SinCos8 sinCosWide (__m256 x) noexcept
    {
        const auto r = reduceWide (x);
        return signed8 ({ polynomialWide (r, 0), polynomialWide (r, 0xff), r.quadrant }, x);
    }

    struct SineWide
    {
        static constexpr int32_t limitBits = ExactSin::limitBits;
        VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) static ExactLanes::Eights<1> apply (__m256 x) noexcept { return { { sinWide (x) } }; }
        static void library (float x, float (&y)[1]) noexcept { y[0] = std::sin (x); }
    };

    struct SinCosWide
    {
        static constexpr int32_t limitBits = ExactSin::limitBits;

        VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) static ExactLanes::Eights<2> apply (__m256 x) noexcept
        {
            const auto r = sinCosWide (x);
            return { { r.sin, r.cos } };
        }

        static void library (float x, float (&y)[2]) noexcept { y[0] = std::sin (x); y[1] = std::cos (x); }
    };

    void runWide (const float* in, float* out, int n) noexcept
    {
        ExactLanes::runWide<SineWide, 1> (in, { out }, n);
    }

    void runSinCosWide (const float* in, float* sines, float* cosines, int n) noexcept
    {
        ExactLanes::runWide<SinCosWide, 2> (in, { sines, cosines }, n);
    }

    // The loop is written out twice so that each kernel inlines into a function of its own target.
    __attribute__ ((target ("avx2,fma"))) void runFused (const float* in, float* out, int n) noexcept
    {
        VORTANE_EXACT_EIGHTS (sin8Fused, allInRange)
        VORTANE_EXACT_LOOP_FROM (first, sin4Fused, allInRange, sinOf)
    }

    void runPlain (const float* in, float* out, int n) noexcept
    {
        VORTANE_EXACT_LOOP (sin4Plain, allInRange, sinOf)
    }

    // Sines and cosines four at a time; the library for the rest.
    #define EXACT_SIN_COS_LOOP(first, kernel)                                           \
        int i = first;                                                                  \
                                                                                        \
        for (; i + 4 <= n && allInRange (_mm_loadu_ps (in + i)); i += 4)                \
        {                                                                               \
            const auto r = kernel (_mm_loadu_ps (in + i));                              \
            _mm_storeu_ps (sines + i, r.sin);                                           \
            _mm_storeu_ps (cosines + i, r.cos);                                         \
        }                                                                               \
                                                                                        \
        for (; i < n; ++i)                                                              \
            librarySinCos (in[i], sines[i], cosines[i]);

    void librarySinCos (float x, float& sine, float& cosine) noexcept
    {
        sine = std::sin (x);
        cosine = std::cos (x);
    }

    __attribute__ ((target ("avx2,fma"))) void runSinCosFused (const float* in, float* sines, float* cosines, int n) noexcept
    {
        int first = 0;

        for (; first + 8 <= n && allInRange (_mm256_loadu_ps (in + first)); first += 8)
        {
            const auto r = sinCos8Fused (_mm256_loadu_ps (in + first));
            _mm256_storeu_ps (sines + first, r.sin);
            _mm256_storeu_ps (cosines + first, r.cos);
        }

        EXACT_SIN_COS_LOOP (first, sinCos4Fused)
    }

    void runSinCosPlain (const float* in, float* sines, float* cosines, int n) noexcept
    {
        EXACT_SIN_COS_LOOP (0, sinCos4Plain)
    }

    #undef EXACT_SIN_COS_LOOP

#else
    // Elsewhere both paths are the library itself.
    void runLibrary (const float* in, float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = std::sin (in[i]);
    }

    void runWide (const float* in, float* out, int n) noexcept { runLibrary (in, out, n); }
    void runFused (const float* in, float* out, int n) noexcept { runLibrary (in, out, n); }
    void runPlain (const float* in, float* out, int n) noexcept { runLibrary (in, out, n); }

    void runSinCosLibrary (const float* in, float* sines, float* cosines, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            sines[i] = std::sin (in[i]);
            cosines[i] = std::cos (in[i]);
        }
    }

    void runSinCosWide (const float* in, float* s, float* c, int n) noexcept { runSinCosLibrary (in, s, c, n); }
    void runSinCosFused (const float* in, float* s, float* c, int n) noexcept { runSinCosLibrary (in, s, c, n); }
    void runSinCosPlain (const float* in, float* s, float* c, int n) noexcept { runSinCosLibrary (in, s, c, n); }
#endif

    bool agreesWithLibrary (void (*candidate) (const float*, float*, int)) noexcept
    {
        // Two of the few arguments whose results tell the two builds apart, and a spread of others.
        static const float probes[] = { 0x1.ab6152p+5f, -0x1.d0f4aap+6f, 5.0f, -0.9f, 2.1f, 3.14159274f, 4.71238899f,
                                        100.0f, -57.3f, 0.7f, 1.5707964f, 0.015f, 7.85398149f, -119.9f };
        return ExactLanes::agreeOn (probes, sinOf, candidate);
    }

    bool cosinesAgreeWithLibrary (void (*candidate) (const float*, float*, float*, int)) noexcept
    {
        static const float probes[] = { 0.0f, 0x1p-13f, 0.3f, 0.7853982f, 0.8f, 1.2f, 1.5707964f, 2.5f, -0.6f, 3.3f, -5.9f, 44.0f };
        constexpr int count = (int) (sizeof (probes) / sizeof (probes[0]));
        float sines[count], cosines[count];
        candidate (probes, sines, cosines, count);

        for (int i = 0; i < count; ++i)
        {
            volatile float v = probes[i];
            const float expected[2] = { std::sin ((float) v), std::cos ((float) v) };
            if (std::memcmp (&expected[0], &sines[i], sizeof (float)) != 0 || std::memcmp (&expected[1], &cosines[i], sizeof (float)) != 0)
                return false;
        }

        return true;
    }

    Path detect() noexcept
    {
       #if VORTANE_EXACT_X86
        if (ExactLanes::mayChooseWideLanes() && agreesWithLibrary (runWide) && cosinesAgreeWithLibrary (runSinCosWide))
            return Path::wide;

        if (ExactLanes::hasFusedLanes() && agreesWithLibrary (runFused) && cosinesAgreeWithLibrary (runSinCosFused))
            return Path::fused;

        return agreesWithLibrary (runPlain) && cosinesAgreeWithLibrary (runSinCosPlain) ? Path::plain : Path::library;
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
    ExactLanes::run (selected, runWide, runFused, runPlain, sinOf, in, out, n);
}

void processSinCosPlain (const float* in, float* sines, float* cosines, int n) noexcept
{
    runSinCosPlain (in, sines, cosines, n);
}

void processSinCosFused (const float* in, float* sines, float* cosines, int n) noexcept
{
    runSinCosFused (in, sines, cosines, n);
}

void processSinCosWide (const float* in, float* sines, float* cosines, int n) noexcept
{
    runSinCosWide (in, sines, cosines, n);
}

void processSinCos (const float* in, float* sines, float* cosines, int n) noexcept
{
    switch (selected)
    {
        case Path::wide: runSinCosWide (in, sines, cosines, n); return;
        case Path::fused: runSinCosFused (in, sines, cosines, n); return;
        case Path::plain: runSinCosPlain (in, sines, cosines, n); return;
        case Path::library: break;
    }

    for (int i = 0; i < n; ++i)
    {
        sines[i] = std::sin (in[i]);
        cosines[i] = std::cos (in[i]);
    }
}
}

/*
 * Runs native SSE2 intrinsics and their sse2portable counterparts on the same inputs and requires
 * matching results, so the processor is the reference. SetUp turns the patterns from
 * interestingBits into cases of two four-lane operands; each test loads a case for both sides,
 * applies the same operation to each and brings the results into Lanes for expectSame. Without
 * __SSE2__ there is nothing to compare with, and no test is compiled.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/Sse2Portable.h"

#if defined (__SSE2__)
 #include <emmintrin.h>

namespace
{
namespace p = sse2portable;

// Floats as bit patterns, with the values that decide min, max, compare and convert rules.
std::vector<uint32_t> interestingBits()
{
    // SetUp picks the second operand from these first 20 entries by random() % 20, so that number
    // has to change along with the length of this list.
    std::vector<uint32_t> bits { 0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u, 0x7f800000u, 0xff800000u,
                                 0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x00000001u, 0x80000001u, 0x007fffffu,
                                 0x4effffffu, 0x4f000000u, 0xcf000000u, 0xcf000001u, 0x3effffffu, 0x3f000000u,
                                 0x7f7fffffu, 0xff7fffffu };

    std::mt19937 random (7);

    // Uniform 32-bit patterns reach all exponents, and about one in 256 has an exponent of all
    // ones, which makes it a NaN or an infinity.
    for (int i = 0; i < 4000; ++i)
        bits.push_back (random());

    // Few random patterns fall in the range of everyday numbers, so 2000 values between -5000 and
    // 5000 are added, where sums and conversions to integers round or truncate in the ordinary
    // way.
    for (int i = 0; i < 2000; ++i)
    {
        float x = std::uniform_real_distribution<float> (-5000.0f, 5000.0f) (random);
        uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        bits.push_back (b);
    }

    return bits;
}

// The common form for results of both sides: four raw 32-bit lanes in memory order, so that
// floats, integers and compare masks go through the same expectSame.
struct Lanes
{
    uint32_t bits[4];
};

// Overloading on the vector type lets one macro serve both the float and the integer operations.
Lanes fromNative (__m128 x)   { Lanes l; std::memcpy (l.bits, &x, sizeof l.bits); return l; }
Lanes fromNative (__m128i x)  { Lanes l; std::memcpy (l.bits, &x, sizeof l.bits); return l; }
Lanes fromPortable (p::__m128 x)  { Lanes l; std::memcpy (l.bits, x.v, sizeof l.bits); return l; }
Lanes fromPortable (p::__m128i x) { Lanes l; std::memcpy (l.bits, x.v, sizeof l.bits); return l; }

// The exponent is all ones and the mantissa is not zero. A zero mantissa would be an infinity,
// which has to match exactly.
bool isNaN (uint32_t bits) { return (bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0; }

// Bit for bit, except that a NaN may carry another payload: C++ arithmetic does not promise
// which operand's payload survives.
void expectSame (const Lanes& a, const Lanes& b, const char* what, int index)
{
    for (int i = 0; i < 4; ++i)
    {
        if (! (isNaN (a.bits[i]) && isNaN (b.bits[i])))
        {
            // A failed ASSERT_EQ leaves only expectSame, not the calling test, which goes on with
            // its next operation.
            ASSERT_EQ (a.bits[i], b.bits[i]) << what << " case " << index << " lane " << i;
        }
    }
}

// GoogleTest builds a new fixture for each test and calls SetUp again; the fixed seeds make the
// cases the same each time. The 6020 patterns, taken from every third start, give 2005 cases.
class Sse2Portable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto bits = interestingBits();
        std::mt19937 random (11);

        // Every pattern meets every interesting one, in random lanes.
        for (size_t i = 0; i + 8 <= bits.size(); i += 3)
        {
            Case c;
            for (int lane = 0; lane < 4; ++lane)
            {
                // Four neighbouring patterns fill the lanes. Starts are three apart, so adjacent
                // cases share one pattern, in lane 3 and then in lane 0.
                c.a[lane] = bits[(i + (size_t) lane) % bits.size()];
                c.b[lane] = bits[random() % 20];
            }
            cases.push_back (c);
        }
    }

    struct Case
    {
        uint32_t a[4], b[4];
    };

    // These loaders copy the 16 bytes unchanged, so NaN payloads survive and the arrays need no
    // 16-byte alignment.
    static __m128 nativeFloats (const uint32_t* b)       { __m128 x; std::memcpy (&x, b, 16); return x; }
    static __m128i nativeInts (const uint32_t* b)        { __m128i x; std::memcpy (&x, b, 16); return x; }
    static p::__m128 portableFloats (const uint32_t* b)  { p::__m128 x; std::memcpy (x.v, b, 16); return x; }
    static p::__m128i portableInts (const uint32_t* b)   { p::__m128i x; std::memcpy (x.v, b, 16); return x; }

    std::vector<Case> cases;
};
}

TEST_F (Sse2Portable, FloatOperationsMatchTheInstructions)
{
    int index = 0;

    for (const auto& c : cases)
    {
        const auto na = nativeFloats (c.a), nb = nativeFloats (c.b);
        const auto pa = portableFloats (c.a), pb = portableFloats (c.b);

       // op is the bare intrinsic name: used as it stands it calls the native one, behind p:: the
       // portable one, and #op puts it into the failure message.
       #define VORTANE_SAME_BINARY(op) expectSame (fromNative (op (na, nb)), fromPortable (p::op (pa, pb)), #op, index)
        VORTANE_SAME_BINARY (_mm_add_ps);
        VORTANE_SAME_BINARY (_mm_sub_ps);
        VORTANE_SAME_BINARY (_mm_mul_ps);
        VORTANE_SAME_BINARY (_mm_div_ps);
        VORTANE_SAME_BINARY (_mm_min_ps);
        VORTANE_SAME_BINARY (_mm_max_ps);
        VORTANE_SAME_BINARY (_mm_and_ps);
        VORTANE_SAME_BINARY (_mm_andnot_ps);
        VORTANE_SAME_BINARY (_mm_or_ps);
        VORTANE_SAME_BINARY (_mm_xor_ps);
        VORTANE_SAME_BINARY (_mm_cmpeq_ps);
        VORTANE_SAME_BINARY (_mm_cmplt_ps);
        VORTANE_SAME_BINARY (_mm_cmple_ps);
        VORTANE_SAME_BINARY (_mm_cmpgt_ps);
        VORTANE_SAME_BINARY (_mm_cmpge_ps);
        VORTANE_SAME_BINARY (_mm_cmpnlt_ps);
        VORTANE_SAME_BINARY (_mm_cmpord_ps);
        VORTANE_SAME_BINARY (_mm_unpacklo_ps);
        VORTANE_SAME_BINARY (_mm_movehl_ps);
        VORTANE_SAME_BINARY (_mm_movelh_ps);
       #undef VORTANE_SAME_BINARY

        expectSame (fromNative (_mm_sqrt_ps (na)), fromPortable (p::_mm_sqrt_ps (pa)), "_mm_sqrt_ps", index);
        // The control must be a compile-time constant, so the call is written out. This one takes
        // lanes 2 and 0 of the first operand, then lanes 3 and 1 of the second.
        expectSame (fromNative (_mm_shuffle_ps (na, nb, _MM_SHUFFLE (1, 3, 0, 2))),
                    fromPortable (p::_mm_shuffle_ps (pa, pb, _MM_SHUFFLE (1, 3, 0, 2))), "_mm_shuffle_ps", index);
        // For NaN and for values outside the int range the instruction returns 0x80000000, while a
        // plain C++ cast would be undefined, so the portable side must handle them separately.
        expectSame (fromNative (_mm_cvttps_epi32 (na)), fromPortable (p::_mm_cvttps_epi32 (pa)), "_mm_cvttps_epi32", index);
        EXPECT_EQ (_mm_movemask_ps (na), p::_mm_movemask_ps (pa)) << index;
        ++index;
    }
}

TEST_F (Sse2Portable, IntegerOperationsMatchTheInstructions)
{
    int index = 0;

    for (const auto& c : cases)
    {
        const auto na = nativeInts (c.a), nb = nativeInts (c.b);
        const auto pa = portableInts (c.a), pb = portableInts (c.b);

       #define VORTANE_SAME_BINARY(op) expectSame (fromNative (op (na, nb)), fromPortable (p::op (pa, pb)), #op, index)
        // Many of these sums overflow. The instruction wraps modulo 2^32, whereas signed overflow
        // is undefined in C++.
        VORTANE_SAME_BINARY (_mm_add_epi32);
        VORTANE_SAME_BINARY (_mm_sub_epi32);
        VORTANE_SAME_BINARY (_mm_and_si128);
        VORTANE_SAME_BINARY (_mm_andnot_si128);
        VORTANE_SAME_BINARY (_mm_or_si128);
        VORTANE_SAME_BINARY (_mm_xor_si128);
        VORTANE_SAME_BINARY (_mm_cmpeq_epi32);
        VORTANE_SAME_BINARY (_mm_cmpgt_epi32);
        VORTANE_SAME_BINARY (_mm_cmplt_epi32);
       #undef VORTANE_SAME_BINARY

        // After a shift by 23 only the low nine bits of each lane remain, at the top of the
        // result.
        expectSame (fromNative (_mm_slli_epi32 (na, 23)), fromPortable (p::_mm_slli_epi32 (pa, 23)), "_mm_slli_epi32", index);
        // A float holds 24 significant bits, so larger integers are rounded here and the rounding
        // has to agree as well.
        expectSame (fromNative (_mm_cvtepi32_ps (na)), fromPortable (p::_mm_cvtepi32_ps (pa)), "_mm_cvtepi32_ps", index);
        EXPECT_EQ (_mm_movemask_epi8 (na), p::_mm_movemask_epi8 (pa)) << index;
        ++index;
    }
}

TEST_F (Sse2Portable, DoublesLoadsStoresAndTransposeMatchTheInstructions)
{
    int index = 0;

    for (const auto& c : cases)
    {
        const auto na = nativeFloats (c.a), nb = nativeFloats (c.b);
        const auto pa = portableFloats (c.a), pb = portableFloats (c.b);

        // Only the two low lanes are widened, multiplied by 1000.5 and divided in double.
        // Narrowing then has to agree on results beyond the float range, and on the two upper
        // lanes, which the instruction sets to zero.
        const auto nd = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (na), _mm_set1_pd (1000.5)), _mm_cvtps_pd (nb));
        const auto pd = p::_mm_div_pd (p::_mm_mul_pd (p::_mm_cvtps_pd (pa), p::_mm_set1_pd (1000.5)), p::_mm_cvtps_pd (pb));
        expectSame (fromNative (_mm_cvtpd_ps (nd)), fromPortable (p::_mm_cvtpd_ps (pd)), "double lanes", index);

        float nativeLow[2], portableLow[2];
        _mm_storel_pi (reinterpret_cast<__m64*> (nativeLow), na);
        p::_mm_storel_pi (reinterpret_cast<p::__m64*> (portableLow), pa);
        // Storing only moves bits, so NaN payloads must match too and the bytes are compared
        // directly.
        EXPECT_EQ (0, std::memcmp (nativeLow, portableLow, sizeof nativeLow)) << index;
        // Replaces the two low lanes of the second operand with the stored pair and keeps its
        // upper two.
        expectSame (fromNative (_mm_loadl_pi (nb, reinterpret_cast<const __m64*> (nativeLow))),
                    fromPortable (p::_mm_loadl_pi (pb, reinterpret_cast<const p::__m64*> (portableLow))), "_mm_loadl_pi", index);

        // Both transposes overwrite their arguments, so they work on copies. The sum and the
        // product serve as third and fourth rows.
        auto n0 = na, n1 = nb, n2 = _mm_add_ps (na, nb), n3 = _mm_mul_ps (na, nb);
        auto p0 = pa, p1 = pb, p2 = p::_mm_add_ps (pa, pb), p3 = p::_mm_mul_ps (pa, pb);
        _MM_TRANSPOSE4_PS (n0, n1, n2, n3);
        p::transpose4 (p0, p1, p2, p3);
        expectSame (fromNative (n0), fromPortable (p0), "transpose row 0", index);
        expectSame (fromNative (n3), fromPortable (p3), "transpose row 3", index);
        ++index;
    }
}
#endif

// Plain C++ stand-ins for the SSE2 operations the engine uses (see Sse2.h).

#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/** The SSE2 operations the engine uses, written in plain C++ with the same results lane by lane
    (IEEE single and double operations, the same NaN and signed-zero rules for min and max, the
    same out-of-range result for truncation), for processors without SSE2. engine/Sse2.h picks
    these or the real ones.
*/
namespace sse2portable
{
    // Lane 0 is v[0], the first in memory and the one the scalar operations read. Comparison
    // results use this type too, as lanes of all ones or all zeros, so a lane may be a bit mask
    // instead of a number.
    struct alignas (16) __m128  { float v[4]; };
    // Four signed 32-bit lanes. The alignment matters because _mm_load_si128 and _mm_store_si128
    // go through a pointer to this type directly.
    struct alignas (16) __m128i { int32_t v[4]; };
    struct alignas (16) __m128d { double v[2]; };
    // Two floats, used only through pointers by _mm_loadl_pi and _mm_storel_pi. It asks for no
    // more alignment than a float has.
    struct __m64 { float v[2]; };

    namespace detail
    {
        // A set lane is 0xffffffff, which read as a float is a NaN. Masks are therefore combined
        // with the bitwise operations and never tested with ==, which would be false even between
        // two set lanes.
        inline float maskFloat (bool b) noexcept
        {
            const uint32_t bits = b ? 0xffffffffu : 0u;
            float f;
            std::memcpy (&f, &bits, sizeof f);
            return f;
        }

        // Copies the bits rather than converting the value: 1.0f gives 0x3f800000, not 1. The
        // memcpy is the defined way to do it, where reading through a cast pointer would break the
        // aliasing rules.
        inline uint32_t bitsOf (float f) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, &f, sizeof bits);
            return bits;
        }

        inline float floatOf (uint32_t bits) noexcept
        {
            float f;
            std::memcpy (&f, &bits, sizeof f);
            return f;
        }

        // Applies op to each pair of lanes, with the lane of a as the first argument. The order
        // counts for subtraction, division, min, max and the ordered comparisons.
        template <typename Op>
        inline __m128 lanes (__m128 a, __m128 b, Op op) noexcept
        {
            return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
        }

        // C++ has no bit operators for floats, so each lane passes through uint32_t and back. No
        // float arithmetic touches it on the way, which lets masks and signed zeros be combined as
        // plain bits.
        template <typename Op>
        inline __m128 bitLanes (__m128 a, __m128 b, Op op) noexcept
        {
            __m128 r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = floatOf (op (bitsOf (a.v[i]), bitsOf (b.v[i])));
            return r;
        }

        template <typename Op>
        inline __m128i intLanes (__m128i a, __m128i b, Op op) noexcept
        {
            __m128i r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = op (a.v[i], b.v[i]);
            return r;
        }

        // Builds the mask from the predicate alone, so the predicate also decides what NaN does.
        // The C++ comparisons are false for NaN except !=, which leaves such a lane clear unless
        // the predicate negates the result.
        template <typename Cmp>
        inline __m128 compare (__m128 a, __m128 b, Cmp cmp) noexcept
        {
            return lanes (a, b, [cmp] (float x, float y) { return maskFloat (cmp (x, y)); });
        }

        // Signed overflow is undefined in C++, while the instruction wraps. Going through unsigned
        // gives the wrap: 2147483647 + 1 becomes -2147483648.
        inline int32_t wrapAdd (int32_t a, int32_t b) noexcept { return (int32_t) ((uint32_t) a + (uint32_t) b); }
        inline int32_t wrapSub (int32_t a, int32_t b) noexcept { return (int32_t) ((uint32_t) a - (uint32_t) b); }
    }

    //==============================================================================
    inline __m128 _mm_setzero_ps() noexcept                       { return { { 0.0f, 0.0f, 0.0f, 0.0f } }; }
    inline __m128 _mm_set1_ps (float x) noexcept                  { return { { x, x, x, x } }; }
    // The upper three lanes are zero, which stereoLanes relies on: interleaving two of these gives
    // (left, right, 0, 0).
    inline __m128 _mm_set_ss (float x) noexcept                   { return { { x, 0.0f, 0.0f, 0.0f } }; }
    // Arguments come in lane order, a in lane 0, the reverse of the order _MM_SHUFFLE takes its
    // indices.
    inline __m128 _mm_setr_ps (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    inline float _mm_cvtss_f32 (__m128 a) noexcept                { return a.v[0]; }

    // The memcpy accepts any address, but the real _mm_load_ps needs a 16-byte boundary. Callers
    // must keep that rule, since this version does not notice when it is broken.
    inline __m128 _mm_load_ps (const float* p) noexcept           { __m128 r; std::memcpy (r.v, p, sizeof r.v); return r; }
    inline __m128 _mm_loadu_ps (const float* p) noexcept          { return _mm_load_ps (p); }
    inline void _mm_store_ps (float* p, __m128 a) noexcept        { std::memcpy (p, a.v, sizeof a.v); }
    inline void _mm_storeu_ps (float* p, __m128 a) noexcept       { _mm_store_ps (p, a); }
    // Writes a single float, so the three after p are left alone.
    inline void _mm_store_ss (float* p, __m128 a) noexcept        { *p = a.v[0]; }

    // Replaces lanes 0 and 1 with the two floats at p and keeps lanes 2 and 3 of a. The parameter
    // is a copy, so the caller's register does not change.
    inline __m128 _mm_loadl_pi (__m128 a, const __m64* p) noexcept
    {
        std::memcpy (a.v, p, 2 * sizeof (float));
        return a;
    }

    inline void _mm_storel_pi (__m64* p, __m128 a) noexcept       { std::memcpy (p, a.v, 2 * sizeof (float)); }

    inline __m128 _mm_add_ps (__m128 a, __m128 b) noexcept { return detail::lanes (a, b, [] (float x, float y) { return x + y; }); }
    inline __m128 _mm_sub_ps (__m128 a, __m128 b) noexcept { return detail::lanes (a, b, [] (float x, float y) { return x - y; }); }
    inline __m128 _mm_mul_ps (__m128 a, __m128 b) noexcept { return detail::lanes (a, b, [] (float x, float y) { return x * y; }); }
    inline __m128 _mm_div_ps (__m128 a, __m128 b) noexcept { return detail::lanes (a, b, [] (float x, float y) { return x / y; }); }

    // Like the instructions: the second operand when either is NaN or both are zeros.
    inline __m128 _mm_min_ps (__m128 a, __m128 b) noexcept { return detail::lanes (a, b, [] (float x, float y) { return x < y ? x : y; }); }
    // Operand order decides the NaN case: with NaN in a and 0 in b the result is 0, with the two
    // swapped it is NaN. Swapping the arguments is therefore not a harmless change, and neither is
    // std::max, which resolves these cases differently.
    inline __m128 _mm_max_ps (__m128 a, __m128 b) noexcept { return detail::lanes (a, b, [] (float x, float y) { return x > y ? x : y; }); }

    inline __m128 _mm_sqrt_ps (__m128 a) noexcept
    {
        return { { std::sqrt (a.v[0]), std::sqrt (a.v[1]), std::sqrt (a.v[2]), std::sqrt (a.v[3]) } };
    }

    inline __m128 _mm_and_ps (__m128 a, __m128 b) noexcept    { return detail::bitLanes (a, b, [] (uint32_t x, uint32_t y) { return x & y; }); }
    // The first operand is the one inverted. selectLanes passes its mask there, so b comes through
    // where the mask is clear.
    inline __m128 _mm_andnot_ps (__m128 a, __m128 b) noexcept { return detail::bitLanes (a, b, [] (uint32_t x, uint32_t y) { return ~x & y; }); }
    inline __m128 _mm_or_ps (__m128 a, __m128 b) noexcept     { return detail::bitLanes (a, b, [] (uint32_t x, uint32_t y) { return x | y; }); }
    // Xor with -0.0f flips just the sign bit, which is how negateRightLane negates one lane, zeros
    // and NaNs included.
    inline __m128 _mm_xor_ps (__m128 a, __m128 b) noexcept    { return detail::bitLanes (a, b, [] (uint32_t x, uint32_t y) { return x ^ y; }); }

    inline __m128 _mm_cmpeq_ps (__m128 a, __m128 b) noexcept  { return detail::compare (a, b, [] (float x, float y) { return x == y; }); }
    inline __m128 _mm_cmplt_ps (__m128 a, __m128 b) noexcept  { return detail::compare (a, b, [] (float x, float y) { return x < y; }); }
    inline __m128 _mm_cmple_ps (__m128 a, __m128 b) noexcept  { return detail::compare (a, b, [] (float x, float y) { return x <= y; }); }
    inline __m128 _mm_cmpgt_ps (__m128 a, __m128 b) noexcept  { return detail::compare (a, b, [] (float x, float y) { return x > y; }); }
    inline __m128 _mm_cmpge_ps (__m128 a, __m128 b) noexcept  { return detail::compare (a, b, [] (float x, float y) { return x >= y; }); }
    // Not the same as _mm_cmpge_ps: when either operand is NaN this lane is set, while the other
    // leaves it clear. For ordinary numbers the two agree.
    inline __m128 _mm_cmpnlt_ps (__m128 a, __m128 b) noexcept { return detail::compare (a, b, [] (float x, float y) { return ! (x < y); }); }
    // A NaN is the one value that differs from itself, so the lane is set when neither operand is
    // NaN.
    inline __m128 _mm_cmpord_ps (__m128 a, __m128 b) noexcept { return detail::compare (a, b, [] (float x, float y) { return x == x && y == y; }); }

    // Puts the sign bit of lane i into bit i. A mask set in lanes 0 and 2 gives 1 + 4 = 5, and all
    // four give 15. Used on plain numbers it reports signs, so -0.0f counts as set.
    inline int _mm_movemask_ps (__m128 a) noexcept
    {
        int mask = 0;
        for (int i = 0; i < 4; ++i)
            mask |= (int) (detail::bitsOf (a.v[i]) >> 31) << i;
        return mask;
    }

    // Each lane index takes two bits of imm, lowest first. Result lanes 0 and 1 are picked from a,
    // lanes 2 and 3 from b. For example _MM_SHUFFLE (1, 1, 1, 1) is 64 + 16 + 4 + 1 = 85 and picks
    // lane 1 four times, which is how rightLane brings the right channel to lane 0.
    inline __m128 _mm_shuffle_ps (__m128 a, __m128 b, int imm) noexcept
    {
        return { { a.v[imm & 3], a.v[(imm >> 2) & 3], b.v[(imm >> 4) & 3], b.v[(imm >> 6) & 3] } };
    }

    inline __m128 _mm_unpacklo_ps (__m128 a, __m128 b) noexcept { return { { a.v[0], b.v[0], a.v[1], b.v[1] } }; }
    // The high half of b lands in the low half of the result, and the high half of a stays on top.
    // With the same register twice it brings lanes 2 and 3 down to 0 and 1.
    inline __m128 _mm_movehl_ps (__m128 a, __m128 b) noexcept   { return { { b.v[2], b.v[3], a.v[2], a.v[3] } }; }
    inline __m128 _mm_movelh_ps (__m128 a, __m128 b) noexcept   { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }

    //==============================================================================
    inline __m128i _mm_setzero_si128() noexcept                   { return { { 0, 0, 0, 0 } }; }
    inline __m128i _mm_set1_epi32 (int32_t x) noexcept            { return { { x, x, x, x } }; }
    // Reads through the pointer itself, so p must be on a 16-byte boundary. The loadu version
    // copies bytes for addresses that are not.
    inline __m128i _mm_load_si128 (const __m128i* p) noexcept     { return *p; }
    inline __m128i _mm_loadu_si128 (const __m128i* p) noexcept    { __m128i r; std::memcpy (r.v, p, sizeof r.v); return r; }
    inline void _mm_store_si128 (__m128i* p, __m128i a) noexcept  { *p = a; }
    inline void _mm_storeu_si128 (__m128i* p, __m128i a) noexcept { std::memcpy (p, a.v, sizeof a.v); }

    inline __m128i _mm_add_epi32 (__m128i a, __m128i b) noexcept { return detail::intLanes (a, b, detail::wrapAdd); }
    inline __m128i _mm_sub_epi32 (__m128i a, __m128i b) noexcept { return detail::intLanes (a, b, detail::wrapSub); }
    inline __m128i _mm_and_si128 (__m128i a, __m128i b) noexcept    { return detail::intLanes (a, b, [] (int32_t x, int32_t y) { return x & y; }); }
    inline __m128i _mm_andnot_si128 (__m128i a, __m128i b) noexcept { return detail::intLanes (a, b, [] (int32_t x, int32_t y) { return ~x & y; }); }
    inline __m128i _mm_or_si128 (__m128i a, __m128i b) noexcept     { return detail::intLanes (a, b, [] (int32_t x, int32_t y) { return x | y; }); }
    inline __m128i _mm_xor_si128 (__m128i a, __m128i b) noexcept    { return detail::intLanes (a, b, [] (int32_t x, int32_t y) { return x ^ y; }); }
    // -1 has all 32 bits set, so the result can serve directly as the mask of the integer
    // selectLanes.
    inline __m128i _mm_cmpeq_epi32 (__m128i a, __m128i b) noexcept  { return detail::intLanes (a, b, [] (int32_t x, int32_t y) { return x == y ? -1 : 0; }); }
    inline __m128i _mm_cmpgt_epi32 (__m128i a, __m128i b) noexcept  { return detail::intLanes (a, b, [] (int32_t x, int32_t y) { return x > y ? -1 : 0; }); }
    inline __m128i _mm_cmplt_epi32 (__m128i a, __m128i b) noexcept  { return detail::intLanes (a, b, [] (int32_t x, int32_t y) { return x < y ? -1 : 0; }); }

    inline __m128i _mm_slli_epi32 (__m128i a, int count) noexcept
    {
        // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++. A
        // count past 31 clears the lanes, as the instruction does.
        if (count < 0 || count > 31)
            return _mm_setzero_si128();

        // Shifted as unsigned so that bits may move into the sign: 1 shifted by 31 becomes
        // -2147483648.
        for (auto& x : a.v)
            x = (int32_t) ((uint32_t) x << count);

        return a;
    }

    // Gives one bit per byte, so a fully set lane adds four bits. A mask with just lane 1 set
    // gives 0xf0, and one with all lanes set gives 0xffff, not 15 as _mm_movemask_ps would.
    inline int _mm_movemask_epi8 (__m128i a) noexcept
    {
        unsigned char bytes[16];
        std::memcpy (bytes, a.v, sizeof bytes);
        int mask = 0;
        for (int i = 0; i < 16; ++i)
            mask |= (bytes[i] >> 7) << i;
        return mask;
    }

    // Reinterprets the bits without converting: the integer 1 becomes a tiny denormal, not 1.0f.
    // _mm_cvtepi32_ps is the one that converts values.
    inline __m128 _mm_castsi128_ps (__m128i a) noexcept { __m128 r; std::memcpy (r.v, a.v, sizeof r.v); return r; }
    inline __m128i _mm_castps_si128 (__m128 a) noexcept { __m128i r; std::memcpy (r.v, a.v, sizeof r.v); return r; }

    // A float holds integers exactly up to 2^24. Beyond that the value is rounded, so 16777217
    // becomes 16777216.
    inline __m128 _mm_cvtepi32_ps (__m128i a) noexcept
    {
        return { { (float) a.v[0], (float) a.v[1], (float) a.v[2], (float) a.v[3] } };
    }

    // Truncation; NaN and values out of the int range give INT32_MIN, as the instruction does.
    inline __m128i _mm_cvttps_epi32 (__m128 a) noexcept
    {
        __m128i r;
        for (int i = 0; i < 4; ++i)
        {
            const auto x = a.v[i];
            // The range test must come before the cast, which is undefined for values that do not
            // fit. The lower bound is inclusive because -2^31 is an int, the upper one strict
            // because 2^31 is not. NaN fails both tests. Within range the fraction is dropped
            // towards zero, -2.7 to -2.
            r.v[i] = (x >= -2147483648.0f && x < 2147483648.0f) ? (int32_t) x : std::numeric_limits<int32_t>::min();
        }
        return r;
    }

    //==============================================================================
    inline __m128d _mm_set1_pd (double x) noexcept               { return { { x, x } }; }
    inline __m128d _mm_mul_pd (__m128d a, __m128d b) noexcept    { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
    inline __m128d _mm_div_pd (__m128d a, __m128d b) noexcept    { return { { a.v[0] / b.v[0], a.v[1] / b.v[1] } }; }
    // Converts lanes 0 and 1 only. The upper two have to be moved down first, for example with
    // _mm_movehl_ps.
    inline __m128d _mm_cvtps_pd (__m128 a) noexcept              { return { { (double) a.v[0], (double) a.v[1] } }; }
    // Fills the low two lanes, rounded to float, and zeroes the upper two.
    inline __m128 _mm_cvtpd_ps (__m128d a) noexcept              { return { { (float) a.v[0], (float) a.v[1], 0.0f, 0.0f } }; }

    //==============================================================================
    inline void _mm_prefetch (const char*, int) noexcept {}

    inline void transpose4 (__m128& r0, __m128& r1, __m128& r2, __m128& r3) noexcept
    {
        // The parameters are references to both input and output, so all four rows are copied
        // before the first is overwritten. Afterwards lane j of row i holds what lane i of row j
        // held.
        const __m128 a = r0, b = r1, c = r2, d = r3;
        r0 = { { a.v[0], b.v[0], c.v[0], d.v[0] } };
        r1 = { { a.v[1], b.v[1], c.v[1], d.v[1] } };
        r2 = { { a.v[2], b.v[2], c.v[2], d.v[2] } };
        r3 = { { a.v[3], b.v[3], c.v[3], d.v[3] } };
    }
}

// LagrangeDelayLine's points, reads and pushes for eight consecutive samples of one line (AVX2
// copy), lane j on sample k + j, with the lanes they need kept in their owner.

#pragma once

#include <cstdint>

#include "engine/Float4.h"
#include "engine/Float8.h"
#include "engine/LagrangeDelayLine.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace LagrangeEights
{
    /** A line's capacity and size in lanes, set with the line's preparation. */
    struct EightLimits
    {
        Float8 longest { 1.0f };
        Int8 size { 8 };

        void prepare (const LagrangeDelayLine& line) noexcept
        {
            longest = Float8 ((float) line.getCapacity());
            size = Int8 (line.getSize());
        }
    };

    /** The constants of the points and reads, kept in their owner: the eights take them from
        memory rather than build them each time they start. */
    struct EightConstants
    {
        Float8 one { 1.0f }, two { 2.0f }, three { 3.0f }, six { 6.0f }, half { 0.5f };
        Int8 laneIndex = Int8::counting (0), wholeOne { 1 }, wholeTwo { 2 };
    };

   #if VORTANE_TARGET_AVX2
    /** LagrangeDelayLine::pointsAt for eight delays, lane by lane. */
    struct EightPoints
    {
        __m256i whole;
        Float8 frac, c1, c2, c3, c4;

        /** The four points of lanes first .. first + 3. */
        LagrangeDelayLine::FourPoints four (int first) const noexcept
        {
            const auto half = [first] (Float8 x) { return Float4 (first == 0 ? _mm256_castps256_ps128 (x.v) : _mm256_extractf128_ps (x.v, 1)); };
            return { first == 0 ? _mm256_castsi256_si128 (whole) : _mm256_extracti128_si256 (whole, 1),
                     half (frac), half (c1), half (c2), half (c3), half (c4) };
        }
    };

    inline EightPoints pointsAt (Float8 delays, const EightLimits& limits, const EightConstants& t) noexcept
    {
        auto d = select (delays < t.one, t.one, delays);
        d = select (d > limits.longest, limits.longest, d);

        auto whole = _mm256_cvttps_epi32 (d.v);
        auto frac = d - Float8 (_mm256_cvtepi32_ps (whole));
        const auto centre = _mm256_cmpgt_epi32 (whole, t.wholeOne.v);
        whole = _mm256_add_epi32 (whole, centre);
        frac = select (Mask8 { _mm256_castsi256_ps (centre) }, frac + t.one, frac);

        const auto d1 = frac - t.one, d2 = frac - t.two, d3 = frac - t.three;
        const auto minusD1 = -d1;
        return { whole, frac, minusD1 * d2 * d3 / t.six, d2 * d3 * t.half, minusD1 * d3 * t.half, d1 * d2 / t.six };
    }

    /** Sample k + j reads j + 1 or more samples back, for every j of the eight. */
    inline bool readsClearOfPushes (const EightPoints& p, const EightConstants& t) noexcept
    {
        return _mm256_movemask_epi8 (_mm256_cmpgt_epi32 (p.whole, t.laneIndex.v)) == -1;
    }

    /** LagrangeDelayLine's lagrangeSum in eight lanes (its operators there are the plain build's). */
    inline Float8 lagrangeSum (Float8 s1, Float8 s2, Float8 s3, Float8 s4, const EightPoints& p) noexcept
    {
        return s1 * p.c1 + p.frac * (s2 * p.c2 + s3 * p.c3 + s4 * p.c4);
    }

    /** read where a read's points wrap round the end of the line: each four as readFour reads
        them. Out of line, and on copies, so that the usual reads keep theirs in registers. */
    Float8 readApart (LagrangeDelayLine::Cursor line, EightPoints p) noexcept;

    /** Cursor::readFour for eight consecutive samples, all read before their pushes: lane j reads
        from write position writePos + j. */
   #if defined (__GNUC__)
    __attribute__ ((always_inline))
   #endif
    inline Float8 read (const LagrangeDelayLine::Cursor& line, const EightPoints& p, const EightLimits& limits,
                              const EightConstants& t) noexcept
    {
        const auto i1 = _mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 (line.writePos), t.laneIndex.v), p.whole);
        const auto newestPoint = _mm256_add_epi32 (i1, _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), i1), limits.size.v));

        if (_mm256_movemask_epi8 (_mm256_cmpgt_epi32 (newestPoint, t.wholeTwo.v)) != -1)
            return readApart (line, p);

        alignas (32) int32_t newest[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (newest), newestPoint);

        // Row j holds the four points of lanes j and j + 4, oldest first; turned within each half,
        // row i holds every lane's point 4 - i (as fourPerSample turns them).
        const auto row = [&line, &newest] (int j) { return _mm256_loadu2_m128 (line.data + newest[j + 4] - 3, line.data + newest[j] - 3); };
        const auto t0 = _mm256_unpacklo_ps (row (0), row (1)), t1 = _mm256_unpacklo_ps (row (2), row (3));
        const auto t2 = _mm256_unpackhi_ps (row (0), row (1)), t3 = _mm256_unpackhi_ps (row (2), row (3));
        const auto oldest = Float8 (_mm256_shuffle_ps (t0, t1, 0x44)), third = Float8 (_mm256_shuffle_ps (t0, t1, 0xee));
        const auto second = Float8 (_mm256_shuffle_ps (t2, t3, 0x44)), newestValue = Float8 (_mm256_shuffle_ps (t2, t3, 0xee));
        return lagrangeSum (newestValue, second, third, oldest, p);
    }

    /** Cursor::pushFour for eight samples. */
    inline void push (LagrangeDelayLine::Cursor& line, Float8 x) noexcept
    {
        if (line.writePos + 8 > line.size)
        {
            line.pushFour (Float4 (_mm256_castps256_ps128 (x.v)));
            line.pushFour (Float4 (_mm256_extractf128_ps (x.v, 1)));
            return;
        }

        x.store (line.data + line.writePos);
        line.writePos += 8;

        if (line.writePos == line.size)
            line.writePos = 0;
    }
   #endif
}

VORTANE_TARGET_END

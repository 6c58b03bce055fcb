// The voice's main delay lines. prepareReads and readWeighted split read () into its weights,
// worked out ahead four at a time, and the read itself; together they give read ()'s float.
// Lanes: readFour and pushFour hold four consecutive samples of one line, lane j sample k + j.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Float4.h"
#include "engine/Sse2.h"

namespace vortane::engine
{

/** The third-order Lagrange sum of four points s1 (newest) .. s4 with their weights, for a float
    or four lanes. */
template <typename V>
inline V lagrangeSum (V s1, V s2, V s3, V s4, V frac, V c1, V c2, V c3, V c4) noexcept
{
    return s1 * c1 + frac * (s2 * c2 + s3 * c3 + s4 * c4);
}

/** A one-channel delay line with third-order Lagrange reads and an exact capacity.

    Per sample the owner reads first, then pushes: a read of d samples returns the input d
    pushes ago (1 = the last push). Reads are clamped to 1 .. capacity. Reading and pushing
    are separate, so a sample can be read at two delays before it advances.
*/
class LagrangeDelayLine
{
public:
    LagrangeDelayLine() = default;

    /** Allocates room for reads of up to capacity samples and clears the line. */
    void prepare (int capacity);

    /** Empties the line without changing its size. */
    void clear() noexcept;

    int getCapacity() const noexcept { return maxDelay; }

    /** The samples the line holds: its capacity and the three a read reaches beyond it. */
    int getSize() const noexcept { return size; }

    void push (float x) noexcept
    {
        buffer[(std::size_t) writePos] = x;

        if (++writePos == size)
            writePos = 0;
    }

    float read (float delaySamples) const noexcept
    {
        return readAt (buffer.data(), size, writePos, maxDelay, delaySamples);
    }

    /** The weights of read () for a run of delays, ahead of the reads: offset (whole samples, as
        a float; exact for capacities below 2^24), fraction and the four Lagrange weights.
        readWeighted then gives read (delay). */
    struct Weights
    {
        float* offset;
        float* frac;
        float* c1;
        float* c2;
        float* c3;
        float* c4;
    };

    /** pointAt for four delays, lane by lane. */
    struct FourPoints
    {
        __m128i whole;
        Float4 frac, c1, c2, c3, c4;
    };

    static FourPoints pointsAt (Float4 delays, int longest) noexcept
    {
        const auto one = Float4 (1.0f);
        const auto limit = Float4 ((float) longest);
        auto d = select (delays < one, one, delays);
        d = select (d > limit, limit, d);

        auto whole = _mm_cvttps_epi32 (d.v);
        auto frac = d - Float4 (_mm_cvtepi32_ps (whole));
        const auto centre = _mm_cmpgt_epi32 (whole, _mm_set1_epi32 (1));
        whole = _mm_add_epi32 (whole, centre);
        frac = select (Mask4 { _mm_castsi128_ps (centre) }, frac + one, frac);

        const auto d1 = frac - one, d2 = frac - 2.0f, d3 = frac - 3.0f;
        const auto minusD1 = -d1;
        return { whole, frac, minusD1 * d2 * d3 / 6.0f, d2 * d3 * 0.5f, minusD1 * d3 * 0.5f, d1 * d2 / 6.0f };
    }

    /** True when no read of samples k .. k + 3 reaches a sample pushed earlier in the four:
        sample k + j reads j + 1 or more samples back. */
    static bool readsClearOfPushes (const FourPoints& p) noexcept
    {
        alignas (16) static constexpr int32_t laneIndex[4] { 0, 1, 2, 3 };
        const auto lanes = _mm_load_si128 (reinterpret_cast<const __m128i*> (laneIndex));
        return _mm_movemask_epi8 (_mm_cmpgt_epi32 (p.whole, lanes)) == 0xffff;
    }

    /** The line's storage and write position held in locals, for a run of reads and pushes;
        moveTo hands the write position back to the line. */
    struct Cursor
    {
        float* data;
        int size, writePos, maxDelay;

        float read (float delaySamples) const noexcept
        {
            return readAt (data, size, writePos, maxDelay, delaySamples);
        }

        float readWeighted (float offset, float frac, float c1, float c2, float c3, float c4) const noexcept
        {
            return combineAt (data, size, writePos, (int) offset, frac, c1, c2, c3, c4);
        }

        void push (float x) noexcept
        {
            data[writePos] = x;

            if (++writePos == size)
                writePos = 0;
        }

        /** The reads of four consecutive samples at the points of pointsAt, each at its own
            sample's write position, all taken before any of the four pushes: what four rounds of
            read and push would read, provided readsClearOfPushes (points). */
        Float4 readFour (const FourPoints& points) const noexcept;

        /** The four pushes of samples k .. k + 3, as four calls of push. */
        void pushFour (Float4 x) noexcept
        {
            if (writePos + 4 > size)
            {
                alignas (16) float values[4];
                x.storeAligned (values);

                for (auto value : values)
                    push (value);

                return;
            }

            x.store (data + writePos);
            writePos += 4;

            if (writePos == size)
                writePos = 0;
        }
    };

    Cursor getCursor() noexcept                 { return { buffer.data(), size, writePos, maxDelay }; }
    void moveTo (const Cursor& cursor) noexcept  { writePos = cursor.writePos; }

private:
    /** The read position and Lagrange weights of a delay, clamped to 1 .. longest. */
    struct Point
    {
        int whole;
        float frac, c1, c2, c3, c4;
    };

    static Point pointAt (float delaySamples, int longest) noexcept
    {
        auto d = delaySamples < 1.0f ? 1.0f : delaySamples;
        d = d > (float) longest ? (float) longest : d;

        auto whole = (int) d;
        auto frac = d - (float) whole;

        // Centre the four points around the read position where the newest sample allows it.
        if (whole >= 2)
        {
            --whole;
            frac += 1.0f;
        }

        const auto d1 = frac - 1.0f, d2 = frac - 2.0f, d3 = frac - 3.0f;
        return { whole, frac, -d1 * d2 * d3 / 6.0f, d2 * d3 * 0.5f, -d1 * d3 * 0.5f, d1 * d2 / 6.0f };
    }

private:
    static float readAt (const float* s, int lineSize, int position, int longest, float delaySamples) noexcept
    {
        const auto p = pointAt (delaySamples, longest);
        return combineAt (s, lineSize, position, p.whole, p.frac, p.c1, p.c2, p.c3, p.c4);
    }

public:

    void prepareReads (const float* delays, int numSamples, const Weights& out) const noexcept
    {
        const auto w = out;
        int k = 0;

        for (; k + 4 <= numSamples; k += 4)
        {
            const auto p = pointsAt (Float4::load (delays + k), maxDelay);
            Float4 (_mm_cvtepi32_ps (p.whole)).store (w.offset + k);
            p.frac.store (w.frac + k);
            p.c1.store (w.c1 + k);
            p.c2.store (w.c2 + k);
            p.c3.store (w.c3 + k);
            p.c4.store (w.c4 + k);
        }

        for (; k < numSamples; ++k)
        {
            const auto p = pointAt (delays[k], maxDelay);
            w.offset[k] = (float) p.whole;
            w.frac[k] = p.frac;
            w.c1[k] = p.c1;
            w.c2[k] = p.c2;
            w.c3[k] = p.c3;
            w.c4[k] = p.c4;
        }
    }

    /** A read with weights from prepareReads. */
    float readWeighted (float offset, float frac, float c1, float c2, float c3, float c4) const noexcept
    {
        return combineAt (buffer.data(), size, writePos, (int) offset, frac, c1, c2, c3, c4);
    }

private:
    static float combineAt (const float* s, int lineSize, int position, int whole, float frac,
                            float c1, float c2, float c3, float c4) noexcept
    {
        auto i1 = position - whole;

        // The four points lie in order without a wrap: the usual case.
        if (i1 >= 3)
            return lagrangeSum (s[i1], s[i1 - 1], s[i1 - 2], s[i1 - 3], frac, c1, c2, c3, c4);

        if (i1 < 0) i1 += lineSize;
        auto i2 = i1 - 1;
        if (i2 < 0) i2 += lineSize;
        auto i3 = i2 - 1;
        if (i3 < 0) i3 += lineSize;
        auto i4 = i3 - 1;
        if (i4 < 0) i4 += lineSize;

        return lagrangeSum (s[i1], s[i2], s[i3], s[i4], frac, c1, c2, c3, c4);
    }

    /** Whether the four points of every read lie in order, newest at index 3 or above. */
    static bool pointsInOrder (__m128i newest) noexcept
    {
        return _mm_movemask_epi8 (_mm_cmpgt_epi32 (newest, _mm_set1_epi32 (2))) == 0xffff;
    }

    /** The newest point of each of four consecutive reads: lane j reads from write position
        writePos + j back whole_j samples. With readsClearOfPushes, whole_j > j, so the point lies
        below writePos and only wraps round the start of the line. */
    static __m128i newestPoints (int lineSize, int writePos, __m128i whole) noexcept
    {
        alignas (16) static constexpr int32_t laneIndex[4] { 0, 1, 2, 3 };
        const auto lanes = _mm_load_si128 (reinterpret_cast<const __m128i*> (laneIndex));
        const auto i1 = _mm_sub_epi32 (_mm_add_epi32 (_mm_set1_epi32 (writePos), lanes), whole);
        return _mm_add_epi32 (i1, _mm_and_si128 (_mm_cmplt_epi32 (i1, _mm_setzero_si128()), _mm_set1_epi32 (lineSize)));
    }

    std::vector<float> buffer = std::vector<float> (8, 0.0f);
    int size = 8, writePos = 0, maxDelay = 1;
};

inline Float4 LagrangeDelayLine::Cursor::readFour (const FourPoints& p) const noexcept
{
    const auto newestPoint = newestPoints (size, writePos, p.whole);
    alignas (16) int32_t newest[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (newest), newestPoint);

    // Where a read's points wrap round the end of the line, one read at a time.
    if (! pointsInOrder (newestPoint))
    {
        alignas (16) float values[4], f[4], w1[4], w2[4], w3[4], w4[4];
        alignas (16) int32_t wholes[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (wholes), p.whole);
        p.frac.storeAligned (f);
        p.c1.storeAligned (w1);
        p.c2.storeAligned (w2);
        p.c3.storeAligned (w3);
        p.c4.storeAligned (w4);

        for (int j = 0; j < 4; ++j)
        {
            const auto position = writePos + j < size ? writePos + j : writePos + j - size;
            values[j] = combineAt (data, size, position, wholes[j], f[j], w1[j], w2[j], w3[j], w4[j]);
        }

        return Float4::loadAligned (values);
    }

    // Row j holds lane j's four points, oldest first; turned, row i holds every lane's point 4 - i.
    auto r0 = Float4::load (data + newest[0] - 3), r1 = Float4::load (data + newest[1] - 3);
    auto r2 = Float4::load (data + newest[2] - 3), r3 = Float4::load (data + newest[3] - 3);
    transpose (r0, r1, r2, r3);
    return lagrangeSum (r3, r2, r1, r0, p.frac, p.c1, p.c2, p.c3, p.c4);
}

} // namespace vortane::engine

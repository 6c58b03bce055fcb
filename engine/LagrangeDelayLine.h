// The voice's main delay lines. prepareReads and readWeighted split read () into its weights,
// worked out ahead four at a time, and the read itself; together they give read ()'s float.

#pragma once

#include <cstddef>
#include <vector>

#include "engine/Sse2.h"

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

    static float readAt (const float* s, int lineSize, int position, int longest, float delaySamples) noexcept
    {
        const auto p = pointAt (delaySamples, longest);
        return combineAt (s, lineSize, position, p.whole, p.frac, p.c1, p.c2, p.c3, p.c4);
    }

public:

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

    void prepareReads (const float* delays, int numSamples, const Weights& out) const noexcept
    {
        int k = 0;

#if defined (__SSE2__)
        const auto one = _mm_set1_ps (1.0f);
        const auto limit = _mm_set1_ps ((float) maxDelay);

        for (; k + 4 <= numSamples; k += 4)
        {
            auto d = _mm_loadu_ps (delays + k);
            const auto low = _mm_cmplt_ps (d, one);
            d = selectLanes (low, one, d);
            const auto high = _mm_cmpgt_ps (d, limit);
            d = selectLanes (high, limit, d);

            auto whole = _mm_cvttps_epi32 (d);
            auto frac = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
            const auto centre = _mm_cmpgt_epi32 (whole, _mm_set1_epi32 (1));
            whole = _mm_add_epi32 (whole, centre);
            const auto centreF = _mm_castsi128_ps (centre);
            frac = selectLanes (centreF, _mm_add_ps (frac, one), frac);

            const auto d1 = _mm_sub_ps (frac, one);
            const auto d2 = _mm_sub_ps (frac, _mm_set1_ps (2.0f));
            const auto d3 = _mm_sub_ps (frac, _mm_set1_ps (3.0f));
            const auto minusD1 = _mm_xor_ps (d1, _mm_set1_ps (-0.0f));
            const auto six = _mm_set1_ps (6.0f), half = _mm_set1_ps (0.5f);

            _mm_storeu_ps (out.offset + k, _mm_cvtepi32_ps (whole));
            _mm_storeu_ps (out.frac + k, frac);
            _mm_storeu_ps (out.c1 + k, _mm_div_ps (_mm_mul_ps (_mm_mul_ps (minusD1, d2), d3), six));
            _mm_storeu_ps (out.c2 + k, _mm_mul_ps (_mm_mul_ps (d2, d3), half));
            _mm_storeu_ps (out.c3 + k, _mm_mul_ps (_mm_mul_ps (minusD1, d3), half));
            _mm_storeu_ps (out.c4 + k, _mm_div_ps (_mm_mul_ps (d1, d2), six));
        }
#endif

        for (; k < numSamples; ++k)
        {
            const auto p = pointAt (delays[k], maxDelay);
            out.offset[k] = (float) p.whole;
            out.frac[k] = p.frac;
            out.c1[k] = p.c1;
            out.c2[k] = p.c2;
            out.c3[k] = p.c3;
            out.c4[k] = p.c4;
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
            return s[i1] * c1 + frac * (s[i1 - 1] * c2 + s[i1 - 2] * c3 + s[i1 - 3] * c4);

        if (i1 < 0) i1 += lineSize;
        auto i2 = i1 - 1;
        if (i2 < 0) i2 += lineSize;
        auto i3 = i2 - 1;
        if (i3 < 0) i3 += lineSize;
        auto i4 = i3 - 1;
        if (i4 < 0) i4 += lineSize;

        return s[i1] * c1 + frac * (s[i2] * c2 + s[i3] * c3 + s[i4] * c4);
    }

    std::vector<float> buffer = std::vector<float> (8, 0.0f);
    int size = 8, writePos = 0, maxDelay = 1;
};

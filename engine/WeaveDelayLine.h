#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

/** A one-channel delay line with third-order Lagrange reads, sized to the longest delay
    it will be asked for.

    Per sample: read first (delays of at least 1 sample), then push. Clearing only rewinds:
    samples older than the pushes since the clear read as zero, so a clear costs the same at
    any size and the audio thread may clear without touching the memory.

    The ring is a power of two long, indexed with a mask, and its first three samples are
    mirrored past its end, so the four taps of a read are four neighbouring samples.
*/
class WeaveDelayLine
{
public:
    WeaveDelayLine() = default;

    /** Allocates room for reads of up to maxDelaySamples and clears the line. */
    void prepare (int maxDelaySamples);

    /** Empties the line: every read gives zero until new samples arrive. */
    void clear() noexcept { writePos = 0; written = 0; }

    /** The longest delay a read may ask for, in samples. */
    float getMaximumDelay() const noexcept   { return (float) maxDelay; }

    /** Number of samples the line holds. */
    size_t getCapacity() const noexcept      { return (size_t) size; }

    void push (float x) noexcept
    {
        auto* s = buffer.data();
        s[writePos] = x;

        if (writePos < guard)
            s[writePos + size] = x;

        writePos = (writePos + 1) & mask;

        if (written < size)
            ++written;
    }

    /** Where and how a read at one delay interpolates; a line read at a fixed delay keeps one. */
    struct Tap
    {
        int whole = 1;
        float pos = 0.0f, c1 = 1.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    };

    Tap makeTap (float delaySamples) const noexcept
    {
        // Written so that a NaN delay reads at 1 sample.
        const auto d = delaySamples >= 1.0f ? std::min (delaySamples, (float) maxDelay) : 1.0f;
        Tap t;
        t.whole = (int) d;
        t.pos = d - (float) t.whole;

        // Centre the four taps around the delay where the newest sample allows it.
        if (t.whole >= 2)
        {
            --t.whole;
            t.pos += 1.0f;
        }

        const auto d1 = t.pos - 1.0f, d2 = t.pos - 2.0f, d3 = t.pos - 3.0f;
        t.c1 = -d1 * d2 * d3 / 6.0f;
        t.c2 = d2 * d3 * 0.5f;
        t.c3 = -d1 * d3 * 0.5f;
        t.c4 = d1 * d2 / 6.0f;
        return t;
    }

    /** The input delaySamples pushes ago (1 = the last push), Lagrange-interpolated. */
    float read (float delaySamples) const noexcept
    {
        return read (makeTap (delaySamples));
    }

    float read (const Tap& t) const noexcept
    {
        const auto whole = t.whole;

        // Taps from the oldest (v4) to the newest (v1).
        const auto* s = buffer.data() + ((writePos - whole - 3) & mask);
        float v1, v2, v3, v4;

        if (whole + 3 <= written)
        {
            v4 = s[0]; v3 = s[1]; v2 = s[2]; v1 = s[3];
        }
        else
        {
            // Right after a clear, taps beyond what was pushed since read as silence.
            v1 = whole <= written ? s[3] : 0.0f;
            v2 = whole + 1 <= written ? s[2] : 0.0f;
            v3 = whole + 2 <= written ? s[1] : 0.0f;
            v4 = 0.0f;
        }

        return v1 * t.c1 + t.pos * (v2 * t.c2 + v3 * t.c3 + v4 * t.c4);
    }

    /** Reads count lines at one delay each, as read() would, with the interpolation of all of
        them computed together. top holds each line's getMaximumDelay(); count is at most maxBatch. */
    static constexpr int maxBatch = 32;

    static void readMany (const WeaveDelayLine* const* lines, const float* top, const float* delays, float* out,
                          int count) noexcept
    {
        alignas (16) float pos[maxBatch], c1[maxBatch], c2[maxBatch], c3[maxBatch], c4[maxBatch];
        alignas (16) int whole[maxBatch];

        // The same arithmetic as read(), written without branches so that it runs four wide.
        for (int i = 0; i < count; ++i)
        {
            const auto x = delays[i];
            const auto lo = x >= 1.0f ? x : 1.0f;
            const auto d = top[i] < lo ? top[i] : lo;
            const auto w = (int) d;
            const auto centre = w >= 2 ? 1 : 0;
            whole[i] = w - centre;
            const auto q = (d - (float) w) + (float) centre;
            const auto d1 = q - 1.0f, d2 = q - 2.0f, d3 = q - 3.0f;
            pos[i] = q;
            c1[i] = -d1 * d2 * d3 / 6.0f;
            c2[i] = d2 * d3 * 0.5f;
            c3[i] = -d1 * d3 * 0.5f;
            c4[i] = d1 * d2 / 6.0f;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto& line = *lines[i];
            const auto w = whole[i];
            const auto* s = line.buffer.data() + ((line.writePos - w - 3) & line.mask);
            float v1, v2, v3, v4;

            if (w + 3 <= line.written)
            {
                v4 = s[0]; v3 = s[1]; v2 = s[2]; v1 = s[3];
            }
            else
            {
                v1 = w <= line.written ? s[3] : 0.0f;
                v2 = w + 1 <= line.written ? s[2] : 0.0f;
                v3 = w + 2 <= line.written ? s[1] : 0.0f;
                v4 = 0.0f;
            }

            out[i] = v1 * c1[i] + pos[i] * (v2 * c2[i] + v3 * c3[i] + v4 * c4[i]);
        }
    }

private:
    static constexpr int guard = 3;

    std::vector<float> buffer;
    int size = 0, mask = 0, writePos = 0, maxDelay = 1, written = 0;
};

#pragma once

#include <cstddef>
#include <vector>

/** A one-channel delay line with third-order Lagrange reads, sized to the longest delay
    it will be asked for so that clearing it stays cheap.

    Per sample: read first (delays of at least 1 sample), then push.
*/
class WeaveDelayLine
{
public:
    WeaveDelayLine() = default;

    /** Allocates room for reads of up to maxDelaySamples and clears the line. */
    void prepare (int maxDelaySamples);

    /** Empties the line and rewinds it. */
    void clear() noexcept;

    /** The longest delay a read may ask for, in samples. */
    float getMaximumDelay() const noexcept   { return (float) maxDelay; }

    /** Number of samples the line holds (what a clear touches). */
    size_t getCapacity() const noexcept      { return buffer.size(); }

    void push (float x) noexcept
    {
        buffer[(size_t) writePos] = x;

        if (++writePos == size)
            writePos = 0;
    }

    /** The input delaySamples pushes ago (1 = the last push), Lagrange-interpolated. */
    float read (float delaySamples) const noexcept
    {
        const auto d = delaySamples < 1.0f ? 1.0f : (delaySamples > (float) maxDelay ? (float) maxDelay : delaySamples);
        auto whole = (int) d;
        auto pos = d - (float) whole;

        // Centre the four taps around the delay where the newest sample allows it.
        if (whole >= 2)
        {
            --whole;
            pos += 1.0f;
        }

        auto i1 = writePos - whole;
        if (i1 < 0) i1 += size;
        auto i2 = i1 - 1;
        if (i2 < 0) i2 += size;
        auto i3 = i2 - 1;
        if (i3 < 0) i3 += size;
        auto i4 = i3 - 1;
        if (i4 < 0) i4 += size;

        const auto* s = buffer.data();
        const auto d1 = pos - 1.0f, d2 = pos - 2.0f, d3 = pos - 3.0f;
        const auto c1 = -d1 * d2 * d3 / 6.0f;
        const auto c2 = d2 * d3 * 0.5f;
        const auto c3 = -d1 * d3 * 0.5f;
        const auto c4 = d1 * d2 / 6.0f;

        return s[i1] * c1 + pos * (s[i2] * c2 + s[i3] * c3 + s[i4] * c4);
    }

    /** The input exactly delaySamples pushes ago (1 = the last push). */
    float readWhole (int delaySamples) const noexcept
    {
        const auto d = delaySamples < 1 ? 1 : (delaySamples > maxDelay ? maxDelay : delaySamples);
        auto i = writePos - d;
        if (i < 0) i += size;
        return buffer[(size_t) i];
    }

private:
    std::vector<float> buffer;
    int size = 0, writePos = 0, maxDelay = 1;
};

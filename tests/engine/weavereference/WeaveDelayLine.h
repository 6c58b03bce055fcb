#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
/** A one-channel delay line with third-order Lagrange reads, sized to the longest delay
    it will be asked for.

    Per sample: read first (delays of at least 1 sample), then push. Clearing only rewinds:
    samples older than the pushes since the clear read as zero, so a clear costs the same at
    any size and the audio thread may clear without touching the memory.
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
    size_t getCapacity() const noexcept      { return buffer.size(); }

    void push (float x) noexcept
    {
        buffer[(size_t) writePos] = x;

        if (++writePos == size)
            writePos = 0;

        if (written < size)
            ++written;
    }

    /** The input delaySamples pushes ago (1 = the last push), Lagrange-interpolated. */
    float read (float delaySamples) const noexcept
    {
        // Written so that a NaN delay reads at 1 sample.
        const auto d = delaySamples >= 1.0f ? std::min (delaySamples, (float) maxDelay) : 1.0f;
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

        // Right after a clear, taps beyond what was pushed since read as silence.
        const auto v1 = whole <= written ? s[i1] : 0.0f;
        const auto v2 = whole + 1 <= written ? s[i2] : 0.0f;
        const auto v3 = whole + 2 <= written ? s[i3] : 0.0f;
        const auto v4 = whole + 3 <= written ? s[i4] : 0.0f;

        const auto d1 = pos - 1.0f, d2 = pos - 2.0f, d3 = pos - 3.0f;
        const auto c1 = -d1 * d2 * d3 / 6.0f;
        const auto c2 = d2 * d3 * 0.5f;
        const auto c3 = -d1 * d3 * 0.5f;
        const auto c4 = d1 * d2 / 6.0f;

        return v1 * c1 + pos * (v2 * c2 + v3 * c3 + v4 * c4);
    }

private:
    std::vector<float> buffer;
    int size = 0, writePos = 0, maxDelay = 1, written = 0;
};
} // namespace weavereference

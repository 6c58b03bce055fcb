#pragma once

#include <cstddef>
#include <vector>

namespace voicereference
{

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
        auto d = delaySamples < 1.0f ? 1.0f : delaySamples;
        d = d > (float) maxDelay ? (float) maxDelay : d;

        auto whole = (int) d;
        auto frac = d - (float) whole;

        // Centre the four points around the read position where the newest sample allows it.
        if (whole >= 2)
        {
            --whole;
            frac += 1.0f;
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
        const auto d1 = frac - 1.0f, d2 = frac - 2.0f, d3 = frac - 3.0f;
        const auto c1 = -d1 * d2 * d3 / 6.0f;
        const auto c2 = d2 * d3 * 0.5f;
        const auto c3 = -d1 * d3 * 0.5f;
        const auto c4 = d1 * d2 / 6.0f;

        return s[i1] * c1 + frac * (s[i2] * c2 + s[i3] * c3 + s[i4] * c4);
    }

private:
    std::vector<float> buffer = std::vector<float> (8, 0.0f);
    int size = 8, writePos = 0, maxDelay = 1;
};
} // namespace voicereference

// Delay lines of the vintage stage. Tap and the run of pushes are read and push for delays that
// stay put and for runs of samples, with the same results.

#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace vortane::engine
{

/** A one-channel delay line with linear interpolation, read before the new sample is
    pushed: a read of d samples returns the input d samples earlier. Its capacity is
    exact, whatever the framework version.
*/
class LinearDelayLine
{
public:
    /** Allocates room for delays up to capacity - 1 samples and clears it. */
    void prepare (int capacity)
    {
        size = std::max (2, capacity);
        buffer.assign ((size_t) size, 0.0f);
        writePos = 0;
    }

    /** Empties the line without changing its size. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePos = 0;
    }

    /** Longest delay a read may ask for. */
    float getMaximumDelay() const noexcept { return (float) (size - 1); }

    /** The input delaySamples earlier, clamped to 1 .. capacity - 1. */
    float read (float delaySamples) const noexcept
    {
        return read (makeTap (delaySamples));
    }

    /** A read position worked out once, for delays that stay put over a block. */
    struct Tap
    {
        int whole = 1;
        float frac = 0.0f;
    };

    Tap makeTap (float delaySamples) const noexcept
    {
        const auto d = std::clamp (delaySamples, 1.0f, (float) (size - 1));
        const auto whole = (int) d;
        return { whole, d - (float) whole };
    }

    /** The same as read (delaySamples) for the delay the tap was made from. */
    float read (const Tap& tap) const noexcept
    {
        auto i1 = writePos - tap.whole;
        if (i1 < 0)
            i1 += size;

        auto i2 = i1 - 1;
        if (i2 < 0)
            i2 += size;

        const auto v1 = buffer[(size_t) i1];
        return v1 + tap.frac * (buffer[(size_t) i2] - v1);
    }

    void push (float x) noexcept
    {
        buffer[(size_t) writePos] = x;
        if (++writePos == size)
            writePos = 0;
    }

    /** Pushes n samples in order, as n calls of push would. */
    void pushBlock (const float* x, int n) noexcept
    {
        while (n > 0)
        {
            const auto run = std::min (n, size - writePos);
            std::copy (x, x + run, buffer.begin() + writePos);
            x += run;
            n -= run;
            writePos += run;
            if (writePos == size)
                writePos = 0;
        }
    }

    /** Where the next n pushes go where they do not wrap round the ring, else null. Samples
        written there are pushed by advance (n). */
    float* writableRun (int n) noexcept     { return writePos + n <= size ? buffer.data() + writePos : nullptr; }

    /** Takes the n samples written at writableRun (n) as pushed. */
    void advance (int n) noexcept
    {
        writePos += n;
        if (writePos == size)
            writePos = 0;
    }

    /** Number of samples the line holds. */
    int getCapacity() const noexcept { return size; }

    /** The raw ring and the position of the next push, for reads worked out elsewhere. */
    const float* getData() const noexcept   { return buffer.data(); }
    int getWritePosition() const noexcept   { return writePos; }

    bool isEmpty() const noexcept
    {
        return std::all_of (buffer.begin(), buffer.end(), [] (float v) { return v == 0.0f; });
    }

private:
    std::vector<float> buffer = std::vector<float> (2, 0.0f);
    int size = 2;
    int writePos = 0;
};

} // namespace vortane::engine

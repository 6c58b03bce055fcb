// A value that moves in a straight line to each new target over a number of samples given with
// the target: what a setting updated once per block or chunk follows between two updates.

#pragma once

#include <algorithm>

namespace vortane::engine
{

/** A value that glides to a new target in a straight line over the number of samples given with
    it (a LinearRamp's length is fixed). A new target starts from wherever the value has got to;
    the last step lands on the target exactly; a glide of no samples, or to the value it already
    has, jumps at once, so a value that never moves is never touched. */
class LinearGlide
{
public:
    LinearGlide() = default;
    explicit LinearGlide (float initialValue) noexcept : value (initialValue), target (initialValue) {}

    /** Jumps to a value, ending any glide. */
    void snap (float newValue) noexcept
    {
        value = target = newValue;
        left = 0;
    }

    /** Starts a straight line from the present value to newTarget over samples samples. */
    void start (float newTarget, int samples) noexcept
    {
        if (samples < 1 || newTarget == value)
        {
            snap (newTarget);
            return;
        }

        target = newTarget;
        left = samples;
        step = (target - value) / (float) samples;
    }

    /** Advances one sample and returns the new value. */
    float next() noexcept
    {
        if (left > 0)
            value = --left == 0 ? target : value + step;

        return value;
    }

    /** The next numSamples values, as from as many calls of next (). */
    void next (float* out, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = next();
    }

    bool isMoving() const noexcept    { return left > 0; }
    float getValue() const noexcept   { return value; }
    float getTarget() const noexcept  { return target; }

private:
    float value = 0.0f, target = 0.0f, step = 0.0f;
    int left = 0;
};

} // namespace vortane::engine

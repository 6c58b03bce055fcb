// The follower of every parameter in the engine. follow () is retarget () then next () in one
// inlined step, with the same result.

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

/** A linear smoothed value with fixed-length ramps.

    Every parameter follower of the engine uses it. The behaviour is exact and does not
    depend on the framework version: the length in samples is floor (seconds x rate),
    a retarget within float tolerance of the present target is ignored, and a retarget
    during a running ramp starts a new ramp of the full length from the current value.
*/
class LinearRamp
{
public:
    LinearRamp() = default;
    explicit LinearRamp (float initialValue) noexcept : current (initialValue), target (initialValue) {}

    /** Sets the ramp length to floor (seconds x sampleRate) samples and stops any ramp. */
    void setLength (double sampleRate, double seconds) noexcept
    {
        const auto samples = std::floor (seconds * sampleRate);
        length = samples >= (double) INT32_MAX ? INT32_MAX : (samples > 0.0 ? (int32_t) samples : 0);
        current = target;
        countdown = 0;
    }

    /** Jumps to a value at once. */
    void snap (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    /** Starts a ramp of the full length towards a new target, unless it equals the present one. */
    void retarget (float value) noexcept
    {
        // An equal value is always the same target; the tolerance test only runs otherwise.
        if (value == target || isSameTarget (value))
            return;

        if (length < 1)
        {
            snap (value);
            return;
        }

        target = value;
        countdown = length;
        step = (target - current) / (float) length;
    }

    /** retarget (value) then next (), in one inlined step, for followers retargeted every sample.
        longRamp: the caller knows the length is at least 2. */
    template <bool longRamp = false>
#if defined (__GNUC__)
    __attribute__ ((always_inline))
#endif
    inline float follow (float value) noexcept
    {
        if (value == target || isSameTarget (value))
            return next();

        if (! longRamp && length < 1)
        {
            snap (value);
            return value;
        }

        target = value;
        step = (value - current) / (float) length;
        countdown = length - 1;
        current = (! longRamp && countdown == 0) ? value : current + step;
        return current;
    }

    /** Advances one sample and returns the new value. */
    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown == 0 ? target : current + step;
        return current;
    }

    /** Advances n samples at once. */
    void skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            current = target;
            countdown = 0;
            return;
        }

        current += step * (float) numSamples;
        countdown -= numSamples;
    }

    bool isSmoothing() const noexcept            { return countdown > 0; }
    float getCurrentValue() const noexcept       { return current; }
    float getTargetValue() const noexcept        { return target; }
    int32_t getLengthInSamples() const noexcept  { return length; }
    int32_t getStepsLeft() const noexcept        { return countdown; }

private:
    // The tolerance test for a value that is not equal to the target. A non-finite value or
    // target is never within tolerance then: an infinite one makes the scale infinite, a NaN
    // makes the difference NaN.
    bool isSameTarget (float value) const noexcept
    {
        const auto diff = std::abs (value - target);
        const auto scale = std::max (std::abs (value), std::abs (target));
        return scale <= 3.40282347e+38f
            && (diff <= 1.17549435e-38f || diff <= 1.1920929e-7f * scale);
    }

    float current = 0.0f, target = 0.0f, step = 0.0f;
    int32_t countdown = 0, length = 0;
};

/*
 * Holds peaks under a ceiling with one gain shared by both channels, which falls at once and
 * recovers exponentially. process first follows mode and rate changes through two ramps, then
 * either idles or limits sample by sample. prepare must run first.
 */
#include "tests/engine/outputreference/SafeLimiter.h"
#include "engine/ExactMath.h"

#include <algorithm>
#include <cmath>

using namespace vortane::engine;

namespace outputreference
{

int SafeLimiter::modeFromParameter (float value) noexcept
{
    // Converting NaN or infinity to int is undefined, so these become off. Otherwise 1.9 gives 1,
    // and 7 is held to 3 and then to 2.
    if (! std::isfinite (value))
        return off;

    return std::clamp ((int) std::trunc (std::clamp (value, -1.0f, 3.0f)), (int) off, (int) aggro);
}

float SafeLimiter::releaseCoefficient (int mode, float sampleRate) noexcept
{
    const auto seconds = mode == aggro ? releaseSecondsAggro : releaseSecondsSafe;
    return ExactMath::exp (-1.0f / (seconds * std::max (1.0f, sampleRate)));
}

void SafeLimiter::prepare (double sampleRate, int mode) noexcept
{
    enableRamp.setLength (sampleRate, 0.023);
    releaseCoefRamp.setLength (sampleRate, 0.023);

    lastMode = mode;
    lastSampleRate = (float) sampleRate;

    releaseCoefRamp.snap (releaseCoefficient (mode, (float) sampleRate));
    enableRamp.snap (mode != off ? 1.0f : 0.0f);
    gain = 1.0f;
}

float SafeLimiter::process (float* const* channels, int numChannels, int numSamples, int mode, float sampleRate) noexcept
{
    enableRamp.retarget (mode != off ? 1.0f : 0.0f);

    if (mode != lastMode || std::abs (sampleRate - lastSampleRate) > 0.5f)
    {
        releaseCoefRamp.retarget (releaseCoefficient (mode, sampleRate));
        lastMode = mode;
        lastSampleRate = sampleRate;
    }

    const auto samples = std::max (0, numSamples);

    // The target is checked too, or a fade-in starting from 0 would never begin.
    if (enableRamp.getCurrentValue() <= idleThreshold && enableRamp.getTargetValue() <= idleThreshold)
    {
        enableRamp.skip (samples);
        releaseCoefRamp.skip (samples);
        gain = 1.0f;
        return 1.0f;
    }

    const auto numUsed = std::clamp (numChannels, 0, 2);
    auto minGain = 1.0f;

    for (int s = 0; s < samples; ++s)
    {
        const auto e = enableRamp.next();
        const auto k = releaseCoefRamp.next();

        auto peak = 0.0f;
        for (int c = 0; c < numUsed; ++c)
            peak = std::max (peak, std::abs (channels[c][s]));

        // A peak of 2 gives 0.998848677 / 2, about 0.499.
        const auto targetGain = (peak > ceiling && peak > peakFloor) ? ceiling / peak : 1.0f;

        if (targetGain < gain)
            gain = targetGain;
        else
            gain = targetGain * (1.0f - k) + k * gain;

        for (int c = 0; c < numUsed; ++c)
        {
            auto& x = channels[c][s];
            // e blends from the dry sample at 0 to the limited one at 1.
            const auto y = x + e * (std::clamp (gain * x, -clipLevel, clipLevel) - x);
            // Fully enabled, rounding in the blend could pass clipLevel, so the result is clamped
            // again.
            x = e < 1.0f ? y : std::clamp (y, -clipLevel, clipLevel);
        }

        minGain = std::min (minGain, 1.0f + e * (gain - 1.0f));
    }

    return minGain;
}
} // namespace outputreference

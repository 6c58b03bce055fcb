// The safe limiter, last in the output path. Its one-gain block path runs only where it gives
// what the per-sample path gives; tests/engine/outputreference keeps the reference.

#pragma once

#include <algorithm>

#include "engine/LinearRamp.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The last stage of the output path: instant attack, exponential release, peaks held at
    -0.01 dBFS. Its modes ("Off", "Safe", "Aggro") fade in and out over 23 ms and the
    release coefficient glides over 23 ms, so switching never clicks.
*/
class SafeLimiter
{
public:
    static constexpr float ceiling = 0.998848677f;      // -0.010 dB
    static constexpr float clipLevel = 0.999654591f;    // -0.003 dB
    static constexpr float peakFloor = 1.0e-9f;
    static constexpr float idleThreshold = 1.0e-6f;
    static constexpr float releaseSecondsSafe = 0.5f;
    static constexpr float releaseSecondsAggro = 0.01f;

    enum Mode { off = 0, safe = 1, aggro = 2 };

    /** Sizes the ramps for the sample rate and snaps them to the given mode; gain back to 1. */
    void prepare (double sampleRate, int mode) noexcept;

    /** Limits channels [0, numChannels) in place and returns the smallest effective gain. With
        peaks, also raises peaks[c] to the largest |sample| of channel c's output, as std::max
        would (a NaN never wins). */
    float process (float* const* channels, int numChannels, int numSamples, int mode, float sampleRate,
                   float* peaks = nullptr) noexcept;

    /** Sets the gain back to 1 (no reduction). */
    void reset() noexcept { gain = 1.0f; }

    /** Plain mode from the raw parameter value: 0, 1 or 2. */
    static int modeFromParameter (float value) noexcept;

    float getGain() const noexcept                        { return gain; }
    const LinearRamp& getEnableRamp() const noexcept      { return enableRamp; }
    const LinearRamp& getReleaseCoefRamp() const noexcept { return releaseCoefRamp; }

private:
    /** x + e * (limited - x): the limiter's output for enable e. Fully on, that is limited;
        the blend is held to the clip level, which the rounding of it could pass by up to
        an ulp of x (far above full scale, by whole units). */
    static float limitedBlend (float x, float limited, float e) noexcept
    {
        const auto y = x + e * (limited - x);
        return e < 1.0f ? y : std::clamp (y, -clipLevel, clipLevel);
    }

    static float releaseCoefficient (int mode, float sampleRate) noexcept;

    /** True when the ramps are settled (checked by the caller), no sample exceeds the ceiling
        and the gain sits at its release fixed point, so the whole block sees one gain. Leaves
        the largest |sample| of each channel in blockPeaks. */
    bool holdsSteady (const float* const* channels, int numUsed, int numSamples, float* blockPeaks) const noexcept;

    /** The block at the one gain; raises peaks (if any) from the block's own, which a gain and
        enable of exactly 1 leave as they are. */
    float applySteadyGain (float* const* channels, int numUsed, int numSamples, const float* blockPeaks, float* peaks) noexcept;

    template <int numUsed>
    float run (float* const* channels, int numSamples) noexcept;

    float gain = 1.0f;
    LinearRamp enableRamp, releaseCoefRamp;
    int lastMode = 0;
    float lastSampleRate = 0.0f;
};

VORTANE_TARGET_END

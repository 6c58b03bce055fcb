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

    /** process in two steps, for a caller that measures the block on its way in: the mode and
        rate first, which retargets the ramps; true when a block within the ceiling would leave
        every sample x as x + 0 (ramps settled fully on, gain 1 at its release fixed point). */
    bool beginBlock (int mode, float sampleRate) noexcept
    {
        // At rest in this mode and at this rate, the block retargets nothing and the rest holds.
        if (mode == restingMode && sampleRate == lastSampleRate)
            return true;

        return beginMovedBlock (mode, sampleRate);
    }

    /** After beginBlock returned true and the caller stored x + 0 for every x: takes the block
        whole where its peaks (as for processMeasured) stay within the ceiling, which leaves the
        gain at 1, and raises peaks (if any) from them. False, having done nothing, otherwise. */
    bool takeAtRest (const float* blockPeaks, int numChannels, float* peaks) noexcept
    {
        const auto numUsed = std::clamp (numChannels, 0, 2);

        for (int c = 0; c < numUsed; ++c)
            if (blockPeaks[c] > ceiling)
                return false;

        for (int c = 0; c < numUsed && peaks != nullptr; ++c)
            peaks[c] = std::max (peaks[c], blockPeaks[c]);

        return true;
    }

    /** Otherwise the block, whose channels' largest |sample| (as std::max from 0 gives them) are
        blockPeaks; with addedZero, the caller has stored x + 0 for every x after beginBlock
        returned true (which gives the limiter's samples what x gives them). */
    float processMeasured (float* const* channels, int numChannels, int numSamples, const float* blockPeaks,
                           bool addedZero, float* peaks = nullptr) noexcept;

    /** Sets the gain back to 1 (no reduction). */
    void reset() noexcept
    {
        gain = 1.0f;
        restingMode = noMode;
    }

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

    bool beginMovedBlock (int mode, float sampleRate) noexcept;

    /** The block after beginBlock; measuredPeaks (may be null) are its channels' largest |sample|. */
    float finishBlock (float* const* channels, int numChannels, int numSamples, const float* measuredPeaks,
                       bool addedZero, float* peaks) noexcept;

    /** One release step from the present gain gives the same gain, bit for bit. */
    bool atReleaseFixedPoint() const noexcept;

    /** True when the ramps are settled (checked by the caller), no sample exceeds the ceiling
        and the gain sits at its release fixed point, so the whole block sees one gain. Leaves
        the largest |sample| of each channel in blockPeaks (measuredPeaks where given). */
    bool holdsSteady (const float* const* channels, int numUsed, int numSamples, const float* measuredPeaks,
                      float* blockPeaks) const noexcept;

    /** The block at the one gain; raises peaks (if any) from the block's own, which a gain and
        enable of exactly 1 leave as they are (adding the zero unless addedZero). */
    float applySteadyGain (float* const* channels, int numUsed, int numSamples, const float* blockPeaks,
                           bool addedZero, float* peaks) noexcept;

    template <int numUsed>
    float run (float* const* channels, int numSamples) noexcept;

    float gain = 1.0f;
    LinearRamp enableRamp, releaseCoefRamp;
    int lastMode = 0;
    float lastSampleRate = 0.0f;

    // The mode whose block beginBlock last found at rest, until a block runs through the limiter.
    static constexpr int noMode = -1;
    int restingMode = noMode;
};

VORTANE_TARGET_END

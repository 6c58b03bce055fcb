#pragma once

#include "engine/LinearRamp.h"

using namespace vortane::engine;

/** The safe limiter as it was before it was optimised; the engine's version must match it bit for bit. */
namespace outputreference
{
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

    /** Limits channels [0, numChannels) in place and returns the smallest effective gain. */
    float process (float* const* channels, int numChannels, int numSamples, int mode, float sampleRate) noexcept;

    /** Sets the gain back to 1 (no reduction). */
    void reset() noexcept { gain = 1.0f; }

    /** Plain mode from the raw parameter value: 0, 1 or 2. */
    static int modeFromParameter (float value) noexcept;

    float getGain() const noexcept                        { return gain; }
    const LinearRamp& getEnableRamp() const noexcept      { return enableRamp; }
    const LinearRamp& getReleaseCoefRamp() const noexcept { return releaseCoefRamp; }

private:
    static float releaseCoefficient (int mode, float sampleRate) noexcept;

    float gain = 1.0f;
    LinearRamp enableRamp, releaseCoefRamp;
    int lastMode = 0;
    float lastSampleRate = 0.0f;
};
} // namespace outputreference

// Output level and the fixed output filters, after the global chain. Its compiled variants run
// the plain per-sample filters; tests/engine/outputreference keeps the reference.

#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ExactMath.h"
#include "engine/LinearRamp.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** Output level and the fixed output filters (25 Hz high-pass, 19.5 kHz low-pass where the
    rate allows it), run after the global chain and before the safe limiter.
*/
class OutputStage
{
public:
    /** Designs the filters and snaps the level ramp (allocates). */
    void prepare (double sampleRate, float levelDb);

    /** Clears the four filter states; coefficients and the level ramp stay. */
    void reset() noexcept;

    /** Retargets the level ramp at the start of a host block. */
    void beginBlock (float levelDb) noexcept;

    /** Applies level and filters to channels [0, numChannels) of one sub-block (numChannels 1 or 2). */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** False once a NaN or infinite sample has gone through (or been made by the level) since
        the last reset: the filters' state keeps it for good. */
    bool hasFiniteState() const noexcept;

    /** Settles a ramp that did not move during the block. */
    void endBlock (int numSamples) noexcept;

    /** Linear gain for a level in dB; exact silence at -100 dB and below. The voices' level
        follows the same law. */
    static float gainForDb (float db) noexcept { return db <= -100.0f ? 0.0f : ExactMath::decibelsToGain (db); }

    bool isLowPassActive() const noexcept          { return outputLowPassActive; }
    const LinearRamp& getLevelRamp() const noexcept { return outputLevelRamp; }

private:
    /** A second-order section in transposed direct form II, computed like the framework's
        IIR filter: coefficients b0, b1, b2, a1, a2 (a0 normalised out). */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    template <int numChannels, bool lowPass, bool smoothed>
    void run (float* const* channels, int numSamples) noexcept;

    template <bool smoothed>
    void runBothFilters (float* const* channels, int numSamples) noexcept;

    Biquad highPass, lowPass;
    float highPassState[2][2] {}, lowPassState[2][2] {};
    bool outputLowPassActive = false;
    LinearRamp outputLevelRamp;

    bool smoothing = false;
    float blockGain = 1.0f, blockGainDb = 0.0f;
};

VORTANE_TARGET_END

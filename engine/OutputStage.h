// Output level and the fixed output filters, after the global chain. Its compiled variants run
// the plain per-sample filters; tests/engine/outputreference keeps the reference.

#pragma once

#include <limits>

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
    void beginBlock (float levelDb) noexcept
    {
        outputLevelRamp.retarget (levelDb);
        smoothing = outputLevelRamp.isSmoothing();

        // The gain of the level it had the block before, unless the level has moved.
        if (const auto db = outputLevelRamp.getCurrentValue(); ! (db == blockGainDb))
        {
            blockGainDb = db;
            blockGain = gainForDb (db);
        }
    }

    /** Applies level and filters to channels [0, numChannels) of one sub-block (numChannels 1 or 2). */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** process for a block the limiter takes next, two channels through both filters at a level
        at rest: also gives each channel's largest |output| in blockPeaks (as std::max from 0
        would), and with plusZero stores every output y as y + 0. False, having done nothing,
        in any other case. */
    bool processMeasured (float* const* channels, int numChannels, int numSamples, float* blockPeaks, bool plusZero) noexcept
    {
        if (numChannels != 2 || numSamples < 1 || ! outputLowPassActive || smoothing)
            return false;

        runBothFilters<false, true> (channels, numSamples, blockPeaks, plusZero);
        return true;
    }

    /** False once a NaN or infinite sample has gone through (or been made by the level) since
        the last reset: the filters' state keeps it for good. */
    bool hasFiniteState() const noexcept
    {
        // Each filter's four state values in one register: finite means |x| <= the largest float
        // (NaN fails the comparison).
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
        const auto finite = [&] (const float* values) { return _mm_cmple_ps (_mm_and_ps (_mm_load_ps (values), magnitude), largest); };
        return _mm_movemask_ps (_mm_and_ps (finite (state[0]), finite (state[1]))) == 0xf;
    }

    /** Settles a ramp that did not move during the block. */
    void endBlock (int numSamples) noexcept
    {
        if (! smoothing)
            outputLevelRamp.skip (numSamples);
    }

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

    template <bool smoothed, bool measured = false>
    void runBothFilters (float* const* channels, int numSamples, float* blockPeaks = nullptr, bool plusZero = false) noexcept;

    Biquad highPass, lowPass;

    // The filters' two state values (state[0] and state[1]), and their coefficients b0, b1, b2,
    // a1, a2 (pairs[0] to pairs[4]), in lanes: the high-pass of left and right in lanes 0 and 1,
    // the low-pass of left and right in lanes 2 and 3.
    alignas (16) float state[2][4] {};
    alignas (16) float pairs[5][4] {};
    bool outputLowPassActive = false;
    LinearRamp outputLevelRamp;

    bool smoothing = false;
    float blockGain = 1.0f, blockGainDb = 0.0f;
};

VORTANE_TARGET_END

// Output level and the fixed output filters, after the global chain. Its compiled variants run
// the plain per-sample filters; tests/engine/outputreference keeps the reference.

#pragma once

#include <limits>

#include <juce_dsp/juce_dsp.h>

#include "engine/BiquadStep.h"
#include "engine/ExactMath.h"
#include "engine/LinearRamp.h"
#include "engine/StereoLanes.h"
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

//==============================================================================
// Defined here so that the output path inlines it where it runs the usual block.
/** Two channels through both filters in one register: the high-pass of sample i (left, right)
    and the low-pass of sample i - 1 (left, right), each lane with its own filter's steps. The
    high-pass of the first sample and the low-pass of the last run in two lanes alone. Measured,
    the largest |output| of each channel comes along (maxps as std::max (peak, |y|)), and with
    plusZero each output is stored as y + 0. */
template <bool smoothed, bool measured>
inline void OutputStage::runBothFilters (float* const* channels, int numSamples, float* blockPeaks, bool plusZero) noexcept
{
    auto* left = channels[0];
    auto* right = channels[1];

    const auto b0 = Float4::loadAligned (pairs[0]), b1 = Float4::loadAligned (pairs[1]), b2 = Float4::loadAligned (pairs[2]);
    const auto a1 = Float4::loadAligned (pairs[3]), a2 = Float4::loadAligned (pairs[4]);
    const auto fixedGain = blockGain;
    const auto scaled = [&] (int i) { return stereoLanes (left[i], right[i]) * (smoothed ? gainForDb (outputLevelRamp.next()) : fixedGain); };

    auto peak = Float4 (0.0f);
    const auto store = [&] (Float4 y, int i)
    {
        if (measured)
        {
            peak = maxOf (peak, absOf (y));
            y = plusZero ? y + Float4 (0.0f) : y;
        }

        left[i] = leftLane (y);
        right[i] = rightLane (y);
    };

    // The first sample's high-pass in lanes 0 and 1; the low-pass lanes keep their state.
    auto s1 = Float4::loadAligned (state[0]), s2 = Float4::loadAligned (state[1]);
    auto h1 = s1, h2 = s2;
    auto high = biquadStep (scaled (0), h1, h2, b0, b1, b2, a1, a2);
    s1 = Float4 (_mm_shuffle_ps (h1.v, s1.v, _MM_SHUFFLE (3, 2, 1, 0)));
    s2 = Float4 (_mm_shuffle_ps (h2.v, s2.v, _MM_SHUFFLE (3, 2, 1, 0)));

    for (int i = 1; i < numSamples; ++i)
    {
        const auto y = biquadStep (Float4 (_mm_movelh_ps (scaled (i).v, high.v)), s1, s2, b0, b1, b2, a1, a2);
        store (Float4 (_mm_movehl_ps (y.v, y.v)), i - 1);
        high = y;
    }

    // The last sample's low-pass in lanes 0 and 1.
    const auto lowOf = [] (Float4 x) { return Float4 (_mm_movehl_ps (x.v, x.v)); };
    auto l1 = lowOf (s1), l2 = lowOf (s2);
    store (biquadStep (high, l1, l2, lowOf (b0), lowOf (b1), lowOf (b2), lowOf (a1), lowOf (a2)), numSamples - 1);

    Float4 (_mm_movelh_ps (s1.v, l1.v)).storeAligned (state[0]);
    Float4 (_mm_movelh_ps (s2.v, l2.v)).storeAligned (state[1]);

    if (measured)
    {
        blockPeaks[0] = leftLane (peak);
        blockPeaks[1] = rightLane (peak);
    }
}

VORTANE_TARGET_END

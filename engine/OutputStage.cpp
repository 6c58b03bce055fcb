// Output level and the fixed output filters (see the header): one loop, compiled for each
// channel count, low-pass and level ramp, with the channels side by side in lanes 0 and 1; with
// both filters, the high-pass of a sample and the low-pass of the sample before in one register.

#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/BiquadStep.h"
#include "engine/CookbookBiquad.h"
#include "engine/StereoLanes.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
constexpr float highPassHz = 25.0f;
constexpr float lowPassHz = 19500.0f;
constexpr float outputQ = 0.7071f;
}

void OutputStage::prepare (double sampleRate, float levelDb)
{
    const auto rate = std::max (1.0, sampleRate);
    const auto fs = (float) rate;

    float c[5];
    CookbookBiquad::bilinearHighPass (c, rate, CookbookBiquad::limitCutoff (highPassHz, highPassHz, fs), outputQ);
    highPass = Biquad { c[0], c[1], c[2], c[3], c[4] };

    outputLowPassActive = 0.45 * sampleRate > (double) lowPassHz;

    if (outputLowPassActive)
    {
        CookbookBiquad::bilinearLowPass (c, rate, lowPassHz, outputQ);
        lowPass = Biquad { c[0], c[1], c[2], c[3], c[4] };
    }

    reset();

    outputLevelRamp.setLength (sampleRate, 0.02);
    outputLevelRamp.snap (levelDb);
    smoothing = false;
    blockGainDb = levelDb;
    blockGain = gainForDb (levelDb);
}

void OutputStage::reset() noexcept
{
    for (auto* state : { highPassState, lowPassState })
        state[0][0] = state[0][1] = state[1][0] = state[1][1] = 0.0f;
}

bool OutputStage::hasFiniteState() const noexcept
{
    // Each filter's four state values in one register: finite means |x| <= the largest float
    // (NaN fails the comparison).
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const auto finite = [&] (const float (&state)[2][2]) { return _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (&state[0][0]), magnitude), largest); };
    return _mm_movemask_ps (_mm_and_ps (finite (highPassState), finite (lowPassState))) == 0xf;
}

void OutputStage::beginBlock (float levelDb) noexcept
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

template <int numChannels, bool lowPassed, bool smoothed>
void OutputStage::run (float* const* channels, int numSamples) noexcept
{
    if constexpr (numChannels == 0)
    {
        for (int i = 0; i < numSamples && smoothed; ++i)
            outputLevelRamp.next();

        return;
    }

    if constexpr (numChannels == 2 && lowPassed)
    {
        runBothFilters<smoothed> (channels, numSamples);
        return;
    }

    const auto hp = highPass, lp = lowPass;
    float* x[2] = { channels[0], numChannels > 1 ? channels[1] : nullptr };

    // One channel in lane 0, or both side by side in lanes 0 and 1.
    const auto lanesOf = [] (const float (&state)[2][2], int i)
    {
        return numChannels > 1 ? stereoLanes (state[0][i], state[1][i]) : Float4 (_mm_set_ss (state[0][i]));
    };

    auto h1 = lanesOf (highPassState, 0), h2 = lanesOf (highPassState, 1);
    auto l1 = lanesOf (lowPassState, 0), l2 = lanesOf (lowPassState, 1);
    const auto fixedGain = blockGain;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = smoothed ? gainForDb (outputLevelRamp.next()) : fixedGain;
        const auto in = numChannels > 1 ? stereoLanes (x[0][i], x[1][i]) : Float4 (_mm_set_ss (x[0][i]));
        auto y = biquadStep (in * gain, h1, h2, hp.b0, hp.b1, hp.b2, hp.a1, hp.a2);

        if (lowPassed)
            y = biquadStep (y, l1, l2, lp.b0, lp.b1, lp.b2, lp.a1, lp.a2);

        x[0][i] = leftLane (y);
        if (numChannels > 1)
            x[1][i] = rightLane (y);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto lane = [c] (Float4 v) { return c == 0 ? leftLane (v) : rightLane (v); };
        highPassState[c][0] = lane (h1);
        highPassState[c][1] = lane (h2);
        lowPassState[c][0] = lane (l1);
        lowPassState[c][1] = lane (l2);
    }
}

/** Two channels through both filters in one register: the high-pass of sample i (left, right)
    and the low-pass of sample i - 1 (left, right), each lane with its own filter's steps. The
    high-pass of the first sample and the low-pass of the last run in two lanes alone. */
template <bool smoothed>
void OutputStage::runBothFilters (float* const* channels, int numSamples) noexcept
{
    const auto hp = highPass, lp = lowPass;
    auto* left = channels[0];
    auto* right = channels[1];

    const auto pair = [] (float high, float low) { return Float4 (_mm_setr_ps (high, high, low, low)); };
    const auto b0 = pair (hp.b0, lp.b0), b1 = pair (hp.b1, lp.b1), b2 = pair (hp.b2, lp.b2);
    const auto a1 = pair (hp.a1, lp.a1), a2 = pair (hp.a2, lp.a2);
    const auto fixedGain = blockGain;
    const auto scaled = [&] (int i) { return stereoLanes (left[i], right[i]) * (smoothed ? gainForDb (outputLevelRamp.next()) : fixedGain); };

    auto h1 = stereoLanes (highPassState[0][0], highPassState[1][0]), h2 = stereoLanes (highPassState[0][1], highPassState[1][1]);
    auto high = biquadStep (scaled (0), h1, h2, hp.b0, hp.b1, hp.b2, hp.a1, hp.a2);
    auto s1 = Float4 (_mm_setr_ps (leftLane (h1), rightLane (h1), lowPassState[0][0], lowPassState[1][0]));
    auto s2 = Float4 (_mm_setr_ps (leftLane (h2), rightLane (h2), lowPassState[0][1], lowPassState[1][1]));

    for (int i = 1; i < numSamples; ++i)
    {
        const auto y = biquadStep (Float4 (_mm_movelh_ps (scaled (i).v, high.v)), s1, s2, b0, b1, b2, a1, a2);
        const auto done = Float4 (_mm_movehl_ps (y.v, y.v));
        left[i - 1] = leftLane (done);
        right[i - 1] = rightLane (done);
        high = y;
    }

    auto l1 = Float4 (_mm_movehl_ps (s1.v, s1.v)), l2 = Float4 (_mm_movehl_ps (s2.v, s2.v));
    const auto y = biquadStep (high, l1, l2, lp.b0, lp.b1, lp.b2, lp.a1, lp.a2);
    left[numSamples - 1] = leftLane (y);
    right[numSamples - 1] = rightLane (y);

    for (int c = 0; c < 2; ++c)
    {
        const auto lane = [c] (Float4 v) { return c == 0 ? leftLane (v) : rightLane (v); };
        highPassState[c][0] = lane (s1);
        highPassState[c][1] = lane (s2);
        lowPassState[c][0] = lane (l1);
        lowPassState[c][1] = lane (l2);
    }
}

void OutputStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto n = std::clamp (numChannels, 0, 2);

    using Run = void (OutputStage::*) (float* const*, int) noexcept;
    static constexpr Run runs[3][2][2] = {
        { { &OutputStage::run<0, false, false>, &OutputStage::run<0, false, true> },
          { &OutputStage::run<0, true, false>, &OutputStage::run<0, true, true> } },
        { { &OutputStage::run<1, false, false>, &OutputStage::run<1, false, true> },
          { &OutputStage::run<1, true, false>, &OutputStage::run<1, true, true> } },
        { { &OutputStage::run<2, false, false>, &OutputStage::run<2, false, true> },
          { &OutputStage::run<2, true, false>, &OutputStage::run<2, true, true> } },
    };

    (this->*runs[n][outputLowPassActive ? 1 : 0][smoothing ? 1 : 0]) (channels, numSamples);
}

void OutputStage::endBlock (int numSamples) noexcept
{
    if (! smoothing)
        outputLevelRamp.skip (numSamples);
}

VORTANE_TARGET_END

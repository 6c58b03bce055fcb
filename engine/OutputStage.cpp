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

    const Biquad* filters[] = { &highPass, &highPass, &lowPass, &lowPass };

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto& f = *filters[lane];
        pairs[0][lane] = f.b0;
        pairs[1][lane] = f.b1;
        pairs[2][lane] = f.b2;
        pairs[3][lane] = f.a1;
        pairs[4][lane] = f.a2;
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
    for (auto& values : state)
        std::fill (std::begin (values), std::end (values), 0.0f);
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
    const auto lanesOf = [this] (int step, int filterLane)
    {
        const auto* values = state[step] + filterLane;
        return numChannels > 1 ? stereoLanes (values[0], values[1]) : Float4 (_mm_set_ss (values[0]));
    };

    auto h1 = lanesOf (0, 0), h2 = lanesOf (1, 0);
    auto l1 = lanesOf (0, 2), l2 = lanesOf (1, 2);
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
        state[0][c] = lane (h1);
        state[1][c] = lane (h2);
        state[0][2 + c] = lane (l1);
        state[1][2 + c] = lane (l2);
    }
}

/** Two channels through both filters in one register: the high-pass of sample i (left, right)
    and the low-pass of sample i - 1 (left, right), each lane with its own filter's steps. The
    high-pass of the first sample and the low-pass of the last run in two lanes alone. Measured,
    the largest |output| of each channel comes along (maxps as std::max (peak, |y|)), and with
    plusZero each output is stored as y + 0. */
template <bool smoothed, bool measured>
void OutputStage::runBothFilters (float* const* channels, int numSamples, float* blockPeaks, bool plusZero) noexcept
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

template void OutputStage::runBothFilters<false, true> (float* const*, int, float*, bool) noexcept;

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

VORTANE_TARGET_END

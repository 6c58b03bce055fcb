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

// Designs the filters and the level gain from a sample rate, then scales and filters each block in
// place. prepare writes the coefficients twice, as the Biquads that run reads and as the lane
// table that runBothFilters reads, so both must change together. beginBlock has to come before
// process, which picks its loop by the smoothing flag set there. Either loop loads the filter
// memory from state and stores it back in the same layout, so consecutive blocks join up and may
// use different loops.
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

    // The low-pass runs only where its cutoff lies below 0.45 of the rate: 44100 gives 19845, so
    // it is on; 32000 gives 14400, so it is off.
    outputLowPassActive = 0.45 * sampleRate > (double) lowPassHz;

    if (outputLowPassActive)
    {
        CookbookBiquad::bilinearLowPass (c, rate, lowPassHz, outputQ);
        lowPass = Biquad { c[0], c[1], c[2], c[3], c[4] };
    }

    // With the low-pass off, lanes 2 and 3 take whatever lowPass last held. That has no effect,
    // because only runBothFilters reads pairs and it runs only with the low-pass active.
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
    // The ramp was just snapped, so the level is at rest. blockGainDb and blockGain are set as a
    // pair, since beginBlock keeps blockGain while the level still equals blockGainDb.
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
        // Without channels a moving ramp must still advance by numSamples, or the level would lag
        // behind; endBlock skips only a ramp at rest.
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

    // biquadStep updates these local copies, which go back to state after the loop. With the
    // low-pass off, l1 and l2 return unchanged.
    auto h1 = lanesOf (0, 0), h2 = lanesOf (1, 0);
    auto l1 = lanesOf (0, 2), l2 = lanesOf (1, 2);
    const auto fixedGain = blockGain;

    for (int i = 0; i < numSamples; ++i)
    {
        // The ramp runs in dB and is converted for each sample; one step serves both channels.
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


void OutputStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto n = std::clamp (numChannels, 0, 2);

    using Run = void (OutputStage::*) (float* const*, int) noexcept;
    // Indexed by channel count, low-pass and smoothing: stereo at 48000 with the level at rest
    // takes runs[2][1][0].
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

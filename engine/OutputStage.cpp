// Output level and the fixed output filters (see the header): one loop, compiled for each
// channel count, low-pass and level ramp.

#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>

#include "engine/BiquadStep.h"
#include "engine/CookbookBiquad.h"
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

    const auto toBiquad = [] (const juce::dsp::IIR::Coefficients<float>& coefficients)
    {
        const auto* c = coefficients.coefficients.begin();
        jassert (coefficients.coefficients.size() == 5);
        return Biquad { c[0], c[1], c[2], c[3], c[4] };
    };

    highPass = toBiquad (*juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, CookbookBiquad::limitCutoff (highPassHz, highPassHz, fs), outputQ));

    outputLowPassActive = 0.45 * sampleRate > (double) lowPassHz;

    if (outputLowPassActive)
        lowPass = toBiquad (*juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, lowPassHz, outputQ));

    reset();

    outputLevelRamp.setLength (sampleRate, 0.02);
    outputLevelRamp.snap (levelDb);
    smoothing = false;
    blockGain = gainForDb (levelDb);
}

void OutputStage::reset() noexcept
{
    for (auto* state : { highPassState, lowPassState })
        state[0][0] = state[0][1] = state[1][0] = state[1][1] = 0.0f;
}

void OutputStage::beginBlock (float levelDb) noexcept
{
    outputLevelRamp.retarget (levelDb);
    smoothing = outputLevelRamp.isSmoothing();
    blockGain = gainForDb (outputLevelRamp.getCurrentValue());
}

template <int numChannels, bool lowPassed, bool smoothed>
void OutputStage::run (float* const* channels, int numSamples) noexcept
{
    const auto hp = highPass, lp = lowPass;
    float h[2][2], l[2][2];
    float* x[2] = { nullptr, nullptr };

    for (int c = 0; c < numChannels; ++c)
    {
        x[c] = channels[c];
        h[c][0] = highPassState[c][0];
        h[c][1] = highPassState[c][1];
        l[c][0] = lowPassState[c][0];
        l[c][1] = lowPassState[c][1];
    }

    const auto fixedGain = blockGain;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = smoothed ? gainForDb (outputLevelRamp.next()) : fixedGain;

        for (int c = 0; c < numChannels; ++c)
        {
            auto y = biquadStep (x[c][i] * gain, h[c][0], h[c][1], hp.b0, hp.b1, hp.b2, hp.a1, hp.a2);

            if (lowPassed)
                y = biquadStep (y, l[c][0], l[c][1], lp.b0, lp.b1, lp.b2, lp.a1, lp.a2);

            x[c][i] = y;
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        highPassState[c][0] = h[c][0];
        highPassState[c][1] = h[c][1];
        lowPassState[c][0] = l[c][0];
        lowPassState[c][1] = l[c][1];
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

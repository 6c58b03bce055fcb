/*
 * Applies the output level and the fixed high-pass and low-pass filters to one or two channels in
 * place. prepare designs the filters; after that, each host block calls beginBlock, then process
 * for its sub-blocks, then endBlock. beginBlock decides once whether the level glides sample by
 * sample or stays at blockGain.
 */
#include "tests/engine/outputreference/OutputStage.h"

#include <algorithm>
#include <cmath>

#include "engine/CookbookBiquad.h"
#include "engine/ExactMath.h"

using namespace vortane::engine;

namespace outputreference
{
namespace
{
constexpr float highPassHz = 25.0f;
constexpr float lowPassHz = 19500.0f;
constexpr float outputQ = 0.7071f;
}

float OutputStage::gainForDb (float db) noexcept
{
    return db <= -100.0f ? 0.0f : ExactMath::decibelsToGain (db);
}

void OutputStage::prepare (double sampleRate, float levelDb)
{
    const auto rate = std::max (1.0, sampleRate);
    const auto fs = (float) rate;

    float c[5];
    CookbookBiquad::bilinearHighPass (c, rate, CookbookBiquad::limitCutoff (highPassHz, highPassHz, fs), outputQ);
    outputHighPass[0].coefficients = new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]);
    outputHighPass[1].coefficients = new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]);

    // At 44100 Hz the limit is 19845 Hz and the low-pass runs; at 32000 Hz it is 14400 Hz and the
    // filter is left out.
    outputLowPassActive = 0.45 * sampleRate > (double) lowPassHz;

    if (outputLowPassActive)
    {
        CookbookBiquad::bilinearLowPass (c, rate, lowPassHz, outputQ);
        outputLowPass[0].coefficients = new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]);
        outputLowPass[1].coefficients = new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]);
    }

    reset();

    outputLevelRamp.setLength (sampleRate, 0.02);
    outputLevelRamp.snap (levelDb);
    smoothing = false;
    blockGain = gainForDb (levelDb);
}

void OutputStage::reset() noexcept
{
    for (auto& f : outputHighPass)
        f.reset();
    for (auto& f : outputLowPass)
        f.reset();
}

void OutputStage::beginBlock (float levelDb) noexcept
{
    outputLevelRamp.retarget (levelDb);
    smoothing = outputLevelRamp.isSmoothing();
    blockGain = gainForDb (outputLevelRamp.getCurrentValue());
}

void OutputStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto n = std::clamp (numChannels, 0, 2);

    for (int i = 0; i < numSamples; ++i)
    {
        // The ramp advances once per sample frame, outside the channel loop, so both channels get
        // the same gain.
        const auto gain = smoothing ? gainForDb (outputLevelRamp.next()) : blockGain;

        for (int c = 0; c < n; ++c)
        {
            auto y = outputHighPass[c].processSample (channels[c][i] * gain);

            if (outputLowPassActive)
                y = outputLowPass[c].processSample (y);

            channels[c][i] = y;
        }
    }
}

void OutputStage::endBlock (int numSamples) noexcept
{
    // A gliding ramp has already been advanced by process; skipping again would move it twice.
    if (! smoothing)
        outputLevelRamp.skip (numSamples);
}
} // namespace outputreference

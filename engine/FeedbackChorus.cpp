#include "engine/FeedbackChorus.h"

#include <algorithm>
#include <cmath>

FeedbackChorus::FeedbackChorus() noexcept
{
    update();
}

void FeedbackChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannelsPrepared = std::clamp ((int) spec.numChannels, 1, maxChannels);

    const auto oscillatorRate = static_cast<float> (sampleRate);
    baseIncrement = juce::MathConstants<float>::twoPi / oscillatorRate;
    frequency.reset (oscillatorRate, 0.05);

    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    totalSize = std::max (4, static_cast<int> (maxPossibleDelay) + 1);
    delayBuffer.setSize (numChannelsPrepared, totalSize, false, false, true);

    update();
    reset();
}

void FeedbackChorus::reset() noexcept
{
    lastOutput.fill (0.0f);
    position.fill (0);
    delayBuffer.clear();

    phase = 0.0f;
    frequency.reset (static_cast<double> (static_cast<float> (sampleRate)), 0.05);

    dryVolume.reset (sampleRate, 0.05);
    wetVolume.reset (sampleRate, 0.05);
    oscVolume.reset (sampleRate, 0.05);

    for (auto& volume : feedbackVolume)
        volume.reset (sampleRate, 0.05);
}

void FeedbackChorus::update() noexcept
{
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);

    const auto wet = juce::jlimit (0.0f, 1.0f, mix);
    dryVolume.setTargetValue (1.0f - wet);
    wetVolume.setTargetValue (wet);

    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

void FeedbackChorus::setRate (float newRateHz) noexcept
{
    rate = newRateHz;
    update();
}

void FeedbackChorus::setDepth (float newDepth) noexcept
{
    depth = newDepth;
    update();
}

void FeedbackChorus::setCentreDelay (float newDelayMs) noexcept
{
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void FeedbackChorus::setFeedback (float newFeedback) noexcept
{
    feedback = newFeedback;
    update();
}

void FeedbackChorus::setMix (float newMix) noexcept
{
    mix = newMix;
    update();
}

void FeedbackChorus::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto n = std::min (numChannels, numChannelsPrepared);

    if (n < 1 || numSamples < 1 || delayBuffer.getNumChannels() < n)
        return;

    if (n == 1)
    {
        auto* x = channels[0];

        for (int i = 0; i < numSamples; ++i)
            x[i] = processSample (x[i]);

        return;
    }

    auto* left = channels[0];
    auto* right = channels[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = nextDelay();
        const auto wet = wetVolume.getNextValue();
        const auto dry = dryVolume.getNextValue();
        const auto xL = left[i], xR = right[i];
        left[i] = channelSample (0, xL, d) * wet + xL * dry;
        right[i] = channelSample (1, xR, d) * wet + xR * dry;
    }
}

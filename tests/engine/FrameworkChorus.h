// The framework's juce::dsp::Chorus<float>, step for step, with the engine's own sine in its
// oscillator (the framework's calls the C library's): the reference FeedbackChorusTest compares
// the engine's chorus with.

#pragma once

#include <algorithm>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "engine/ExactMath.h"

using namespace vortane::engine;

// Needs prepare before process, and blocks no longer than the prepared maximumBlockSize. One
// oscillator drives all channels, while the feedback state is kept per channel.
class FrameworkChorus
{
public:
    FrameworkChorus()
    {
        osc.initialise ([] (float x) { return ExactMath::sin (x); });
        dryWet.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    }

    void setRate (float newRateHz)        { rate = newRateHz; update(); }
    void setDepth (float newDepth)         { depth = newDepth; update(); }
    // No update() and no ramp: process reads centreDelay directly, so a change takes full effect
    // from the next block's first sample.
    void setCentreDelay (float newDelayMs) { centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs); }
    void setFeedback (float newFeedback)   { feedback = newFeedback; update(); }
    void setMix (float newMix)             { mix = newMix; update(); }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        // 20 * 1 * 0.5 + 100 = 110 ms, the longest delay process can ask for: 5280 samples at 48
        // kHz.
        const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                                 * sampleRate / 1000.0);
        delay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> { static_cast<int> (maxPossibleDelay) };
        delay.prepare (spec);
        dryWet.prepare (spec);
        feedbackVolume.resize (spec.numChannels);
        lastOutput.resize (spec.numChannels);
        osc.prepare (spec);
        bufferDelayTimes.setSize (1, (int) spec.maximumBlockSize, false, false, true);
        // Must follow the resize, so that each channel's volume gets its target, and precede
        // reset, which starts the ramps at their targets.
        update();
        reset();
    }

    void reset()
    {
        std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);
        delay.reset();
        osc.reset();
        dryWet.reset();
        // Jumps to the current target, and makes later changes ramp over 50 ms, 2400 samples at 48
        // kHz.
        oscVolume.reset (sampleRate, 0.05);

        for (auto& volume : feedbackVolume)
            volume.reset (sampleRate, 0.05);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        auto& block = context.getOutputBlock();
        const auto numChannels = block.getNumChannels();
        const auto numSamples = block.getNumSamples();

        auto delayValuesBlock = juce::dsp::AudioBlock<float> (bufferDelayTimes).getSubBlock (0, numSamples);
        // The oscillator adds its output to what the block holds, so the previous block's delays
        // must be cleared first.
        delayValuesBlock.clear();
        osc.process (juce::dsp::ProcessContextReplacing<float> (delayValuesBlock));
        delayValuesBlock.multiplyBy (oscVolume);

        auto* delaySamples = bufferDelayTimes.getWritePointer (0);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // In milliseconds: depth 0.25 around a centre of 7 sweeps from 4.5 to 9.5. Depth 1
            // around a centre of 1 would reach -9, hence the floor of 1.
            const auto lfo = juce::jmax (1.0f, maximumDelayModulation * delaySamples[i] + centreDelay);
            delaySamples[i] = static_cast<float> (lfo * sampleRate / 1000.0);
        }

        // The dry signal has to be stored here, because the loop below overwrites the block in
        // place.
        dryWet.pushDrySamples (block);

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = block.getChannelPointer (channel);

            for (size_t i = 0; i < numSamples; ++i)
            {
                // Feedback is subtracted, so a positive setting feeds back inverted. lastOutput
                // carries it across block boundaries.
                auto output = samples[i] - lastOutput[channel];
                delay.pushSample ((int) channel, output);
                // The line holds a single delay for all its channels, so it is set again before
                // each read. One push and one pop per sample keep the write and read positions in
                // step.
                delay.setDelay (delaySamples[i]);
                output = delay.popSample ((int) channel);

                samples[i] = output;
                // Each channel has its own ramp; a shared one would be used up by the first
                // channel before the second began.
                lastOutput[channel] = output * feedbackVolume[channel].getNextValue();
            }
        }

        dryWet.mixWetSamples (block);
    }

private:
    // Resends all the values whichever one changed; a smoother ignores an unchanged target, so
    // ramps under way are not restarted.
    void update()
    {
        osc.setFrequency (rate);
        oscVolume.setTargetValue (depth * oscVolumeMultiplier);
        dryWet.setWetMixProportion (mix);

        for (auto& volume : feedbackVolume)
            volume.setTargetValue (feedback);
    }

    juce::dsp::Oscillator<float> osc;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delay;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> oscVolume;
    std::vector<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>> feedbackVolume { 2 };
    juce::dsp::DryWetMixer<float> dryWet;
    std::vector<float> lastOutput { 2 };
    juce::AudioBuffer<float> bufferDelayTimes;

    double sampleRate = 44100.0;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;

    static constexpr float maxDepth = 1.0f, maxCentreDelayMs = 100.0f, oscVolumeMultiplier = 0.5f, maximumDelayModulation = 20.0f;
};

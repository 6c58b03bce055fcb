/*
 * Checks by exact sample comparison that a render depends on the seed and the settings, not on the
 * host block size or an earlier preparation. Each test calls render, which feeds the same noise
 * through a new processor at 48 kHz, and hands two results to firstDifference, where -1 means
 * equal.
 */
#include <gtest/gtest.h>

#include "engine/ChorusVoice.h"
#include "processor/VortaneAudioProcessor.h"

using namespace vortane::engine;

namespace
{
    void setPlain (VortaneAudioProcessor& p, const char* id, float plainValue)
    {
        auto* parameter = p.parameters.getParameter (id);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE (nullptr, parameter) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::AudioBuffer<float> noiseBuffer (int total)
    {
        juce::AudioBuffer<float> audio (2, total);
        // The fixed seed gives every render the same input, whatever seed the processor itself
        // gets.
        juce::Random noise (11);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
                audio.setSample (c, i, 0.5f * (2.0f * noise.nextFloat() - 1.0f));

        return audio;
    }

    void processInBlocks (VortaneAudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // The block points into audio, so the output replaces the input in place. The last
            // block may be shorter: 24000 samples in blocks of 512 end with one of 448.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, std::min (blockSize, audio.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
    }

    /** Renders stereo noise through a freshly prepared processor in host blocks of blockSize;
        with an earlier rate, the processor first runs prepared at that rate (64-sample blocks). */
    juce::AudioBuffer<float> render (int blockSize, juce::int64 seed, const std::vector<std::pair<const char*, float>>& settings,
                                     int preparedBlock = 512, double earlierRate = 0.0)
    {
        VortaneAudioProcessor processor;

        for (auto& [id, value] : settings)
            setPlain (processor, id, value);

        if (earlierRate > 0.0)
        {
            processor.prepareToPlay (earlierRate, 64);
            auto earlier = noiseBuffer (4000);
            processInBlocks (processor, earlier, 64);
        }

        // Seeded after the earlier run and before the final prepare, so a fresh and a reused
        // processor reach that prepare with the same seed.
        processor.setRandomSeed (seed);
        processor.prepareToPlay (48000.0, preparedBlock);

        auto audio = noiseBuffer (24000);
        processInBlocks (processor, audio, blockSize);
        return audio;
    }

    /** Index of the first sample where the two renders differ, or -1. */
    int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Channel 0 is searched to its end first, so the index belongs to the first channel that
        // differs.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return i;

        return -1;
    }

    const std::vector<std::pair<const char*, float>> busyVoices {
        { "orvelOne", 1.0f }, { "orvelTwo", 1.0f }, { "swirlOne", 0.9f }, { "swirlTwo", 0.6f },
        { "waveformOne", 2.0f }, { "waveformTwo", 3.0f }, { "detuneOne", 1.0f }, { "rateTwo", 0.8f },
    };
}

TEST (EngineDeterminism, TheSameSeedRendersBitIdentically)
{
    juce::ScopedJuceInitialiser_GUI juce;

    auto withRandom = busyVoices;
    // Settings are applied in order, so this later entry replaces the waveform from busyVoices.
    withRandom.push_back ({ "waveformOne", 4.0f });
    withRandom.push_back ({ "waveformTwo", 4.0f });

    EXPECT_EQ (-1, firstDifference (render (512, 77, withRandom), render (512, 77, withRandom)));
    // Without this check a processor that ignored the seed would pass too.
    EXPECT_NE (-1, firstDifference (render (512, 77, withRandom), render (512, 78, withRandom)));
}

TEST (EngineDeterminism, StaticSettingsDoNotDependOnTheBlockSize)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto reference = render (512, 5, busyVoices);
    // Silent renders would be equal at every block size, so the reference has to carry a real
    // signal first.
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.05f);

    for (int blockSize : { 64, 100, 1 })
        EXPECT_EQ (-1, firstDifference (reference, render (blockSize, 5, busyVoices))) << "block size " << blockSize;

    // A host block longer than the prepared one is cut into sub-blocks.
    EXPECT_EQ (-1, firstDifference (reference, render (1000, 5, busyVoices))) << "host block above the prepared size";
}

TEST (EngineDeterminism, PreparingAgainRendersAsAFreshProcessor)
{
    // What the processor keeps between blocks follows a new rate and block size; loud enough
    // for the limiter to work.
    juce::ScopedJuceInitialiser_GUI juce;

    auto loud = busyVoices;
    loud.push_back ({ "level", 12.0f });
    loud.push_back ({ "safeLimiterMode", 1.0f });

    const auto fresh = render (256, 9, loud);

    // One rate lies above and one below the final 48 kHz, so the change of rate is tested in both
    // directions.
    for (double earlierRate : { 96000.0, 44100.0 })
        EXPECT_EQ (-1, firstDifference (fresh, render (256, 9, loud, 512, earlierRate))) << earlierRate;
}

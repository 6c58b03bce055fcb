/*
 * Renders the same noise through complete processors and compares the results sample by sample.
 * Every render builds its own processor, so two renders share no state and can differ only by
 * seed, settings or block size. One test varies the seed, the other the way the signal is cut into
 * host blocks.
 */
#include <gtest/gtest.h>

#include "engine/ChorusVoice.h"

namespace
{
    void setPlain (VortaneAudioProcessor& p, const char* id, float plainValue)
    {
        auto* parameter = p.parameters.getParameter (id);
        // For an unknown id this records a failure and leaves the helper before the pointer is
        // used. It ends only this function, so the render goes on without that setting.
        ASSERT_NE (nullptr, parameter) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Renders stereo noise through a freshly prepared processor in host blocks of blockSize. */
    juce::AudioBuffer<float> render (int blockSize, juce::int64 seed, const std::vector<std::pair<const char*, float>>& settings,
                                     int preparedBlock = 512)
    {
        VortaneAudioProcessor processor;
        // Seed and settings are in place before prepareToPlay and stay fixed afterwards, so no
        // parameter moves during the render.
        processor.setRandomSeed (seed);

        for (auto& [id, value] : settings)
            setPlain (processor, id, value);

        processor.prepareToPlay (48000.0, preparedBlock);

        constexpr int total = 24000;
        juce::AudioBuffer<float> audio (2, total);
        // The input noise has its own fixed seed, independent of the seed argument, so every
        // render gets the same signal, between -0.5 and 0.5.
        juce::Random noise (11);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
                audio.setSample (c, i, 0.5f * (2.0f * noise.nextFloat() - 1.0f));

        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += blockSize)
        {
            // This buffer refers to the samples of audio instead of copying them, so processBlock
            // leaves its result in place. The last block may be shorter: 24000 samples in blocks
            // of 512 end with one of 448.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, std::min (blockSize, total - start));
            processor.processBlock (block, midi);
        }

        return audio;
    }

    /** Index of the first sample where the two renders differ, or -1. */
    int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return i;

        return -1;
    }

    // Applied in order, so a later entry for the same id replaces an earlier one.
    const std::vector<std::pair<const char*, float>> busyVoices {
        { "orvelOne", 1.0f }, { "orvelTwo", 1.0f }, { "swirlOne", 0.9f }, { "swirlTwo", 0.6f },
        { "waveformOne", 2.0f }, { "waveformTwo", 3.0f }, { "detuneOne", 1.0f }, { "rateTwo", 0.8f },
    };
}

TEST (EngineDeterminism, TheSameSeedRendersBitIdentically)
{
    // Keeps JUCE's message manager alive for as long as the processors created below exist.
    juce::ScopedJuceInitialiser_GUI juce;

    // The appended entries override waveforms 2 and 3 with 4, so both voices use the random one.
    auto withRandom = busyVoices;
    withRandom.push_back ({ "waveformOne", 4.0f });
    withRandom.push_back ({ "waveformTwo", 4.0f });

    EXPECT_EQ (-1, firstDifference (render (512, 77, withRandom), render (512, 77, withRandom)));
    // Without a second seed, a processor that ignored its seed would pass as well.
    EXPECT_NE (-1, firstDifference (render (512, 77, withRandom), render (512, 78, withRandom)));
}

TEST (EngineDeterminism, StaticSettingsDoNotDependOnTheBlockSize)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto reference = render (512, 5, busyVoices);
    // A silent reference would match any other silent render, so it must carry a signal first.
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.05f);

    for (int blockSize : { 64, 100, 1 })
        EXPECT_EQ (-1, firstDifference (reference, render (blockSize, 5, busyVoices))) << "block size " << blockSize;

    // A host block longer than the prepared one is cut into sub-blocks.
    EXPECT_EQ (-1, firstDifference (reference, render (1000, 5, busyVoices))) << "host block above the prepared size";
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/FeedbackChorus.h"

namespace
{
/** Drives the chorus and the framework's chorus with the same settings, resets and blocks,
    and counts the samples that differ in any bit. */
struct ChorusPair
{
    ChorusPair (double sampleRate, int channels, int maxBlock)
        : numChannels (channels), maxBlockSize (maxBlock)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maxBlock, (juce::uint32) channels };
        reference.prepare (spec);
        fast.prepare (spec);
    }

    void set (float rate, float depth, float centreMs, float feedback, float mix)
    {
        reference.setRate (rate);
        fast.setRate (rate);
        reference.setDepth (depth);
        fast.setDepth (depth);
        reference.setCentreDelay (centreMs);
        fast.setCentreDelay (centreMs);
        reference.setFeedback (feedback);
        fast.setFeedback (feedback);
        reference.setMix (mix);
        fast.setMix (mix);
    }

    /** Returns the number of samples that differ. */
    int run (juce::Random& random, int numSamples, int blockSize)
    {
        juce::AudioBuffer<float> a (numChannels, maxBlockSize), b (numChannels, maxBlockSize);
        int mismatches = 0;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - done);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    a.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);

            b.makeCopyOf (a, true);

            juce::dsp::AudioBlock<float> block (a.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));

            if (numChannels == 1 && n == 1)
                b.setSample (0, 0, fast.processSample (b.getSample (0, 0)));
            else
                fast.process (b.getArrayOfWritePointers(), numChannels, n);

            for (int c = 0; c < numChannels; ++c)
                if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) n) != 0)
                    ++mismatches;
        }

        return mismatches;
    }

    int numChannels, maxBlockSize;
    juce::dsp::Chorus<float> reference;
    FeedbackChorus fast;
};
}

TEST (FeedbackChorus, MatchesTheFrameworkChorusBitForBit)
{
    struct Case { double rate; int channels; int maxBlock; int block; };
    const Case cases[] = {
        { 48000.0, 2, 512, 32 },  { 48000.0, 2, 512, 7 },   { 44100.0, 2, 64, 64 },
        { 192000.0, 2, 32, 32 },  { 48000.0, 1, 1, 1 },     { 96000.0, 1, 1, 1 },
        { 22050.0, 1, 16, 5 },
    };

    for (const auto& c : cases)
    {
        ChorusPair pair (c.rate, c.channels, c.maxBlock);
        juce::Random random (7);

        // Settings that glide (changed between blocks, as the voices do) and that jump after a reset.
        for (int round = 0; round < 12; ++round)
        {
            if (round == 6)
            {
                pair.reference.reset();
                pair.fast.reset();
            }

            pair.set (0.01f + 4.9f * random.nextFloat(), random.nextFloat(), 1.0f + 98.0f * random.nextFloat(),
                      -0.95f + 1.9f * random.nextFloat(), round % 3 == 0 ? 1.0f : random.nextFloat());

            EXPECT_EQ (0, pair.run (random, 3000, c.block)) << c.rate << " Hz, " << c.channels << " channels, block "
                                                             << c.block << ", round " << round;
        }
    }
}

TEST (FeedbackChorus, MixGlidesAfterAResetLikeTheFramework)
{
    // The order the voices use: prepare with the defaults, then settings, then reset.
    ChorusPair pair (48000.0, 1, 1);
    pair.set (0.25f, 1.0f, 12.0f, 0.12f, 1.0f);
    juce::Random random (3);
    EXPECT_EQ (0, pair.run (random, 6000, 1));

    pair.reference.reset();
    pair.fast.reset();
    pair.reference.setMix (0.4f);
    pair.fast.setMix (0.4f);
    EXPECT_EQ (0, pair.run (random, 6000, 1));
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/FeedbackChorus.h"
#include "tests/engine/FrameworkChorus.h"

using namespace vortane::engine;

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

    /** Processes one block of random input with both and returns the number of channels that differ.
        With one channel and one sample it goes through processSample. */
    int runBlock (juce::Random& random, int n, int channelsUsed)
    {
        juce::AudioBuffer<float> a (channelsUsed, n), b (channelsUsed, n);

        for (int c = 0; c < channelsUsed; ++c)
            for (int i = 0; i < n; ++i)
                a.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);

        b.makeCopyOf (a, true);

        juce::dsp::AudioBlock<float> block (a.getArrayOfWritePointers(), (size_t) channelsUsed, (size_t) n);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (channelsUsed == 1 && n == 1)
            b.setSample (0, 0, fast.processSample (b.getSample (0, 0)));
        else
            fast.process (b.getArrayOfWritePointers(), channelsUsed, n);

        int mismatches = 0;

        for (int c = 0; c < channelsUsed; ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) n) != 0)
                ++mismatches;

        return mismatches;
    }

    /** Returns the number of blocks and channels that differ. */
    int run (juce::Random& random, int numSamples, int blockSize)
    {
        int mismatches = 0;

        for (int done = 0; done < numSamples; done += blockSize)
            mismatches += runBlock (random, std::min (blockSize, numSamples - done), numChannels);

        return mismatches;
    }

    int numChannels, maxBlockSize;
    FrameworkChorus reference;   // the framework's chorus with the engine's sine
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

TEST (FeedbackChorus, MatchesTheFrameworkWhileSettingsMoveMidRamp)
{
    // Any subset of the settings changes between blocks of any length, often before the
    // previous ramps have ended; stereo choruses sometimes run a block (or a single sample)
    // on the left channel only.
    struct Case { double rate; int channels; int maxBlock; bool monoBlocks; };
    const Case cases[] = {
        { 48000.0, 2, 700, false }, { 44100.0, 2, 300, true }, { 192000.0, 2, 1024, false },
        { 96000.0, 1, 200, false }, { 22050.0, 1, 1, false },  { 8000.0, 2, 130, true },
        { 48000.0, 2, 2, true },
    };

    for (const auto& c : cases)
    {
        ChorusPair pair (c.rate, c.channels, c.maxBlock);
        juce::Random random (11);
        float settings[] = { 0.5f, 0.5f, 12.0f, 0.3f, 0.7f };

        for (int round = 0; round < 40; ++round)
        {
            if (round == 25)
            {
                pair.reference.reset();
                pair.fast.reset();
            }

            const auto changes = random.nextInt (32);

            if (changes & 1)  settings[0] = 0.01f + 9.9f * random.nextFloat();
            if (changes & 2)  settings[1] = random.nextFloat();
            if (changes & 4)  settings[2] = 1.0f + 98.0f * random.nextFloat();
            if (changes & 8)  settings[3] = -0.95f + 1.9f * random.nextFloat();
            if (changes & 16) settings[4] = random.nextBool() ? 1.0f : random.nextFloat();

            pair.set (settings[0], settings[1], settings[2], settings[3], settings[4]);

            const auto length = 1 + random.nextInt ((int) (0.06 * c.rate));
            int mismatches = 0;

            for (int done = 0; done < length;)
            {
                const auto n = std::min (length - done, 1 + random.nextInt (c.maxBlock));
                const auto channelsUsed = c.monoBlocks && random.nextInt (4) == 0 ? 1 : c.channels;
                mismatches += pair.runBlock (random, n, channelsUsed);
                done += n;
            }

            EXPECT_EQ (0, mismatches) << c.rate << " Hz, " << c.channels << " channels, round " << round;
        }
    }
}

namespace
{
/** A chorus that only delays: no oscillator depth, no feedback, fully wet. */
void makePlainDelay (FeedbackChorus& chorus, int channels, float centreMs)
{
    chorus.prepare ({ 48000.0, 64, (juce::uint32) channels });
    chorus.setDepth (0.0f);
    chorus.setFeedback (0.0f);
    chorus.setMix (1.0f);
    chorus.setCentreDelay (centreMs);
    chorus.reset();
}

float sineAt (int i) { return std::sin (0.1308997f * (float) i); }     // 1 kHz at 48 kHz
}

TEST (FeedbackChorus, CentreDelayGlidesWithoutAStepAndLandsExactly)
{
    // Half a period of the sine: a jump would flip it.
    FeedbackChorus glided, atOnce;
    makePlainDelay (glided, 1, 10.0f);
    makePlainDelay (atOnce, 1, 10.0f);

    float largestStep[2] = {};
    float previous[2] = {};

    for (int i = 0; i < 2000; ++i)
    {
        if (i == 1000)
        {
            glided.setCentreDelay (10.5f, 32);
            atOnce.setCentreDelay (10.5f);
        }

        const float y[] = { glided.processSample (sineAt (i)), atOnce.processSample (sineAt (i)) };

        for (int k = 0; k < 2; ++k)
        {
            if (i > 900)
                largestStep[k] = std::max (largestStep[k], std::abs (y[k] - previous[k]));

            previous[k] = y[k];
        }

        // Once the glide is over, both read the same place in the same line.
        if (i >= 1032)
        {
            ASSERT_EQ (y[0], y[1]) << "sample " << i;
        }
    }

    const auto steadyStep = 0.1309f;    // the sine's own largest step
    EXPECT_LT (largestStep[0], 1.5f * steadyStep);
    EXPECT_GT (largestStep[1], 5.0f * steadyStep) << "the jump the glide avoids";
}

TEST (FeedbackChorus, AGlideDoesNotDependOnHowTheSignalIsSplit)
{
    // Glides that start and restart mid-block, through blocks of any length and through
    // single samples, with the other settings moving as well.
    FeedbackChorus byBlocks, bySamples;

    for (auto* chorus : { &byBlocks, &bySamples })
    {
        chorus->prepare ({ 48000.0, 512, 1 });
        chorus->setRate (0.7f);
        chorus->setDepth (0.6f);
        chorus->setFeedback (0.3f);
        chorus->setMix (1.0f);
        chorus->reset();
    }

    juce::Random random (5);
    int mismatches = 0;

    for (int round = 0; round < 60; ++round)
    {
        const auto centre = 1.0f + 40.0f * random.nextFloat();
        const auto glide = random.nextInt (3) == 0 ? 0 : 1 + random.nextInt (80);
        byBlocks.setCentreDelay (centre, glide);
        bySamples.setCentreDelay (centre, glide);

        if (round % 7 == 0)
        {
            const auto depth = random.nextFloat();
            byBlocks.setDepth (depth);
            bySamples.setDepth (depth);
        }

        const auto n = 1 + random.nextInt (100);
        std::vector<float> block ((size_t) n);

        for (auto& x : block)
            x = 2.0f * random.nextFloat() - 1.0f;

        auto copy = block;
        float* channels[] = { block.data() };
        byBlocks.process (channels, 1, n);

        for (int i = 0; i < n; ++i)
            mismatches += bySamples.processSample (copy[(size_t) i]) != block[(size_t) i] ? 1 : 0;
    }

    EXPECT_EQ (0, mismatches);
}

TEST (FeedbackChorus, APairRunSideBySideMatchesTwoRunApart)
{
    // Two stereo choruses on one input, as the swirl network runs them: processPair against
    // each chorus's own process on a copy, then their sum. Settings glide and jump between
    // blocks; in some blocks the sums are not wanted, and the choruses must move on all the same.
    for (auto sampleRate : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << sampleRate << " Hz");
        const juce::dsp::ProcessSpec spec { sampleRate, 64, 2 };
        FeedbackChorus pairA, pairB, apartA, apartB;

        for (auto* chorus : { &pairA, &pairB, &apartA, &apartB })
            chorus->prepare (spec);

        juce::Random random (11);
        juce::AudioBuffer<float> input (2, 64), a (2, 64), b (2, 64), sums (2, 64);

        for (int block = 0; block < 400; ++block)
        {
            if (block % 100 == 0)
            {
                const auto rateA = 0.01f + 4.9f * random.nextFloat(), rateB = 0.01f + 4.9f * random.nextFloat();
                const auto centreA = 1.0f + 98.0f * random.nextFloat(), centreB = 1.0f + 98.0f * random.nextFloat();
                const auto glide = random.nextBool() ? 64 : 0;
                const auto feedbackA = 0.2f + 0.15f * random.nextFloat(), feedbackB = -0.9f + 1.8f * random.nextFloat();
                const auto depthB = random.nextFloat();

                for (auto* chorus : { &pairA, &apartA })
                {
                    chorus->setRate (rateA);
                    chorus->setCentreDelay (centreA, glide);
                    chorus->setFeedback (feedbackA);
                    chorus->setMix (block % 200 == 0 ? 1.0f : 0.7f);
                }

                for (auto* chorus : { &pairB, &apartB })
                {
                    chorus->setRate (rateB);
                    chorus->setDepth (depthB);
                    chorus->setCentreDelay (centreB, glide);
                    chorus->setFeedback (feedbackB);
                }
            }

            const auto n = 1 + random.nextInt (64);
            const auto heard = block % 9 != 4;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    input.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);

            for (int c = 0; c < 2; ++c)
            {
                a.copyFrom (c, 0, input, c, 0, n);
                b.copyFrom (c, 0, input, c, 0, n);
            }

            apartA.process (a.getArrayOfWritePointers(), 2, n);
            apartB.process (b.getArrayOfWritePointers(), 2, n);
            ASSERT_TRUE (FeedbackChorus::processPair (pairA, pairB, input.getReadPointer (0), input.getReadPointer (1),
                                                      sums.getWritePointer (0), sums.getWritePointer (1), n, heard));

            for (int c = 0; c < 2 && heard; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const auto expected = a.getSample (c, i) + b.getSample (c, i);
                    const auto got = sums.getSample (c, i);
                    ASSERT_EQ (0, std::memcmp (&expected, &got, sizeof (float))) << "block " << block << ", channel " << c
                                                                                 << ", sample " << i;
                }
        }
    }
}

namespace
{
/** Two stereo choruses run as a pair, a third run on its own, and the framework's chorus for
    each of the pair, fed the same noise. */
struct LinesAgainstFramework
{
    void prepare (double sampleRate, int maxBlock)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maxBlock, 2 };

        for (auto* chorus : { &a, &b, &alone })
            chorus->prepare (spec);

        for (auto* reference : { &referenceA, &referenceB })
            reference->prepare (spec);

        input.setSize (2, maxBlock);
        expectedA.setSize (2, maxBlock);
        expectedB.setSize (2, maxBlock);
        aloneOut.setSize (2, maxBlock);
        sums.setSize (2, maxBlock);
    }

    /** The settings of both (fully wet, with feedback), then a reset, so that they hold from the
        first sample. */
    void settle (float rate, float depth, float centreA, float centreB)
    {
        for (auto* chorus : { &a, &alone })
            applyTo (*chorus, rate, depth, centreA, 0.3f);

        applyTo (referenceA, rate, depth, centreA, 0.3f);
        applyTo (b, 1.3f * rate, depth, centreB, -0.4f);
        applyTo (referenceB, 1.3f * rate, depth, centreB, -0.4f);

        for (auto* chorus : { &a, &b, &alone })
            chorus->reset();

        referenceA.reset();
        referenceB.reset();
    }

    template <typename Chorus>
    static void applyTo (Chorus& chorus, float rate, float depth, float centre, float feedback)
    {
        chorus.setRate (rate);
        chorus.setDepth (depth);
        chorus.setCentreDelay (centre);
        chorus.setFeedback (feedback);
        chorus.setMix (1.0f);
    }

    /** One block of n samples; false when the pair's sums or the lone chorus's output differ
        from the framework's in any bit. */
    bool runBlock (juce::Random& random, int n)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                input.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);

        for (auto* copy : { &expectedA, &expectedB, &aloneOut })
            for (int c = 0; c < 2; ++c)
                copy->copyFrom (c, 0, input, c, 0, n);

        for (auto [reference, buffer] : { std::pair { &referenceA, &expectedA }, std::pair { &referenceB, &expectedB } })
        {
            juce::dsp::AudioBlock<float> block (buffer->getArrayOfWritePointers(), 2, (size_t) n);
            reference->process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        alone.process (aloneOut.getArrayOfWritePointers(), 2, n);

        if (! FeedbackChorus::processPair (a, b, input.getReadPointer (0), input.getReadPointer (1),
                                           sums.getWritePointer (0), sums.getWritePointer (1), n, true))
            return false;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto expected = expectedA.getSample (c, i) + expectedB.getSample (c, i);
                const float got[] = { sums.getSample (c, i), aloneOut.getSample (c, i) };
                const float wanted[] = { expected, expectedA.getSample (c, i) };

                if (std::memcmp (got, wanted, sizeof (got)) != 0)
                    return false;
            }

        return true;
    }

    FeedbackChorus a, b, alone;
    FrameworkChorus referenceA, referenceB;
    juce::AudioBuffer<float> input, expectedA, expectedB, aloneOut, sums;
};
}

TEST (FeedbackChorus, ReadsAcrossTheLinesEndMatchTheFrameworkAtEveryOffset)
{
    // Each sample is written once, so a read that reaches past the line's end wraps. A full turn
    // of the write position after a reset, started from every offset in the block, puts the
    // samples where the reads cross the end at every place in a block and a pair of samples:
    // held and moving delays, short ones, long ones up to the line's last sample, and the
    // objects prepared again at each rate.
    struct Case { double rate; int block; float rateHz, depth, centreA, centreB; };
    const Case cases[] = {
        { 48000.0, 32, 0.5f, 0.0f, 1.0f, 1.7f },       // held, short
        { 48000.0, 32, 0.5f, 0.0f, 100.0f, 99.5f },    // held, long
        { 44100.0, 32, 4.0f, 0.1f, 2.0f, 3.0f },       // moving, short
        { 48000.0, 32, 0.3f, 1.0f, 100.0f, 95.0f },    // moving, up to the last sample
        { 192000.0, 32, 0.14f, 0.9f, 14.5f, 23.0f },   // the swirl network's own
        { 8000.0, 13, 3.0f, 1.0f, 60.0f, 7.0f },       // odd runs, low rate
        { 16000.0, 32, 9.0f, 1.0f, 40.0f, 25.0f },     // fast, rising where the reads cross
        { 16000.0, 29, 10.0f, 1.0f, 20.0f, 21.0f },    // fast, falling, in eights, fours and ones
    };

    LinesAgainstFramework lines;

    for (const auto& c : cases)
    {
        lines.prepare (c.rate, c.block);
        const auto turn = (int) std::ceil (110.0 * c.rate / 1000.0) + 2 * c.block;
        juce::Random random (17);

        for (int offset = 0; offset < c.block; ++offset)
        {
            lines.settle (c.rateHz, c.depth, c.centreA, c.centreB);
            auto ok = offset == 0 || lines.runBlock (random, offset);
            int done = offset;

            for (; ok && done < turn; done += c.block)
                ok = lines.runBlock (random, c.block);

            ASSERT_TRUE (ok) << c.rate << " Hz, centres " << c.centreA << " and " << c.centreB << " ms, depth " << c.depth
                             << ", offset " << offset << ": the block ending at sample " << done << " differs";
        }
    }
}

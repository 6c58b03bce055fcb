/*
 * Runs the engine's output stage, safe limiter and combined output path beside the reference
 * classes on the same random audio, and demands identical bits. Each block is generated once in a
 * and copied to b; the engine works on a, the reference on b, both in place. After each block the
 * samples are compared, along with the gains and ramp values that feed the next block, so drifting
 * state shows up even while the audio still agrees. Seeds are fixed, so a failure repeats. Every
 * setting, reset and block boundary must reach both sides at the same point, or the comparison
 * means nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/EngineDispatch.h"
#include "engine/OutputStage.h"
#include "engine/SafeLimiter.h"
#include "tests/engine/outputreference/OutputStage.h"
#include "tests/engine/outputreference/SafeLimiter.h"

using namespace vortane::engine;

namespace
{
// Comparing bytes tells +0 from -0 and accepts two NaNs with the same bits as equal; the ==
// operator would do the opposite in both cases.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Channels whose samples differ from the reference's b, and peaks that differ from the ones
    raised from start over b as std::max does. */
int limitedMismatches (const std::vector<float> (&a)[2], const std::vector<float> (&b)[2], int channels, float start,
                       const float* peaks)
{
    int mismatches = 0;

    for (int ch = 0; ch < channels; ++ch)
    {
        // The sizes are compared first, so memcmp cannot read past the end of a shorter a[ch].
        mismatches += a[ch].size() == b[ch].size() && std::memcmp (a[ch].data(), b[ch].data(), sizeof (float) * b[ch].size()) == 0 ? 0 : 1;

        // The expected peak comes from the reference's samples, since its limiter reports none.
        // std::max keeps its first argument when the second is NaN, so a NaN sample is passed
        // over: from a start of 0.4, the samples 0.2, NaN and -0.7 give 0.7.
        auto peak = start;
        for (auto y : b[ch])
            peak = std::max (peak, std::abs (y));
        mismatches += sameBits (peaks[ch], peak) ? 0 : 1;
    }

    return mismatches;
}

/** Random host blocks split into sub-blocks the way the engine frame splits them. */
struct Schedule
{
    // Shares the test's generator by reference, so the draws made here and in the test form one
    // sequence. The generator must outlive the schedule, and adding or moving a draw changes all
    // the audio after it.
    explicit Schedule (juce::Random& r) : random (r) {}

    // nextInt (n) gives 0 to n - 1, so a host block has 1 to 600 samples or, in half the draws, 1
    // to 40. It is never empty.
    int hostBlock()  { return 1 + random.nextInt (random.nextBool() ? 600 : 40); }
    // Short sub-blocks of 1 to 16 samples come up in half the draws, so lengths that fill no whole
    // group of samples are common.
    int subBlock()   { return 1 + random.nextInt (random.nextBool() ? 512 : 16); }

    /** Noise at a random level, with loud bursts, silence, signed zeros and tiny values. */
    void fill (float* x, int n)
    {
        const auto kind = random.nextInt (8);
        // Kind 0 reaches 3.0, far over the limiter's ceiling. Kind 1 multiplies by zero, which
        // still yields -0.0 wherever the noise is negative, so its silence carries both signs.
        const auto level = kind == 0 ? 3.0f : (kind == 1 ? 0.0f : 1.2f * random.nextFloat());

        for (int i = 0; i < n; ++i)
        {
            x[i] = level * (2.0f * random.nextFloat() - 1.0f);

            // 1.0e-40f lies below the smallest normal float, about 1.18e-38, so these blocks carry
            // denormals into the filters.
            if (kind == 2 && random.nextInt (5) == 0)
                x[i] = random.nextBool() ? -0.0f : 1.0e-40f;
        }
    }

    juce::Random& random;
};
}

// The rates cover both states of the low-pass, which needs 0.45 times the rate to exceed 19500 Hz:
// 44100 Hz gives 19845 and has it, while 32000 Hz gives 14400 and does not.
TEST (OutputReference, OutputStageMatchesTheReferenceBitForBit)
{
    struct Case { double rate; int channels; };
    const Case cases[] = { { 48000.0, 2 }, { 44100.0, 1 }, { 96000.0, 2 }, { 192000.0, 2 }, { 32000.0, 2 }, { 22050.0, 1 } };

    for (const auto& c : cases)
    {
        juce::Random random (5);
        Schedule schedule (random);
        OutputStage fast;
        outputreference::OutputStage reference;
        fast.prepare (c.rate, -3.0f);
        reference.prepare (c.rate, -3.0f);

        std::vector<float> a[2], b[2];
        int mismatches = 0;
        // Later levels lie between -30 and +6 dB, or at -120 dB, which is under the -100 dB limit
        // where the reference's gain becomes exactly 0.
        auto level = -3.0f;

        // Runs for at least 0.4 seconds of audio, 19200 samples at 48 kHz; the last host block may
        // go past that.
        for (int done = 0; done < (int) (0.4 * c.rate);)
        {
            // The level holds, glides or jumps to silence between host blocks.
            if (random.nextInt (3) == 0)
                level = random.nextInt (6) == 0 ? -120.0f : -30.0f + 36.0f * random.nextFloat();

            // Resets fall on about one host block in 40, often with the level ramp still gliding.
            // The reference clears only its filters here, so the ramp has to carry on.
            if (random.nextInt (40) == 0)
            {
                fast.reset();
                reference.reset();
            }

            const auto hostBlock = schedule.hostBlock();
            // The level is set once per host block and not per sub-block, so a glide has to
            // continue across the sub-block boundaries.
            fast.beginBlock (level);
            reference.beginBlock (level);

            for (int offset = 0; offset < hostBlock;)
            {
                const auto n = std::min (hostBlock - offset, schedule.subBlock());

                for (int ch = 0; ch < c.channels; ++ch)
                {
                    // Resizing may move the storage, so the channel pointers are taken only after
                    // this loop.
                    a[ch].resize ((size_t) n);
                    schedule.fill (a[ch].data(), n);
                    b[ch] = a[ch];
                }

                // In mono the second vector stays empty and its pointer is null, so neither side
                // may touch channel 1.
                float* pa[2] = { a[0].data(), c.channels > 1 ? a[1].data() : nullptr };
                float* pb[2] = { b[0].data(), c.channels > 1 ? b[1].data() : nullptr };
                EngineDispatch::processOutputStage (fast, pa, c.channels, n);
                reference.process (pb, c.channels, n);

                for (int ch = 0; ch < c.channels; ++ch)
                    mismatches += std::memcmp (a[ch].data(), b[ch].data(), sizeof (float) * (size_t) n) != 0 ? 1 : 0;

                offset += n;
            }

            // Takes the length of the whole host block, because a ramp that was not moving is
            // advanced here in one step.
            fast.endBlock (hostBlock);
            reference.endBlock (hostBlock);
            done += hostBlock;

            // Catches a ramp out of step even when the audio cannot show it, for example in a
            // silent block.
            mismatches += sameBits (fast.getLevelRamp().getCurrentValue(), reference.getLevelRamp().getCurrentValue()) ? 0 : 1;
        }

        EXPECT_EQ (0, mismatches) << c.rate << " Hz, " << c.channels << " channels";
    }
}

// Feeds the limiter alone, one process call per sub-block, while mode, rate and gain change
// between calls.
TEST (OutputReference, SafeLimiterMatchesTheReferenceBitForBit)
{
    struct Case { double rate; int channels; };
    const Case cases[] = { { 48000.0, 2 }, { 44100.0, 1 }, { 96000.0, 2 }, { 192000.0, 2 }, { 8000.0, 2 } };

    for (const auto& c : cases)
    {
        juce::Random random (9);
        Schedule schedule (random);
        SafeLimiter fast;
        outputreference::SafeLimiter reference;
        auto mode = (int) SafeLimiter::safe;
        auto rate = (float) c.rate;
        fast.prepare (c.rate, mode);
        reference.prepare (c.rate, mode);

        std::vector<float> a[2], b[2];
        int mismatches = 0;

        for (int done = 0; done < (int) (0.4 * c.rate);)
        {
            // Mostly steady; now and then another mode, rate or a reset.
            const auto change = random.nextInt (30);

            if (change == 0)
                mode = random.nextInt (3);
            else if (change == 1)
                rate = (float) c.rate * (random.nextBool() ? 1.0f : 0.5f);
            else if (change == 2)
            {
                fast.reset();
                reference.reset();
            }

            const auto n = schedule.subBlock();

            for (int ch = 0; ch < c.channels; ++ch)
            {
                a[ch].resize ((size_t) n);
                schedule.fill (a[ch].data(), n);

                // About one channel block in 50 gets a NaN. The reference's peak search passes
                // over it, so its gain stays finite and only that sample comes out as NaN.
                if (random.nextInt (50) == 0)
                    a[ch][(size_t) random.nextInt (n)] = std::numeric_limits<float>::quiet_NaN();

                b[ch] = a[ch];
            }

            float* pa[2] = { a[0].data(), c.channels > 1 ? a[1].data() : nullptr };
            float* pb[2] = { b[0].data(), c.channels > 1 ? b[1].data() : nullptr };
            // The output's peaks, raised from where the last block left them, as std::max does.
            const auto start = random.nextBool() ? 0.0f : random.nextFloat();
            // The engine raises the peaks it is given instead of starting from zero, so half of
            // the blocks begin at a random value below 1 that may already exceed the block's own
            // peak.
            float peaks[2] = { start, start };
            const auto gainA = EngineDispatch::processSafeLimiter (fast, pa, c.channels, n, mode, rate, peaks);
            const auto gainB = reference.process (pb, c.channels, n, mode, rate);

            mismatches += limitedMismatches (a, b, c.channels, start, peaks);

            // The returned value is the smallest gain within the block; the getters below give the
            // state after its last sample. Both are needed, since a short dip can recover before
            // the block ends.
            mismatches += sameBits (gainA, gainB) ? 0 : 1;
            mismatches += sameBits (fast.getGain(), reference.getGain()) ? 0 : 1;
            mismatches += sameBits (fast.getEnableRamp().getCurrentValue(), reference.getEnableRamp().getCurrentValue()) ? 0 : 1;
            mismatches += sameBits (fast.getReleaseCoefRamp().getCurrentValue(), reference.getReleaseCoefRamp().getCurrentValue()) ? 0 : 1;
            done += n;
        }

        EXPECT_EQ (0, mismatches) << c.rate << " Hz, " << c.channels << " channels";
    }
}

TEST (OutputReference, OutputPathMatchesTheStageThenTheLimiterBitForBit)
{
    // The one call measures the peaks on the way and stores the outputs as a limiter at rest
    // leaves them; with the level gliding, at 32 kHz (no low-pass) or mono it takes the stages
    // one after the other. With and without denormals read as zero, as in the processor.
    struct Case { double rate; int channels; bool noDenormals; };
    const Case cases[] = { { 48000.0, 2, true }, { 48000.0, 2, false }, { 96000.0, 2, true },
                           { 44100.0, 1, true }, { 32000.0, 2, true } };

    for (const auto& c : cases)
    {
        // Held through a pointer so that the setting is optional yet lasts until the end of the
        // case. It covers engine and reference alike, which therefore compute under the same
        // floating-point mode.
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (c.noDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        juce::Random random (13);
        Schedule schedule (random);
        OutputStage stage;
        SafeLimiter limiter;
        outputreference::OutputStage referenceStage;
        outputreference::SafeLimiter referenceLimiter;
        auto mode = (int) SafeLimiter::safe;
        auto rate = (float) c.rate;
        stage.prepare (c.rate, 0.0f);
        referenceStage.prepare (c.rate, 0.0f);
        limiter.prepare (c.rate, mode);
        referenceLimiter.prepare (c.rate, mode);

        std::vector<float> a[2], b[2];
        int mismatches = 0;
        auto level = 0.0f;

        for (int done = 0; done < (int) (0.4 * c.rate);)
        {
            // Mostly at rest at 0 dB; now and then a louder level (reductions), a glide, another
            // mode, another rate for the limiter, or its gain back to 1 (a release takes seconds
            // to get there).
            const auto change = random.nextInt (24);

            if (change == 0)
                level = random.nextBool() ? 0.0f : 6.0f * random.nextFloat();
            else if (change == 1)
                mode = random.nextInt (3);
            else if (change == 2)
            {
                limiter.reset();
                referenceLimiter.reset();
            }
            else if (change == 3)
                rate = (float) c.rate * (random.nextBool() ? 1.0f : 0.5f);

            // Each sub-block here is a host block of its own, with one beginBlock and one
            // endBlock.
            const auto n = schedule.subBlock();
            stage.beginBlock (level);
            referenceStage.beginBlock (level);

            for (int ch = 0; ch < c.channels; ++ch)
            {
                a[ch].resize ((size_t) n);
                schedule.fill (a[ch].data(), n);

                // Most blocks within the ceiling, some just over it.
                const auto scale = random.nextInt (3) == 0 ? 1.0f : 0.85f;
                for (auto& x : a[ch])
                    x *= scale;

                b[ch] = a[ch];
            }

            float* pa[2] = { a[0].data(), c.channels > 1 ? a[1].data() : nullptr };
            float* pb[2] = { b[0].data(), c.channels > 1 ? b[1].data() : nullptr };
            const auto start = random.nextBool() ? 0.0f : random.nextFloat();
            float peaks[2] = { start, start };
            const auto result = EngineDispatch::processOutputPath (stage, limiter, pa, c.channels, n, mode, rate, peaks);
            // The reference runs the complete stage first and then limits its result; the engine's
            // single call has to equal these two in this order.
            referenceStage.process (pb, c.channels, n);
            const auto gain = referenceLimiter.process (pb, c.channels, n, mode, rate);
            // The path does not end the block itself: the caller settles the level ramp
            // afterwards, on both sides.
            stage.endBlock (n);
            referenceStage.endBlock (n);

            // This input has no NaN or infinity, so a block reported as not finite counts as a
            // mismatch.
            mismatches += result.finite ? 0 : 1;
            mismatches += sameBits (result.minGain, gain) ? 0 : 1;
            mismatches += sameBits (limiter.getGain(), referenceLimiter.getGain()) ? 0 : 1;
            mismatches += sameBits (limiter.getEnableRamp().getCurrentValue(), referenceLimiter.getEnableRamp().getCurrentValue()) ? 0 : 1;
            mismatches += sameBits (limiter.getReleaseCoefRamp().getCurrentValue(), referenceLimiter.getReleaseCoefRamp().getCurrentValue()) ? 0 : 1;

            mismatches += limitedMismatches (a, b, c.channels, start, peaks);

            done += n;
        }

        EXPECT_EQ (0, mismatches) << c.rate << " Hz, " << c.channels << " channels, denormals "
                                  << (c.noDenormals ? "as zero" : "kept");
    }
}

TEST (OutputReference, OutputPathLeavesANonFiniteBlockToTheCaller)
{
    OutputStage stage;
    SafeLimiter limiter;
    stage.prepare (48000.0, 0.0f);
    limiter.prepare (48000.0, SafeLimiter::safe);
    stage.beginBlock (0.0f);

    std::vector<float> left (32, 0.5f), right (32, 0.5f);
    // One bad sample in one channel must be enough to mark the whole stereo block.
    left[7] = std::numeric_limits<float>::quiet_NaN();
    float* channels[] = { left.data(), right.data() };
    float peaks[2] = { 0.0f, 0.0f };

    const auto result = EngineDispatch::processOutputPath (stage, limiter, channels, 2, 32, SafeLimiter::safe, 48000.0f, peaks);

    EXPECT_FALSE (result.finite);
    // The filters have taken in the NaN, so the stage must report it. The peaks and the limiter's
    // gain must still hold the values they had before the call.
    EXPECT_FALSE (stage.hasFiniteState());
    EXPECT_EQ (peaks[0], 0.0f);
    EXPECT_EQ (limiter.getGain(), 1.0f);
}

TEST (OutputReference, OutputPathAtRestFollowsEveryMove)
{
    // Quiet blocks keep the limiter at rest; each move below must end the rest where the
    // reference's limiter moves (another rate, another mode, a peak over the ceiling, a reset,
    // a preparation), with the same samples, gains and ramps after every block.
    enum Move { none, otherRate, sameRateAgain, aggro, off, safe, loud, reset, prepare };
    // Each move is followed by plain blocks, which show whether the limiter settles again. After
    // the loud block a safe release from a gain of 0.5 has reached only about 0.71 in 400 blocks,
    // so the reset step is what brings it back to 1.
    const Move script[] = { none, otherRate, none, sameRateAgain, none, aggro, none, off, none, safe, none,
                            loud, none, reset, none, prepare, none };

    OutputStage stage;
    SafeLimiter limiter;
    outputreference::OutputStage referenceStage;
    outputreference::SafeLimiter referenceLimiter;
    stage.prepare (48000.0, 0.0f);
    referenceStage.prepare (48000.0, 0.0f);
    limiter.prepare (48000.0, SafeLimiter::safe);
    referenceLimiter.prepare (48000.0, SafeLimiter::safe);

    juce::Random random (21);
    auto mode = (int) SafeLimiter::safe;
    auto rate = 48000.0f;
    // Proves that the resting state was really met. The script has 17 steps of 200 blocks, 3400 in
    // all, and more than 2000 must start at rest.
    int rests = 0;

    for (const auto move : script)
    {
        switch (move)
        {
            case otherRate:     rate = 44100.0f; break;
            case sameRateAgain: rate = 48000.0f; break;
            // The case labels are this test's moves and not limiter modes, hence the qualified
            // SafeLimiter names on the right.
            case aggro:         mode = SafeLimiter::aggro; break;
            case off:           mode = SafeLimiter::off; break;
            case safe:          mode = SafeLimiter::safe; break;
            case reset:         limiter.reset(); referenceLimiter.reset(); break;
            // The rate passed with each block moves along with the preparation; otherwise the next
            // call would see a rate change as well. Only the limiters are prepared again, the
            // stages stay at 48 kHz.
            case prepare:       limiter.prepare (96000.0, mode); referenceLimiter.prepare (96000.0, mode); rate = 96000.0f; break;
            case none: case loud: break;
        }

        // Long enough after each move for the ramps to settle and the limiter to rest again.
        for (int block = 0; block < 200; ++block)
        {
            std::vector<float> a[2], b[2];
            // The loud move acts only through its first block, whose peaks can reach 2; the other
            // blocks stay within 0.25, well under the ceiling.
            const auto level = move == loud && block == 0 ? 2.0f : 0.25f;

            for (auto& channel : a)
                for (int i = 0; i < 32; ++i)
                    channel.push_back (level * (2.0f * random.nextFloat() - 1.0f));

            b[0] = a[0];
            b[1] = a[1];
            float* pa[2] = { a[0].data(), a[1].data() };
            float* pb[2] = { b[0].data(), b[1].data() };
            float peaks[2] = { 0.0f, 0.0f };

            stage.beginBlock (0.0f);
            referenceStage.beginBlock (0.0f);
            // Asks a copy, because beginBlock may change the limiter it is called on. It has to
            // come before the path is processed and use the same mode and rate.
            rests += SafeLimiter (limiter).beginBlock (mode, rate) ? 1 : 0;
            const auto result = EngineDispatch::processOutputPath (stage, limiter, pa, 2, 32, mode, rate, peaks);
            referenceStage.process (pb, 2, 32);
            const auto gain = referenceLimiter.process (pb, 2, 32, mode, rate);
            stage.endBlock (32);
            referenceStage.endBlock (32);

            // Stops at the first difference, since later blocks would only inherit it. The move is
            // printed as its position in the enum, so 6 means loud.
            ASSERT_EQ (0, limitedMismatches (a, b, 2, 0.0f, peaks)) << "move " << move << ", block " << block;
            ASSERT_TRUE (sameBits (result.minGain, gain)) << "move " << move << ", block " << block;
            ASSERT_TRUE (sameBits (limiter.getGain(), referenceLimiter.getGain())) << "move " << move << ", block " << block;
            ASSERT_TRUE (sameBits (limiter.getEnableRamp().getCurrentValue(), referenceLimiter.getEnableRamp().getCurrentValue()))
                << "move " << move << ", block " << block;
            ASSERT_TRUE (sameBits (limiter.getReleaseCoefRamp().getCurrentValue(), referenceLimiter.getReleaseCoefRamp().getCurrentValue()))
                << "move " << move << ", block " << block;
        }
    }

    // Most blocks found the limiter at rest.
    EXPECT_GT (rests, 2000);
}

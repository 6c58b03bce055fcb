/*
 * Checks when the weave stage engages and lets go, that no old sound survives a restart, and that
 * output stays finite and bounded at extreme settings and sample rates. WeaveRunner feeds the
 * stage block by block, setting the targets and beginning the block before the samples, and notes
 * the engaged state at each block start. The stage and the sample position carry over from one run
 * to the next, so a test builds a history by chaining runs, such as noise, then weave off, then
 * silence. The later tests drive the ensemble, the delay line and the crossfading delay pair
 * directly, without a stage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/CrossfadeDelayPair.h"
#include "engine/WeaveDelayLine.h"
#include "engine/WeaveEnsemble.h"
#include "engine/WeaveStage.h"
#include "tests/support/RealtimeGuard.h"

using namespace vortane::engine;

namespace
{
/** Drives one weave stage the way a voice does: block stages, then one call per sample. */
struct WeaveRunner
{
    WeaveRunner (double sampleRate, int blockSize, int voice = 0) : fs (sampleRate), block (blockSize)
    {
        stage.prepare (fs, voice);
    }

    /** Runs numSamples with a fixed weave value; input (k) gives the stereo input of sample k,
        output (k, wL, wR) receives the stage's output. */
    template <typename Input, typename Output>
    void run (int numSamples, float weave, Input&& input, Output&& output, float spaceMs = 5.0f, float detune = 0.0f)
    {
        // The last block is shortened when numSamples is not a multiple of the block size, and
        // beginBlock is told that shorter length.
        for (int start = 0; start < numSamples; start += block)
        {
            stage.setBlockTargets (weave, 1.0f, stereo);
            stage.beginBlock (weave, spaceMs, detune, std::min (block, numSamples - start));
            // Recorded after beginBlock, so entry b tells whether the stage is engaged for block b
            // itself and not for the one before.
            engagedAtBlockStart.push_back (stage.isEngaged());

            for (int k = start; k < std::min (numSamples, start + block); ++k)
            {
                float xL = 0.0f, xR = 0.0f, wL = 0.0f, wR = 0.0f;
                input (position + k, xL, xR);
                stage.processSample (xL, xR, weave, weave, wL, wR);
                output (position + k, wL, wR);
            }
        }

        // Keeps the sample index running across calls, so callbacks in a later run see k continue
        // and not restart at 0.
        position += numSamples;
    }

    int samples (double seconds) const { return (int) std::lround (seconds * fs); }

    double fs;
    int block;
    bool stereo = true;
    int position = 0;
    std::vector<bool> engagedAtBlockStart;
    WeaveStage stage;
};

// Uniform noise from -1 up to 1 with a fixed seed, so failures repeat. The tests pass it to run as
// an lvalue, so it is taken by reference and the sequence goes on from run to run.
struct Noise
{
    juce::Random random { 42 };
    void operator() (int, float& l, float& r) { l = random.nextFloat() * 2.0f - 1.0f; r = random.nextFloat() * 2.0f - 1.0f; }
};

const auto silence = [] (int, float& l, float& r) { l = r = 0.0f; };
const auto ignore = [] (int, float, float) {};
} // namespace

TEST (WeaveStage, WeaveZeroNeverEngagesAndAddsExactlyNothing)
{
    WeaveRunner runner (48000.0, 64);
    Noise noise;
    auto nonZero = 0;

    // The noise is close to full scale and the comparison is exact, so even a tiny leak of the
    // input into the weave output is counted.
    runner.run (runner.samples (0.5), 0.0f, noise, [&] (int, float wL, float wR) { nonZero += (wL != 0.0f || wR != 0.0f); });

    EXPECT_EQ (nonZero, 0);
    EXPECT_FALSE (runner.stage.isEngaged());
}

TEST (WeaveStage, WeaveAtTheThresholdStaysOff)
{
    WeaveRunner runner (48000.0, 64);
    Noise noise;
    // 0.0005 is the threshold itself: the stage has to treat a weave equal to it as off, and
    // engage only above it.
    runner.run (runner.samples (0.2), 0.0005f, noise, ignore);
    EXPECT_FALSE (runner.stage.isEngaged());
}

TEST (WeaveStage, DisengagesAtTheFirstBlockStartAfterTheHold)
{
    struct Case { double fs; int block; };

    // The cases mix holds that end inside a block with holds that end exactly on a block edge. At
    // 48000 Hz the hold is 7200 samples, which is 112.5 blocks of 64 but exactly 72 blocks of 100.
    for (const auto c : { Case { 44100.0, 64 }, Case { 48000.0, 64 }, Case { 48000.0, 100 }, Case { 96000.0, 512 }, Case { 192000.0, 64 } })
    {
        SCOPED_TRACE (juce::String (c.fs) + " Hz, block " + juce::String (c.block));
        WeaveRunner runner (c.fs, c.block);
        Noise noise;

        runner.run (10 * c.block, 0.3f, noise, ignore);
        ASSERT_TRUE (runner.stage.isEngaged());

        // Weave drops: the hold of 150 ms counts down from here.
        const auto hold = (int) std::lround (0.15 * c.fs);
        const auto fadeEnd = runner.samples (0.06);
        const auto dropAt = runner.position;
        auto lastEngagedBlock = -1;
        auto loudAfterFade = 0.0f;
        auto nonZeroAfterStop = 0;

        // Cleared so that index 0 is the first block after the drop; the block count below relies
        // on it.
        runner.engagedAtBlockStart.clear();
        // Four blocks more than the hold, so that several block starts fall after its end.
        runner.run (hold + 4 * c.block, 0.0f, noise, [&] (int k, float wL, float wR)
        {
            const auto since = k - dropAt;

            if (since > fadeEnd)
                loudAfterFade = std::max ({ loudAfterFade, std::abs (wL), std::abs (wR) });

            if (! runner.stage.isEngaged())
                nonZeroAfterStop += (wL != 0.0f || wR != 0.0f);
        });

        for (size_t b = 0; b < runner.engagedAtBlockStart.size(); ++b)
            if (runner.engagedAtBlockStart[b])
                lastEngagedBlock = (int) b;

        // Engaged for every block that starts within the hold, off at the first one after it.
        const auto blocksInHold = (hold + c.block - 1) / c.block;
        // The block count is rounded up. With a hold of 7200 and blocks of 64, (7200 + 63) / 64
        // gives 113, so the last engaged block is number 112, which starts at sample 7168; block
        // 113 starts at 7232, after the hold.
        EXPECT_EQ (lastEngagedBlock, blocksInHold - 1);
        EXPECT_FALSE (runner.stage.isEngaged());
        EXPECT_EQ (loudAfterFade, 0.0f) << "the fade ends 60 ms after the drop";
        EXPECT_EQ (nonZeroAfterStop, 0);
    }
}

TEST (WeaveStage, WeaveAboveThresholdRestartsTheHold)
{
    WeaveRunner runner (48000.0, 64);
    Noise noise;
    runner.run (runner.samples (0.1), 0.5f, noise, ignore);
    runner.run (runner.samples (0.12), 0.0f, noise, ignore);
    // One block of weave between two silent stretches of 120 ms. Each stretch is shorter than the
    // hold, but together they last 240 ms, so the final check passes only if this block starts the
    // count again.
    runner.run (64, 0.2f, noise, ignore);
    runner.run (runner.samples (0.12), 0.0f, noise, ignore);
    EXPECT_TRUE (runner.stage.isEngaged()) << "150 ms counts from the last block with weave on";
}

TEST (WeaveStage, ReEngagingStartsFromSilentLines)
{
    for (const auto weave : { 0.3f, 1.0f })
    {
        SCOPED_TRACE (weave);
        WeaveRunner runner (48000.0, 64);
        Noise noise;

        // Fill every line, the loop and the ensemble with noise, also through the hold.
        runner.run (runner.samples (0.5), weave, noise, ignore);
        // 160 ms plus two blocks is 7808 samples, past the 7200 of the hold, so a block start
        // after the hold is certain to be reached.
        runner.run (runner.samples (0.16) + 128, 0.0f, noise, ignore);
        ASSERT_FALSE (runner.stage.isEngaged());

        // Back on with a silent input: any output would be an old echo.
        auto echo = 0.0f;
        runner.run (runner.samples (0.3), weave, silence, [&] (int, float wL, float wR)
        {
            echo = std::max ({ echo, std::abs (wL), std::abs (wR) });
        });

        EXPECT_TRUE (runner.stage.isEngaged());
        // Exact zero is required: a single sample left in a line would come out during the 300 ms
        // of silence.
        EXPECT_EQ (echo, 0.0f);
    }
}

TEST (WeaveStage, EngagingNeitherAllocatesNorLocks)
{
    for (const auto fs : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        WeaveRunner runner (fs, 64);
        Noise noise;
        // Reserved before the guarded scope, since push_back would otherwise allocate and be
        // counted against the stage. The longest case, 192000 Hz, needs 2700 entries.
        runner.engagedAtBlockStart.reserve (100000);

        RealtimeGuard::clear();
        {
            // The braces end the scope before the expectations, so only the runs are watched.
            const RealtimeGuard::Scope scope;

            for (int cycle = 0; cycle < 3; ++cycle)
            {
                runner.run (runner.samples (0.1), 1.0f, noise, ignore);
                // 200 ms at zero outlasts the 150 ms hold, so each cycle covers both engaging and
                // disengaging.
                runner.run (runner.samples (0.2), 0.0f, noise, ignore);
            }
        }

        EXPECT_EQ (RealtimeGuard::counts().allocations, 0u);
        EXPECT_EQ (RealtimeGuard::counts().locks, 0u);
        EXPECT_FALSE (runner.stage.isEngaged());
    }
}

TEST (WeaveStage, ResetSilencesAndDisengages)
{
    WeaveRunner runner (48000.0, 64);
    Noise noise;
    runner.run (runner.samples (0.3), 0.8f, noise, ignore);
    runner.stage.reset();
    EXPECT_FALSE (runner.stage.isEngaged());

    auto echo = 0.0f;
    // Weave is on again but the input is silent, so any output would be sound that survived the
    // reset.
    runner.run (runner.samples (0.3), 0.8f, silence, [&] (int, float wL, float wR) { echo = std::max ({ echo, std::abs (wL), std::abs (wR) }); });
    EXPECT_EQ (echo, 0.0f);
}

TEST (WeaveStage, FiniteAndBoundedAtFullWeaveOnBothVoices)
{
    for (const auto voice : { 0, 1 })
    {
        SCOPED_TRACE (voice);
        WeaveRunner runner (48000.0, 64, voice);
        Noise noise;
        auto peak = 0.0f;
        auto nonFinite = 0;
        double energy = 0.0;

        runner.run (runner.samples (10.0), 1.0f, noise, [&] (int, float wL, float wR)
        {
            // Counted apart from the peak because std::max drops a NaN here: comparisons with it
            // are false, so the old peak would stay.
            nonFinite += ! (std::isfinite (wL) && std::isfinite (wR));
            peak = std::max ({ peak, std::abs (wL), std::abs (wR) });
            energy += (double) wL * wL + (double) wR * wR;
        }, 500.0f, 1.0f);

        EXPECT_EQ (nonFinite, 0);
        EXPECT_LT (peak, 4.0f);
        // Without this a stage that puts out nothing would pass the two checks above.
        EXPECT_GT (energy, 0.0) << "the weave is heard";
    }
}

TEST (WeaveStage, FiniteAtEverySampleRate)
{
    for (const auto fs : { 1.0, 100.0, 1000.0, 8000.0, 22050.0, 44100.0, 384000.0 })
    {
        SCOPED_TRACE (fs);
        WeaveRunner runner (fs, 64);
        Noise noise;
        auto nonFinite = 0;
        auto peak = 0.0f;

        // At 1 Hz, 0.4 s rounds to 0 samples and at 100 Hz it is only 40, so the minimum of 256
        // gives the lowest rates four full blocks.
        runner.run (std::max (256, runner.samples (0.4)), 1.0f, noise, [&] (int, float wL, float wR)
        {
            nonFinite += ! (std::isfinite (wL) && std::isfinite (wR));
            peak = std::max ({ peak, std::abs (wL), std::abs (wR) });
        }, 500.0f, 1.0f);

        EXPECT_EQ (nonFinite, 0);
        EXPECT_LT (peak, 8.0f);
    }
}

TEST (WeaveStage, RemovesDc)
{
    for (const auto weave : { 0.05f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (weave);
        WeaveRunner runner (48000.0, 64);
        // Two seconds to settle first, so that the response to the step from 0 to 0.5 does not
        // enter the mean measured below.
        runner.run (runner.samples (2.0), weave, [] (int, float& l, float& r) { l = r = 0.5f; }, ignore);

        double sumL = 0.0, sumR = 0.0;
        const auto n = runner.samples (0.5);
        runner.run (n, weave, [] (int, float& l, float& r) { l = r = 0.5f; }, [&] (int, float wL, float wR)
        {
            sumL += wL;
            sumR += wR;
        });

        EXPECT_LT (std::abs (sumL / n), 1.0e-3);
        EXPECT_LT (std::abs (sumR / n), 1.0e-3);
    }
}

TEST (WeaveEnsemble, MonoGivesEqualSides)
{
    WeaveEnsemble ensemble;
    ensemble.prepare (48000.0);
    Noise noise;
    auto largestDifference = 0.0f;
    auto level = 0.0f;

    for (int k = 0; k < 48000; ++k)
    {
        if (k % 64 == 0)
            ensemble.setBlockTargets (0.7f, 1.0f, false);

        float xL, xR, eL, eR;
        noise (k, xL, xR);
        ensemble.processSample (xL, xR, eL, eR);

        // The stereo ramp leaves its reset value of 1 within 20 ms.
        if (k > 960)
        {
            largestDifference = std::max (largestDifference, std::abs (eL - eR));
            level = std::max (level, std::abs (eL));
        }
    }

    EXPECT_EQ (largestDifference, 0.0f);
    // Silent sides would be equal too, so the level has to show that there is something to
    // compare.
    EXPECT_GT (level, 0.01f);
}

TEST (WeaveEnsemble, OutputsStayFiniteAndWithinRange)
{
    WeaveEnsemble ensemble;
    ensemble.prepare (44100.0);
    const float inputs[] = { 0.0f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    auto worst = 0.0f;
    auto nonFinite = 0;

    for (int k = 0; k < 20000; ++k)
    {
        if (k % 32 == 0)
            ensemble.setBlockTargets (1.0f, 5.0f, true);

        float eL, eR;
        // The left index changes with each sample and the right one every 7 samples, so within 35
        // samples all 25 pairs of inputs have occurred.
        ensemble.processSample (inputs[k % 5], inputs[(k / 7) % 5], eL, eR);
        nonFinite += ! (std::isfinite (eL) && std::isfinite (eR));
        worst = std::max ({ worst, std::abs (eL), std::abs (eR) });
    }

    EXPECT_EQ (nonFinite, 0);
    EXPECT_LE (worst, 8.0f);
}

TEST (WeaveDelayLine, ReadsACubicExactlyAtFractionalDelaysAcrossTheWrap)
{
    // Third-order Lagrange interpolation reproduces a cubic exactly.
    auto cubic = [] (double t) { const auto u = t / 200.0; return 0.3 - 0.5 * u + 0.8 * u * u - 0.4 * u * u * u; };
    const float delays[] = { 1.0f, 1.25f, 1.5f, 2.0f, 2.7f, 10.5f, 33.3f, 49.9f, 50.0f };

    WeaveDelayLine line;
    line.prepare (50);
    auto worst = 0.0;

    for (int n = 0; n < 200; ++n)
    {
        // Waits until the longest delay of 50 and its neighbouring samples lie inside the cubic.
        // At n = 60 that delay reads t = 10, clear of the empty line before t = 0.
        if (n >= 60)
            for (const auto d : delays)
                worst = std::max (worst, std::abs ((double) line.read (d) - cubic (n - (double) d)));

        // Pushed after the reads, so a delay of 1 means the newest stored sample: at step n, read
        // (1) gives cubic (n - 1).
        line.push ((float) cubic (n));
    }

    EXPECT_LT (worst, 1.0e-5);
}

TEST (WeaveDelayLine, AfterAClearOnlyNewSamplesAreHeard)
{
    WeaveDelayLine line;
    line.prepare (40);

    // 100 pushes into a line of 40 leave a 1 at each delay checked below, so the zeros can only
    // come from the clear.
    for (int n = 0; n < 100; ++n)
        line.push (1.0f);

    line.clear();
    EXPECT_EQ (line.read (1.0f), 0.0f);
    EXPECT_EQ (line.read (40.0f), 0.0f);

    for (int n = 1; n <= 5; ++n)
        line.push ((float) n);

    EXPECT_EQ (line.read (1.0f), 5.0f);
    EXPECT_EQ (line.read (5.0f), 1.0f);
    // Delay 5 is the first sample after the clear, so delay 6 already reaches back before it.
    EXPECT_EQ (line.read (6.0f), 0.0f);
    EXPECT_EQ (line.read (30.0f), 0.0f);
}

TEST (CrossfadeDelayPair, SmallTargetMovesAccumulateUntilTheThreshold)
{
    struct Case { float fs; float threshold; };

    for (const auto c : { Case { 48000.0f, 12.0f }, Case { 1000.0f, 1.0f } })
    {
        SCOPED_TRACE (c.fs);
        CrossfadeDelayPair pair;
        pair.prepare (2000);
        pair.setDelays (100.0f, 100.0f);
        float oL, oR;
        auto target = 100.0f;
        auto calls = 0;

        // The cap ends the loop if no fade starts; the target would then have moved by 500 and the
        // upper limit below fails.
        while (pair.fadeLeft == 0 && calls < 1000)
        {
            // Each step of 0.5 is below both thresholds, so a fade starts only if the pair
            // compares with the delay it holds and not with the last target. At 48000 Hz the fade
            // is due on call 25, when the distance is 12.5.
            target += 0.5f;
            pair.read (oL, oR, c.fs, target, 100.0f, 0.0f, 0.0f, 0.045f);
            pair.write (0.0f, 0.0f);
            ++calls;
        }

        EXPECT_GT (target - 100.0f, c.threshold);
        EXPECT_LE (target - 100.0f, c.threshold + 0.5f);
    }
}

TEST (CrossfadeDelayPair, CrossfadeLandsOnTheNewDelay)
{
    // An impulse train makes the read position visible: after the fade the pair reads the new delay.
    CrossfadeDelayPair pair;
    pair.prepare (4000);
    pair.setDelays (100.0f, 100.0f);
    float oL = 0.0f, oR = 0.0f;
    auto fadeCalls = 0;
    auto echo = 0.0f, stray = 0.0f;

    for (int k = 0; k < 6000; ++k)
    {
        pair.read (oL, oR, 48000.0f, 300.0f, 300.0f, 0.0f, 0.0f, 0.01f);
        // Counted after read. A fade of 0.01 s at 48000 Hz lasts 480 calls and the last one leaves
        // fadeLeft at 0, hence 479 counted calls.
        fadeCalls += pair.fadeLeft > 0;
        // The impulse comes long after the fade. As read runs before write, a delay of 300 brings
        // it out at k = 5300, while a leftover of the old delay would show at 5100 as stray.
        pair.write (k == 5000 ? 1.0f : 0.0f, 0.0f);

        if (k == 5300)
            echo = oL;
        else
            stray = std::max (stray, std::abs (oL));
    }

    EXPECT_FLOAT_EQ (echo, 1.0f);
    EXPECT_LT (stray, 1.0e-6f);
    EXPECT_EQ (pair.baseL, 300.0f);
    EXPECT_EQ (fadeCalls, 480 - 1);
}

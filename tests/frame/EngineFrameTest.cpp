/*
 * Runs the whole processor through block-level checks: buffer sizing, bypass, metering, limiting,
 * transport, tempo, channel layouts and recovery from bad input. The tests share one fixture,
 * whose helpers set parameters, prepare, generate noise or sines and process buffers in place, so
 * a test that needs the input afterwards copies it first. Settings normally come before
 * preparation and audio after it. That order matters: a bypass set before preparing holds from the
 * first sample, while one set later fades in. Many checks demand exact equality, against a
 * reference stage, a second processor or the input, and several read the processor's internal
 * members directly.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/OutputStage.h"
#include "processor/VortaneAudioProcessor.h"
#include "tests/frame/TestPlayHead.h"

using namespace vortane::engine;

namespace
{
// GoogleTest builds a new fixture for each test, so nothing carries over from one test to another.
// Within one test the processor keeps its state, and loops over several cases work on a processor
// that has already run.
struct EngineFrame : ::testing::Test
{
    // Must stay declared before the processor: members are built in order and destroyed in
    // reverse, so JUCE is initialised before the processor exists and shut down only after it is
    // gone.
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor;
    juce::MidiBuffer midi;

    // A fixed seed makes the processor's random draws repeatable from run to run. Tests that build
    // a second processor to match this one give it the same 1234.
    EngineFrame() { processor.setRandomSeed (1234); }

    // Takes a value in the parameter's own units and converts it to the 0 to 1 range that the host
    // call expects. An unknown ID fails the test, but the assertion only leaves this helper, so
    // the test body carries on.
    void set (const char* id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Settings under which the engine adds nothing but the output stage. */
    void neutral()
    {
        set ("mix", 0.0f);
        set ("level", 0.0f);
        set ("safeLimiterMode", 0.0f);
        set ("bypassOn", 0.0f);
    }

    void prepare (double rate, int block) { processor.prepareToPlay (rate, block); }

    void setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        // A refused layout ends only this helper, not the calling test. Callers prepare after
        // changing the layout, so that the buffers are sized for the new channel count.
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    // Uniform noise from -amplitude up to amplitude: a draw of 0.25 at amplitude 0.5 gives 0.5 *
    // (0.5 - 1) = -0.25. One random stream fills the channels in turn, so they differ from each
    // other, while the same seed and size always give the same buffer.
    static juce::AudioBuffer<float> noise (int channels, int samples, int seed, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }

    // Each call starts at phase zero with the same samples on every channel. Two calls in a row
    // join smoothly only if the first holds whole cycles, as 4800 samples of 330 Hz at 48 kHz do
    // (33 cycles).
    static juce::AudioBuffer<float> sine (int channels, int samples, double rate, float hz, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    /** Runs a long buffer through in host blocks of the given size. */
    void processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int offset = 0; offset < buffer.getNumSamples(); offset += blockSize)
        {
            const auto n = std::min (blockSize, buffer.getNumSamples() - offset);
            // The view refers to the caller's samples instead of copying them, so the output lands
            // in the long buffer. The last block may be shorter: 300 samples in blocks of 128 run
            // as 128, 128 and 44.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, n);
            process (view);
        }
    }

    static bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
        return true;
    }

    // Subnormals are the non-zero floats below the smallest normal one; exact zero does not count,
    // so true silence passes. They matter because arithmetic on them can be very slow on some
    // processors.
    static bool anySubnormal (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (std::fpclassify (buffer.getSample (c, i)) == FP_SUBNORMAL)
                    return true;
        return false;
    }

    static float maxAbs (const juce::AudioBuffer<float>& buffer)
    {
        auto m = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            m = std::max (m, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
        return m;
    }

    static bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }
};

// Compares the half-open range from `from` up to but not including `to`, with no tolerance. Float
// comparison treats -0 and 0 as equal and a NaN as different from itself; tests that need
// identical bits use memcmp instead.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (a.getSample (channel, i) != b.getSample (channel, i))
            return false;
    return true;
}
}

//==============================================================================
TEST_F (EngineFrame, PreparationSizesEverythingForTheRate)
{
    // The expected sizes are fixed times at each rate: 0.55 s for the long delay, 0.05 s for the
    // short one and 0.02 s for the ramps. At 48 kHz that is 26400, 2400 and 960 samples.
    struct Case { double rate; int longSize; int shortSize; bool lowPass; int rampSamples; };
    const Case cases[] = {
        { 48000.0, 26400, 2400, true, 960 },
        { 44100.0, 24255, 2205, true, 882 },
        { 32000.0, 17600, 1600, false, 640 },
        { 96000.0, 52800, 4800, true, 1920 },
    };

    // One processor is prepared again for every rate, so the sizes must shrink as well as grow:
    // the long delay goes from 24255 to 17600 samples and then up to 52800.
    for (const auto& c : cases)
    {
        prepare (c.rate, 256);
        EXPECT_EQ (processor.engine.longDelaySize, c.longSize) << c.rate;
        EXPECT_EQ (processor.engine.shortDelaySize, c.shortSize) << c.rate;
        EXPECT_EQ (processor.outputStage.isLowPassActive(), c.lowPass) << c.rate;
        EXPECT_EQ (processor.bypassRamp.getLengthInSamples(), c.rampSamples) << c.rate;
        EXPECT_EQ (processor.outputStage.getLevelRamp().getLengthInSamples(), c.rampSamples) << c.rate;
        EXPECT_EQ (processor.globalChain.getDepthRamp().getLengthInSamples(), (int) std::floor (0.1 * c.rate)) << c.rate;
        EXPECT_EQ (processor.subBlockSize, 256);
        EXPECT_EQ (processor.wetBuffer.getNumChannels(), 2);
        EXPECT_EQ (processor.getLatencySamples(), 0);
        EXPECT_EQ (processor.hostBpm, 120.0);
    }
}

TEST_F (EngineFrame, UnpreparedProcessorOutputsSilenceAndEmptyBuffersAreIgnored)
{
    processor.reset();   // before any preparation: harmless

    auto buffer = noise (2, 128, 1);
    // The buffer goes in full of noise, so a peak of zero shows that the unprepared processor
    // clears it and does not merely leave it alone.
    process (buffer);
    EXPECT_EQ (maxAbs (buffer), 0.0f);

    prepare (48000.0, 0);   // a block size below 1 counts as 1
    EXPECT_EQ (processor.subBlockSize, 1);
    auto tiny = noise (2, 64, 3);
    process (tiny);
    EXPECT_TRUE (allFinite (tiny));

    prepare (48000.0, 128);
    // The counter moves by one for each host block handled, so comparing it with its earlier value
    // tells an ignored block from a processed one, whatever ran before.
    const auto before = processor.meterCounter.load();
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    EXPECT_EQ (processor.meterCounter.load(), before);

    auto one = noise (2, 1, 2);
    process (one);
    EXPECT_EQ (processor.meterCounter.load(), before + 1);
}

TEST_F (EngineFrame, LongHostBlocksAreSplitIntoSubBlocks)
{
    constexpr int sub = 64;
    // 197 samples, which the processor has to cut into 64, 64, 64 and 5.
    constexpr int total = 3 * sub + 5;

    auto input = noise (2, total, 3, 0.3f);
    input.setSample (0, total - 2, 0.9f);   // the loudest sample sits in the last, short sub-block

    juce::AudioBuffer<float> whole, pieces;
    for (auto* target : { &whole, &pieces })
    {
        // Each pass gets its own processor with the same seed and settings, so both start from the
        // same state and only the way the audio is cut differs.
        VortaneAudioProcessor p;
        p.setRandomSeed (99);
        p.parameters.getParameter ("safeLimiterMode")->setValueNotifyingHost (0.0f);
        p.parameters.getParameter ("mix")->setValueNotifyingHost (0.5f);
        p.prepareToPlay (48000.0, sub);

        target->makeCopyOf (input);

        if (target == &whole)
        {
            const auto before = p.meterCounter.load();
            p.processBlock (*target, midi);
            EXPECT_EQ (p.meterCounter.load(), before + 1);
            for (int c = 0; c < 2; ++c)   // the meters describe the whole host block
                EXPECT_FLOAT_EQ (p.outputPeakDb[(size_t) c].load(), 20.0f * std::log10 (target->getMagnitude (c, 0, total)));
        }
        else
        {
            // Makes the same cuts from outside, at multiples of the prepared size, as the
            // processor should make inside one long call. Other cut points would not test the same
            // thing.
            for (int offset = 0; offset < total; offset += sub)
            {
                juce::AudioBuffer<float> view (target->getArrayOfWritePointers(), 2, offset, std::min (sub, total - offset));
                p.processBlock (view, midi);
            }
        }
    }

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (whole, pieces, c, 0, total)) << c;
}

TEST_F (EngineFrame, MixZeroGivesTheDrySignalThroughTheOutputStage)
{
    neutral();
    prepare (48000.0, 256);

    auto buffer = noise (2, 4096, 4);
    juce::AudioBuffer<float> expected;
    expected.makeCopyOf (buffer);

    // The reference stage takes all 4096 samples in one call while the processor gets 16 blocks of
    // 256. Exact equality therefore also shows that the output stage does not depend on how the
    // audio is divided.
    OutputStage reference;
    reference.prepare (48000.0, 0.0f);
    reference.beginBlock (0.0f);
    reference.process (expected.getArrayOfWritePointers(), 2, 4096);

    processInBlocks (buffer, 256);

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (buffer, expected, c, 0, 4096)) << c;
}

TEST_F (EngineFrame, BypassedAtPreparationOutputsTheInputExactly)
{
    set ("bypassOn", 1.0f);
    // Level and tilt are set far from neutral so that any leak of processed signal would change
    // the samples. The comparison starts at sample 0, so the bypass must already be complete after
    // preparation, with no fade.
    set ("level", 12.0f);
    set ("tilt", 9.0f);
    prepare (44100.0, 512);

    // Peaks near 2.0 check that bypass does not clip, and blocks of 700 are longer than the
    // prepared 512, so the split path is covered too.
    auto buffer = noise (2, 2000, 5, 2.0f);
    juce::AudioBuffer<float> input;
    input.makeCopyOf (buffer);
    processInBlocks (buffer, 700);

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (buffer, input, c, 0, 2000)) << c;
}

TEST_F (EngineFrame, BypassFadesOverTwentyMillisecondsWithoutAClick)
{
    neutral();
    // At 0 dB the processed and bypassed signals would be hard to tell apart; 6 dB down makes the
    // fade visible in the comparisons below.
    set ("level", -6.0f);
    prepare (48000.0, 256);

    constexpr int fade = 960;   // 0.02 s at 48 kHz
    // Lets the stage settle before the switch. It holds 33 whole cycles, so the next sine
    // continues the wave and any step that shows up comes from the fade.
    auto warm = sine (2, 4800, 48000.0, 330.0f);
    processInBlocks (warm, 256);

    set ("bypassOn", 1.0f);
    auto buffer = sine (2, 4800, 48000.0, 330.0f);
    juce::AudioBuffer<float> input;
    input.makeCopyOf (buffer);
    processInBlocks (buffer, 256);

    // The first sample of the fade is already one step in, so the 960th, at index 959, reaches the
    // input exactly. Index 958 must still hold a little of the processed signal.
    EXPECT_NE (buffer.getSample (0, fade - 2), input.getSample (0, fade - 2));
    EXPECT_TRUE (sameSamples (buffer, input, 0, fade - 1, 4800));
    EXPECT_TRUE (sameSamples (buffer, input, 1, fade - 1, 4800));

    // The largest step between samples stays that of the sine itself (no click).
    const auto sineStep = 0.5f * 2.0f * (float) std::sin (juce::MathConstants<double>::pi * 330.0 / 48000.0);
    // A sine of amplitude 0.5 at 330 Hz moves at most about 0.0216 between samples at 48 kHz, and
    // the check allows 5 percent more.
    auto largest = 0.0f;
    for (int i = 1; i < 4800; ++i)
        largest = std::max (largest, std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)));
    EXPECT_LT (largest, sineStep * 1.05f);

    set ("bypassOn", 0.0f);
    auto back = sine (2, 2000, 48000.0, 330.0f);
    juce::AudioBuffer<float> backInput;
    backInput.makeCopyOf (back);
    processInBlocks (back, 256);
    // Past the 960-sample fade the output must differ from the input again, because the 6 dB cut
    // is back. The ramp rests at 1 with the effect fully in.
    EXPECT_FALSE (sameSamples (back, backInput, 0, fade, 2000));
    EXPECT_FALSE (processor.bypassRamp.isSmoothing());
    EXPECT_EQ (processor.bypassRamp.getCurrentValue(), 1.0f);
}

TEST_F (EngineFrame, MetersReportFloorsAndLimiterReduction)
{
    neutral();
    prepare (48000.0, 256);

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    process (silence);
    // Silence has no finite level in decibels, so the meters stop at -100 instead of reporting
    // minus infinity.
    EXPECT_EQ (processor.outputPeakDb[0].load(), -100.0f);
    EXPECT_EQ (processor.outputPeakDb[1].load(), -100.0f);
    for (auto& r : processor.limiterReductionDb)
        EXPECT_EQ (r.load(), 0.0f);

    set ("safeLimiterMode", 1.0f);
    set ("level", 24.0f);
    prepare (48000.0, 256);
    auto loud = sine (2, 4800, 48000.0, 1000.0f, 0.9f);
    processInBlocks (loud, 256);

    EXPECT_LE (maxAbs (loud), SafeLimiter::clipLevel);
    // All the reduction meters must agree with this one. The sine's peak of 0.9 is about -0.9 dB,
    // so 24 dB of gain puts it near +23 dB, and more than 20 dB of reduction is needed to bring it
    // under the clip level.
    const auto reduction = processor.limiterReductionDb[2].load();
    EXPECT_LT (reduction, -20.0f);   // about 24 dB of gain on a 0.9 sine
    EXPECT_GE (reduction, -120.0f);
    for (auto& r : processor.limiterReductionDb)
        EXPECT_EQ (r.load(), reduction);
    EXPECT_LE (processor.outputPeakDb[0].load(), 0.0f);
}

TEST_F (EngineFrame, EachPeakMeterReadsItsOwnChannel)
{
    // Channels whose peaks are equal bit for bit may share one logarithm; nearly equal ones,
    // or a silent one, must each read their own output.
    neutral();
    prepare (48000.0, 64);

    // The second gain is 1 plus 2^-20, only eight float steps above 1, so the right peak differs
    // from the left by a few of its last bits. A meter that treated nearly equal peaks as equal
    // would fail the exact comparison.
    const struct { const char* name; float rightGain; } cases[] = {
        { "same", 1.0f }, { "nearly the same", 1.0f + 0x1p-20f }, { "silent right", 0.0f }, { "louder right", 2.0f }
    };

    for (const auto& test : cases)
    {
        for (int block = 0; block < 4; ++block)
        {
            auto buffer = noise (2, 64, 40 + block);
            for (int i = 0; i < 64; ++i)
                buffer.setSample (1, i, buffer.getSample (0, i) * test.rightGain);

            process (buffer);

            // The expected level is worked out from the processed buffer, not the input, so state
            // left over from the previous case does not matter. The comparison is exact, so a
            // changed formula or order of operations in the meter can fail here.
            for (int c = 0; c < 2; ++c)
            {
                const auto peak = buffer.getMagnitude (c, 0, 64);
                const auto db = peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f;
                EXPECT_EQ (processor.outputPeakDb[(size_t) c].load(), db) << test.name << ", block " << block << ", channel " << c;
            }
        }
    }
}

TEST_F (EngineFrame, LimiterModeFollowsTheParameterBetweenBlocks)
{
    // Off, Safe, Aggro and Off again, each switched between host blocks without preparing.
    neutral();
    set ("level", 24.0f);
    prepare (48000.0, 64);

    // Each pair holds a mode and whether the settled output must stay within the clip level.
    const std::pair<float, bool> steps[] = { { 0.0f, false }, { 1.0f, true }, { 2.0f, true }, { 0.0f, false } };

    for (const auto& [mode, limits] : steps)
    {
        set ("safeLimiterMode", mode);
        auto loud = sine (2, 4800, 48000.0, 1000.0f, 0.9f);
        processInBlocks (loud, 64);

        // After the 23 ms fade between modes.
        const juce::AudioBuffer<float> settled (loud.getArrayOfWritePointers(), 2, 2400, 2400);
        // Comparing the two truth values checks both directions: limiting modes must hold the
        // level, and Off must exceed it, with peaks near 0.9 * 15.8 = 14. The skipped first half
        // is 50 ms, well past the fade.
        EXPECT_EQ (maxAbs (settled) <= SafeLimiter::clipLevel, limits) << "mode " << mode;
    }
}

TEST_F (EngineFrame, LevelMapsDecibelsToGain)
{
    EXPECT_NEAR (OutputStage::gainForDb (-24.0f), 0.0630957f, 1.0e-7f);
    EXPECT_EQ (OutputStage::gainForDb (0.0f), 1.0f);
    // The bottom of the scale counts as true silence: exactly 0, not the 0.00001 that the formula
    // gives for -100 dB.
    EXPECT_EQ (OutputStage::gainForDb (-100.0f), 0.0f);
}

TEST_F (EngineFrame, TransportStartHoldsSixtyMilliseconds)
{
    TestPlayHead head;
    processor.setPlayHead (&head);

    // The hold is 0.06 s, so 2880 samples at 48 kHz and 2646 at 44.1 kHz.
    struct Case { double rate; int hold; };
    for (const auto& c : { Case { 48000.0, 2880 }, Case { 44100.0, 2646 } })
    {
        prepare (c.rate, 64);
        processor.transportStartCounter = 0;
        // A stopped block comes first because only a change from stopped to playing starts the
        // hold.
        head.playing = false;
        auto buffer = noise (2, 64, 6);
        process (buffer);
        EXPECT_EQ (processor.transportStartCounter, 0);

        head.playing = true;
        process (buffer);
        // The block that sees the start also uses up its own length, so 2880 already reads 2816
        // after 64 samples.
        EXPECT_EQ (processor.transportStartCounter, c.hold - 64) << c.rate;

        process (buffer);   // still playing: no retrigger
        EXPECT_EQ (processor.transportStartCounter, c.hold - 128) << c.rate;

        // Stopping for one block makes the next playing block a new start. The count of 10000 set
        // in between is above the hold, which must raise a smaller count but never cut a larger
        // one.
        head.playing = false;
        process (buffer);
        processor.transportStartCounter = 10000;
        head.playing = true;
        process (buffer);   // a larger pending count is kept
        EXPECT_EQ (processor.transportStartCounter, 10000 - 64) << c.rate;
    }

    head.playing = false;
    processor.transportStartCounter = 10;
    auto buffer = noise (2, 64, 7);
    process (buffer);
    EXPECT_EQ (processor.transportStartCounter, 0);   // stops at 0
    // The play head is local to this test and the processor outlives it, so the pointer must be
    // cleared before the test returns.
    processor.setPlayHead (nullptr);
}

TEST_F (EngineFrame, TempoFollowsThePlayHeadOnlyWhenKnownAndPositive)
{
    TestPlayHead head;
    processor.setPlayHead (&head);
    prepare (48000.0, 64);
    auto buffer = noise (2, 64, 8);

    head.bpm = 90.0;
    process (buffer);
    EXPECT_EQ (processor.hostBpm, 90.0);

    head.bpm = 0.0;
    process (buffer);
    EXPECT_EQ (processor.hostBpm, 90.0);

    head.bpm = {};
    process (buffer);
    EXPECT_EQ (processor.hostBpm, 90.0);

    // With no position available, the playing flag must be ignored, so this block does not count
    // as a running transport.
    head.available = false;
    head.playing = true;
    process (buffer);
    EXPECT_FALSE (processor.wasPlaying);

    processor.setPlayHead (nullptr);
    process (buffer);
    EXPECT_EQ (processor.hostBpm, 90.0);

    // Losing the play head keeps the last known tempo; only a reset brings back the default of
    // 120.
    processor.reset();
    EXPECT_EQ (processor.hostBpm, 120.0);
}

TEST_F (EngineFrame, MonoInputIsCopiedToTheRightChannel)
{
    setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    set ("bypassOn", 1.0f);
    prepare (48000.0, 128);
    // The mono flag follows the output side: one input feeding two outputs still runs as stereo.
    EXPECT_FALSE (processor.isMono.load());

    // The right channel starts with different noise, which must be overwritten by the left input.
    // Bypass keeps the output equal to the input, so the copy can be compared exactly.
    auto buffer = noise (2, 300, 9);
    juce::AudioBuffer<float> input;
    input.makeCopyOf (buffer);
    processInBlocks (buffer, 128);

    EXPECT_TRUE (sameSamples (buffer, input, 0, 0, 300));
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (0, i)) << i;
}

TEST_F (EngineFrame, OneChannelRunsMonoWithEqualPeaks)
{
    setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    set ("mix", 0.0f);
    prepare (48000.0, 128);
    EXPECT_TRUE (processor.isMono.load());
    EXPECT_EQ (processor.wetBuffer.getNumChannels(), 1);

    auto buffer = noise (1, 500, 10);
    processInBlocks (buffer, 128);
    EXPECT_TRUE (allFinite (buffer));
    // Rules out both meters agreeing only because they sit at the floor.
    EXPECT_GT (processor.outputPeakDb[0].load(), -100.0f);
    EXPECT_EQ (processor.outputPeakDb[0].load(), processor.outputPeakDb[1].load());
}

TEST_F (EngineFrame, AnyRateAndBlockSizeGivesFiniteLimitedOutput)
{
    const double rates[] = { 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    const int blocks[] = { 1, 37, 512, 1500 };   // 1500 is larger than prepared

    // Strong settings feed the limiter: noise peaking near 4 with 24 dB of gain would reach about
    // 63 before tone shaping, yet the output may never pass the clip level.
    set ("safeLimiterMode", 2.0f);
    set ("level", 24.0f);
    set ("tilt", 12.0f);
    set ("depth", 12.0f);
    set ("sat", 1.0f);
    set ("width", 2.0f);
    set ("vintage", 1.0f);
    set ("hpf", 20000.0f);
    set ("lpf", 20000.0f);

    for (auto rate : rates)
    {
        // State is prepared afresh for each rate but carries over between the block sizes within
        // it.
        prepare (rate, 512);

        for (auto blockSize : blocks)
        {
            auto buffer = noise (2, 3000, blockSize, 4.0f);
            processInBlocks (buffer, blockSize);
            EXPECT_TRUE (allFinite (buffer)) << rate << " Hz, block " << blockSize;
            EXPECT_LE (maxAbs (buffer), SafeLimiter::clipLevel) << rate << " Hz, block " << blockSize;
        }

        set ("lpf", 20001.0f);   // off: the resting 20 kHz low-pass must stay stable at low rates
        // These two settings apply from the second rate on, so only the 16 kHz pass runs with both
        // cutoffs at 20 kHz, above half its sample rate.
        set ("hpf", 0.0f);
    }
}

TEST_F (EngineFrame, NonFiniteInputDoesNotPoisonTheState)
{
    set ("vintage", 1.0f);
    set ("sat", 0.5f);
    prepare (48000.0, 256);

    auto bad = noise (2, 256, 11);
    bad.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (1, 20, std::numeric_limits<float>::infinity());
    bad.setSample (0, 30, -std::numeric_limits<float>::infinity());
    process (bad);
    EXPECT_TRUE (allFinite (bad));

    // A NaN caught in a feedback path would keep coming back, so a full second of normal input
    // follows. The non-zero peak also rules out a processor that has simply gone silent.
    auto after = noise (2, 48000, 12);
    processInBlocks (after, 256);
    EXPECT_TRUE (allFinite (after));
    EXPECT_GT (maxAbs (after), 0.0f);
}

TEST_F (EngineFrame, NonFiniteSamplesAreReadAsSilenceAndMetersSeeTheOutputPeaks)
{
    // A second processor gets the same input with the non-finite samples already at zero;
    // both must agree bit for bit, and the meters must hold the peaks of the output.
    VortaneAudioProcessor clean;
    clean.setRandomSeed (1234);

    // The engine's own output nearly vanishes, so a spike on a block's last sample is its peak.
    neutral();
    for (const auto* id : { "mix", "level", "safeLimiterMode", "bypassOn" })
        if (auto* p = clean.parameters.getParameter (id))
            p->setValueNotifyingHost (processor.parameters.getParameter (id)->getValue());

    prepare (44100.0, 300);
    clean.prepareToPlay (44100.0, 300);

    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), -0.0f, 1.0e-40f, 3.0f };

    for (int round = 0; round < 6; ++round)
    {
        // Lengths run from 37 to 342 samples, so the last round exceeds the prepared 300 and is
        // split.
        const auto n = 37 + 61 * round;
        auto bad = noise (2, n, 20 + round);

        // Seven writes alternate between the channels, and the round number shifts both position
        // and value, so every special value appears in each round at a different place. The finite
        // ones, including -0 and a subnormal, stay in both inputs.
        for (int k = 0; k < 7; ++k)
            bad.setSample (k % 2, (k * 13 + round) % n, specials[(k + round) % 6]);

        // Written after the special values so that none can replace it. The channel alternates by
        // round, which tests a peak on the very last sample for each meter.
        bad.setSample (round % 2, n - 1, 3.0f);

        juce::AudioBuffer<float> good (bad);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (good.getSample (c, i)))
                    good.setSample (c, i, 0.0f);

        process (bad);
        clean.processBlock (good, midi);

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (0, std::memcmp (bad.getReadPointer (c), good.getReadPointer (c), sizeof (float) * (size_t) n)) << round;

            auto peak = 0.0f;
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (bad.getSample (c, i)));

            const auto db = peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f;
            EXPECT_EQ (processor.outputPeakDb[(size_t) c].load(), db) << round;
        }
    }
}

TEST_F (EngineFrame, SilenceAfterABurstLeavesNoSubnormals)
{
    set ("vintage", 1.0f);
    set ("sat", 0.3f);
    set ("hpf", 200.0f);
    set ("lpf", 3000.0f);
    set ("tilt", -6.0f);
    prepare (48000.0, 256);

    auto burst = noise (2, 4800, 13, 0.8f);
    processInBlocks (burst, 256);

    // Decaying filters pass through the subnormal range at a moment that depends on their
    // settings, so each second of a long tail is checked.
    for (int second = 0; second < 6; ++second)
    {
        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        processInBlocks (silence, 256);
        EXPECT_FALSE (anySubnormal (silence)) << second;
    }

    // Internal states are checked as well, because an output rounded to zero could hide a feedback
    // value that is still subnormal.
    EXPECT_FALSE (isSubnormal (processor.globalChain.getSideEnvelope()));
    EXPECT_FALSE (isSubnormal (processor.globalChain.getSideAllpass()));
    EXPECT_FALSE (isSubnormal (processor.safeLimiter.getGain()));
}

TEST_F (EngineFrame, ResetEmptiesTheGlobalState)
{
    set ("vintage", 1.0f);
    prepare (48000.0, 256);
    auto burst = noise (2, 4800, 14);
    processInBlocks (burst, 256);
    // Shows that the burst really left state behind; without this, the checks after the reset
    // could pass on a stage that was never used.
    EXPECT_FALSE (processor.globalChain.getVintageStage().isStateClear());

    processor.dragFlags[0].store (1);
    processor.reset();

    EXPECT_TRUE (processor.globalChain.getVintageStage().isStateClear());
    EXPECT_EQ (processor.globalChain.getSideEnvelope(), 0.0f);
    EXPECT_EQ (processor.safeLimiter.getGain(), 1.0f);
    EXPECT_EQ (processor.dragFlags[0].load(), 0);
}

TEST_F (EngineFrame, SameSeedRepeatsTheRandomDraws)
{
    prepare (48000.0, 256);
    const auto first = processor.globalChain.getVintageStage().getLfoPhase();

    // Restarting the random sequence before preparing again must bring back the same starting
    // phase.
    processor.setRandomSeed (1234);
    prepare (48000.0, 256);
    EXPECT_EQ (processor.globalChain.getVintageStage().getLfoPhase(), first);
}

TEST_F (EngineFrame, UsualBlocksGiveWhatAnyBlockGives)
{
    // The same host blocks through the usual block's path and, in a second processor, always
    // through the general one: outputs, meters and mono flag agree bit for bit after each block,
    // whatever moved before it (bypass both ways, the host's bypass, a long block, a non-finite
    // block, tempo and transport, a layout the host changed with and without preparing).
    VortaneAudioProcessor general;
    general.setRandomSeed (1234);
    // Forces every block through the general path, which makes this processor the reference.
    general.usualBlockPath = false;

    // Each processor has its own play head, so both must be moved together; a change to one alone
    // would make the outputs differ for the wrong reason.
    TestPlayHead head, generalHead;
    processor.setPlayHead (&head);
    general.setPlayHead (&generalHead);

    VortaneAudioProcessor* both[] = { &processor, &general };
    const auto setBoth = [&] (const char* id, float plainValue)
    {
        for (auto* p : both)
        {
            auto* parameter = p->parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }
    };
    const auto layoutBoth = [&] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        for (auto* p : both)
            ASSERT_TRUE (p->setBusesLayout (layout));
    };
    // Prepared for 48 samples: the normal blocks of 32 fit in one piece, while the long ones of
    // 100 are split into 48, 48 and 4.
    const auto prepareBoth = [&] { for (auto* p : both) p->prepareToPlay (48000.0, 48); };

    setBoth ("safeLimiterMode", 1.0f);
    prepareBoth();

    enum Move { none, bypassOn, bypassOff, hostBypass, longBlock, nonFinite, tempo, transport, limiterOff, louder,
                monoPrepared, stereoUnprepared, stereoPrepared, monoPreparedStereoUnprepared };
    // Quiet entries between moves let fades finish. An entry is 25 blocks, or 800 samples at the
    // usual length, so a 960-sample bypass fade ends in the fifth block of the next entry.
    const Move script[] = { none, none, bypassOn, none, none, none, bypassOff, none, none, hostBypass, none, none,
                            longBlock, none, nonFinite, none, tempo, none, transport, none, louder, none, limiterOff, none,
                            monoPrepared, none, stereoUnprepared, none, none, stereoPrepared, none, none,
                            monoPreparedStereoUnprepared, none, stereoPrepared, none };

    int block = 0;

    for (const auto move : script)
    {
        // Read before the move, so a move that changes the layout must also update the count for
        // its own blocks.
        auto channels = processor.getTotalNumOutputChannels();
        auto n = 32;
        auto hostBypassed = false;

        switch (move)
        {
            case bypassOn:         setBoth ("bypassOn", 1.0f); break;
            case bypassOff:        setBoth ("bypassOn", 0.0f); break;
            case hostBypass:       hostBypassed = true; break;
            case longBlock:        n = 100; break;
            case tempo:            head.bpm = generalHead.bpm = 93.0; setBoth ("timeOne", 1.0f); break;
            case transport:        head.playing = generalHead.playing = true; break;
            case limiterOff:       setBoth ("safeLimiterMode", 0.0f); break;
            case louder:           setBoth ("level", 12.0f); break;
            case monoPrepared:     layoutBoth (juce::AudioChannelSet::mono()); prepareBoth(); channels = 1; break;
            case stereoUnprepared: layoutBoth (juce::AudioChannelSet::stereo()); channels = 2; break;
            case stereoPrepared:   prepareBoth(); break;
            // Leaves the processors prepared for one channel while the host already sends two.
            case monoPreparedStereoUnprepared:
                layoutBoth (juce::AudioChannelSet::mono());
                prepareBoth();
                layoutBoth (juce::AudioChannelSet::stereo());
                channels = 2;
                break;
            case none: case nonFinite: break;
        }

        // Each move is followed by usual blocks (the last two of a kind, a few of them long).
        for (int repeat = 0; repeat < 25; ++repeat, ++block)
        {
            auto buffer = noise (channels, n, 300 + block, 0.9f);

            if (move == nonFinite && repeat == 0)
                buffer.setSample (0, 5, std::numeric_limits<float>::infinity());

            // Copied before either processor runs, since both work in place and must receive
            // identical input.
            juce::AudioBuffer<float> copy (buffer);

            for (auto* p : both)
            {
                auto& b = p == &processor ? buffer : copy;
                // Host bypass lasts 20 of the 25 blocks, so the return to normal processing
                // happens within the same move.
                if (hostBypassed && repeat < 20)
                    p->processBlockBypassed (b, midi);
                else
                    p->processBlock (b, midi);
            }

            // Compares bits, so even a differing zero sign counts. A mismatch ends the test at
            // once, because the state has diverged and later blocks would only repeat the failure.
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ (0, std::memcmp (buffer.getReadPointer (c), copy.getReadPointer (c), sizeof (float) * (size_t) n))
                    << "block " << block << ", move " << move << ", channel " << c;

            for (size_t c = 0; c < 2; ++c)
                ASSERT_EQ (processor.outputPeakDb[c].load(), general.outputPeakDb[c].load()) << block;

            ASSERT_EQ (processor.limiterReductionDb[0].load(), general.limiterReductionDb[0].load()) << block;
            ASSERT_EQ (processor.isMono.load(), general.isMono.load()) << block;
            ASSERT_EQ (processor.meterCounter.load(), general.meterCounter.load()) << block;
        }
    }

    // The usual path was taken, and the reduction meter moved on it.
    EXPECT_TRUE (processor.frameAtRest);
    // The reference must never have settled into the usual path, or the comparison would have
    // tested that path against itself.
    EXPECT_FALSE (general.frameAtRest);

    // Both play heads are destroyed before the processors that point to them, so the pointers are
    // cleared first.
    processor.setPlayHead (nullptr);
    general.setPlayHead (nullptr);
}

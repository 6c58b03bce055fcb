/*
 * Drives a tone chain, and its vintage stage on its own, with generated sines and noise, and
 * checks what comes out: bit-exact where the signal must pass untouched or collapse, within a
 * tolerance in dB where filters shape it. A rig owns the atomics that the chain reads through
 * pointers, so a test sets values first, then prepares, then runs. Running cuts the signal into
 * blocks and sets the block targets before processing each one, in place, with the dry signal
 * already in the output buffers.
 */
#include <atomic>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/GlobalToneChain.h"
#include "engine/VintageStage.h"

using namespace vortane::engine;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** A chain bound to its own parameter values. */
struct ChainRig
{
    // The defaults are the neutral setting: a high-pass at 0 and a low-pass at 20001 both mean
    // off.
    std::atomic<float> width { 1.0f }, mix { 1.0f }, tilt { 0.0f }, depth { 0.0f }, sat { 0.0f },
                       hpf { 0.0f }, lpf { 20001.0f }, vintage { 0.0f };
    GlobalToneChain chain;

    // The chain is handed the addresses of this rig's own members, so the rig has to stay where it
    // was built; the atomics already rule out copying it.
    ChainRig()
    {
        GlobalToneChain::ParameterSource source;
        source.width = &width;
        source.mix = &mix;
        source.tilt = &tilt;
        source.depth = &depth;
        source.sat = &sat;
        source.hpf = &hpf;
        source.lpf = &lpf;
        source.vintage = &vintage;
        chain.bind (source);
    }

    // Call this after setting the parameters: the ramps then start at those values instead of
    // gliding towards them, which the exact comparisons rely on. The delay size is 0.05 * 48000 =
    // 2400 samples.
    void prepare() { chain.prepare (rate, block, (int) std::ceil (0.05 * rate), 0.25f); }

    /** Runs wet through the chain with the dry signal in out; channels 1 or 2. */
    void run (std::vector<float>* wet, std::vector<float>* out, int channels, bool mono = false)
    {
        const auto total = (int) wet[0].size();

        for (int offset = 0; offset < total; offset += block)
        {
            // The last block may be short: 9600 samples make 37 blocks of 256 and one of 128.
            const auto n = std::min (block, total - offset);
            // With one channel the second pointer is null and wet[1] is not touched, so callers
            // may pass arrays of a single vector.
            float* w[2] = { wet[0].data() + offset, channels > 1 ? wet[1].data() + offset : nullptr };
            float* o[2] = { out[0].data() + offset, channels > 1 ? out[1].data() + offset : nullptr };
            chain.setBlockTargets (mono);
            chain.process (w, o, channels, n, 0.0f, 0.0f);
        }
    }
};

std::vector<float> sine (float hz, int n, float amplitude = 0.25f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * hz * (float) i / (float) rate);
    return v;
}

std::vector<float> noise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() - 0.5f;
    return v;
}

// Measures only the last tail samples, leaving out the start where filters still settle. The tail
// must not exceed the vector's size, or the unsigned start index wraps round.
float rmsOfTail (const std::vector<float>& v, int tail)
{
    double sum = 0.0;
    for (size_t i = v.size() - (size_t) tail; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return (float) std::sqrt (sum / tail);
}
}

TEST (GlobalToneChain, NeutralSettingsPassOneChannelUnchanged)
{
    ChainRig rig;
    rig.prepare();

    std::vector<float> wet[1] = { noise (4096, 1) };
    // The dry signal is a constant 0.3, so a match with the wet noise also proves that full mix
    // leaves none of it behind.
    std::vector<float> out[1] = { std::vector<float> (4096, 0.3f) };
    const auto expected = wet[0];
    rig.run (wet, out, 1);

    EXPECT_EQ (out[0], expected);
}

TEST (GlobalToneChain, NeverBoundReadsItsFallbacks)
{
    // No parameters bound: every block input is its fallback, before and after preparing.
    GlobalToneChain chain;
    chain.setBlockTargets (false);
    chain.prepare (rate, block, (int) std::ceil (0.05 * rate), 0.25f);
    chain.setBlockTargets (false);

    EXPECT_EQ (chain.getWidthTerm(), 1.0f);
}

TEST (GlobalToneChain, MixZeroKeepsTheDrySignal)
{
    ChainRig rig;
    rig.mix = 0.0f;
    rig.tilt = 7.0f;
    rig.sat = 0.8f;
    rig.vintage = 1.0f;
    rig.prepare();

    std::vector<float> wet[2] = { noise (2048, 2), noise (2048, 3) };
    std::vector<float> out[2] = { noise (2048, 4), noise (2048, 5) };
    // Copied beforehand, because the run writes its result over the dry signal.
    const std::vector<float> dry[2] = { out[0], out[1] };
    rig.run (wet, out, 2);

    EXPECT_EQ (out[0], dry[0]);
    EXPECT_EQ (out[1], dry[1]);
}

TEST (GlobalToneChain, WidthZeroCollapsesToMono)
{
    ChainRig rig;
    rig.width = 0.0f;
    rig.prepare();

    // Different seeds make the channels differ, so equal outputs can only come from the collapse.
    std::vector<float> wet[2] = { noise (2048, 6), noise (2048, 7) };
    std::vector<float> out[2] = { std::vector<float> (2048), std::vector<float> (2048) };
    rig.run (wet, out, 2);

    EXPECT_EQ (out[0], out[1]);
}

TEST (GlobalToneChain, SideSynthesisWidensIdenticalChannelsBoundedly)
{
    ChainRig rig;
    rig.prepare();

    const auto s = sine (220.0f, 9600);
    // Identical channels have no side signal, so whatever side is measured below was made by the
    // chain.
    std::vector<float> wet[2] = { s, s };
    std::vector<float> out[2] = { std::vector<float> (9600), std::vector<float> (9600) };
    rig.run (wet, out, 2);

    auto maxSide = 0.0f;
    for (size_t i = 0; i < s.size(); ++i)
        maxSide = std::max (maxSide, std::abs (out[0][i] - out[1][i]) * 0.5f);

    EXPECT_GT (maxSide, 0.0f);
    EXPECT_LT (maxSide, 0.03f * 0.25f + 1.0e-4f);   // envelope follows at most k |m|
}

TEST (GlobalToneChain, FiltersRestAtTheirLastCutoffWhileOff)
{
    ChainRig rig;
    rig.hpf = 5.0f;
    rig.lpf = 20001.0f;
    rig.prepare();

    EXPECT_EQ (rig.chain.getHpfOnRamp().getCurrentValue(), 0.0f);
    EXPECT_EQ (rig.chain.getHpfFreqRamp().getCurrentValue(), 10.0f);
    EXPECT_EQ (rig.chain.getLpfOnRamp().getCurrentValue(), 0.0f);
    EXPECT_EQ (rig.chain.getLpfFreqRamp().getCurrentValue(), 20000.0f);

    // Each value needs its own setBlockTargets call: the first makes 120 the target, the second
    // sees 3, which counts as off, and must lower only the on ramp.
    rig.hpf = 120.0f;
    rig.chain.setBlockTargets (false);
    rig.hpf = 3.0f;
    rig.chain.setBlockTargets (false);
    EXPECT_EQ (rig.chain.getHpfFreqRamp().getTargetValue(), 120.0f);   // kept while switched off
    EXPECT_EQ (rig.chain.getHpfOnRamp().getTargetValue(), 0.0f);
}

TEST (GlobalToneChain, CutoffRulesRoundAndClamp)
{
    // Cutoffs are rounded before the limits apply: 9.4 becomes 9, below the lowest cutoff of 10,
    // hence off, while 9.5 becomes 10. The low-pass is off at the top instead, so 2 is raised to
    // 10.
    EXPECT_EQ (GlobalToneChain::highPassCutoff (9.4f), 0.0f);
    EXPECT_EQ (GlobalToneChain::highPassCutoff (9.5f), 10.0f);
    EXPECT_EQ (GlobalToneChain::highPassCutoff (25000.0f), 20000.0f);
    EXPECT_EQ (GlobalToneChain::lowPassCutoff (20000.4f), 20000.0f);
    EXPECT_EQ (GlobalToneChain::lowPassCutoff (20000.5f), 20001.0f);
    EXPECT_EQ (GlobalToneChain::lowPassCutoff (2.0f), 10.0f);
}

TEST (GlobalToneChain, ToneControlsShapeTheSpectrum)
{
    struct Case { const char* name; float tilt, depth, hpf, lpf, hz, expectedDb, toleranceDb; };
    // The filter rows probe one decade beyond the cutoff, where a second-order slope gives 40 dB
    // of loss: 100 Hz against 1 kHz, and 5 kHz against 500 Hz.
    const Case cases[] = {
        { "tilt +12 lows",   12.0f,  0.0f, 0.0f,    20001.0f, 40.0f,    -12.0f, 0.8f },
        { "tilt +12 highs",  12.0f,  0.0f, 0.0f,    20001.0f, 15000.0f,  12.0f, 0.8f },
        { "tilt -12 lows",  -12.0f,  0.0f, 0.0f,    20001.0f, 40.0f,     12.0f, 0.8f },
        { "tilt 0 flat",      0.0f,  0.0f, 0.0f,    20001.0f, 800.0f,     0.0f, 0.01f },
        { "depth +12 lows",   0.0f, 12.0f, 0.0f,    20001.0f, 20.0f,     12.0f, 1.0f },
        { "depth -12 lows",   0.0f, -12.0f, 0.0f,   20001.0f, 20.0f,    -12.0f, 1.0f },
        { "depth highs",      0.0f, 12.0f, 0.0f,    20001.0f, 5000.0f,    0.0f, 0.1f },
        { "hpf 1 kHz",        0.0f,  0.0f, 1000.0f, 20001.0f, 100.0f,   -40.0f, 1.5f },
        { "lpf 500 Hz",       0.0f,  0.0f, 0.0f,    500.0f,   5000.0f,  -40.0f, 1.5f },
        { "hpf passband",     0.0f,  0.0f, 100.0f,  20001.0f, 5000.0f,    0.0f, 0.1f },
    };

    for (const auto& c : cases)
    {
        ChainRig rig;
        rig.tilt = c.tilt;
        rig.depth = c.depth;
        rig.hpf = c.hpf;
        rig.lpf = c.lpf;
        rig.prepare();

        // One second of signal, of which the last 9600 samples (0.2 s) are measured. That holds
        // whole cycles of every test tone, 4 of them at 20 Hz, so the RMS is not skewed by a
        // partial cycle.
        const int n = 48000;
        std::vector<float> wet[1] = { sine (c.hz, n) };
        std::vector<float> out[1] = { std::vector<float> ((size_t) n) };
        // Taken before the run, since the chain gets the wet buffer as writable memory.
        const auto inRms = rmsOfTail (wet[0], 9600);
        rig.run (wet, out, 1);

        const auto db = 20.0f * std::log10 (rmsOfTail (out[0], 9600) / inRms);
        EXPECT_NEAR (db, c.expectedDb, c.toleranceDb) << c.name;
    }
}

TEST (VintageStage, OffWithShallowVoicesPassesUnchanged)
{
    VintageStage stage;
    stage.prepare (rate, (int) std::ceil (0.05 * rate), false, 0.3f);

    auto left = noise (4096, 8), right = noise (4096, 9);
    const auto l0 = left, r0 = right;

    VintageStage::Load load;
    // A depth of 0.4 is too shallow for the sweep to sound, and a full maxOrvel must not bring it
    // in by itself.
    load.meanVoiceDepth = 0.4f;
    load.maxOrvel = 1.0f;
    load.width = 1.0f;
    stage.process (left.data(), right.data(), 4096, false, load);

    EXPECT_EQ (left, l0);
    EXPECT_EQ (right, r0);
}

TEST (VintageStage, SwitchFadesInOverTwentyThreeMilliseconds)
{
    VintageStage stage;
    stage.prepare (rate, (int) std::ceil (0.05 * rate), false, 0.0f);
    // 0.023 s * 48000 = 1104 samples.
    EXPECT_EQ (stage.getSwitchRamp().getLengthInSamples(), 1104);

    auto left = sine (440.0f, 2048);
    // 1000 samples leave the fade 104 short, and the next call supplies exactly those, so the ramp
    // must carry over between calls and end on its last sample.
    stage.process (left.data(), nullptr, 1000, true, {});
    EXPECT_TRUE (stage.getSwitchRamp().isSmoothing());
    stage.process (left.data() + 1000, nullptr, 104, true, {});
    EXPECT_FALSE (stage.getSwitchRamp().isSmoothing());
    EXPECT_EQ (stage.getSwitchRamp().getCurrentValue(), 1.0f);
}

TEST (VintageStage, DeepVoicesAddTheSweptTapEvenWhenOff)
{
    VintageStage stage;
    stage.prepare (rate, (int) std::ceil (0.05 * rate), false, 0.0f);

    auto left = noise (4096, 10);
    const auto l0 = left;
    VintageStage::Load load;
    load.meanVoiceDepth = 1.0f;
    stage.process (left.data(), nullptr, 4096, false, load);

    EXPECT_NE (left, l0);
    // The noise stays within 0.5, so this lets the added tap at most double the peak.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_LE (std::abs (left[i]), 1.0f);
}

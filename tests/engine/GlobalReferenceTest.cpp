#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/EngineDispatch.h"
#include "engine/GlobalToneChain.h"
#include "tests/engine/globalreference/GlobalToneChain.h"

using namespace vortane::engine;

namespace
{
/** Parameter values shared by the optimised chain and the reference copy. */
struct Parameters
{
    std::atomic<float> width { 1.0f }, mix { 1.0f }, tilt { 0.0f }, depth { 0.0f }, sat { 0.0f },
                       hpf { 0.0f }, lpf { 20001.0f }, vintage { 0.0f };

    template <typename Source>
    Source source()
    {
        Source s;
        s.width = &width;
        s.mix = &mix;
        s.tilt = &tilt;
        s.depth = &depth;
        s.sat = &sat;
        s.hpf = &hpf;
        s.lpf = &lpf;
        s.vintage = &vintage;
        return s;
    }
};

struct Scenario
{
    double rate;
    int channels;
    int maxBlock;
    int seed;
    double seconds;
};

/** Input with exact zeros of both signs and silent stretches. */
float nextInput (juce::Random& random, int& silentLeft)
{
    if (silentLeft > 0)
    {
        --silentLeft;
        return random.nextInt (4) == 0 ? -0.0f : 0.0f;
    }

    const auto pick = random.nextInt (4000);

    if (pick == 0)
        silentLeft = random.nextInt (3000);
    if (pick == 1)
        return -0.0f;
    if (pick == 2)
        return 0.0f;

    return (random.nextFloat() - 0.5f) * (random.nextInt (50) == 0 ? 4.0f : 0.6f);
}

/** Moves one or more parameters the way a user or host automation would. */
void moveParameters (juce::Random& random, Parameters& p, bool& mono, float& meanDepth, float& maxOrvel)
{
    switch (random.nextInt (10))
    {
        case 0: p.vintage = p.vintage.load() > 0.5f ? 0.0f : 1.0f; break;
        case 1: p.sat = random.nextBool() ? 0.0f : random.nextFloat(); break;
        case 2: p.hpf = random.nextBool() ? 0.0f : 10.0f + 4000.0f * random.nextFloat() * random.nextFloat(); break;
        case 3: p.lpf = random.nextBool() ? 20001.0f : 10.0f + 19990.0f * random.nextFloat(); break;
        case 4: p.width = random.nextBool() ? 1.0f : random.nextFloat(); break;
        case 5: p.tilt = random.nextBool() ? 0.0f : 24.0f * random.nextFloat() - 12.0f; break;
        case 6: p.depth = random.nextBool() ? 0.0f : 24.0f * random.nextFloat() - 12.0f; break;
        case 7: p.mix = random.nextBool() ? 1.0f : random.nextFloat(); break;
        case 8: mono = random.nextInt (4) == 0; break;
        default:
            meanDepth = random.nextBool() ? 0.0f : random.nextFloat();
            maxOrvel = random.nextBool() ? 0.0f : random.nextFloat();
            break;
    }
}

struct Comparison
{
    long long samples = 0, mismatches = 0;
    double worstDifference = 0.0;
    long long firstMismatch = -1;
};

Comparison runScenario (const Scenario& s)
{
    Parameters params;
    juce::Random random (s.seed);

    // Start from a random setting so that the first block covers more than the neutral chain.
    for (int i = 0; i < 6; ++i)
    {
        bool mono = false;
        float d = 0.0f, o = 0.0f;
        moveParameters (random, params, mono, d, o);
    }

    GlobalToneChain chain;
    globalreference::GlobalToneChain reference;
    chain.bind (params.source<GlobalToneChain::ParameterSource>());
    reference.bind (params.source<globalreference::GlobalToneChain::ParameterSource>());

    const auto shortDelaySize = std::max (1, (int) std::ceil (0.05f * (float) s.rate));
    chain.prepare (s.rate, s.maxBlock, shortDelaySize, 0.3f);
    reference.prepare (s.rate, s.maxBlock, shortDelaySize, 0.3f);

    std::vector<float> wetA[2], wetB[2], outA[2], outB[2];
    for (int c = 0; c < 2; ++c)
    {
        wetA[c].resize ((size_t) s.maxBlock);
        wetB[c].resize ((size_t) s.maxBlock);
        outA[c].resize ((size_t) s.maxBlock);
        outB[c].resize ((size_t) s.maxBlock);
    }

    Comparison result;
    const auto total = (long long) (s.seconds * s.rate);
    bool mono = false;
    float meanDepth = 0.0f, maxOrvel = 0.0f;
    int silentLeft = 0;

    for (long long done = 0; done < total;)
    {
        // Settings stay put for long stretches as well, so that skipped work has to come back.
        if (random.nextInt (12) == 0)
            for (int moves = 1 + random.nextInt (3); --moves >= 0;)
                moveParameters (random, params, mono, meanDepth, maxOrvel);

        if (random.nextInt (400) == 0)
        {
            const auto phase = random.nextFloat() * 0.999f;
            chain.reset (phase);
            reference.reset (phase);
        }

        const auto n = random.nextInt (4) == 0 ? s.maxBlock : 1 + random.nextInt (s.maxBlock);

        for (int c = 0; c < s.channels; ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                wetA[c][(size_t) i] = wetB[c][(size_t) i] = nextInput (random, silentLeft);
                outA[c][(size_t) i] = outB[c][(size_t) i] = nextInput (random, silentLeft);
            }
        }

        float* wa[2] = { wetA[0].data(), wetA[1].data() };
        float* wb[2] = { wetB[0].data(), wetB[1].data() };
        float* oa[2] = { outA[0].data(), outA[1].data() };
        float* ob[2] = { outB[0].data(), outB[1].data() };

        chain.setBlockTargets (mono);
        reference.setBlockTargets (mono);
        EngineDispatch::processGlobalChain (chain, wa, oa, s.channels, n, meanDepth, maxOrvel);
        reference.process (wb, ob, s.channels, n, meanDepth, maxOrvel);

        for (int c = 0; c < s.channels; ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto a = outA[c][(size_t) i], b = outB[c][(size_t) i];

                if (std::memcmp (&a, &b, sizeof (float)) != 0 || std::memcmp (&wetA[c][(size_t) i], &wetB[c][(size_t) i], sizeof (float)) != 0)
                {
                    if (result.firstMismatch < 0)
                        result.firstMismatch = done + i;
                    ++result.mismatches;
                    result.worstDifference = std::max (result.worstDifference, std::abs ((double) a - (double) b));
                }
            }
        }

        EXPECT_EQ (chain.getWidthTerm(), reference.getWidthTerm());
        EXPECT_EQ (chain.getVintageValue(), reference.getVintageValue());
        EXPECT_EQ (chain.getVintageStage().getLfoPhase(), reference.getVintageStage().getLfoPhase());

        result.samples += n * s.channels;
        done += n;
    }

    return result;
}
}

TEST (GlobalReference, MatchesTheStraightforwardChainBitForBit)
{
    const Scenario scenarios[] = {
        { 48000.0, 2, 512, 1, 3.0 },
        { 44100.0, 2, 37, 2, 1.5 },
        { 96000.0, 2, 1024, 3, 2.0 },
        { 192000.0, 2, 512, 4, 1.0 },
        { 32000.0, 1, 256, 5, 2.0 },
        { 48000.0, 2, 64, 6, 2.0 },
    };

    for (const auto& s : scenarios)
    {
        const auto r = runScenario (s);
        EXPECT_EQ (0, r.mismatches) << "rate " << s.rate << " seed " << s.seed << ": " << r.mismatches << " of "
                                    << r.samples << " samples differ, first at " << r.firstMismatch
                                    << ", worst difference " << r.worstDifference;
    }
}

namespace
{
/** The chain and the straightforward one on the same parameters, with a block's buffers: each
    gets the same wet signal, and the same dry output to add it to. */
struct ChainPair
{
    ChainPair (Parameters& params, double rate, int block)
    {
        chain.bind (params.source<GlobalToneChain::ParameterSource>());
        reference.bind (params.source<globalreference::GlobalToneChain::ParameterSource>());

        const auto shortDelaySize = std::max (1, (int) std::ceil (0.05f * (float) rate));
        chain.prepare (rate, block, shortDelaySize, 0.6f);
        reference.prepare (rate, block, shortDelaySize, 0.6f);

        for (int c = 0; c < 2; ++c)
            for (auto* v : { &wetA[c], &wetB[c], &outA[c], &outB[c] })
                v->resize ((size_t) block);
    }

    /** Sample i of channel c: x as the wet signal, half of it as the output. */
    void setInput (int c, int i, float x)
    {
        wetA[c][(size_t) i] = wetB[c][(size_t) i] = x;
        outA[c][(size_t) i] = outB[c][(size_t) i] = 0.5f * x;
    }

    /** One block through both; returns the channels whose output differs. */
    int process (int channels, int block, float meanDepth)
    {
        chain.setBlockTargets (channels < 2);
        reference.setBlockTargets (channels < 2);
        return processSet (channels, block, meanDepth);
    }

    /** process with the block targets set already. */
    int processSet (int channels, int block, float meanDepth)
    {
        float* wa[2] = { wetA[0].data(), wetA[1].data() };
        float* wb[2] = { wetB[0].data(), wetB[1].data() };
        float* oa[2] = { outA[0].data(), outA[1].data() };
        float* ob[2] = { outB[0].data(), outB[1].data() };

        EngineDispatch::processGlobalChain (chain, wa, oa, channels, block, meanDepth, maxOrvel);
        reference.process (wb, ob, channels, block, meanDepth, maxOrvel);

        auto differing = 0;
        for (int c = 0; c < channels; ++c)
            differing += std::memcmp (outA[c].data(), outB[c].data(), sizeof (float) * (size_t) block) != 0 ? 1 : 0;
        return differing;
    }

    GlobalToneChain chain;
    globalreference::GlobalToneChain reference;
    std::vector<float> wetA[2], wetB[2], outA[2], outB[2];
    float maxOrvel = 0.0f;
};

struct ToggleRun
{
    long long mismatches = 0;
    int restingBlocks = 0;
};

/** Vintage on from the start (or, with offAt 0, never), switched off after offAt seconds and on
    again after a further gap, the rest of the chain held still; the output against the
    reference. The input falls silent (zeros of both signs) from just after the switch-off until
    shortly before the switch-on, so that the shelves' state can decay to an exact zero. */
ToggleRun runVintageToggles (double rate, int channels, int block, double offAt, double gap, float meanDepth)
{
    const juce::ScopedNoDenormals noDenormals;   // as in the processor

    Parameters params;
    params.sat = 0.2f;
    ChainPair pair (params, rate, block);
    juce::Random random (31);
    ToggleRun run;
    const auto onAgainAt = offAt + gap;
    const auto total = (long long) ((onAgainAt + 0.3) * rate);

    for (long long done = 0; done < total; done += block)
    {
        const auto t = (double) done / rate;
        params.vintage = (offAt > 0.0 && t < offAt) || t >= onAgainAt ? 1.0f : 0.0f;
        const auto silent = t > offAt + 0.03 && t < onAgainAt - 0.05;

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto x = silent ? (random.nextBool() ? 0.0f : -0.0f) : 0.6f * (random.nextFloat() - 0.5f);
                pair.setInput (c, i, x);
            }
        }

        run.mismatches += pair.process (channels, block, meanDepth);
        run.restingBlocks += pair.chain.getVintageStage().isResting() ? 1 : 0;
    }

    return run;
}
}

TEST (GlobalReference, VintageComesBackBitForBitAfterResting)
{
    // Off from the start, then on; and on, off and on again after gaps from a few blocks to a
    // second, with the sweep sounding (deep voices) and silent. Gaps of 0.2 s and more have a
    // silence long enough for the shelves to come to rest, and the stage must rest then.
    struct Case
    {
        double rate;
        int channels, block;
        double offAt, gap;
        float meanDepth;
    };

    const Case cases[] = {
        { 48000.0, 2, 512, 0.0, 0.5, 1.0f },   { 48000.0, 2, 512, 0.3, 0.02, 1.0f }, { 48000.0, 2, 64, 0.3, 0.08, 1.0f },
        { 48000.0, 2, 512, 0.3, 0.15, 0.0f },  { 48000.0, 2, 480, 0.3, 0.19, 1.0f }, { 44100.0, 1, 256, 0.3, 0.4, 1.0f },
        { 96000.0, 2, 1024, 0.3, 1.0, 0.6f },  { 48000.0, 2, 33, 0.4, 0.6, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto run = runVintageToggles (c.rate, c.channels, c.block, c.offAt, c.gap, c.meanDepth);
        EXPECT_EQ (run.mismatches, 0) << c.rate << " Hz, off at " << c.offAt << " s for " << c.gap << " s";

        if (c.offAt <= 0.0 || c.gap >= 0.4)
        {
            EXPECT_GT (run.restingBlocks, 0) << c.rate << " Hz, off at " << c.offAt << " s for " << c.gap << " s: never rested";
        }
    }
}

namespace
{
/** A stage at rest for 0.3 s, then at work for 0.1 s (settle (params, phase) sets it, phase
    counting the 0.1 s steps), over and over, the rest of the chain held still; the output
    against the reference. The input is noise with, now and then, a zero of either sign, a
    subnormal or a huge sample: the values a resting stage might not give back unchanged.
    Returns the mismatching blocks and counts the blocks after which the shelves rested. */
template <typename Settle>
long long runStageToggles (double rate, int channels, int block, Settle&& settle, int& shelvesRestingBlocks)
{
    const juce::ScopedNoDenormals noDenormals;   // as in the processor

    Parameters params;
    ChainPair pair (params, rate, block);
    juce::Random random (77);
    long long mismatches = 0;
    const float odd[] = { 0.0f, -0.0f, 1.0e-40f, -3.0e-39f, 2.0e30f };

    for (long long done = 0; done < (long long) (2.0 * rate); done += block)
    {
        settle (params, (int) ((double) done / rate / 0.1));

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto x = random.nextInt (700) == 0 ? odd[random.nextInt (5)] : 0.6f * (random.nextFloat() - 0.5f);
                pair.setInput (c, i, x);
            }
        }

        mismatches += pair.process (channels, block, 0.5f);
        shelvesRestingBlocks += pair.chain.areShelvesResting() ? 1 : 0;
    }

    return mismatches;
}

struct ToggleCase
{
    double rate;
    int channels, block;
};

const ToggleCase toggleCases[] = { { 48000.0, 2, 512 }, { 48000.0, 2, 32 }, { 44100.0, 1, 64 }, { 96000.0, 2, 100 } };
}

TEST (GlobalReference, ShelvesComeBackBitForBitAfterResting)
{
    // Tilt and depth at 0 dB, then tilt, depth or both away from it.
    const auto settle = [] (Parameters& p, int phase)
    {
        const auto on = phase % 4 == 3;
        p.tilt = on && phase % 8 != 7 ? 4.5f : 0.0f;
        p.depth = on && phase % 12 != 3 ? -6.0f : 0.0f;
    };

    for (const auto& c : toggleCases)
    {
        auto restingBlocks = 0;
        EXPECT_EQ (runStageToggles (c.rate, c.channels, c.block, settle, restingBlocks), 0) << c.rate << " Hz, block " << c.block;
        EXPECT_GT (restingBlocks, 0) << c.rate << " Hz, block " << c.block << ": never rested";
    }
}

TEST (GlobalReference, FiltersComeBackBitForBitAfterResting)
{
    // High-pass and low-pass at Off, then one, the other or both at work.
    const auto settle = [] (Parameters& p, int phase)
    {
        const auto on = phase % 4 == 3;
        p.hpf = on && phase % 8 != 7 ? 180.0f : 0.0f;
        p.lpf = on && phase % 12 != 3 ? 2500.0f : 20001.0f;
    };

    for (const auto& c : toggleCases)
    {
        auto restingBlocks = 0;
        EXPECT_EQ (runStageToggles (c.rate, c.channels, c.block, settle, restingBlocks), 0) << c.rate << " Hz, block " << c.block;
    }
}

TEST (GlobalReference, QuietVintageComesBackBitForBit)
{
    // Vintage off at a shallow depth, where neither its echoes nor its sweep sound, for 0.3 s; then
    // on, or off with the voices deep (the sweep sounds), for 0.1 s; over and over. Now and then
    // the input holds a value that a quiet stage would not give back unchanged, or that dirties
    // its lines or moves its shelves; it falls silent (+0) for 0.1 s before the stage wakes and
    // while it is awake, so that whatever the shelves kept rings out alone.
    const juce::ScopedNoDenormals noDenormals;   // as in the processor
    const float odd[] = { -1.0e-31f, -0.0f, 1.0e-40f, -3.0e-39f, -1.0e-30f, -1.5e-30f, 0.0f, 2.0e30f, -2.0e30f };

    for (const auto& c : toggleCases)
    {
        Parameters params;
        ChainPair pair (params, c.rate, c.block);
        juce::Random random (53);
        long long mismatches = 0, phaseMismatches = 0;

        for (long long done = 0; done < (long long) (2.0 * c.rate); done += c.block)
        {
            const auto phase = (int) ((double) done / c.rate / 0.1);
            const auto awake = phase % 4 == 3;
            params.vintage = awake && phase % 8 != 7 ? 1.0f : 0.0f;
            const auto meanDepth = awake && phase % 8 == 7 ? 0.9f : 0.3f;

            const auto silent = phase % 4 >= 2;
            const auto lastBeforeWaking = phase % 4 == 2 && (int) ((double) (done + c.block) / c.rate / 0.1) % 4 == 3;

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.block; ++i)
                    pair.setInput (ch, i, random.nextInt (silent ? 2000 : 6000) == 0 ? odd[random.nextInt (9)]
                                                                                     : (silent ? 0.0f : 0.6f * (random.nextFloat() - 0.5f)));

            // One of them in the last samples before the stage wakes, where whatever it leaves in
            // the shelves has not died away yet.
            if (lastBeforeWaking)
                pair.setInput (0, c.block - 1, odd[(size_t) (phase / 4) % 9]);

            mismatches += pair.process (c.channels, c.block, meanDepth);
            phaseMismatches += pair.chain.getVintageStage().getLfoPhase() == pair.reference.getVintageStage().getLfoPhase() ? 0 : 1;
        }

        EXPECT_EQ (mismatches, 0) << c.rate << " Hz, block " << c.block;
        EXPECT_EQ (phaseMismatches, 0) << c.rate << " Hz, block " << c.block;
    }
}

TEST (GlobalReference, SaturationComesBackBitForBitAfterResting)
{
    // Saturation at 0 (a trim of exactly 1), then at work, or barely above 0 (a trim just
    // below 1, the drive still off).
    const auto settle = [] (Parameters& p, int phase)
    {
        const auto on = phase % 4 == 3;
        p.sat = on ? (phase % 8 == 7 ? 0.00008f : 0.35f) : 0.0f;
    };

    for (const auto& c : toggleCases)
    {
        auto restingBlocks = 0;
        EXPECT_EQ (runStageToggles (c.rate, c.channels, c.block, settle, restingBlocks), 0) << c.rate << " Hz, block " << c.block;
    }
}

TEST (GlobalReference, MatchesAfterPreparingAgainAtAnotherRate)
{
    // The same settings before and after: nothing the chain kept from the first rate may stay.
    const juce::ScopedNoDenormals noDenormals;   // as in the processor

    for (const auto meanDepth : { 0.0f, 1.0f })
    {
        Parameters params;
        ChainPair pair (params, 48000.0, 64);
        juce::Random random (5);
        long long mismatches = 0;

        const auto run = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                        pair.setInput (c, i, 0.6f * (random.nextFloat() - 0.5f));

                mismatches += pair.process (2, 64, meanDepth);
            }
        };

        run (40);

        for (const auto rate : { 96000.0, 44100.0 })
        {
            const auto shortDelaySize = std::max (1, (int) std::ceil (0.05f * (float) rate));
            pair.chain.prepare (rate, 64, shortDelaySize, 0.6f);
            pair.reference.prepare (rate, 64, shortDelaySize, 0.6f);
            run (40);
        }

        EXPECT_EQ (mismatches, 0) << "mean depth " << meanDepth;
    }
}

TEST (GlobalReference, BlockTargetsFollowHeldAndUnreadableValues)
{
    // Values held for stretches of 32-sample blocks, a width that cannot be read (its term then
    // follows the width ramp from block to block), other values that cannot be read, and values
    // put back to the bits they had: the width term and the output against the reference.
    const juce::ScopedNoDenormals noDenormals;   // as in the processor
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Step
    {
        float width, mix, lpf, sat;
        int blocks;
    };

    const Step steps[] = { { 0.2f, 1.0f, 20001.0f, 0.0f, 12 }, { nan, 1.0f, 20001.0f, 0.0f, 40 },
                           { 0.2f, 0.6f, 20001.0f, 0.0f, 6 },  { 0.2f, nan, inf, 0.3f, 30 },
                           { -inf, 0.6f, 3000.0f, nan, 40 },   { 0.7f, 0.6f, 3000.0f, 0.3f, 30 } };

    Parameters params;
    ChainPair pair (params, 48000.0, 32);
    juce::Random random (8);
    long long mismatches = 0;
    int widthTermMismatches = 0;

    for (const auto& step : steps)
    {
        params.width = step.width;
        params.mix = step.mix;
        params.lpf = step.lpf;
        params.sat = step.sat;

        for (int b = 0; b < step.blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 32; ++i)
                    pair.setInput (c, i, 0.6f * (random.nextFloat() - 0.5f));

            mismatches += pair.process (2, 32, 0.5f);
            widthTermMismatches += pair.chain.getWidthTerm() == pair.reference.getWidthTerm() ? 0 : 1;
        }
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (widthTermMismatches, 0);
}

TEST (GlobalReference, ChainAtRestTakesEveryChangeAtOnce)
{
    // A stretch of blocks with every stage settled, then one change for a while, then back:
    // whatever the resting chain no longer checks (the shelves' redesign countdowns included,
    // which 37-sample blocks leave at every phase) must come back with the change.
    const juce::ScopedNoDenormals noDenormals;   // as in the processor
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Change
    {
        const char* name;
        std::atomic<float> Parameters::* parameter;   // null: no parameter
        float value;
        bool mono, oneChannel, reset;
    };

    const Change changes[] = {
        { "width", &Parameters::width, 0.4f, false, false, false },   { "width unreadable", &Parameters::width, nan, false, false, false },
        { "mix", &Parameters::mix, 0.7f, false, false, false },       { "sat", &Parameters::sat, 0.3f, false, false, false },
        { "hpf", &Parameters::hpf, 120.0f, false, false, false },     { "lpf", &Parameters::lpf, 3000.0f, false, false, false },
        { "tilt", &Parameters::tilt, 3.0f, false, false, false },     { "depth", &Parameters::depth, -4.0f, false, false, false },
        { "vintage", &Parameters::vintage, 1.0f, false, false, false }, { "mono", nullptr, 0.0f, true, false, false },
        { "one channel", nullptr, 0.0f, false, true, false },         { "reset", nullptr, 0.0f, false, false, true },
        { "tilt after a reset", &Parameters::tilt, 3.0f, false, false, true },
    };

    for (const auto block : { 32, 37 })
    for (const auto& change : changes)
    {
        Parameters params;
        const Parameters defaults;
        ChainPair pair (params, 48000.0, block);
        juce::Random random (12);
        long long mismatches = 0;
        auto restedBefore = false;

        for (int b = 0; b < 600; ++b)
        {
            const auto changed = b >= 200 && b < 400;
            const auto channels = change.oneChannel && changed ? 1 : 2;

            if (change.parameter != nullptr)
                (params.*change.parameter) = changed ? change.value : (defaults.*change.parameter).load();

            if (change.reset && b == 200)
            {
                pair.chain.reset (0.4f);
                pair.reference.reset (0.4f);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    pair.setInput (c, i, 0.6f * (random.nextFloat() - 0.5f));

            pair.chain.setBlockTargets (change.mono && changed);
            pair.reference.setBlockTargets (change.mono && changed);
            mismatches += pair.processSet (channels, block, 0.5f);
            restedBefore |= b == 199 && pair.chain.isAtRest();
        }

        EXPECT_TRUE (restedBefore) << change.name << ", block " << block;
        EXPECT_TRUE (pair.chain.isAtRest()) << change.name << ", block " << block;
        EXPECT_EQ (mismatches, 0) << change.name << ", block " << block;
    }
}

TEST (GlobalReference, SteadyVintageTakesEveryChangeAtOnce)
{
    // The vintage stage sweeping (deep voices) or at work, settled for a stretch of blocks, then
    // one change for a while, then back: whatever the steady stage no longer works out again
    // (its switch, its load, the channels, the lines, the LFO's phase and the rate) must come
    // back with it.
    const juce::ScopedNoDenormals noDenormals;   // as in the processor

    struct Change
    {
        const char* name;
        float meanDepth, maxOrvel, width;
        bool switchOn, oneChannel, reset, prepare;
    };

    const Change changes[] = {
        { "depth", 0.7f, 0.0f, 1.0f, false, false, false, false },  { "orvel", 0.9f, 0.4f, 1.0f, false, false, false, false },
        { "width", 0.9f, 0.0f, 0.3f, false, false, false, false },  { "switch", 0.9f, 0.0f, 1.0f, true, false, false, false },
        { "one channel", 0.9f, 0.0f, 1.0f, false, true, false, false }, { "reset", 0.9f, 0.0f, 1.0f, false, false, true, false },
        { "prepare", 0.9f, 0.0f, 1.0f, false, false, false, true },
    };

    for (const auto on : { false, true })
    for (const auto block : { 32, 40, 37 })
    for (const auto& change : changes)
    {
        Parameters params;
        ChainPair pair (params, 48000.0, block);
        juce::Random random (21);
        long long mismatches = 0, phaseMismatches = 0;
        auto steadyBefore = false;

        for (int b = 0; b < 600; ++b)
        {
            const auto changed = b >= 200 && b < 400;
            params.vintage = on != (changed && change.switchOn) ? 1.0f : 0.0f;
            params.width = changed ? change.width : 1.0f;
            pair.maxOrvel = changed ? change.maxOrvel : 0.0f;
            const auto channels = change.oneChannel && changed ? 1 : 2;

            if ((change.reset || change.prepare) && b == 200)
            {
                if (change.reset)
                {
                    pair.chain.reset (0.4f);
                    pair.reference.reset (0.4f);
                }
                else
                {
                    pair.chain.prepare (44100.0, block, 2205, 0.8f);
                    pair.reference.prepare (44100.0, block, 2205, 0.8f);
                }
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    pair.setInput (c, i, 0.6f * (random.nextFloat() - 0.5f));

            mismatches += pair.process (channels, block, changed ? change.meanDepth : 0.9f);
            phaseMismatches += pair.chain.getVintageStage().getLfoPhase() == pair.reference.getVintageStage().getLfoPhase() ? 0 : 1;
            steadyBefore |= b == 199 && pair.chain.getVintageStage().isSteady();
        }

        const auto name = std::string (change.name) + (on ? ", on" : ", off") + ", block " + std::to_string (block);
        EXPECT_TRUE (steadyBefore) << name;
        EXPECT_TRUE (pair.chain.getVintageStage().isSteady()) << name;
        EXPECT_EQ (mismatches, 0) << name;
        EXPECT_EQ (phaseMismatches, 0) << name;
    }
}

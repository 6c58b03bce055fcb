/*
 * Runs whole chorus voices through VoiceRig to check the weave in place: below its threshold it
 * changes nothing, above it it is clearly heard, and with several controls at full the voice stays
 * finite and bounded. Each test sets parameters before prepare, then runVoice cuts the input into
 * blocks, collects the wet output and counts the blocks with weave engaged. Two tests compare a
 * pair of rigs fed the same noise, so a difference can only come from the weave setting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/VoiceRig.h"

namespace
{
using Voice = vortane::engine::ChorusVoice;

/** Runs the rig over the input block by block and records whether the weave was engaged. */
std::array<std::vector<float>, 2> runVoice (VoiceRig& rig, const std::array<std::vector<float>, 2>& input, int blockSize,
                                            int& engagedBlocks)
{
    const auto total = (int) input[0].size();
    std::array<std::vector<float>, 2> out { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        rig.runBlock (input[0].data() + start, input[1].data() + start, n);
        // Adds to the caller's count and does not reset it, so one counter can cover several runs.
        engagedBlocks += rig.voice.getWeave().isEngaged();

        for (int ch = 0; ch < 2; ++ch)
        {
            // A mono rig has only channel 0, so its samples are copied to both outputs.
            const auto* wet = rig.wet.getReadPointer (std::min (ch, rig.numChannels - 1));
            std::copy (wet, wet + n, out[(size_t) ch].begin() + start);
        }
    }

    return out;
}
} // namespace

TEST (WeaveInVoice, WeaveOffLeavesTheVoiceUntouched)
{
    // Below its threshold weave never engages, so the voice is the same with weave 0.
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        VoiceRig off (0, 48000.0, 64, channels), nearlyOff (0, 48000.0, 64, channels);
        off.set (Voice::reactParam, 0.0f);
        nearlyOff.set (Voice::reactParam, 0.0004f);
        off.prepare();
        nearlyOff.prepare();

        const auto input = VoiceRig::noise (48000);
        auto engaged = 0;
        const auto a = runVoice (off, input, 64, engaged);
        const auto b = runVoice (nearlyOff, input, 64, engaged);

        EXPECT_EQ (engaged, 0);
        // Exact equality of all samples, not a tolerance: a disengaged weave may not even change
        // the rounding.
        EXPECT_EQ (a, b);
    }
}

TEST (WeaveInVoice, WeaveIsHeardWhenOn)
{
    VoiceRig off (0, 48000.0, 64), on (0, 48000.0, 64);
    on.set (Voice::reactParam, 0.6f);
    off.prepare();
    on.prepare();

    const auto input = VoiceRig::noise (24000);
    auto engaged = 0;
    const auto a = runVoice (off, input, 64, engaged);
    const auto b = runVoice (on, input, 64, engaged);

    double difference = 0.0;

    // Skips the first 4800 samples, 100 ms, so the start of the voice does not count.
    for (size_t i = 4800; i < a[0].size(); ++i)
        difference += std::abs (a[0][i] - b[0][i]) + std::abs (a[1][i] - b[1][i]);

    // The counter covers both runs: 375 blocks from the voice with weave on and none from the
    // other, so it has to engage in the very first block.
    EXPECT_EQ (engaged, 24000 / 64);
    EXPECT_GT (difference / (2.0 * (double) (a[0].size() - 4800)), 0.01);
}

TEST (WeaveInVoice, FiniteAndBoundedAtFullWeaveAndSwirlForAMinuteOfNoise)
{
    VoiceRig rig (1, 48000.0, 64);
    rig.set (Voice::reactParam, 1.0f);
    rig.set (Voice::swirlParam, 1.0f);
    rig.set (Voice::detuneParam, 1.0f);
    rig.set (Voice::orvelParam, 1.0f);
    rig.prepare();

    constexpr int chunk = 48000;
    auto nonFinite = 0;
    auto peak = 0.0f;
    auto engaged = 0;

    for (int second = 0; second < 60; ++second)
    {
        // The last argument differs for each second, while the rig is not prepared again, so its
        // state builds up over the full minute.
        const auto out = runVoice (rig, VoiceRig::noise (chunk, 1.0f, 100 + second), 64, engaged);

        for (const auto& channel : out)
            for (const auto x : channel)
            {
                // NaN has to be counted here, since std::max below would skip it and keep the old
                // peak.
                nonFinite += ! std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
    }

    EXPECT_EQ (nonFinite, 0);
    EXPECT_LT (peak, 16.0f);
    EXPECT_GT (peak, 0.1f);
}

/*
 * Checks how VoiceModulation turns its settings into a rate in Hz and how its four taps move over
 * time. The rate tests call static functions and need no oscillator. The tap tests step one
 * oscillator a sample at a time through a small rig, and the block tests compare processBlock bit
 * for bit with such stepping, or a reused oscillator with a fresh one. The juce::Random belongs to
 * the test and is passed into the calls, so its seed and the order of draws are part of the state
 * compared. A requested waveform is followed by beginBlock to start the morph.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/ExactFloor.h"
#include "engine/ExactMath.h"
#include "engine/VoiceModulation.h"
#include "processor/ParameterIds.h"

using namespace vortane::engine;

namespace
{
    // Puts a division index on the 0..1 parameter scale: 19 divisions leave 18 steps, so index 9
    // ("1/8") is 0.5 and index 18 ("2 Bars") is 1.
    float rateBpmValue (int index) { return (float) index / 18.0f; }

    // Signed interval, 1200 cents to a doubling and negative when a is the lower rate. Both
    // arguments must be above zero because the logarithm takes their ratio.
    double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }
}

//==============================================================================
TEST (VoiceModulationRate, TempoDivisionsGiveTheirPeriodsAt120Bpm)
{
    struct Case { const char* name; double beats; };
    // Lengths in beats, in the order of the parameter's steps and read by index, so there must be
    // one row for each division. The order is not sorted by length: "1/64D" (0.094 beats) comes
    // before "1/32T" (0.083), so the rate does not fall steadily as the parameter rises.
    const Case cases[] = {
        { "1/64", 1.0 / 16 },  { "1/64D", 3.0 / 32 }, { "1/32T", 1.0 / 12 }, { "1/32", 1.0 / 8 },
        { "1/32D", 3.0 / 16 }, { "1/16T", 1.0 / 6 },  { "1/16", 1.0 / 4 },   { "1/16D", 3.0 / 8 },
        { "1/8T", 1.0 / 3 },   { "1/8", 1.0 / 2 },    { "1/8D", 3.0 / 4 },   { "1/4T", 2.0 / 3 },
        { "1/4", 1.0 },        { "1/4D", 3.0 / 2 },   { "1/2T", 4.0 / 3 },   { "1/2", 2.0 },
        { "1/2D", 3.0 },       { "1 Bar", 4.0 },      { "2 Bars", 8.0 },
    };

    for (int index = 0; index < numBpmSubdivisions; ++index)
    {
        const auto& c = cases[index];
        // Ties each row to the name at the same index; without it, an inserted or reordered
        // division would show up only as a puzzling rate error.
        ASSERT_STREQ (c.name, bpmSubdivisionNames[(size_t) index]);
        EXPECT_EQ (index, VoiceModulation::divisionIndex (rateBpmValue (index))) << c.name;

        // At 120 BPM a beat lasts 0.5 s, so "1/4" gives 2 Hz and "1/64" gives 1 / (0.5 / 16) = 32
        // Hz.
        const auto expected = std::min (50.0, 1.0 / (0.5 * c.beats));
        EXPECT_NEAR (expected, VoiceModulation::voiceRate (true, rateBpmValue (index), 0.0f, 0, 120.0), expected * 1e-6) << c.name;
    }

    EXPECT_DOUBLE_EQ (0.25, VoiceModulation::nominalRate (true, 1.0f, 120.0));
    EXPECT_DOUBLE_EQ (32.0, VoiceModulation::nominalRate (true, 0.0f, 120.0));
    // Index 17 is "1 Bar", 4 beats of 0.75 s at 80 BPM: a period of 3 s.
    EXPECT_NEAR (1.0 / 3.0, VoiceModulation::nominalRate (true, rateBpmValue (17), 80.0), 1e-12);
}

TEST (VoiceModulationRate, TempoZeroOrNegativeCountsAs120Bpm)
{
    // The fallback must hold for every division, so the whole table is compared with its 120 BPM
    // rates.
    for (auto bpm : { 0.0, -90.0 })
        for (int index = 0; index < numBpmSubdivisions; ++index)
            EXPECT_DOUBLE_EQ (VoiceModulation::nominalRate (true, rateBpmValue (index), 120.0),
                              VoiceModulation::nominalRate (true, rateBpmValue (index), bpm));
}

TEST (VoiceModulationRate, VeryShortPeriodsGive50Hz)
{
    // "1/64" lasts 1/16 beat: at 3750 BPM that is exactly 1 ms.
    EXPECT_DOUBLE_EQ (50.0, VoiceModulation::nominalRate (true, 0.0f, 3750.0));
    EXPECT_DOUBLE_EQ (50.0, VoiceModulation::nominalRate (true, 0.0f, 10000.0));
    // At 1000 BPM "1/64" lasts 3.75 ms, about 267 Hz. Voice 1 is detuned upwards by the full
    // amount, and the result must still stop at 50 Hz, so the limit has to hold after the detune
    // as well.
    EXPECT_FLOAT_EQ (50.0f, VoiceModulation::voiceRate (true, 0.0f, 1.0f, 1, 1000.0));
}

TEST (VoiceModulationRate, DivisionIndexRoundsHalvesToEven)
{
    // The value is multiplied by 18 before rounding. 4.5 goes down to 4 and 13.5 goes up to 14,
    // where rounding halves upwards would give 5 for the first.
    EXPECT_EQ (4, VoiceModulation::divisionIndex (0.25f));    // 4.5
    EXPECT_EQ (14, VoiceModulation::divisionIndex (0.75f));   // 13.5
    // Values outside 0..1 land on the last or first division, which keeps the index valid for the
    // name table.
    EXPECT_EQ (18, VoiceModulation::divisionIndex (2.0f));
    EXPECT_EQ (0, VoiceModulation::divisionIndex (-1.0f));
}

TEST (VoiceModulationRate, FreeScaleHasItsThreeAnchors)
{
    // The lower half of the scale spans a factor of 30 and the upper half about 167. A single
    // exponential from 0.01 to 50 Hz would pass 0.71 Hz at the middle, not 0.3, so the anchors
    // need two different slopes.
    EXPECT_NEAR (0.01, VoiceModulation::nominalRate (false, 0.0f, 120.0), 1e-9);
    EXPECT_NEAR (0.3, VoiceModulation::nominalRate (false, 0.5f, 120.0), 1e-6);
    EXPECT_NEAR (50.0, VoiceModulation::nominalRate (false, 1.0f, 120.0), 1e-4);
    EXPECT_LT (VoiceModulation::nominalRate (false, 0.25f, 120.0), VoiceModulation::nominalRate (false, 0.26f, 120.0));
}

TEST (VoiceModulationRate, DetuneMovesTheVoicesApartWithinTheRange)
{
    const auto nominal = VoiceModulation::nominalRate (false, 0.4f, 120.0);

    // With the detune at zero both voices must run at the nominal rate.
    EXPECT_FLOAT_EQ ((float) nominal, VoiceModulation::voiceRate (false, 0.4f, 0.0f, 0, 120.0));
    EXPECT_FLOAT_EQ ((float) nominal, VoiceModulation::voiceRate (false, 0.4f, 0.0f, 1, 120.0));

    // Full detune puts voice 0 down and voice 1 up by 24 cents, a factor of 2^(24/1200), about
    // 1.014, so the voices end 48 cents apart.
    EXPECT_NEAR (-24.0, centsBetween (VoiceModulation::voiceRate (false, 0.4f, 1.0f, 0, 120.0), nominal), 0.01);
    EXPECT_NEAR (24.0, centsBetween (VoiceModulation::voiceRate (false, 0.4f, 1.0f, 1, 120.0), nominal), 0.01);

    // At the ends of the scale the detune would leave the range: 0.01 Hz would fall to about
    // 0.00986 and 50 Hz would rise to about 50.7. Each is held at its limit instead.
    EXPECT_FLOAT_EQ (0.01f, VoiceModulation::voiceRate (false, 0.0f, 1.0f, 0, 120.0));
    EXPECT_FLOAT_EQ (50.0f, VoiceModulation::voiceRate (false, 1.0f, 1.0f, 1, 120.0));
}

//==============================================================================
namespace
{
    struct Lfo
    {
        explicit Lfo (int waveform, double fs = 48000.0, int voice = 0, juce::int64 seed = 1234)
        {
            // The seed is set before prepare, which receives the generator. A default-constructed
            // juce::Random seeds itself differently on each run, so the start state could not be
            // repeated otherwise.
            random.setSeed (seed);
            lfo.prepare (fs, voice, waveform, random);
        }

        // Steps all four taps by one sample at a fixed spread of 0.15 and writes them to taps,
        // which must have room for four floats. The rate is used as given, without the smoother
        // behind nextRate.
        int step (float rate, float* taps)
        {
            return lfo.processSample (rate, 0.15f, random, taps);
        }

        VoiceModulation lfo;
        juce::Random random;
    };
}

TEST (VoiceModulationTaps, TapZeroRunsAtTheGivenRate)
{
    constexpr double fs = 48000.0;
    constexpr float rate = 2.0f;
    Lfo rig (VoiceModulation::sine, fs);

    float taps[4];
    float previous = 0.0f;
    std::vector<int> upwardCrossings;

    // Three seconds at 2 Hz hold about six periods of 24000 samples, enough for the five crossings
    // required below.
    for (int n = 0; n < (int) fs * 3; ++n)
    {
        rig.step (rate, taps);

        // Strict on one side only, so a sample of exactly zero counts once. The initial previous
        // of 0 keeps the first sample from counting as a crossing.
        if (previous < 0.0f && taps[0] >= 0.0f)
            upwardCrossings.push_back (n);

        previous = taps[0];
    }

    ASSERT_GE (upwardCrossings.size(), 5u);

    // The first crossing comes early: the smoothers start on the start value.
    for (size_t i = 2; i < upwardCrossings.size(); ++i)
        EXPECT_NEAR (fs / rate, upwardCrossings[i] - upwardCrossings[i - 1], 2.0) << "crossing " << i;
}

TEST (VoiceModulationTaps, WaveformChangeMorphsOver25Milliseconds)
{
    constexpr double fs = 48000.0;
    Lfo rig (VoiceModulation::sine, fs);
    float taps[4];

    for (int n = 0; n < 2000; ++n)
        rig.step (1.0f, taps);

    // The request alone is only stored for the next block; beginBlock starts the morph. From then
    // on the active waveform is already the square, while the settled one changes only when the
    // morph ends.
    rig.lfo.requestWaveform (3.0f);
    rig.lfo.beginBlock();
    EXPECT_TRUE (rig.lfo.isMorphing());
    EXPECT_EQ (VoiceModulation::square, rig.lfo.getActiveWaveform());

    float last[4];
    // Starts from the last tap values before the morph, so a jump on its very first sample is
    // caught too.
    std::copy (taps, taps + 4, last);
    float largestJump = 0.0f;
    int morphSamples = 0;

    // The bound ends the loop if a morph never finishes; the exact count below then fails.
    while (rig.lfo.isMorphing() && morphSamples < 10000)
    {
        rig.step (1.0f, taps);
        ++morphSamples;

        for (int k = 0; k < 4; ++k)
        {
            largestJump = std::max (largestJump, std::abs (taps[k] - last[k]));
            last[k] = taps[k];
        }
    }

    // 25 ms at 48 kHz is 1200 samples. Blending across a gap of at most 2 in that time moves a tap
    // by about 0.0017 a sample, so the 0.01 limit leaves room for the waveforms' own slopes but
    // not for a switch.
    EXPECT_EQ (1200, morphSamples);
    EXPECT_EQ (VoiceModulation::square, rig.lfo.getSettledWaveform());
    EXPECT_LT (largestJump, 0.01f);

    // Settled on the square: each tap sits near its polarity times +-1.
    for (int n = 0; n < 4800; ++n)
        rig.step (1.0f, taps);

    for (int k = 0; k < 4; ++k)
        EXPECT_GT (std::abs (taps[k]), 0.95f) << "tap " << k;
}

TEST (VoiceModulationTaps, SecondChangeDuringTheMorphRestartsFromTheSettledWaveform)
{
    Lfo rig (VoiceModulation::sine);
    float taps[4];

    rig.lfo.requestWaveform (1.0f);
    rig.lfo.beginBlock();

    for (int n = 0; n < 600; ++n)
        rig.step (1.0f, taps);

    // The first morph is half done here, 600 of 1200 samples. The count below must be a full 1200
    // again, not the 600 that were left, and the saw must be where it settles.
    rig.lfo.requestWaveform (2.0f);
    rig.lfo.beginBlock();

    int samples = 0;

    while (rig.lfo.isMorphing())
    {
        rig.step (1.0f, taps);
        ++samples;
    }

    EXPECT_EQ (1200, samples);
    EXPECT_EQ (VoiceModulation::saw, rig.lfo.getSettledWaveform());
}

TEST (VoiceModulationTaps, SquareEdgesAreSloped)
{
    Lfo rig (VoiceModulation::square);
    float taps[4], last[4] {};
    float largestJump = 0.0f;

    for (int n = 0; n < 48000; ++n)
    {
        rig.step (5.0f, taps);

        // The first sample has no predecessor: last still holds zeros, and the difference would
        // measure the start value rather than an edge.
        if (n > 0)
            for (int k = 0; k < 4; ++k)
                largestJump = std::max (largestJump, std::abs (taps[k] - last[k]));

        std::copy (taps, taps + 4, last);
    }

    // A full edge (2) over at least the 25 ms ramp is at most 2 / 1200 per sample.
    EXPECT_LT (largestJump, 2.0f / 1200.0f + 1e-5f);
}

TEST (VoiceModulationTaps, RandomHoldsChangeOnlyWhenATapWraps)
{
    Lfo rig (VoiceModulation::random);
    float taps[4];
    int changes = 0, wraps = 0;

    for (int n = 0; n < 48000; ++n)
    {
        float held[4], phases[4];

        for (int k = 0; k < 4; ++k)
        {
            // Taken before the step, so the wrap and the new held value can be seen as belonging
            // to the same sample.
            held[k] = rig.lfo.getTap (k).heldRandom;
            phases[k] = rig.lfo.getTap (k).phase;
        }

        rig.step (3.0f, taps);

        for (int k = 0; k < 4; ++k)
        {
            // The phase only moves forward within a cycle, so a smaller value after the step means
            // that it passed 1 and started again.
            const auto wrapped = rig.lfo.getTap (k).phase < phases[k];
            const auto changed = rig.lfo.getTap (k).heldRandom != held[k];
            wraps += wrapped ? 1 : 0;
            changes += changed ? 1 : 0;

            if (changed)
            {
                EXPECT_TRUE (wrapped) << "tap " << k << " sample " << n;
            }

            EXPECT_GE (rig.lfo.getTap (k).heldRandom, -1.0f);
            EXPECT_LT (rig.lfo.getTap (k).heldRandom, 1.0f);
        }
    }

    // At 3 Hz each tap wraps about three times in this second; two per tap are enough. A change
    // without a wrap fails above, and here at most one wrap may leave the held value as it was.
    EXPECT_GE (wraps, 4 * 2);
    EXPECT_GE (changes, wraps - 1);
}

TEST (VoiceModulationTaps, TheSeedDecidesTheTaps)
{
    for (auto waveform : { VoiceModulation::random, VoiceModulation::sine })
    {
        // The first two share the default seed 1234 and must stay equal on every sample; the third
        // has its own. The sine must depend on the seed just as the held random values do.
        Lfo a (waveform), b (waveform), other (waveform, 48000.0, 0, 4321);
        float ta[4], tb[4], tOther[4];
        auto differences = 0;

        for (int n = 0; n < 20000; ++n)
        {
            a.step (7.0f, ta);
            b.step (7.0f, tb);
            other.step (7.0f, tOther);

            for (int k = 0; k < 4; ++k)
            {
                ASSERT_EQ (ta[k], tb[k]) << "waveform " << waveform;
                differences += ta[k] != tOther[k];
            }
        }

        // 20000 samples of four taps make 80000 comparisons, so more than a quarter must differ: a
        // brief deviation at the start would not pass.
        EXPECT_GT (differences, 20000) << "waveform " << waveform << ", another seed";
    }
}

TEST (VoiceModulationTaps, StartPhasesStayNearTheirOffsets)
{
    juce::Random random (99);

    for (int voice = 0; voice < 2; ++voice)
    {
        VoiceModulation lfo;
        lfo.prepare (48000.0, voice, VoiceModulation::triangle, random);

        for (int k = 0; k < 4; ++k)
        {
            const auto phase = lfo.getTap (k).phase;
            // Distance to zero around the circle: a phase of 0.995 is 0.005 away, not 0.995. The
            // tap's offset is kept apart from its phase, which is why the phase itself starts near
            // zero whatever the offset.
            EXPECT_LE (std::min (phase, 1.0f - phase), 0.009f + 1e-6f);
            EXPECT_FLOAT_EQ (VoiceModulation::phaseOffset (VoiceModulation::triangle, k, voice), lfo.getTap (k).phaseOffset);
        }
    }

    EXPECT_NEAR (0.637f, VoiceModulation::phaseOffset (VoiceModulation::sine, 1, 1), 1e-6f);
    EXPECT_NEAR (0.017f, VoiceModulation::phaseOffset (VoiceModulation::random, 3, 1), 1e-6f);
}

//==============================================================================
namespace
{
    // Comparing bit patterns is stricter than ==: it tells 0 from -0 and lets a NaN match itself.
    // The memcpy reads the bits without breaking the aliasing rules.
    uint32_t bitsOf (float x)
    {
        uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    /** One oscillator run a block at a time and a twin stepped a sample at a time, from the same seed. */
    struct BlockAndSamples
    {
        // Each oscillator has its own generator with the same seed. With a shared one, the draws
        // of one would shift the sequence seen by the other and the two would part at once.
        BlockAndSamples (int voice, int waveform)
            : voiceIndex (voice), blockRandom (77), sampleRandom (77)
        {
            block.prepare (48000.0, voice, waveform, blockRandom);
            samples.prepare (48000.0, voice, waveform, sampleRandom);
        }

        // Every change goes through here so that both oscillators, and both generators, stay in
        // step. The callable is run twice, so it is not forwarded as an rvalue.
        template <typename Change>
        void both (Change&& change)
        {
            change (block, blockRandom, voiceIndex);
            change (samples, sampleRandom, voiceIndex);
        }

        /** Runs n samples both ways; false at the first difference. */
        bool run (const std::vector<float>& spreads, bool oneSpread)
        {
            const auto n = (int) spreads.size();
            // Taps are interleaved, four to a sample: tap i of sample k is at 4 * k + i. The other
            // three outputs hold one value per sample.
            std::vector<float> taps ((size_t) (4 * n)), phases ((size_t) n), waveforms ((size_t) n), quadrature ((size_t) n);
            block.processBlock (spreads.data(), n, blockRandom, taps.data(), phases.data(), waveforms.data(),
                                quadrature.data(), oneSpread);

            for (int k = 0; k < n; ++k)
            {
                float expected[4];
                // nextRate moves the twin's rate smoother by one sample, so it must be called
                // exactly once per step. The phase is read after the step, as that is the value
                // the block reports.
                const auto waveform = samples.processSample (samples.nextRate(), spreads[(size_t) k], sampleRandom, expected);
                const auto phase = samples.getTapPhase (0);
                // The quadrature is a sine a quarter cycle ahead of tap 0 for voice 0 and three
                // quarters for voice 1, so the voices have opposite signs: at phase 0.5 they give
                // sin at 0.75 and 0.25, that is -1 and 1.
                const auto sine = ExactMath::sin (6.283185307179586f * wrapPhase (phase + (voiceIndex == 0 ? 0.25f : 0.75f)));

                auto same = bitsOf (phase) == bitsOf (phases[(size_t) k]) && (float) waveform == waveforms[(size_t) k]
                         && bitsOf (sine) == bitsOf (quadrature[(size_t) k]);

                for (int i = 0; i < 4; ++i)
                    same = same && bitsOf (expected[i]) == bitsOf (taps[(size_t) (4 * k + i)]);

                if (! same)
                {
                    ADD_FAILURE() << "sample " << k << " of the block: tap 0 " << taps[(size_t) (4 * k)] << " vs " << expected[0]
                                  << ", phase " << phases[(size_t) k] << " vs " << phase;
                    return false;
                }
            }

            return true;
        }

        int voiceIndex;
        VoiceModulation block, samples;
        juce::Random blockRandom, sampleRandom;
    };
}

TEST (VoiceModulationBlocks, BlocksAtRestFollowEveryChangeAsSampleBySample)
{
    // A block at rest keeps its increments for the next one; whatever moves the rate, the
    // waveform, the spread or the sample rate must be seen by the block after it.
    using Change = std::function<void (VoiceModulation&, juce::Random&, int voice)>;

    struct Case
    {
        const char* name;
        Change change;
        float spreadAfter;
        bool spreadMovesInTheBlock;
    };

    const Case cases[] = {
        { "a new rate", [] (VoiceModulation& m, juce::Random&, int) { m.setRate (3.1f, false); }, 0.15f, false },
        { "a forced small rate move", [] (VoiceModulation& m, juce::Random&, int) { m.setRate (2.0005f, true); }, 0.15f, false },
        { "a rate snapped", [] (VoiceModulation& m, juce::Random&, int) { m.setRate (9.0f, false); m.snapRate(); }, 0.15f, false },
        { "a new waveform", [] (VoiceModulation& m, juce::Random&, int) { m.requestWaveform (1.0f); m.beginBlock(); }, 0.15f, false },
        { "Random requested", [] (VoiceModulation& m, juce::Random&, int) { m.requestWaveform (4.0f); m.beginBlock(); }, 0.15f, false },
        { "a reset onto another waveform", [] (VoiceModulation& m, juce::Random& r, int) { m.reset (3, r); }, 0.15f, false },
        { "a reset onto Random", [] (VoiceModulation& m, juce::Random& r, int) { m.reset (4, r); }, 0.15f, false },
        { "a reset onto the same waveform", [] (VoiceModulation& m, juce::Random& r, int) { m.reset (-1, r); }, 0.15f, false },
        { "another sample rate", [] (VoiceModulation& m, juce::Random& r, int v) { m.prepare (44100.0, v, 0, r); }, 0.15f, false },
        { "a new spread", [] (VoiceModulation&, juce::Random&, int) {}, 0.4f, false },
        { "a spread moving in the block", [] (VoiceModulation&, juce::Random&, int) {}, 0.4f, true },
        { "a sample stepped on its own", [] (VoiceModulation& m, juce::Random& r, int) { float t[4]; m.processSample (7.0f, 0.15f, r, t); }, 0.15f, false },
    };

    for (int voice = 0; voice < 2; ++voice)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", voice " << voice);
            BlockAndSamples rig (voice, voice == 0 ? VoiceModulation::sine : VoiceModulation::triangle);
            // Forced, and given to both oscillators, so that all cases leave from the same 2 Hz.
            rig.both ([] (VoiceModulation& m, juce::Random&, int) { m.setRate (2.0f, true); });

            // Settle the rate (90 ms), then a second at rest, then the change.
            auto ok = true;

            // 1500 blocks of 32 are 48000 samples, and the 90 ms glide takes up the first 4320.
            // After that the block version can reuse its increments, which is the state each
            // change must break.
            for (int b = 0; b < 1500 && ok; ++b)
                ok = rig.run (std::vector<float> (32, 0.15f), true);

            rig.both (c.change);

            for (int b = 0; b < 300 && ok; ++b)
            {
                // Sizes alternate between 32 and 37, so later blocks also end in a remainder that
                // does not fill a group of four or eight.
                std::vector<float> spreads (b % 3 == 0 ? 32 : 37, c.spreadAfter);

                if (c.spreadMovesInTheBlock)
                    spreads.back() = 0.41f;

                // The last argument promises that all spreads in the block are equal. With the
                // final one at 0.41 and the rest at 0.4, it must be false.
                ok = rig.run (spreads, ! c.spreadMovesInTheBlock);
            }

            EXPECT_TRUE (ok);
        }
    }
}

TEST (VoiceModulationBlocks, APrepareLeavesNothingOfWhatRanBefore)
{
    // The oscillator keeps lane constants for its passes (ramp lengths, smoothing, the
    // quadrature offset): a prepare for another rate, voice or waveform must give what a fresh
    // oscillator prepared so gives.
    struct Case
    {
        const char* name;
        double sampleRate;
        int voice, waveform;
    };

    const Case cases[] = {
        { "another sample rate", 44100.0, 0, VoiceModulation::sine },
        { "a much lower sample rate", 8000.0, 0, VoiceModulation::sine },
        { "the other voice", 48000.0, 1, VoiceModulation::sine },
        { "another waveform", 48000.0, 0, VoiceModulation::square },
    };

    // Gathers everything the blocks write, 224 floats a block (128 taps, then 32 each of phases,
    // waveforms and quadrature), so two runs can be compared as flat lists.
    const auto runBlocks = [] (VoiceModulation& m, juce::Random& r, int numBlocks)
    {
        std::vector<float> out;
        const std::vector<float> spreads (32, 0.15f);
        std::vector<float> taps (4 * 32), phases (32), waveforms (32), quadrature (32);

        for (int b = 0; b < numBlocks; ++b)
        {
            m.beginBlock();
            m.processBlock (spreads.data(), 32, r, taps.data(), phases.data(), waveforms.data(), quadrature.data(), true);

            for (const auto* values : { &taps, &phases, &waveforms, &quadrature })
                for (auto x : *values)
                    out.push_back (x);
        }

        return out;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Random usedRandom (5), freshRandom (9);
        VoiceModulation used, fresh;

        used.prepare (48000.0, 0, VoiceModulation::sine, usedRandom);
        used.setRate (2.0f, true);
        // Gives the oscillator a moved phase, a moving rate and filled lane constants, so there is
        // something for the second prepare to replace.
        runBlocks (used, usedRandom, 200);

        // Must come right before prepare: the earlier blocks may have used up draws, and both
        // generators have to start from seed 9 for the results to match.
        usedRandom.setSeed (9);
        used.prepare (c.sampleRate, c.voice, c.waveform, usedRandom);
        fresh.prepare (c.sampleRate, c.voice, c.waveform, freshRandom);

        for (auto* m : { &used, &fresh })
        {
            m->setRate (2.0f, true);
            // Ends the rate glide at once on both, so the comparison starts at a steady 2 Hz in
            // each.
            m->snapRate();
        }

        const auto expected = runBlocks (fresh, freshRandom, 100);
        const auto got = runBlocks (used, usedRandom, 100);
        ASSERT_EQ (expected.size(), got.size());
        auto same = true;

        for (size_t i = 0; i < got.size() && same; ++i)
            same = bitsOf (expected[i]) == bitsOf (got[i]);

        EXPECT_TRUE (same);
    }
}

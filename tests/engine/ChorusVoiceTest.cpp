/*
 * Checks one chorus voice at a time, without the engine or processor around it. A test builds one
 * or more VoiceRigs, stores raw parameter values, calls prepare, then feeds noise or silence and
 * looks at the returned wet samples or at the voice's probe. Many tests run two rigs built alike
 * that differ in a single setting, so a difference in the output can only come from that setting.
 * State carries over from one run to the next, and several tests rely on this to change a
 * parameter or drag flag halfway through a signal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/engine/VoiceRig.h"

using Voice = vortane::engine::ChorusVoice;

namespace
{
    // Starting at a later index leaves out a fade or settling time. Empty channels, or a start
    // past the end, give 0.
    float peak (const std::array<std::vector<float>, 2>& x, size_t from = 0)
    {
        float p = 0.0f;

        for (auto& ch : x)
            for (size_t i = from; i < ch.size(); ++i)
                p = std::max (p, std::abs (ch[i]));

        return p;
    }

    /** Index of the first sample where the two outputs differ, or -1. */
    long firstDifference (const std::array<std::vector<float>, 2>& a, const std::array<std::vector<float>, 2>& b)
    {
        // Channel 0 is searched to its end before channel 1, so the index is the earliest within
        // one channel, not across both. The comparison is by value: +0 and -0 count as equal,
        // which is why the bit-for-bit test below uses memcmp instead.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < std::min (a[ch].size(), b[ch].size()); ++i)
                if (a[ch][i] != b[ch][i])
                    return (long) i;

        // Outputs that agree up to the shorter length but differ in length report 0, so a
        // truncated render can't pass as identical.
        return a[0].size() == b[0].size() ? -1 : 0;
    }

    std::array<std::vector<float>, 2> silence (int samples)
    {
        return { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    }
}

//==============================================================================
TEST (ChorusVoiceDelay, AtRestTheTapOffsetsSplitTheSpaceTime)
{
    // Depth 0, detune 0, swirl 0 and one channel: the read times stay constant.
    VoiceRig rig (0, 48000.0, 256, 1);
    // With the modulation gone, what remains is a fixed offset of 0.0435 ms to either side of the
    // 5 ms space: 5 - 0.0435 = 4.9565 on the left and 5.0435 on the right.
    rig.set (Voice::depthParam, 0.0f);
    rig.set (Voice::detuneParam, 0.0f);
    rig.set (Voice::swirlParam, 0.0f);
    rig.set (Voice::spaceParam, 5.0f);
    rig.prepare();
    rig.run (silence (4800), 256);

    // The probe reports read times in samples, and 48 samples make a millisecond at 48 kHz. The
    // left tap is therefore expected near 4.9565 * 48 = 237.9 samples.
    const auto perMs = 48.0f;
    EXPECT_NEAR (4.9565f, rig.voice.getProbe().readLeft / perMs, 1e-4f);
    EXPECT_NEAR (5.0435f, rig.voice.getProbe().readRight / perMs, 1e-4f);
}

// The extremes of space are paired with full modulation, since that is where a swinging tap would
// leave the delay line: below its start at 0 ms, or past its end at 500 ms.
TEST (ChorusVoiceDelay, ReadTimesStayInsideTheLine)
{
    struct Case { float space; float depth; float detune; float swirl; };
    const Case cases[] = { { 0.0f, 1.0f, 1.0f, 1.0f }, { 0.0f, 0.0f, 0.0f, 0.0f }, { 500.0f, 1.0f, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        VoiceRig rig (1, 44100.0, 64);
        rig.set (Voice::spaceParam, c.space);
        rig.set (Voice::depthParam, c.depth);
        rig.set (Voice::detuneParam, c.detune);
        rig.set (Voice::swirlParam, c.swirl);
        rig.set (Voice::rateParam, 1.0f);
        rig.prepare();

        // The shortest read allowed is 0.1 ms, or 4.41 samples at 44.1 kHz. The longest is one
        // sample short of 0.55 s: 24255 - 1 = 24254, about 50 ms beyond the largest space tested.
        const auto minRead = 0.1f * 44.1f;
        const auto maxRead = (float) std::ceil (0.55f * 44100.0f) - 1.0f;
        const auto input = VoiceRig::noise (1);

        // Blocks of one sample let the probe be read after every sample, so a brief overshoot
        // inside a block can't go unseen. The same input sample is repeated, because only the read
        // times matter here.
        for (int n = 0; n < 20000; ++n)
        {
            rig.runBlock (input[0].data(), input[1].data(), 1);
            const auto& probe = rig.voice.getProbe();
            ASSERT_GE (probe.readLeft, minRead - 1e-3f) << "space " << c.space;
            ASSERT_GE (probe.readRight, minRead - 1e-3f) << "space " << c.space;
            ASSERT_LE (probe.readLeft, maxRead) << "space " << c.space;
            ASSERT_LE (probe.readRight, maxRead) << "space " << c.space;
        }
    }
}

// The random waveform must keep its taps separated: 0.22 between the first two and 0.18 between
// the last two, less a small allowance.
TEST (ChorusVoiceDelay, RandomTapsStayApart)
{
    VoiceRig rig (0, 48000.0, 1);
    rig.set (Voice::waveformParam, 4.0f);
    rig.set (Voice::rateParam, 0.9f);
    rig.prepare();

    const auto input = VoiceRig::noise (1);
    // A tap at or beyond 1 in magnitude is left out of the gap check, because a tap held at its
    // limit can end up closer to its partner.
    const auto clamped = [] (float t) { return std::abs (t) >= 1.0f; };
    int checked = 0;

    for (int n = 0; n < 96000; ++n)
    {
        rig.runBlock (input[0].data(), input[1].data(), 1);
        const auto& t = rig.voice.getProbe().taps;
        // Without this check, a wrong waveform index would measure the gaps of some other shape.
        ASSERT_EQ (VoiceModulation::random, rig.voice.getProbe().waveform);

        // Two taps within 0.0001 of each other part in the last spread direction, which can
        // leave them up to 0.0002 short of the gap.
        if (! clamped (t[0]) && ! clamped (t[1]))
        {
            ASSERT_GE (std::abs (t[0] - t[1]), 0.22f - 2.1e-4f) << "sample " << n;
            ++checked;
        }

        if (! clamped (t[2]) && ! clamped (t[3]))
        {
            ASSERT_GE (std::abs (t[2] - t[3]), 0.18f - 2.1e-4f) << "sample " << n;
        }
    }

    // Guards against a pass by skipping: of the 96000 samples (two seconds), more than 90000 must
    // have had both of the first two taps off the limit and so been compared.
    EXPECT_GT (checked, 90000);
}

//==============================================================================
TEST (ChorusVoiceOutput, PowerOffKeepsTheVoiceRunning)
{
    constexpr int total = 48000;
    const auto input = VoiceRig::noise (total);

    VoiceRig on (0), offThenOn (0);
    on.set (Voice::orvelParam, 1.0f);
    offThenOn.set (Voice::orvelParam, 1.0f);
    offThenOn.set (Voice::powerParam, 0.0f);
    on.prepare();
    offThenOn.prepare();

    // The noise is cut into two halves of 24000 samples, so that power can be switched between two
    // runs while the state of both rigs carries on.
    std::array<std::vector<float>, 2> firstHalf { std::vector<float> (input[0].begin(), input[0].begin() + total / 2),
                                                  std::vector<float> (input[1].begin(), input[1].begin() + total / 2) };
    std::array<std::vector<float>, 2> secondHalf { std::vector<float> (input[0].begin() + total / 2, input[0].end()),
                                                   std::vector<float> (input[1].begin() + total / 2, input[1].end()) };

    const auto referenceFirst = on.run (firstHalf, 256);
    const auto silentFirst = offThenOn.run (firstHalf, 256);
    // The reference must be audible, otherwise the silence of the other rig would prove nothing.
    EXPECT_GT (peak (referenceFirst), 0.1f);
    EXPECT_EQ (0.0f, peak (silentFirst));

    // There is no new prepare here. The later exact match needs the delay line, modulation and
    // random state to have advanced through the silent half just as in the reference rig.
    offThenOn.set (Voice::powerParam, 1.0f);
    const auto reference = on.run (secondHalf, 256);
    const auto resumed = offThenOn.run (secondHalf, 256);

    // Once the 35 ms fade-in is over, the voice sounds as if it had never been off.
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 1680; i < reference[0].size(); ++i)
            ASSERT_EQ (reference[(size_t) ch][i], resumed[(size_t) ch][i]) << "sample " << i;
}

// The inversion has to hold from the first sample and exactly, with no tolerance, because flipping
// the sign of a float loses nothing. A zero matches whichever sign it has.
TEST (ChorusVoiceOutput, PhaseInvertsTheVoice)
{
    const auto input = VoiceRig::noise (9600);
    VoiceRig normal (1), inverted (1);
    inverted.set (Voice::phaseParam, 1.0f);
    normal.prepare();
    inverted.prepare();

    const auto a = normal.run (input, 128);
    const auto b = inverted.run (input, 128);

    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < a[0].size(); ++i)
            ASSERT_EQ (a[(size_t) ch][i], -b[(size_t) ch][i]);
}

// A voice that writes its wet output directly must leave the same bytes as one that adds into a
// cleared buffer. Since 0 + -0 is +0, a plain write of -0 would differ in the sign bit alone.
TEST (ChorusVoiceOutput, AFirstVoiceWritesWhatAddingIntoZerosGivesBitForBit)
{
    // Silence through an inverted voice makes -0 samples: adding them into zeros gives +0.
    struct Case
    {
        const char* name;
        int channels;
        bool silent;
        // setUp runs before prepare, so its values are there from the start. halfway runs between
        // the two halves without a new prepare, so its change reaches a voice that is already
        // running.
        std::function<void (VoiceRig&)> setUp, halfway;
    };

    const auto none = [] (VoiceRig&) {};
    const Case cases[] = {
        { "at rest", 2, false, none, none },
        { "inverted, silent", 2, true, [] (VoiceRig& r) { r.set (Voice::phaseParam, 1.0f); }, none },
        { "inverted, silent, level moves", 2, true, [] (VoiceRig& r) { r.set (Voice::phaseParam, 1.0f); },
          [] (VoiceRig& r) { r.set (Voice::levelParam, -6.0f); } },
        { "pan moves", 2, false, none, [] (VoiceRig& r) { r.set (Voice::panParam, 0.7f); } },
        { "weave engaged", 2, false, [] (VoiceRig& r) { r.set (Voice::reactParam, 1.0f); }, none },
        { "weave engages, inverted, silent", 2, true, [] (VoiceRig& r) { r.set (Voice::phaseParam, 1.0f); },
          [] (VoiceRig& r) { r.set (Voice::reactParam, 1.0f); } },
        { "orvel on", 2, false, [] (VoiceRig& r) { r.set (Voice::orvelParam, 1.0f); }, none },
        { "one channel", 1, false, none, [] (VoiceRig& r) { r.set (Voice::levelParam, -3.0f); } },
        { "one channel, inverted, silent", 1, true, [] (VoiceRig& r) { r.set (Voice::phaseParam, 1.0f); }, none },
    };

    constexpr int length = 9600;

    for (const auto& c : cases)
    {
        // Each half has 4800 samples: exactly 150 blocks of 32, but 129 blocks of 37 with 27 left
        // over, so an uneven size is covered too.
        for (int blockSize : { 32, 37 })
        {
            const auto input = c.silent ? silence (length) : VoiceRig::noise (length);
            const auto half = [&input] (size_t from)
            {
                return std::array<std::vector<float>, 2> { std::vector<float> (input[0].begin() + (long) from, input[0].begin() + (long) from + length / 2),
                                                           std::vector<float> (input[1].begin() + (long) from, input[1].begin() + (long) from + length / 2) };
            };

            // Both rigs share seed 77 and the same channel count; writesWet is the only difference
            // between them.
            VoiceRig adds (0, 48000.0, 512, c.channels, 77), writes (0, 48000.0, 512, c.channels, 77);
            writes.writesWet = true;
            std::array<std::vector<float>, 2> out[2][2];

            for (auto* rig : { &adds, &writes })
            {
                c.setUp (*rig);
                rig->prepare();
                const auto i = rig == &adds ? 0 : 1;
                out[i][0] = rig->run (half (0), blockSize);
                c.halfway (*rig);
                out[i][1] = rig->run (half (length / 2), blockSize);
            }

            // The halves are compared separately so a failure tells whether it came before or
            // after the halfway change. memcmp sees the sign of a zero, which comparing floats
            // with == would miss.
            for (int h = 0; h < 2; ++h)
                for (size_t ch = 0; ch < 2; ++ch)
                    EXPECT_EQ (0, std::memcmp (out[0][h][ch].data(), out[1][h][ch].data(), sizeof (float) * (size_t) (length / 2)))
                        << c.name << ", blocks of " << blockSize << ", half " << h << ", channel " << ch;
        }
    }
}

// Equal seeds must repeat the output exactly, and another seed must change it for all five
// waveforms, not just for the random one.
TEST (ChorusVoiceOutput, TheSeedDecidesTheOutput)
{
    const auto input = VoiceRig::noise (24000);

    for (int waveform = 0; waveform < 5; ++waveform)
    {
        VoiceRig a (0, 48000.0, 512, 2, 1001), b (0, 48000.0, 512, 2, 1001), other (0, 48000.0, 512, 2, 1002);

        for (auto* rig : { &a, &b, &other })
        {
            rig->set (Voice::waveformParam, (float) waveform);
            rig->set (Voice::orvelParam, 1.0f);
            rig->set (Voice::swirlParam, 0.8f);
            rig->prepare();
        }

        const auto first = a.run (input, 512);
        EXPECT_EQ (-1, firstDifference (first, b.run (input, 512))) << "waveform " << waveform;
        EXPECT_NE (-1, firstDifference (first, other.run (input, 512))) << "waveform " << waveform << ", another seed";
    }
}

// Nothing is changed after prepare, so how the signal is cut into blocks must leave no trace in
// the samples. Modulation, random state and feedback all have to advance per sample for this to
// hold.
TEST (ChorusVoiceOutput, StaticSettingsDoNotDependOnTheBlockSize)
{
    const auto input = VoiceRig::noise (20000);
    std::array<std::vector<float>, 2> reference;

    // 512 has to stay first in the list: that pass fills the reference the other sizes are
    // compared with.
    for (int blockSize : { 512, 37, 1, 300 })
    {
        VoiceRig rig (1, 48000.0, 512, 2, 555);
        rig.set (Voice::waveformParam, 4.0f);
        rig.set (Voice::orvelParam, 1.0f);
        rig.set (Voice::swirlParam, 0.75f);
        rig.set (Voice::rateParam, 0.8f);
        rig.prepare();

        const auto out = rig.run (input, blockSize);

        if (blockSize == 512)
            reference = out;
        else
            EXPECT_EQ (-1, firstDifference (reference, out)) << "block size " << blockSize;
    }
}

// Two identical rigs run side by side and the dragged one is divided by the plain one, which
// leaves just the gain of the duck. The factor 0.7079 is 10^(-3/20), or -3 dB.
TEST (ChorusVoiceOutput, DraggingSpaceDucksByThreeDecibelsAndHoldsBriefly)
{
    const auto input = VoiceRig::noise (9600);
    VoiceRig plain (0), dragged (0);
    plain.prepare();
    dragged.prepare();

    // Both rigs first play the same noise untouched, so they are in the same state when the drag
    // begins.
    plain.run (input, 480);
    dragged.run (input, 480);
    dragged.dragFlags[0].store (1);
    const auto a = plain.run (input, 480);
    const auto b = dragged.run (input, 480);

    // After the 10 ms duck ramp the dragged voice is the plain one at -3 dB.
    for (size_t i = 960; i < a[0].size(); ++i)
        if (std::abs (a[0][i]) > 0.01f)
        {
            ASSERT_NEAR (0.707945764f, b[0][i] / a[0][i], 1e-3f) << "sample " << i;
        }

    // Released: the duck holds for about 10 ms, then returns over 10 ms.
    dragged.dragFlags[0].store (0);
    // The checks leave room around each edge at 48 samples per ms. The first 400 samples lie
    // inside the 480 of the hold. Hold and return end near 960, and checking resumes at 1440.
    // Samples at or below 0.01 are skipped, as dividing by them would magnify tiny differences.
    const auto c = plain.run (input, 480);
    const auto d = dragged.run (input, 480);

    for (size_t i = 0; i < 400; ++i)
        if (std::abs (c[0][i]) > 0.01f)
        {
            ASSERT_NEAR (0.707945764f, d[0][i] / c[0][i], 1e-3f) << "sample " << i;
        }

    for (size_t i = 960 + 480; i < c[0].size(); ++i)
        if (std::abs (c[0][i]) > 0.01f)
        {
            ASSERT_NEAR (1.0f, d[0][i] / c[0][i], 1e-3f) << "sample " << i;
        }
}

//==============================================================================
TEST (ChorusVoiceSwirl, FeedbackStaysBoundedAtMaximumSwirl)
{
    VoiceRig rig (1, 48000.0, 64);
    rig.set (Voice::swirlParam, 1.0f);
    rig.set (Voice::orvelParam, 1.0f);
    rig.set (Voice::detuneParam, 1.0f);
    rig.prepare();

    EXPECT_NEAR (0.945f, rig.voice.getSwirl().getFeedbackTarget(), 1e-6f);

    // One 64-sample burst is repeated, so the loop is fed the same loud material over and over
    // while the feedback builds up.
    const auto loud = VoiceRig::noise (64, 4.0f);
    float largest = 0.0f;

    for (int block = 0; block < 48000 * 4 / 64; ++block)
    {
        // Of the 3000 blocks (four seconds), those up to number 1500 carry noise and the rest
        // silence. The silent part shows whether the feedback still grows by itself once the input
        // stops.
        const auto quiet = block > 48000 * 2 / 64;
        std::vector<float> zeros (64, 0.0f);
        rig.runBlock (quiet ? zeros.data() : loud[0].data(), quiet ? zeros.data() : loud[1].data(), 64);

        // The feedback target above is 0.945, yet the probed peak may not pass 0.92; the extra
        // 1e-6 allows for rounding.
        ASSERT_LE (rig.voice.getProbe().feedbackPeak, 0.92f + 1e-6f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                const auto v = rig.wet.getSample (ch, i);
                // This needs its own check: std::max keeps its first argument when the second is
                // NaN, so a NaN would never show up in largest.
                ASSERT_TRUE (std::isfinite (v));
                largest = std::max (largest, std::abs (v));
            }
    }

    EXPECT_LT (largest, 16.0f);
}

// The same jump from 0.2 to 0.9 is made with the drag flag clear and set. Only the first may start
// a crossfade, and both must end at 0.9.
TEST (ChorusVoiceSwirl, AJumpByAutomationCrossfadesButADragFollows)
{
    for (auto dragging : { false, true })
    {
        VoiceRig rig (0, 48000.0, 480);
        rig.set (Voice::swirlParam, 0.2f);
        rig.prepare();

        const auto input = VoiceRig::noise (480);
        // One block at the old value comes first, so that the next value is a jump during playback
        // and not a starting point. The drag flag must be set before the block that sees the jump.
        rig.runBlock (input[0].data(), input[1].data(), 480);

        rig.dragFlags[2].store (dragging ? 1 : 0);
        rig.set (Voice::swirlParam, 0.9f);
        rig.runBlock (input[0].data(), input[1].data(), 480);
        EXPECT_EQ (! dragging, rig.voice.getSwirl().isCrossfading());

        // 55 ms = 2640 samples from the block that saw the jump.
        for (int i = 0; i < 4; ++i)
            rig.runBlock (input[0].data(), input[1].data(), 480);

        // Five blocks have run since the jump, 2400 of the 2640 samples, so the fade must still be
        // going. The sixth brings it to 2880, past the end.
        EXPECT_EQ (! dragging, rig.voice.getSwirl().isCrossfading());
        rig.runBlock (input[0].data(), input[1].data(), 480);
        EXPECT_FALSE (rig.voice.getSwirl().isCrossfading());
        EXPECT_FLOAT_EQ (0.9f, rig.voice.getSwirl().getFrom());
    }
}

// A reset must not leave a half-finished fade behind: the swirl takes its new value at once, and
// the delay memory is emptied.
TEST (ChorusVoiceSwirl, ResetEndsACrossfadeAtOnce)
{
    VoiceRig rig (0, 48000.0, 480);
    rig.set (Voice::swirlParam, 0.0f);
    rig.prepare();

    const auto input = VoiceRig::noise (480);
    rig.runBlock (input[0].data(), input[1].data(), 480);
    rig.set (Voice::swirlParam, 1.0f);
    rig.runBlock (input[0].data(), input[1].data(), 480);
    // Makes sure a crossfade is really under way, or the reset would have nothing to end.
    ASSERT_TRUE (rig.voice.getSwirl().isCrossfading());

    rig.voice.reset (rig.random);
    EXPECT_FALSE (rig.voice.getSwirl().isCrossfading());
    EXPECT_FLOAT_EQ (1.0f, rig.voice.getSwirl().getSwirlValue());

    // Silent after a reset: nothing of the earlier signal remains.
    const auto out = rig.run (silence (4800), 480);
    // Exactly zero, not just quiet: any leftover in the delay or feedback path would show within
    // these 100 ms.
    EXPECT_EQ (0.0f, peak (out));
}

// While the counter set at transport start is running, the feedback is scaled to 0.35 of its
// normal value. The second rig, without the counter, supplies that normal value.
TEST (ChorusVoiceSwirl, TransportStartHoldsTheFeedbackDown)
{
    VoiceRig held (0), free (0);

    for (auto* rig : { &held, &free })
    {
        rig->set (Voice::swirlParam, 0.6f);
        rig->prepare();
    }

    // 2880 samples are 60 ms at 48 kHz, so the 480-sample block that follows lies well inside the
    // hold.
    held.transportStartCounter = 2880;
    const auto input = VoiceRig::noise (480);
    held.runBlock (input[0].data(), input[1].data(), 480);
    free.runBlock (input[0].data(), input[1].data(), 480);

    EXPECT_NEAR (0.35f * free.voice.getProbe().feedback, held.voice.getProbe().feedback, 1e-6f);
}

//==============================================================================
TEST (ChorusVoiceRate, TempoSyncFollowsTheHostAndFallsBackAt120)
{
    VoiceRig rig (1);
    rig.set (Voice::timeParam, 1.0f);
    rig.set (Voice::rateBpmParam, 1.0f);   // "2 Bars"
    rig.set (Voice::detuneParam, 0.0f);
    rig.prepare();

    // Two bars of four beats are 8 beats. At 120 BPM they last 4 s, giving 0.25 Hz; at 90 BPM they
    // last 5.33 s, giving 0.1875 Hz. A tempo of 0 must give the 120 BPM rate again.
    EXPECT_FLOAT_EQ (0.25f, rig.voice.getModulation().getRateTarget());

    rig.voice.updateLfoRate (90.0, true);
    EXPECT_FLOAT_EQ (0.1875f, rig.voice.getModulation().getRateTarget());

    rig.voice.updateLfoRate (0.0, true);
    EXPECT_FLOAT_EQ (0.25f, rig.voice.getModulation().getRateTarget());

    // A voice in Hz mode ignores the tempo.
    rig.set (Voice::timeParam, 0.0f);
    // If the tempo still counted, 200 BPM would give 200 / 480 = 0.417 Hz for two bars, clearly
    // apart from the 0.3 Hz expected of this raw rate.
    rig.set (Voice::rateParam, 0.5f);
    rig.voice.updateLfoRate (200.0, true);
    EXPECT_NEAR (0.3f, rig.voice.getModulation().getRateTarget(), 1e-5f);
}

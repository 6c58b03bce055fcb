#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/engine/VoiceRig.h"
#include "tests/engine/voicereference/ChorusVoice.h"

namespace
{
using FastRig = VoiceRig;
using ReferenceRig = BasicVoiceRig<voicereference::ChorusVoice>;
using Voice = vortane::engine::ChorusVoice;

uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

struct Case
{
    int voiceIndex;
    double sampleRate;
    int maxBlock, channels;
    juce::int64 seed;
    float seconds;
};

/** Drives the optimised voice and the reference copy through the same randomised run of
    parameter moves, drags, waveform requests, tempo changes, transport starts and resets. */
class VoicePair
{
public:
    explicit VoicePair (const Case& c)
        : fast (c.voiceIndex, c.sampleRate, c.maxBlock, c.channels, c.seed),
          reference (c.voiceIndex, c.sampleRate, c.maxBlock, c.channels, c.seed),
          script (c.seed * 31 + 5)
    {
    }

    void set (Voice::Parameter p, float value)
    {
        fast.set (p, value);
        reference.set ((voicereference::ChorusVoice::Parameter) p, value);
    }

    void setDrag (int index, bool on)
    {
        fast.dragFlags[(size_t) index].store (on ? 1 : 0);
        reference.dragFlags[(size_t) index].store (on ? 1 : 0);
    }

    void requestWaveform (float value)
    {
        set (Voice::waveformParam, value);
        requestWaveformOnly (value);
    }

    /** The oscillator's request alone: the parameter listener may make it blocks after the
        audio thread has read the moved parameter. */
    void requestWaveformOnly (float value)
    {
        fast.voice.requestWaveform (value);
        reference.voice.requestWaveform (value);
    }

    void setTempo (double bpm)
    {
        fast.hostBpm = reference.hostBpm = bpm;
        fast.voice.updateLfoRate (bpm, false);
        reference.voice.updateLfoRate (bpm, false);
    }

    void prepare()
    {
        fast.prepare();
        reference.prepare();
    }

    /** Applies a random handful of changes, as a host and a user would between blocks. */
    void moveParameters()
    {
        const auto chance = [this] (float p) { return script.nextFloat() < p; };
        const auto voice = fast.voice.getVoiceIndex();

        if (chance (0.06f))
            requestWaveform (script.nextFloat() * 4.9f);

        if (chance (0.08f))
            set (Voice::swirlParam, chance (0.5f) ? script.nextFloat() : juce::jlimit (0.0f, 1.0f, fast.params[Voice::swirlParam].load() + 0.02f * (script.nextFloat() - 0.5f)));

        if (chance (0.04f))
            setDrag (2 + voice, ! fast.dragFlags[(size_t) (2 + voice)].load());

        // Space over its whole range: both ends, jumps and small moves.
        if (chance (0.08f))
        {
            const auto kind = script.nextInt (8);
            const auto step = juce::jlimit (0.0f, 500.0f, fast.params[Voice::spaceParam].load() + 4.0f * (script.nextFloat() - 0.5f));
            set (Voice::spaceParam, kind == 0 ? 0.0f : kind == 1 ? 500.0f : kind < 4 ? 500.0f * script.nextFloat() : step);
        }

        // The global chain's width and vintage terms.
        if (chance (0.05f))
            fast.widthTerm = reference.widthTerm = chance (0.3f) ? (float) script.nextInt (2) : script.nextFloat();

        if (chance (0.05f))
            fast.vintageTerm = reference.vintageTerm = chance (0.3f) ? (float) script.nextInt (2) : script.nextFloat();

        if (chance (0.04f))
            setDrag (voice, ! fast.dragFlags[(size_t) voice].load());

        if (chance (0.08f))
            set (Voice::detuneParam, script.nextFloat());

        if (chance (0.06f))
            set (Voice::depthParam, script.nextFloat());

        if (chance (0.05f))
            set (Voice::reactParam, chance (0.5f) ? 0.0f : script.nextFloat());

        if (chance (0.04f))
            set (Voice::orvelParam, chance (0.5f) ? 1.0f : 0.0f);

        if (chance (0.02f))
            set (Voice::powerParam, chance (0.7f) ? 1.0f : 0.0f);

        if (chance (0.02f))
            set (Voice::phaseParam, chance (0.5f) ? 1.0f : 0.0f);

        if (chance (0.04f))
            set (Voice::panParam, 2.0f * script.nextFloat() - 1.0f);

        if (chance (0.04f))
            set (Voice::levelParam, chance (0.1f) ? -100.0f : -30.0f + 36.0f * script.nextFloat());

        if (chance (0.03f))
            set (Voice::timeParam, chance (0.5f) ? 1.0f : 0.0f);

        if (chance (0.05f))
            set (Voice::rateParam, chance (0.1f) ? 1.0f : script.nextFloat());

        if (chance (0.04f))
            set (Voice::rateBpmParam, script.nextFloat());

        if (chance (0.05f))
            setTempo (40.0 + 200.0 * script.nextDouble());

        if (chance (0.01f))
            fast.transportStartCounter = reference.transportStartCounter = script.nextInt (4000);

        // Resets, more often while the weave stage is engaged.
        const auto engaged = fast.voice.getWeave().isEngaged();

        if (chance (engaged ? 0.02f : 0.005f))
        {
            resetsWhileEngaged += engaged ? 1 : 0;
            fast.voice.reset (fast.random);
            reference.voice.reset (reference.random);
        }
    }

    /** Runs one block of a random length; returns false at the first difference. */
    bool runBlock (const std::vector<float>& left, const std::vector<float>& right, int start, int n)
    {
        fast.runBlock (left.data() + start, right.data() + start, n);
        reference.runBlock (left.data() + start, right.data() + start, n);

        for (int ch = 0; ch < fast.wet.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                if (bitsOf (fast.wet.getSample (ch, i)) != bitsOf (reference.wet.getSample (ch, i)))
                {
                    ADD_FAILURE() << "channel " << ch << " sample " << (start + i) << ": " << fast.wet.getSample (ch, i)
                                  << " vs " << reference.wet.getSample (ch, i);
                    return false;
                }

        const auto& a = fast.voice.getProbe();
        const auto& b = reference.voice.getProbe();
        const float pairs[][2] = { { a.readLeft, b.readLeft }, { a.readRight, b.readRight },
                                   { a.taps[0], b.taps[0] }, { a.taps[1], b.taps[1] },
                                   { a.taps[2], b.taps[2] }, { a.taps[3], b.taps[3] },
                                   { a.feedback, b.feedback }, { a.feedbackPeak, b.feedbackPeak },
                                   { a.tapDirection, b.tapDirection },
                                   { fast.voice.depthRamp.getCurrentValue(), reference.voice.depthRamp.getCurrentValue() },
                                   { fast.voice.orvelRamp.getCurrentValue(), reference.voice.orvelRamp.getCurrentValue() } };

        for (const auto& p : pairs)
            if (bitsOf (p[0]) != bitsOf (p[1]))
            {
                ADD_FAILURE() << "probe differs at block ending " << (start + n) << ": " << p[0] << " vs " << p[1];
                return false;
            }

        if (a.waveform != b.waveform)
        {
            ADD_FAILURE() << "waveform differs at block ending " << (start + n);
            return false;
        }

        return true;
    }

    FastRig fast;
    ReferenceRig reference;
    juce::Random script;
    int resetsWhileEngaged = 0;
};
}

//==============================================================================
TEST (VoiceReference, MatchesTheReferenceBitForBitUnderMovingParameters)
{
    const Case cases[] = {
        { 0, 48000.0,  512, 2, 11, 0.5f },
        { 1, 48000.0,  512, 2, 12, 0.5f },
        { 0, 44100.0,   37, 2, 13, 0.3f },
        { 1, 96000.0,  256, 2, 14, 0.25f },
        { 0, 192000.0, 1024, 2, 15, 0.12f },
        { 1, 8000.0,    64, 2, 16, 1.0f },
        { 0, 22050.0,  128, 1, 17, 0.4f },
        { 1, 32000.0,    1, 2, 18, 0.05f },
        { 0, 1000.0,    16, 2, 19, 2.0f },      // main-delay reads below one sample
        { 1, 30.0,       4, 2, 20, 20.0f },     // followers too short to ramp
    };

    auto resetsWhileEngaged = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "voice " << c.voiceIndex << " at " << c.sampleRate << " Hz, blocks up to "
                                         << c.maxBlock << ", " << c.channels << " channels");
        VoicePair pair (c);

        // Start from the default preset's settings of the voice.
        pair.set (Voice::swirlParam, c.voiceIndex == 0 ? 0.1f : 0.23f);
        pair.set (Voice::orvelParam, c.voiceIndex == 0 ? 1.0f : 0.0f);
        pair.requestWaveform (c.voiceIndex == 0 ? 0.0f : 1.0f);
        pair.prepare();

        const auto total = (int) (c.seconds * c.sampleRate);
        const auto input = VoiceRig::noise (total, 0.7f, c.seed);

        for (int start = 0; start < total;)
        {
            const auto n = std::min (total - start, 1 + pair.script.nextInt (c.maxBlock));

            if (! pair.runBlock (input[0], input[1], start, n))
                break;

            pair.moveParameters();
            start += n;
        }

        resetsWhileEngaged += pair.resetsWhileEngaged;
    }

    EXPECT_GE (resetsWhileEngaged, 10);
}

TEST (VoiceReference, EveryWaveformAndSwirlJumpMatchesTheReference)
{
    // Each waveform held, then a swirl jump with its cross-fade, then a change of waveform.
    for (int waveform = 0; waveform < 5; ++waveform)
    {
        SCOPED_TRACE (testing::Message() << "waveform " << waveform);
        VoicePair pair ({ waveform % 2, 48000.0, 300, 2, 100 + waveform, 0.0f });
        pair.requestWaveform ((float) waveform);
        pair.set (Voice::rateParam, 0.8f);
        pair.prepare();

        const auto input = VoiceRig::noise (24000, 0.7f, waveform);

        for (int start = 0, block = 0; start < 24000; ++block)
        {
            const auto n = std::min (24000 - start, 300);

            if (! pair.runBlock (input[0], input[1], start, n))
                break;

            if (block == 10)
                pair.set (Voice::swirlParam, 0.9f);

            if (block == 40)
                pair.requestWaveform ((float) ((waveform + 2) % 5));

            if (block == 50)
                pair.set (Voice::swirlParam, 0.3f);

            start += n;
        }
    }
}

TEST (VoiceReference, OrvelSwitchedOnAfterAStretchOffMatchesTheReference)
{
    // While orvel rests at 0 (and the weave stage rests) the voice skips the choruses' output,
    // but not their oscillators, lines and feedback: switching orvel on after any stretch, a
    // sample or a second, gives the reference's samples from the first one on.
    struct OrvelCase
    {
        int voiceIndex, blockSize;
        int offAt, onAt;            // samples where orvel switches off (0: off from the start) and on
        float swirl, react;
    };

    const OrvelCase cases[] = {
        { 0, 512,    0,     1, 0.1f,  0.0f },
        { 1, 512,    0,     3, 0.23f, 0.0f },
        { 0,  37,    0,    40, 0.6f,  0.0f },
        { 1,  64,    0,   511, 0.95f, 0.0f },
        { 0, 512,    0,  4096, 0.23f, 0.0f },
        { 1, 256,    0,  9000, 0.1f,  0.0f },
        { 0, 512,    0, 48000, 0.8f,  0.0f },
        { 1, 128,    0, 12000, 0.5f,  0.7f },     // the weave stage engages while orvel is off
        { 0, 512, 1000,  6000, 0.3f,  0.0f },     // orvel's fall ends inside a block
        { 1, 100, 2000,  5843, 0.9f,  0.0f },     // back on 3 samples after the fall ended
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "voice " << c.voiceIndex << ", blocks of " << c.blockSize << ", orvel off at "
                                         << c.offAt << " and on at " << c.onAt << ", swirl " << c.swirl << ", react " << c.react);
        VoicePair pair ({ c.voiceIndex, 48000.0, c.blockSize, 2, 300 + c.onAt, 0.0f });
        pair.set (Voice::orvelParam, c.offAt > 0 ? 1.0f : 0.0f);
        pair.set (Voice::swirlParam, c.swirl);
        pair.set (Voice::reactParam, c.react);
        pair.prepare();

        const auto total = c.onAt + 24000;
        const auto input = VoiceRig::noise (total, 0.7f, c.onAt);

        for (int start = 0; start < total;)
        {
            // Blocks end where orvel switches, so that it does on the very sample.
            auto n = std::min (total - start, c.blockSize);

            for (auto at : { c.offAt, c.onAt })
                if (at > start)
                    n = std::min (n, at - start);

            if (! pair.runBlock (input[0], input[1], start, n))
                break;

            start += n;

            if (start == c.offAt)
                pair.set (Voice::orvelParam, 0.0f);

            if (start == c.onAt)
                pair.set (Voice::orvelParam, 1.0f);
        }
    }
}

TEST (VoiceReference, ControlsMovedAfterALongRestMatchTheReference)
{
    // Small blocks at rest keep what they found (resting followers, a resting weave stage and
    // its inputs, the block decisions of a resting voice); a move after a long rest, a move back
    // after the next rest, or a reset or tempo change in it, must reach the very next block as in
    // the reference.
    enum class Kind { parameter, reset, tempo, waveform, lateWaveformRequest, widthTerm, vintageTerm, spaceDrag, swirlDrag,
                      transport };

    struct Move
    {
        const char* what;
        Kind kind;
        Voice::Parameter parameter;     // for Kind::parameter
        float value, back;
        int requestAfter = 0;           // blocks, for Kind::lateWaveformRequest
    };

    const Move moves[] = {
        { "detune", Kind::parameter, Voice::detuneParam, 0.7f, 0.0f },
        { "depth", Kind::parameter, Voice::depthParam, 0.2f, 1.0f },
        { "space, a jump", Kind::parameter, Voice::spaceParam, 300.0f, 5.0f },
        { "space, a step", Kind::parameter, Voice::spaceParam, 9.0f, 5.0f },
        { "react, engaging the weave and leaving it", Kind::parameter, Voice::reactParam, 0.8f, 0.0f },
        { "react, below engaging", Kind::parameter, Voice::reactParam, 0.0004f, 0.0f },
        { "rate", Kind::parameter, Voice::rateParam, 0.9f, 0.5f },
        { "swirl", Kind::parameter, Voice::swirlParam, 0.95f, 0.1f },
        { "pan", Kind::parameter, Voice::panParam, -0.5f, 0.0f },
        { "level", Kind::parameter, Voice::levelParam, -12.0f, 0.0f },
        { "orvel", Kind::parameter, Voice::orvelParam, 1.0f, 0.0f },
        { "power", Kind::parameter, Voice::powerParam, 0.0f, 1.0f },
        { "phase", Kind::parameter, Voice::phaseParam, 1.0f, 0.0f },
        { "reset", Kind::reset, Voice::numParams, 0.0f, 0.0f },
        { "tempo", Kind::tempo, Voice::numParams, 97.0f, 120.0f },
        { "waveform", Kind::waveform, Voice::numParams, 3.0f, 0.0f },
        { "waveform, its request three blocks after the parameter", Kind::lateWaveformRequest, Voice::numParams, 3.0f, 0.0f, 3 },
        { "waveform, its request ten blocks after the parameter", Kind::lateWaveformRequest, Voice::numParams, 3.0f, 0.0f, 10 },
        { "width term", Kind::widthTerm, Voice::numParams, 0.25f, 1.0f },
        { "vintage term", Kind::vintageTerm, Voice::numParams, 0.6f, 0.0f },
        { "space drag", Kind::spaceDrag, Voice::numParams, 1.0f, 0.0f },
        { "swirl drag", Kind::swirlDrag, Voice::numParams, 1.0f, 0.0f },
        { "transport start", Kind::transport, Voice::numParams, 3000.0f, 700.0f },
    };

    const auto apply = [] (VoicePair& pair, const Move& move, float value)
    {
        const auto voice = pair.fast.voice.getVoiceIndex();

        switch (move.kind)
        {
            case Kind::parameter:   pair.set (move.parameter, value); break;
            case Kind::tempo:       pair.setTempo (value); break;
            case Kind::waveform:    pair.requestWaveform (value); break;
            case Kind::lateWaveformRequest: pair.set (Voice::waveformParam, value); break;
            case Kind::widthTerm:   pair.fast.widthTerm = pair.reference.widthTerm = value; break;
            case Kind::vintageTerm: pair.fast.vintageTerm = pair.reference.vintageTerm = value; break;
            case Kind::spaceDrag:   pair.setDrag (voice, value != 0.0f); break;
            case Kind::swirlDrag:   pair.setDrag (2 + voice, value != 0.0f); break;
            case Kind::transport:   pair.fast.transportStartCounter = pair.reference.transportStartCounter = (int) value; break;
            case Kind::reset:
                pair.fast.voice.reset (pair.fast.random);
                pair.reference.voice.reset (pair.reference.random);
                break;
        }
    };

    for (int voice = 0; voice < 2; ++voice)
        for (const auto& move : moves)
        {
            SCOPED_TRACE (testing::Message() << "voice " << voice << ", " << move.what);
            VoicePair pair ({ voice, 48000.0, 32, 2, 400 + voice, 0.0f });
            pair.set (Voice::timeParam, 1.0f);
            pair.prepare();

            const auto total = 96000;
            const auto input = VoiceRig::noise (total, 0.7f, voice + 7);

            for (int start = 0, block = 0; start < total; ++block)
            {
                const auto n = std::min (total - start, block % 7 == 3 ? 5 : 32);

                if (! pair.runBlock (input[0], input[1], start, n))
                    break;

                start += n;

                if (block == 900 || block == 1900)
                    apply (pair, move, block == 900 ? move.value : move.back);

                // The processor's listener may pass a request on blocks after the audio thread read the
                // moved parameter, into a resting block.
                if (move.kind == Kind::lateWaveformRequest
                    && (block == 900 + move.requestAfter || block == 1900 + move.requestAfter))
                    pair.requestWaveformOnly (block < 1900 ? move.value : move.back);
            }
        }
}

TEST (VoiceReference, ResetsAndPreparationsAmongBlocksHeldStillMatchTheReference)
{
    // Controls held still, so that block after block takes the same pass and keeps its followers
    // and terms from the last block; a reset or a new preparation (at another rate: other ramp
    // lengths) in the middle of it must start the voice afresh all the same, down to the resting
    // weave stage's targets, which the last round hears by engaging it.
    struct HeldCase
    {
        int voiceIndex, blockSize;
        double rateAfter;           // 0: a reset; else prepared again at this rate
        float depth, detune, react;
        float space = 5.0f;         // 500: reads reach past what a line prepared at 48 kHz holds
        float swirlAfter = -1.0f;   // 0..1: the swirl jumps there and back with each reset or preparation,
                                    // so the first block after it starts a cross-fade
    };

    const HeldCase cases[] = {
        { 0,  32,     0.0, 1.0f, 0.0f, 0.0f },
        { 1, 512,     0.0, 0.4f, 0.6f, 0.0f },
        { 0,  37,     0.0, 0.8f, 0.2f, 0.0f },      // a few samples left over after the whole fours
        { 1,  32, 96000.0, 1.0f, 0.0f, 0.0f },
        { 0,  64, 44100.0, 0.6f, 0.9f, 0.0f },
        { 1,  32,    60.0, 1.0f, 0.3f, 0.0f },      // followers too short to ramp after it
        { 0,  32,     0.0, 1.0f, 0.5f, 0.0004f },   // react just below engaging the weave stage
        { 1,  32, 44100.0, 1.0f, 0.5f, 0.0004f },
        { 0, 1024, 96000.0, 1.0f, 0.2f, 0.0f, 500.0f },
        { 0,  64,     0.0, 0.7f, 0.4f, 0.0f, 40.0f, 0.8f },
        { 0,  64, 44100.0, 0.7f, 0.4f, 0.0f, 40.0f, 0.8f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "voice " << c.voiceIndex << ", blocks of " << c.blockSize << ", "
                                         << (c.rateAfter > 0.0 ? "prepared again at " + juce::String (c.rateAfter) + " Hz" : juce::String ("reset")));
        VoicePair pair ({ c.voiceIndex, 48000.0, c.blockSize, 2, 400 + c.blockSize, 0.0f });
        pair.set (Voice::swirlParam, 0.23f);
        pair.set (Voice::depthParam, c.depth);
        pair.set (Voice::detuneParam, c.detune);
        pair.set (Voice::reactParam, c.react);
        pair.set (Voice::spaceParam, c.space);
        pair.prepare();

        const auto total = 40 * c.blockSize;
        const auto input = VoiceRig::noise (total, 0.7f, c.blockSize);

        for (int round = 0; round < 4; ++round)
        {
            if (round == 3)
                pair.set (Voice::reactParam, 0.8f);

            for (int start = 0; start < total; start += c.blockSize)
                ASSERT_TRUE (pair.runBlock (input[0], input[1], start, c.blockSize)) << "round " << round;

            if (round == 3)
                break;

            if (c.rateAfter > 0.0)
            {
                pair.fast.sampleRate = pair.reference.sampleRate = round % 2 == 0 ? c.rateAfter : 48000.0;
                pair.prepare();
            }
            else
            {
                pair.fast.voice.reset (pair.fast.random);
                pair.reference.voice.reset (pair.reference.random);
            }

            if (c.swirlAfter >= 0.0f)
                pair.set (Voice::swirlParam, round % 2 == 0 ? c.swirlAfter : 0.23f);
        }
    }
}

/*
 * Checks which tempo a synced chorus voice runs at as the host's play head changes. The parameters
 * are set before prepareToPlay; after that, each change of tempo is followed by one silent block,
 * in which the processor can pick it up, and the rate targets are read after that block. The steps
 * build on one another: the 90 BPM set first is the tempo that must outlast the zero, missing and
 * unavailable ones that follow.
 */
#include <gtest/gtest.h>

#include "engine/ChorusVoice.h"
#include "processor/VortaneAudioProcessor.h"
#include "tests/frame/TestPlayHead.h"

using namespace vortane::engine;

namespace
{
    void setPlain (VortaneAudioProcessor& p, const char* id, float plainValue)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (nullptr, parameter) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void runBlock (VortaneAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }
}

TEST (VoiceTempo, SyncedRatesFollowTheHostTempoAndIgnoreTempoZero)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor;
    TestPlayHead playHead;
    playHead.playing = true;
    processor.setPlayHead (&playHead);

    setPlain (processor, "timeOne", 1.0f);
    setPlain (processor, "rateBpmOne", 1.0f);     // "2 Bars"
    setPlain (processor, "detuneOne", 0.0f);
    setPlain (processor, "timeTwo", 0.0f);
    setPlain (processor, "rateTwo", 0.5f);
    setPlain (processor, "detuneTwo", 0.0f);
    processor.prepareToPlay (48000.0, 256);

    const auto rateOne = [&] { return processor.voiceOne->getModulation().getRateTarget(); };
    const auto rateTwo = [&] { return processor.voiceTwo->getModulation().getRateTarget(); };

    // Two bars of four beats are 8 beats: at 120 BPM they last 4 s, which is 0.25 Hz, and at 90
    // BPM 5.33 s, which is 0.1875 Hz.
    EXPECT_FLOAT_EQ (0.25f, rateOne());

    playHead.bpm = 90.0;
    runBlock (processor);
    EXPECT_FLOAT_EQ (0.1875f, rateOne());
    EXPECT_NEAR (0.3f, rateTwo(), 1e-5f);

    // Tempo 0, no tempo, or no position at all: the last tempo stands.
    playHead.bpm = 0.0;
    runBlock (processor);
    EXPECT_FLOAT_EQ (0.1875f, rateOne());

    playHead.bpm = {};
    runBlock (processor);
    EXPECT_FLOAT_EQ (0.1875f, rateOne());

    playHead.available = false;
    runBlock (processor);
    EXPECT_FLOAT_EQ (0.1875f, rateOne());

    // Without a play head the tempo is 120 BPM after a reset.
    processor.setPlayHead (nullptr);
    processor.reset();
    runBlock (processor);
    EXPECT_FLOAT_EQ (0.25f, rateOne());
}

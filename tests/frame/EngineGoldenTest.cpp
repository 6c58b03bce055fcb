// Whole-engine golden renders: each scenario runs a few seconds of audio through a freshly built
// processor and hashes every output bit. Any change that moves a single output bit changes a hash;
// a change that is meant to move the output records new hashes here.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ChorusVoice.h"
#include "processor/VortaneAudioProcessor.h"
#include "tests/frame/TestPlayHead.h"
#include "tests/support/GoldenRender.h"

using namespace vortane::engine;

namespace
{
/** The golden hash of every channel of the audio. */
uint64_t hashOf (const juce::AudioBuffer<float>& audio)
{
    auto hash = golden::emptyHash;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        hash = golden::hashOf (audio.getReadPointer (c), audio.getNumSamples(), hash);

    return hash;
}

juce::AudioBuffer<float> makeInput (int channels, int samples, double sampleRate)
{
    juce::AudioBuffer<float> audio (channels, samples);
    golden::makeInput (channels, samples, sampleRate, [&] (int c, int i, float x) { audio.setSample (c, i, x); });
    return audio;
}

using Settings = std::vector<std::pair<const char*, float>>;    // parameter ID, normalised value

/** Every voice and global control but weave away from its default, none at an end of its range. */
const Settings midway {
    { "swirlOne", 0.55f }, { "swirlTwo", 0.68f },
    { "orvelTwo", 1.0f }, { "depthOne", 0.7f }, { "depthTwo", 0.35f }, { "detuneOne", 0.8f },
    { "spaceOne", 0.1f }, { "panOne", 0.3f }, { "width", 0.7f }, { "vintage", 1.0f }, { "sat", 0.3f },
    { "tilt", 0.6f }, { "depth", 0.4f }, { "mix", 0.8f },
};

/** Both voices and the global chain at their heaviest. */
const Settings worstCase {
    { "reactOne", 1.0f }, { "reactTwo", 1.0f }, { "swirlOne", 1.0f }, { "swirlTwo", 1.0f },
    { "orvelOne", 1.0f }, { "orvelTwo", 1.0f }, { "sat", 0.6f }, { "vintage", 1.0f },
    { "hpf", 0.3f }, { "lpf", 0.7f }, { "safeLimiterMode", 1.0f },
};

/** Controls that set coefficients through the engine's own exponential and tangent (the rate
    curve and detune, weave and its shelves, the filters' cutoffs, the levels, saturation and the
    tone shelves), each stepped on between blocks by its own irrational fraction of its range, so
    that a few seconds meet thousands of settings of every one. */
void sweepControls (VortaneAudioProcessor& processor, int block)
{
    static const std::pair<const char*, double> steps[] {
        { "rateOne", 0.41421356 }, { "rateTwo", 0.73205081 }, { "detuneOne", 0.23606798 }, { "detuneTwo", 0.64575131 },
        { "reactOne", 0.31662479 }, { "reactTwo", 0.60555128 }, { "levelOne", 0.12310563 }, { "levelTwo", 0.35889894 },
        { "level", 0.79583152 }, { "hpf", 0.38516481 }, { "lpf", 0.56776436 }, { "sat", 0.08276253 },
        { "tilt", 0.40312424 }, { "depth", 0.55743852 },
    };

    for (const auto& [id, step] : steps)
        processor.parameters.getParameter (id)->setValueNotifyingHost ((float) std::fmod (step * block, 1.0));
}

/** Host and user moves between blocks, drawn from a seeded script: jumps and small steps of
    the voice and global parameters over their whole ranges, waveform changes, drags of the
    space and swirl controls, tempo changes, transport starts and engine resets. */
class Automation
{
public:
    Automation (VortaneAudioProcessor& p, TestPlayHead& h, juce::int64 seed, float rate)
        : processor (p), head (h), script (seed), busy (rate) {}

    void moveBetweenBlocks()
    {
        for (const auto* suffix : { "One", "Two" })
        {
            const juce::String s (suffix);
            jumpOrStep ("swirl" + s, 0.08f);
            jumpOrStep ("space" + s, 0.08f);
            jumpOrStep ("detune" + s, 0.06f);
            jumpOrStep ("depth" + s, 0.06f);
            jumpOrStep ("rate" + s, 0.05f);
            jumpOrStep ("rateBpm" + s, 0.04f);
            jumpOrStep ("pan" + s, 0.04f);
            jumpOrStep ("level" + s, 0.04f);

            if (chance (0.05f))
                set ("react" + s, chance (0.3f) ? 0.0f : script.nextFloat());

            if (chance (0.05f))
                set ("waveform" + s, (float) script.nextInt (5) / 4.0f);

            for (const auto* toggle : { "orvel", "phase", "time" })
                if (chance (0.02f))
                    set (toggle + s, chance (0.5f) ? 1.0f : 0.0f);

            // A voice switched off adds nothing, so it comes back on soon.
            if (chance (0.02f))
                set ("power" + s, chance (0.8f) ? 1.0f : 0.0f);
        }

        for (const auto* id : { "width", "sat", "tilt", "depth", "mix", "hpf", "lpf", "level" })
            jumpOrStep (id, 0.03f);

        if (chance (0.03f))
            set ("vintage", chance (0.5f) ? 1.0f : 0.0f);

        if (chance (0.02f))
            set ("safeLimiterMode", (float) script.nextInt (3) / 2.0f);

        // A bypassed block shows only the input, so the bypass lasts one block.
        if (bypassed || chance (0.01f))
        {
            bypassed = ! bypassed;
            set ("bypassOn", bypassed ? 1.0f : 0.0f);
        }

        // Drags start now and then and last a few blocks.
        for (auto& flag : processor.dragFlags)
            if (chance (flag.load() != 0 ? 0.2f : 0.02f))
                flag.store (flag.load() != 0 ? 0 : 1);

        if (chance (0.03f))
            head.bpm = 50.0 + 190.0 * script.nextDouble();

        if (chance (0.02f))
            head.playing = ! head.playing;

        // Engine resets now and then, and once while voice One's weave stage is engaged.
        const auto engaged = processor.voiceOne->getWeave().isEngaged();

        if (chance (0.004f) || (engaged && ! resetWhileEngaged && ++engagedBlocks > 100))
        {
            resetWhileEngaged = resetWhileEngaged || engaged;
            processor.reset();
        }
    }

private:
    bool chance (float p) { return script.nextFloat() < p * busy; }

    void set (const juce::String& id, float normalised)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    }

    void jumpOrStep (const juce::String& id, float p)
    {
        if (! chance (p))
            return;

        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        set (id, chance (0.5f) ? script.nextFloat() : parameter->getValue() + 0.04f * (script.nextFloat() - 0.5f));
    }

    VortaneAudioProcessor& processor;
    TestPlayHead& head;
    juce::Random script;
    float busy;
    bool bypassed = false;
    int engagedBlocks = 0;

public:
    bool resetWhileEngaged = false;
};

struct Scenario
{
    const char* name;
    double sampleRate;
    int preparedBlock;
    std::vector<int> hostBlocks;    // taken in turn
    bool mono;
    double seconds;
    Settings settings;
    float automation;               // 0: none; else how busy the script is
    uint64_t expectedHash;
    bool sweep = false;             // sweepControls between blocks
};

struct Render
{
    uint64_t hash = 0;
    float peak = 0.0f;
    bool resetWhileEngaged = false;
};

Render render (const Scenario& scenario)
{
    VortaneAudioProcessor processor;
    processor.setRandomSeed (99);

    if (scenario.mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        EXPECT_TRUE (processor.setBusesLayout (layout));
    }

    TestPlayHead head;
    head.bpm = 120.0;
    processor.setPlayHead (&head);

    for (const auto& [id, value] : scenario.settings)
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);

    processor.prepareToPlay (scenario.sampleRate, scenario.preparedBlock);

    const auto channels = scenario.mono ? 1 : 2;
    const auto total = (int) (scenario.seconds * scenario.sampleRate);
    auto audio = makeInput (channels, total, scenario.sampleRate);

    Automation automation (processor, head, 7, scenario.automation);
    juce::MidiBuffer midi;
    size_t turn = 0;

    for (int start = 0, blocks = 0; start < total; ++blocks)
    {
        const auto n = std::min (total - start, scenario.hostBlocks[turn++ % scenario.hostBlocks.size()]);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock (block, midi);
        start += n;

        if (scenario.automation > 0.0f)
            automation.moveBetweenBlocks();

        if (scenario.sweep)
            sweepControls (processor, blocks);
    }

    processor.setPlayHead (nullptr);

    Render result;
    result.hash = hashOf (audio);
    result.resetWhileEngaged = automation.resetWhileEngaged;

    for (int c = 0; c < channels; ++c)
        result.peak = std::max (result.peak, audio.getMagnitude (c, 0, total));

    return result;
}
} // namespace

TEST (EngineGolden, EveryScenarioRendersTheRecordedBits)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const Scenario scenarios[] = {
        { "default preset", 48000.0, 512, { 512 }, false, 3.0, {}, 0.0f, 0xbce1296c1969fb80ull },
        { "worst case with automation", 48000.0, 512, { 512 }, false, 4.0, worstCase, 1.0f, 0x6d3f218823053d2full },
        { "44.1 kHz, odd host blocks", 44100.0, 256, { 1, 3, 17, 255, 256, 257, 511, 97, 2 }, false, 3.0,
          { { "reactOne", 0.4f }, { "swirlOne", 0.6f }, { "waveformTwo", 1.0f }, { "spaceTwo", 0.8f } }, 0.3f, 0x65600cde937bb08eull },
        { "mono", 48000.0, 512, { 480 }, true, 3.0, { { "reactOne", 0.7f }, { "swirlTwo", 0.9f } }, 0.5f, 0x3b38cddd0cc31d58ull },
        { "192 kHz, worst case", 192000.0, 1024, { 1024 }, false, 1.5, worstCase, 0.25f, 0x2318887a54eae5d3ull },
        // Every control held still and weave off: the smoothing of moving controls must leave
        // these renders alone, bit for bit.
        { "swirl and vintage held still", 48000.0, 512, { 512 }, false, 2.0,
          { { "swirlOne", 0.7f }, { "swirlTwo", 0.6f }, { "orvelTwo", 1.0f }, { "depthOne", 0.6f }, { "width", 0.8f },
            { "vintage", 1.0f } }, 0.0f, 0xcd7a60810dba4a29ull },
        { "midway held still", 44100.0, 256, { 256, 100 }, false, 2.0, midway, 0.0f, 0x4a49792026c38634ull },
        // Thousands of settings of every control whose coefficients the engine's own functions
        // give, at a rate no other scenario takes: the same bits on every C library and build.
        { "settings swept at 88.2 kHz", 88200.0, 64, { 64 }, false, 2.0, { { "orvelOne", 1.0f }, { "vintage", 1.0f } },
          0.0f, 0x03c28eee6536976dull, true },
    };

    for (const auto& scenario : scenarios)
    {
        const auto result = render (scenario);

        EXPECT_GT (result.peak, 0.01f) << scenario.name << ": the render is silent";
        EXPECT_TRUE (scenario.automation <= 0.0f || result.resetWhileEngaged) << scenario.name << ": no reset while weave ran";
        EXPECT_EQ (result.hash, scenario.expectedHash) << scenario.name << ": the output moved; its hash is now 0x"
                                                       << std::hex << result.hash;
    }
}

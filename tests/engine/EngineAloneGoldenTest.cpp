// Golden renders of the engine on its own, driven as the processor's frame drives it: raw
// parameter values, host tempo and transport, drags and waveform requests between sub-blocks.
// Recorded where the processor's own golden renders (tests/frame) held, so both describe the
// same engine; a change that is meant to move the output records new hashes in both.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "tests/support/GoldenRender.h"

using namespace vortane::engine;

namespace
{
/** The raw defaults of voice One's and voice Two's parameters, in ChorusVoice::Parameter order. */
constexpr std::array<std::array<float, ChorusVoice::numParams>, 2> voiceDefaults { {
    { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.1f, 0.6666667f, 1.0f, 0.5f, 0.0f, 5.0f, 0.1f, 0.0f, 0.0f },
    { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.46093976f, 0.6666667f, 1.0f, 0.5f, 0.0f, 16.0f, 0.23f, 0.0f, 0.0f },
} };

/** A global control: its raw default and its range. */
struct Global
{
    std::atomic<float> value;
    float low, high;
};

/** The engine with its own raw parameters, seeded random state and drag bytes: the frame's
    part that matters to the samples (no bypass, no meters). */
struct EngineDriver
{
    EngineDriver (double rate, int block, int numChannels) : sampleRate (rate), maxBlock (block), channels (numChannels)
    {
        random.setSeed (11);

        Engine::Parameters bound;
        for (size_t v = 0; v < 2; ++v)
            for (size_t i = 0; i < ChorusVoice::numParams; ++i)
            {
                voices[v][i].store (voiceDefaults[v][i]);
                bound.voices[v][i] = &voices[v][i];
            }

        bound.global = { &width.value, &mix.value, &tilt.value, &depth.value, &sat.value, &hpf.value, &lpf.value, &vintage.value };
        bound.level = &level.value;
        engine.bind (bound);

        const auto stride = (size_t) maxBlock;
        scratch.assign (2 * stride, 0.0f);
        float* wet[] = { scratch.data(), scratch.data() + stride };
        engine.useScratch (wet, channels, maxBlock, nullptr);
        engine.prepare (sampleRate, maxBlock, limiterMode);
    }

    void setVoice (int voice, ChorusVoice::Parameter p, float raw)
    {
        voices[(size_t) voice][(size_t) p].store (raw);

        if (p == ChorusVoice::waveformParam)
            (voice == 0 ? engine.voiceOne : engine.voiceTwo)->requestWaveform (raw);

        if (p == ChorusVoice::timeParam || p == ChorusVoice::rateParam || p == ChorusVoice::rateBpmParam
            || p == ChorusVoice::detuneParam)
            (voice == 0 ? engine.voiceOne : engine.voiceTwo)->updateLfoRate (engine.hostBpm, false);
    }

    /** Runs the input through the engine in blocks of blockSize (the last shorter), in place. */
    void render (std::vector<std::vector<float>>& audio, int blockSize, const std::function<void (int)>& betweenBlocks)
    {
        const auto total = (int) audio[0].size();

        for (int start = 0, b = 0; start < total; start += blockSize, ++b)
        {
            betweenBlocks (b);
            float* block[2] = { audio[0].data() + start, channels > 1 ? audio[1].data() + start : nullptr };
            const auto n = std::min (blockSize, total - start);

            for (int offset = 0; offset < n; offset += maxBlock)
            {
                float* sub[2] = { block[0] + offset, block[1] != nullptr ? block[1] + offset : nullptr };
                engine.process (sub, channels, std::min (maxBlock, n - offset), limiterMode, channels < 2, nullptr);
            }
        }
    }

    double sampleRate;
    int maxBlock, channels;
    int limiterMode = SafeLimiter::safe;
    juce::Random random;
    Engine::DragFlags dragFlags {};
    std::array<std::array<std::atomic<float>, ChorusVoice::numParams>, 2> voices;
    Global width { { 1.0f }, 0.0f, 2.0f }, mix { { 1.0f }, 0.0f, 1.0f }, tilt { { 0.0f }, -12.0f, 12.0f },
           depth { { 0.0f }, -12.0f, 12.0f }, sat { { 0.0f }, 0.0f, 1.0f }, hpf { { 0.0f }, 0.0f, 1000.0f },
           lpf { { 20001.0f }, 500.0f, 20001.0f }, vintage { { 0.0f }, 0.0f, 1.0f }, level { { 0.0f }, -24.0f, 24.0f };
    std::vector<float> scratch;
    Engine engine { dragFlags, random };
};

std::vector<std::vector<float>> makeInput (int channels, int samples, double sampleRate)
{
    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) samples));
    golden::makeInput (channels, samples, sampleRate, [&] (int c, int i, float x) { audio[(size_t) c][(size_t) i] = x; });
    return audio;
}

uint64_t hashOf (const std::vector<std::vector<float>>& audio)
{
    auto hash = golden::emptyHash;

    for (const auto& channel : audio)
        hash = golden::hashOf (channel.data(), (int) channel.size(), hash);

    return hash;
}

/** Seeded moves between blocks over the raw ranges: jumps and small steps of the voices' and the
    global controls, waveform and switch changes, drags, tempo changes, transport starts, resets. */
void automate (EngineDriver& d, juce::Random& script)
{
    const auto chance = [&] (float p) { return script.nextFloat() < p; };

    for (int v = 0; v < 2; ++v)
    {
        const std::pair<ChorusVoice::Parameter, float> ranges[] = {
            { ChorusVoice::swirlParam, 1.0f }, { ChorusVoice::spaceParam, 500.0f }, { ChorusVoice::detuneParam, 1.0f },
            { ChorusVoice::depthParam, 1.0f }, { ChorusVoice::rateParam, 1.0f }, { ChorusVoice::rateBpmParam, 1.0f },
            { ChorusVoice::levelParam, 24.0f }, { ChorusVoice::reactParam, 1.0f },
        };

        for (const auto& [p, high] : ranges)
            if (chance (0.06f))
                d.setVoice (v, p, high * script.nextFloat());

        if (chance (0.04f))
            d.setVoice (v, ChorusVoice::panParam, 2.0f * script.nextFloat() - 1.0f);

        if (chance (0.04f))
            d.setVoice (v, ChorusVoice::waveformParam, (float) script.nextInt (5));

        for (auto p : { ChorusVoice::orvelParam, ChorusVoice::phaseParam, ChorusVoice::timeParam })
            if (chance (0.02f))
                d.setVoice (v, p, chance (0.5f) ? 1.0f : 0.0f);
    }

    for (auto* g : { &d.width, &d.mix, &d.tilt, &d.depth, &d.sat, &d.hpf, &d.lpf, &d.level })
        if (chance (0.03f))
            g->value.store (g->low + (g->high - g->low) * script.nextFloat());

    if (chance (0.01f))
        d.vintage.value.store (chance (0.5f) ? 1.0f : 0.0f);

    for (auto& flag : d.dragFlags)
        if (chance (0.02f))
            flag.store (flag.load() != 0 ? 0 : 1);

    if (chance (0.01f))
        d.engine.setHostTempo (60.0 + 120.0 * script.nextFloat());

    if (chance (0.01f))
        d.engine.transportStarted();

    if (chance (0.002f))
        d.engine.reset();
}

} // namespace

TEST (EngineAloneGolden, RendersTheRecordedBits)
{
    struct Scenario
    {
        const char* name;
        double sampleRate;
        int maxBlock, hostBlock, channels;
        bool automated;
        uint64_t hash;
    };

    const Scenario scenarios[] = {
        { "defaults", 48000.0, 512, 512, 2, false, 0xd5fd2646f51d3402ull },
        { "automated", 44100.0, 256, 300, 2, true, 0x915cfd8880b6fd19ull },
        { "automated mono, short blocks", 48000.0, 32, 32, 1, true, 0x78d423cec5d9dabeull },
    };

    for (const auto& s : scenarios)
    {
        EngineDriver driver (s.sampleRate, s.maxBlock, s.channels);
        auto audio = makeInput (s.channels, (int) (2.5 * s.sampleRate), s.sampleRate);
        juce::Random script (77);

        driver.render (audio, s.hostBlock, [&] (int) { if (s.automated) automate (driver, script); });

        EXPECT_EQ (hashOf (audio), s.hash) << s.name << ": 0x" << std::hex << hashOf (audio);
    }
}

// CPU time of the engine per second of audio: each iteration renders one second of stereo
// noise in host blocks of 512 samples, so the reported time per iteration is the CPU time
// one second of audio costs. "x_realtime" is seconds of audio per CPU second.

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include "engine/GlobalToneChain.h"
#include "engine/OutputStage.h"
#include "engine/SafeLimiter.h"
#include "processor/VortaneAudioProcessor.h"

using namespace vortane::engine;

namespace
{
constexpr int hostBlock = 512;

void setPlain (VortaneAudioProcessor& processor, const char* id, float value)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Every global stage at work: vintage, saturation, both filters, tilt and depth moving
    every block (per-sample cutoffs and regular redesigns), and the limiter reducing. */
void worstCaseSettings (VortaneAudioProcessor& p)
{
    setPlain (p, "vintage", 1.0f);
    setPlain (p, "sat", 1.0f);
    setPlain (p, "width", 2.0f);
    setPlain (p, "mix", 0.7f);
    setPlain (p, "level", 12.0f);
    setPlain (p, "safeLimiterMode", 1.0f);
    setPlain (p, "hpf", 80.0f);
    setPlain (p, "lpf", 9000.0f);
    setPlain (p, "tilt", 3.0f);
    setPlain (p, "depth", 4.0f);
}

void worstCaseAutomation (VortaneAudioProcessor& p, int block)
{
    const auto odd = (block & 1) != 0;
    setPlain (p, "hpf", odd ? 120.0f : 80.0f);
    setPlain (p, "lpf", odd ? 7000.0f : 9000.0f);
    setPlain (p, "tilt", odd ? -3.0f : 3.0f);
    setPlain (p, "depth", odd ? -4.0f : 4.0f);
}

void runEngine (benchmark::State& state,
                const std::function<void (VortaneAudioProcessor&)>& settings,
                const std::function<void (VortaneAudioProcessor&, int)>& automation)
{
    const auto rate = (double) state.range (0);
    const auto samplesPerSecond = (int) rate;

    auto processor = std::make_unique<VortaneAudioProcessor>();
    processor->setRandomSeed (1);
    if (settings)
        settings (*processor);
    processor->prepareToPlay (rate, hostBlock);

    juce::AudioBuffer<float> source (2, samplesPerSecond);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samplesPerSecond; ++i)
            source.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> work (2, hostBlock);
    juce::MidiBuffer midi;
    int blockIndex = 0;

    for (auto _ : state)
    {
        for (int offset = 0; offset < samplesPerSecond; offset += hostBlock)
        {
            const auto n = std::min (hostBlock, samplesPerSecond - offset);

            if (automation)
                automation (*processor, blockIndex);
            ++blockIndex;

            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, n);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, source, c, offset, n);

            processor->processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    }

    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void engineDefaultPreset (benchmark::State& state)
{
    runEngine (state, {}, {});
}

void engineWorstCase (benchmark::State& state)
{
    runEngine (state, worstCaseSettings, worstCaseAutomation);
}

/** Both voices with their two extra choruses on and the swirl network at its maximum. */
void voicesOrvelSwirlSettings (VortaneAudioProcessor& p)
{
    for (auto* id : { "orvelOne", "orvelTwo", "swirlOne", "swirlTwo" })
        setPlain (p, id, 1.0f);
}

void engineVoicesOrvelSwirl (benchmark::State& state)
{
    runEngine (state, voicesOrvelSwirlSettings, {});
}

/** Both voices at full weave. */
void weaveSettings (VortaneAudioProcessor& p)
{
    for (auto* id : { "reactOne", "reactTwo" })
        setPlain (p, id, 1.0f);
}

void engineWeave (benchmark::State& state)
{
    runEngine (state, weaveSettings, {});
}

/** Every stage at its most expensive at once: full weave and swirl with the extra choruses on
    both voices, the global worst case above and the "Aggro" limiter. */
void everyStageSettings (VortaneAudioProcessor& p)
{
    worstCaseSettings (p);
    voicesOrvelSwirlSettings (p);
    weaveSettings (p);
    setPlain (p, "safeLimiterMode", 2.0f);
}

void engineEveryStageWorstCase (benchmark::State& state)
{
    runEngine (state, everyStageSettings, worstCaseAutomation);
}

/** The global chain, output stage and limiter alone, without the voices, in the worst case
    above (the voices' share of the engine is the difference to engineWorstCase). */
void globalStagesWorstCase (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto samplesPerSecond = (int) rate;

    std::atomic<float> width { 2.0f }, mix { 0.7f }, tilt { 3.0f }, depth { 4.0f }, sat { 1.0f },
                       hpf { 80.0f }, lpf { 9000.0f }, vintage { 1.0f };
    GlobalToneChain chain;
    chain.bind ({ &width, &mix, &tilt, &depth, &sat, &hpf, &lpf, &vintage });
    chain.prepare (rate, hostBlock, (int) std::ceil (0.05 * rate), 0.5f);

    OutputStage output;
    output.prepare (rate, 12.0f);
    SafeLimiter limiter;
    limiter.prepare (rate, SafeLimiter::safe);

    juce::AudioBuffer<float> source (2, samplesPerSecond), wet (2, hostBlock), block (2, hostBlock);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samplesPerSecond; ++i)
            source.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    int blockIndex = 0;

    for (auto _ : state)
    {
        for (int offset = 0; offset < samplesPerSecond; offset += hostBlock)
        {
            const auto n = std::min (hostBlock, samplesPerSecond - offset);
            const auto odd = (blockIndex++ & 1) != 0;
            hpf = odd ? 120.0f : 80.0f;
            lpf = odd ? 7000.0f : 9000.0f;
            tilt = odd ? -3.0f : 3.0f;
            depth = odd ? -4.0f : 4.0f;

            for (int c = 0; c < 2; ++c)
            {
                block.copyFrom (c, 0, source, c, offset, n);
                wet.copyFrom (c, 0, source, (c + 1) % 2, offset, n);
            }

            chain.setBlockTargets (false);
            chain.process (wet.getArrayOfWritePointers(), block.getArrayOfWritePointers(), 2, n, 0.8f, 1.0f);
            output.beginBlock (12.0f);
            output.process (block.getArrayOfWritePointers(), 2, n);
            output.endBlock (n);
            benchmark::DoNotOptimize (limiter.process (block.getArrayOfWritePointers(), 2, n, SafeLimiter::safe, (float) rate));
        }
    }

    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
}

BENCHMARK (engineDefaultPreset)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
BENCHMARK (engineWorstCase)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (globalStagesWorstCase)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (engineVoicesOrvelSwirl)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (engineWeave)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
BENCHMARK (engineEveryStageWorstCase)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);

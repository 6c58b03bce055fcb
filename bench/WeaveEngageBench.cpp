// The cost of engaging weave on the audio thread: the worst single 64-sample block in which
// the weave of both voices engages, against the block's time budget and against the worst
// block with weave already running.

#include <algorithm>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "engine/ChorusVoice.h"
#include "processor/VortaneAudioProcessor.h"

namespace
{
constexpr int engageBlock = 64;

using Clock = std::chrono::steady_clock;

struct WeaveEngine
{
    explicit WeaveEngine (double rate)
    {
        processor->setRandomSeed (1);
        processor->prepareToPlay (rate, engageBlock);

        juce::Random random (5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < engageBlock; ++i)
                source.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    }

    void setWeave (float value)
    {
        for (auto* id : { "reactOne", "reactTwo" })
            if (auto* p = processor->parameters.getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    bool engaged() const { return processor->voiceOne->getWeave().isEngaged() && processor->voiceTwo->getWeave().isEngaged(); }

    /** Processes one block and returns its duration in seconds. */
    double block()
    {
        work.makeCopyOf (source, true);
        const auto start = Clock::now();
        processor->processBlock (work, midi);
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        benchmark::DoNotOptimize (work.getReadPointer (0));
        return seconds;
    }

    std::unique_ptr<VortaneAudioProcessor> processor = std::make_unique<VortaneAudioProcessor>();
    juce::AudioBuffer<float> source { 2, engageBlock }, work { 2, engageBlock };
    juce::MidiBuffer midi;
};

void report (benchmark::State& state, double worst, double rate)
{
    state.counters["worst_block_us"] = worst * 1.0e6;
    state.counters["budget_us"] = engageBlock / rate * 1.0e6;
}
} // namespace

/** Each iteration: weave off until both voices have disengaged, then weave 1; the timed block
    is the one in which the voices engage. */
static void weaveEngageBlock (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    WeaveEngine engine (rate);
    auto worst = 0.0;

    for (auto _ : state)
    {
        engine.setWeave (0.0f);
        while (engine.processor->voiceOne->getWeave().isEngaged() || engine.processor->voiceTwo->getWeave().isEngaged())
            engine.block();

        engine.setWeave (1.0f);
        auto seconds = 0.0;

        while (! engine.engaged())
            seconds = engine.block();

        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds);

        for (int b = 0; b < 16; ++b)
            engine.block();
    }

    report (state, worst, rate);
}

/** Weave 1 on both voices, running: the worst block of steady processing, for comparison. */
static void weaveSteadyBlock (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    WeaveEngine engine (rate);
    engine.setWeave (1.0f);
    auto worst = 0.0;

    for (int b = 0; b < 200; ++b)
        engine.block();

    for (auto _ : state)
    {
        const auto seconds = engine.block();
        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds);
    }

    report (state, worst, rate);
}

BENCHMARK (weaveEngageBlock)->Arg (48000)->Arg (192000)->UseManualTime()->Iterations (300)->Unit (benchmark::kMicrosecond);
BENCHMARK (weaveSteadyBlock)->Arg (48000)->Arg (192000)->UseManualTime()->Iterations (20000)->Unit (benchmark::kMicrosecond);

// The cost of engaging weave on the audio thread: the worst single 64-sample block in which
// both voices' weave stages engage (clearing their lines), against the block's time budget.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/WeaveStage.h"

namespace
{
constexpr int weaveBlockSize = 64;

struct WeavePair
{
    explicit WeavePair (double sampleRate)
    {
        for (int v = 0; v < 2; ++v)
            stages[(size_t) v].prepare (sampleRate, v);

        juce::Random random (7);

        for (auto& x : input)
            x = random.nextFloat() * 2.0f - 1.0f;
    }

    void runBlock (float weave) noexcept
    {
        for (auto& stage : stages)
        {
            stage.setBlockTargets (weave, 1.0f, true);
            stage.beginBlock (weave, 500.0f, 1.0f);

            for (int k = 0; k < weaveBlockSize; ++k)
            {
                float wL, wR;
                stage.processSample (input[(size_t) (2 * k)], input[(size_t) (2 * k + 1)], weave, weave, wL, wR);
                sink += wL + wR;
            }
        }
    }

    std::array<WeaveStage, 2> stages;
    std::array<float, 2 * weaveBlockSize> input {};
    float sink = 0.0f;
};

using Clock = std::chrono::steady_clock;

void reportBlocks (benchmark::State& state, double worst, double sampleRate)
{
    state.counters["worst_block_us"] = worst * 1.0e6;
    state.counters["budget_us"] = weaveBlockSize / sampleRate * 1.0e6;
}
} // namespace

/** Both voices engage in the timed block; between blocks weave falls and the hold runs out. */
static void BM_WeaveEngageBlock (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    WeavePair weave (sampleRate);
    auto worst = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        weave.runBlock (1.0f);
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds);

        for (int b = 0; b < 8; ++b)
            weave.runBlock (1.0f);

        while (weave.stages[0].isEngaged())
            weave.runBlock (0.0f);
    }

    benchmark::DoNotOptimize (weave.sink);
    reportBlocks (state, worst, sampleRate);
}

/** Both voices at full weave, already engaged: the block every engaged block costs. */
static void BM_WeaveSteadyBlock (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    WeavePair weave (sampleRate);
    auto worst = 0.0;

    for (int b = 0; b < 100; ++b)
        weave.runBlock (1.0f);

    for (auto _ : state)
    {
        const auto start = Clock::now();
        weave.runBlock (1.0f);
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds);
    }

    benchmark::DoNotOptimize (weave.sink);
    reportBlocks (state, worst, sampleRate);
}

BENCHMARK (BM_WeaveEngageBlock)->Arg (48000)->Arg (192000)->UseManualTime()->Iterations (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WeaveSteadyBlock)->Arg (48000)->Arg (192000)->UseManualTime()->Iterations (20000)->Unit (benchmark::kMicrosecond);

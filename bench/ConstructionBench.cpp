// Constructing a processor once the factory presets are in place, as every instance after the
// first does: the whole constructor, and the factory-preset check alone (every carried preset
// read and compared, nothing written). Thread CPU time per construction or check.

#include <memory>

#include <benchmark/benchmark.h>

#include "processor/FactoryPresetInstaller.h"
#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"

namespace
{
/** A preset root that the first processor fills; every later one finds its presets in place. */
struct InstalledRoot
{
    InstalledRoot() { first = std::make_unique<VortaneAudioProcessor> (root()); }
    ~InstalledRoot() { first.reset(); folder.deleteRecursively(); }

    juce::File root() const { return folder.getChildFile ("Presets"); }

    juce::File folder = juce::File::createTempFile ("vortane-bench-construction");
    std::unique_ptr<VortaneAudioProcessor> first;
};

void BM_ProcessorConstruction (benchmark::State& state)
{
    InstalledRoot installed;

    for (auto _ : state)
    {
        VortaneAudioProcessor processor (installed.root());
        benchmark::DoNotOptimize (&processor);
    }
}

void BM_FactoryPresetCheck (benchmark::State& state)
{
    InstalledRoot installed;
    PresetLibrary library (installed.first->parameters, installed.root());

    for (auto _ : state)
    {
        installFactoryPresets (library);
        benchmark::DoNotOptimize (factoryPresetInstallFailed.load());
    }

    if (factoryPresetInstallFailed.load())
        state.SkipWithError ("the factory presets were not in place");
}
}

BENCHMARK (BM_ProcessorConstruction)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FactoryPresetCheck)->Unit (benchmark::kMicrosecond);

// The preset list with the 139 carried factory presets alone and with 5,000 user presets
// beside them: listing the folder, building the cache, the callout's rows and the browsing
// order, and building and laying out the list panel.
// Argument 0: factory presets only; 5000: with 5,000 user presets.

#include <memory>

#include <benchmark/benchmark.h>

#include "processor/EmbeddedResources.h"
#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/presets/PresetCalloutContent.h"
#include "ui/presets/PresetListModel.h"

namespace
{
/** A preset root with the factory presets installed and, in a second root, the same plus
    5,000 user presets; made once. */
struct PresetRoots
{
    PresetRoots()
    {
        folder.createDirectory();
        const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VortaneParams/>\n");

        for (const auto& entry : factoryPresetTable)
            large.getChildFile (entry.relativePath).create();

        large.getChildFile ("User").createDirectory();

        for (int i = 0; i < 5000; ++i)
            large.getChildFile ("User/User Preset " + juce::String (i) + ".zav").replaceWithText (text);

        small.getChildFile ("User").createDirectory();

        for (const auto& entry : factoryPresetTable)
            small.getChildFile (entry.relativePath).create();
    }

    ~PresetRoots() { folder.deleteRecursively(); }

    const juce::File& root (int64_t userPresets) const { return userPresets > 0 ? large : small; }

    juce::File folder = juce::File::createTempFile ("vortane-bench-presets");
    juce::File small = folder.getChildFile ("small"), large = folder.getChildFile ("large");
    VortaneAudioProcessor processor { folder.getChildFile ("processor") };
};

PresetRoots& roots()
{
    static PresetRoots instance;
    return instance;
}

juce::StringArray listing (int64_t userPresets)
{
    PresetLibrary library (roots().processor.parameters, roots().root (userPresets));
    return library.getAllPresetPaths();
}

void presetListFolder (benchmark::State& state)
{
    PresetLibrary library (roots().processor.parameters, roots().root (state.range (0)));

    for (auto _ : state)
        benchmark::DoNotOptimize (library.getAllPresetPaths());

    state.counters["presets"] = (double) library.getAllPresetPaths().size();
}

void presetCache (benchmark::State& state)
{
    const auto paths = listing (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (buildPresetCache (paths));
}

void presetCalloutRows (benchmark::State& state)
{
    const auto cache = buildPresetCache (listing (state.range (0)));

    for (auto _ : state)
        benchmark::DoNotOptimize (buildPresetCalloutRows (cache, "Bass/Dark BBD Bass"));
}

void presetBrowsingOrder (benchmark::State& state)
{
    const auto cache = buildPresetCache (listing (state.range (0)));

    for (auto _ : state)
    {
        const auto order = buildPresetBrowsingOrder (cache);
        benchmark::DoNotOptimize (presetStepTarget (order, "User/User Preset 2500", 1));
    }
}

/** What opening the callout costs without the editor: list, cache, rows, the panel and its layout. */
void presetListOpen (benchmark::State& state)
{
    PresetLibrary library (roots().processor.parameters, roots().root (state.range (0)));
    std::map<juce::String, bool> expansion;

    for (auto _ : state)
    {
        const auto cache = buildPresetCache (library.getAllPresetPaths());
        ZavDialog::PresetCalloutContent content (buildPresetCalloutRows (cache, "User/User Preset 2500"), &expansion,
                                                 {}, {}, {}, {}, true);
        content.preferredWidth = 344;
        content.setSize (344, content.getHeight());
        benchmark::DoNotOptimize (content.list.getViewport()->getViewPositionY());
    }
}
}

BENCHMARK (presetListFolder)->Arg (0)->Arg (5000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetCache)->Arg (0)->Arg (5000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetCalloutRows)->Arg (0)->Arg (5000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetBrowsingOrder)->Arg (0)->Arg (5000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetListOpen)->Arg (0)->Arg (5000)->Unit (benchmark::kMillisecond);

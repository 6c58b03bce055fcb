// The preset list with the 139 carried factory presets alone and with 5,000 user presets
// beside them: listing the folder, building the cache, the callout's rows and the browsing
// order, building and laying out the list panel, and in the editor: building its list,
// opening the callout until it is drawn, and one press of '>'.
// Argument 0: factory presets only; 5000: with 5,000 user presets in one folder; 12000:
// 5,000 user presets spread over 12,000 folders.

#include <memory>

#include <benchmark/benchmark.h>

#include "processor/EmbeddedResources.h"
#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/presets/PresetCalloutContent.h"
#include "ui/presets/PresetListModel.h"

namespace
{
/** A preset root with the factory presets installed and, in two more roots, the same plus
    5,000 user presets, in one folder or spread over 12,000; made once. */
struct PresetRoots
{
    PresetRoots()
    {
        folder.createDirectory();
        const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VortaneParams/>\n");

        for (const auto& root : { large, small, spread })
            for (const auto& entry : factoryPresetTable)
            {
                int size = 0;
                const auto* data = findEmbeddedResource (entry.resourceName, size);
                root.getChildFile (entry.relativePath).create();
                root.getChildFile (entry.relativePath).replaceWithData (data, (size_t) size);
            }

        large.getChildFile ("User").createDirectory();

        for (int i = 0; i < 5000; ++i)
            large.getChildFile ("User/User Preset " + juce::String (i) + ".zav").replaceWithText (text);

        small.getChildFile ("User").createDirectory();

        for (int i = 0; i < 12000; ++i)
        {
            const auto sub = spread.getChildFile ("User/Set " + juce::String (i / 100)).getChildFile ("Folder " + juce::String (i));
            sub.createDirectory();

            if (i % 12 < 5)
                sub.getChildFile ("User Preset " + juce::String (i) + ".zav").replaceWithText (text);
        }
    }

    ~PresetRoots() { folder.deleteRecursively(); }

    const juce::File& root (int64_t userPresets) const { return userPresets > 5000 ? spread : userPresets > 0 ? large : small; }

    juce::File folder = juce::File::createTempFile ("vortane-bench-presets");
    juce::File small = folder.getChildFile ("small"), large = folder.getChildFile ("large"), spread = folder.getChildFile ("spread");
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

//==============================================================================
namespace
{
/** An editor whose preset list comes from one of the roots. */
struct EditorOnRoot
{
    explicit EditorOnRoot (int64_t userPresets)
        : library (roots().processor.parameters, roots().root (userPresets))
    {
        editor.presetLibrary = &library;
        editor.presetCacheValid = false;
        editor.refreshPresetList();
        waitForList();
    }

    /** Runs the message loop until the editor holds its list (a large one is made on the
        scanner's thread). */
    void waitForList()
    {
        while (! editor.presetCacheValid)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    /** Closes the callout and lets the framework delete its box. */
    void closeCallout()
    {
        editor.dismissPresetCallout();

        while (hasCalloutChild())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    bool hasCalloutChild()
    {
        for (int i = 0; i < editor.getNumChildComponents(); ++i)
            if (dynamic_cast<juce::CallOutBox*> (editor.getChildComponent (i)) != nullptr)
                return true;

        return false;
    }

    PresetLibrary library;
    VortaneAudioProcessorEditor editor { roots().processor };
};

/** The editor asking for its preset list again, as after a save: the message thread's share
    (a large library's list is made on the scanner's thread and arrives later). */
void presetEditorListRefresh (benchmark::State& state)
{
    EditorOnRoot e (state.range (0));

    for (auto _ : state)
        e.editor.refreshPresetList();

    e.waitForList();
    state.counters["presets"] = (double) e.editor.presetCache.size();
}

/** From the editor asking for its list until it holds it, wherever it was made. */
void presetEditorListArrives (benchmark::State& state)
{
    EditorOnRoot e (state.range (0));

    for (auto _ : state)
    {
        e.editor.presetCacheValid = false;
        e.editor.refreshPresetList();
        e.waitForList();
    }

    state.counters["presets"] = (double) e.editor.presetCache.size();
}

/** A click on the preset display until the list is drawn: rows, panel, call-out box, layout
    scrolled to the current preset, and the box's first paint. With argument 1 the list is
    built from the folder first, as after a save or a delete. */
void presetCalloutOpen (benchmark::State& state)
{
    EditorOnRoot e (state.range (0));
    const auto rebuildList = state.range (1) != 0;

    {
        const std::scoped_lock lock (roots().processor.stateMutex);
        roots().processor.slotPresetPath[(size_t) (roots().processor.activeSlot.load() != 0 ? 1 : 0)]
            = state.range (0) > 0 ? "User/User Preset 2500" : "Guitar/Indie Warble";
    }

    for (auto _ : state)
    {
        if (rebuildList)
            e.editor.presetCacheValid = false;

        e.editor.togglePresetCallout();
        auto* box = e.editor.presetCalloutBox.getComponent();
        benchmark::DoNotOptimize (box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f));

        state.PauseTiming();
        e.closeCallout();
        e.editor.calloutReopenTime = 0;
        state.ResumeTiming();
    }
}
}

/** One press of '>' in the editor with the list built: the message thread's work from the
    press to the next preset loaded. */
void presetEditorStep (benchmark::State& state)
{
    EditorOnRoot e (state.range (0));

    for (auto _ : state)
        e.editor.stepPreset (1);
}

BENCHMARK (presetEditorListRefresh)->Arg (0)->Arg (5000)->Arg (12000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetEditorListArrives)->Arg (0)->Arg (5000)->Arg (12000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetEditorStep)->Arg (0)->Arg (5000)->Arg (12000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetCalloutOpen)->Args ({ 0, 0 })->Args ({ 5000, 0 })->Args ({ 0, 1 })->Args ({ 5000, 1 })->Unit (benchmark::kMillisecond);

// The main editor's cost to the user: opening it (construction and its first full paint)
// and one full repaint, at 100 % and 200 %. Painting renders into an image, as the window
// would; no display is needed.

#include <benchmark/benchmark.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"

namespace
{
juce::Image paintWhole (juce::Component& editor, float scale)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

/** Construction and first paint. With coldImages the decoded images are released in
    between, as when the window opens for the first time in a process; without, they are
    still in the image cache, as when it reopens within a few seconds. */
void openAndPaint (benchmark::State& state, bool coldImages)
{
    const auto scale = (float) state.range (0) / 100.0f;
    VortaneAudioProcessor processor;

    for (auto _ : state)
    {
        auto editor = std::make_unique<VortaneAudioProcessorEditor> (processor);
        benchmark::DoNotOptimize (paintWhole (*editor, scale));

        state.PauseTiming();
        editor.reset();

        if (coldImages)
            juce::ImageCache::releaseUnusedImages();

        state.ResumeTiming();
    }
}

void BM_EditorOpen (benchmark::State& state)   { openAndPaint (state, true); }
void BM_EditorReopen (benchmark::State& state) { openAndPaint (state, false); }

void BM_EditorRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    VortaneAudioProcessor processor;
    VortaneAudioProcessorEditor editor (processor);
    paintWhole (editor, scale);

    for (auto _ : state)
        benchmark::DoNotOptimize (paintWhole (editor, scale));
}
}

BENCHMARK (BM_EditorOpen)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorReopen)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorRepaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

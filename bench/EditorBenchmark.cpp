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

/** Construction and first paint, with the decoded images released in between, as when
    the window opens for the first time. */
void BM_EditorOpen (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    VortaneAudioProcessor processor;

    for (auto _ : state)
    {
        auto editor = std::make_unique<VortaneAudioProcessorEditor> (processor);
        benchmark::DoNotOptimize (paintWhole (*editor, scale));

        state.PauseTiming();
        editor.reset();
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();
    }
}

/** The same while the decoded images are still in the image cache (reopening within a few
    seconds of closing). */
void BM_EditorReopen (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    VortaneAudioProcessor processor;

    for (auto _ : state)
    {
        auto editor = std::make_unique<VortaneAudioProcessorEditor> (processor);
        benchmark::DoNotOptimize (paintWhole (*editor, scale));

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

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

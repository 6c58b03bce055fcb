#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Stands in for the main editor inside the rescaling shell: an empty surface of the
    editor's design size. */
class PlaceholderEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor (juce::AudioProcessor& processor);
    ~PlaceholderEditor() override;

    void paint (juce::Graphics&) override;

    static constexpr int designWidth = 848;
    static constexpr int designHeight = 640;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderEditor)
};

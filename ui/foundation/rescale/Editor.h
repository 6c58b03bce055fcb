#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/foundation/EmbeddedTypefaceScope.h"
#include "ui/foundation/rescale/Surface.h"

namespace zavRescale
{
/** The editor the host sees: shows a wrapped editor at a chosen scale and forwards the
    host's automation questions to it. Its size changes only through the surface's requests. */
class Editor : public juce::AudioProcessorEditor,
               public juce::Timer
{
public:
    /** settingsFile: where the scale is stored; empty for the place the product name derives. */
    Editor (juce::AudioProcessor& processor,
            std::unique_ptr<juce::AudioProcessorEditor> wrappedEditor,
            const juce::String& productName,
            const juce::Font& menuFont,
            const juce::File& settingsFile = {});
    ~Editor() override;

    void resized() override;
    void setControlHighlight (ParameterControlHighlightInfo) override;
    int getControlParameterIndex (juce::Component&) override;
    bool supportsHostMIDIControllerPresence (bool hostMIDIControllerIsAvailable) override;
    void timerCallback() override;

    /** The wrapped editor, reached through the surface's content. */
    juce::AudioProcessorEditor* getWrappedEditor() const noexcept;

private:
    nalvex::ui::EmbeddedTypefaceScope embeddedTypefaces;

public:
    Surface surface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace zavRescale

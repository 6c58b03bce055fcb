#pragma once

#include <functional>

#include "ui/foundation/dialogs/TextInputContent.h"

class VortaneAudioProcessorEditor;

namespace ZavDialog
{
/** The save dialog's content, 640 x 224: the title row, a one-line message, a single-line
    name field and the SAVE and CANCEL buttons. Return in the field confirms. */
class PresetNameContent : public TextInputContent
{
public:
    PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText);
    ~PresetNameContent() override;

    void resized() override;

    static constexpr int width = 640;
    static constexpr int height = 224;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameContent)
};

/** Shows the name dialog over the editor with the initial name selected in its focused field.
    onResult is called once, when the dialog closes, with 1 (SAVE or Return) or 0 (CANCEL, or
    Escape while the focus is outside the field) and the text in the field. */
void showPresetNameDialog (VortaneAudioProcessorEditor* editor, const juce::String& title, const juce::String& message,
                           const juce::String& initialName, std::function<void (int, const juce::String&)> onResult);
}

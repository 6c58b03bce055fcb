// Deleting the active slot's user preset from the preset callout: the notice or question for
// the recorded preset, and the answer, which deletes the preset the question named only while
// the slot still holds it, then rebuilds the list.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/foundation/dialogs/Factory.h"
#include "ui/presets/PresetDeletion.h"

namespace
{
void answerDeleteQuestion (VortaneAudioProcessorEditor& editor, int result, const juce::String& confirmedPath)
{
    if (editor.isClosing)
        return;

    if (result != 1)
    {
        editor.repaint();
        return;
    }

    auto& processor = editor.processorRef;
    const auto current = processor.getSlotPresetPath (processor.activeSlot.load());
    const auto outcome = deleteConfirmedUserPreset (editor.presetLibrary, confirmedPath, current);

    // Whatever came of it, the list shows the folder as it is now (a failed delete may have
    // found the file already gone).
    editor.refreshPresetList();

    switch (outcome)
    {
        case PresetDeleteOutcome::deleted:
            editor.loadPresetByName (defaultPresetPath);
            editor.repaint();
            break;

        case PresetDeleteOutcome::ignored:
            editor.repaint();
            break;

        case PresetDeleteOutcome::failed:
            ZavDialog::Factory::showConfirm (&editor, PresetDeleteFailureNotice::title, PresetDeleteFailureNotice::message,
                                             "OK", {}, [] (int) {});
            break;
    }
}
}

void VortaneAudioProcessorEditor::confirmAndDeleteCurrent()
{
    juce::String recorded;

    if (! beginPresetAction (recorded))
        return;

    const auto prompt = presetDeletePromptFor (recorded);

    if (prompt.kind != PresetDeletePrompt::confirm)
    {
        ZavDialog::Factory::showConfirm (this, prompt.title, prompt.message, prompt.okText, {}, [] (int) {});
        return;
    }

    ZavDialog::Factory::showConfirm (this, prompt.title, prompt.message, prompt.okText, prompt.cancelText,
                                     [safe = juce::Component::SafePointer<VortaneAudioProcessorEditor> (this),
                                      confirmed = prompt.path] (int result)
                                     {
                                         if (auto* editor = safe.getComponent())
                                             answerDeleteQuestion (*editor, result, confirmed);
                                     });
}

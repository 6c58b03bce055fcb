// Saving the current settings as a new user preset: the name dialog opened from the preset
// callout, the check of the typed name, the question before an existing preset is replaced,
// and the write with its notice, the list refresh and the load of the new preset.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/foundation/dialogs/Factory.h"
#include "ui/presets/PresetFileWriter.h"
#include "ui/presets/PresetNameContent.h"
#include "ui/presets/PresetNameRules.h"

namespace
{
using EditorPointer = juce::Component::SafePointer<VortaneAudioProcessorEditor>;

/** The name the dialog suggests for the preset the slot records. */
juce::String suggestedPresetName (const juce::String& recordedPath)
{
    const auto path = recordedPath.trim();

    if (path.isEmpty() || path.equalsIgnoreCase (defaultPresetPath))
        return "My Preset";

    return presetNameOfPath (path);
}

void showNotice (VortaneAudioProcessorEditor& editor, const juce::String& title, const juce::String& message)
{
    ZavDialog::Factory::showConfirm (&editor, title, message, "OK", {}, [] (int) {});
}

/** The name dialog's answer: a rejected name is explained, an existing preset is replaced
    only after the user agreed, anything else is written at once. */
void answerPresetNameDialog (VortaneAudioProcessorEditor& editor, int result, const juce::String& text)
{
    if (editor.isClosing)
        return;

    if (result != 1)
    {
        editor.repaint();
        return;
    }

    // A name that would not come back under itself (the preset resolver refuses it, or the
    // writer would clean it into another name) is refused like any other unusable name.
    juce::String cleaned, error;

    if (editor.presetLibrary == nullptr || ! sanitisePresetName (text, cleaned, error) || ! presetNameRoundTrips (cleaned))
    {
        showNotice (editor, "Invalid Name", error.isNotEmpty() ? error : juce::String (presetNameUnusableMessage));
        editor.repaint();
        return;
    }

    const auto target = PresetFileWriter (*editor.presetLibrary).targetFor (cleaned);

    if (target.existsAsFile())
    {
        ZavDialog::Factory::showConfirm (&editor, "Overwrite Preset",
                                         "\"" + target.getFileNameWithoutExtension() + "\" already exists. Overwrite it?",
                                         "OVERWRITE", "CANCEL",
                                         [safe = EditorPointer (&editor), cleaned] (int answer)
                                         {
                                             auto* e = safe.getComponent();

                                             if (answer != 1 || e == nullptr || e->isClosing)
                                                 return;

                                             e->savePresetWithName (cleaned);
                                             e->repaint();
                                         });
        return;
    }

    editor.savePresetWithName (cleaned);
    editor.repaint();
}
}

bool VortaneAudioProcessorEditor::beginPresetAction (juce::String& recordedPath)
{
    if (presetCalloutBox != nullptr)
        dismissPresetCallout();

    if (isClosing)
        return false;

    if (! presetCacheValid)
        refreshPresetList();

    recordedPath = processorRef.getSlotPresetPath (processorRef.activeSlot.load());
    return true;
}

void VortaneAudioProcessorEditor::doSavePreset()
{
    juce::String recorded;

    if (! beginPresetAction (recorded))
        return;

    ZavDialog::showPresetNameDialog (this, "Save Preset", "Enter a name for the new preset", suggestedPresetName (recorded),
                                     [safe = EditorPointer (this)] (int result, const juce::String& text)
                                     {
                                         if (auto* editor = safe.getComponent())
                                             answerPresetNameDialog (*editor, result, text);
                                     });
}

void VortaneAudioProcessorEditor::savePresetWithName (const juce::String& name)
{
    const std::lock_guard<RecursivePriorityMutex> lock (processorRef.stateMutex);

    if (presetLibrary == nullptr)
        return;

    const auto result = PresetFileWriter (*presetLibrary).save (name);

    if (! result.succeeded())
    {
        DBG ("Preset not saved (" << result.code << "): " << result.detail);
        const auto notice = PresetFileWriter::noticeFor (result.code);
        showNotice (*this, notice.title, notice.message);
        return;
    }

    refreshPresetList();
    loadPresetByName (result.relativePath);
}

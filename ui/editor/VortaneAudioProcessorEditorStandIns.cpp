// Stand-ins for the editor's preset browser, which the rest of the editor already calls.
// Each keeps the editor consistent (nothing opens, nothing is loaded) until its real body
// replaces it here.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"

void VortaneAudioProcessorEditor::refreshPresetList()
{
}

void VortaneAudioProcessorEditor::stepPreset (int)
{
    if (! presetCacheValid)
        refreshPresetList();
}

void VortaneAudioProcessorEditor::togglePresetCallout()
{
}

void VortaneAudioProcessorEditor::loadPresetByName (const juce::String&)
{
}

void VortaneAudioProcessorEditor::dismissPresetCallout()
{
    if (auto* box = presetCalloutBox.getComponent())
        box->dismiss();

    presetCalloutBox = nullptr;
}

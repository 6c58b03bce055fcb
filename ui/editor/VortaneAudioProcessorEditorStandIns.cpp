// Stand-ins for the editor's keyboard shortcuts, slot menu and waveform picker, which the
// rest of the editor already calls. Each keeps the editor consistent (nothing opens, nothing
// is written) until its real body replaces it.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"

bool VortaneAudioProcessorEditor::keyPressed (const juce::KeyPress&)
{
    return false;
}

void VortaneAudioProcessorEditor::handleCommandMessage (int)
{
}

void VortaneAudioProcessorEditor::applyShortcutsPreferenceFile()
{
}

void setShortcutsEnabled (VortaneAudioProcessor& processor, bool enabled)
{
    const auto state = (enabled ? 1 : 0) | 2;
    processor.uiShortcutsEnabled.store (state);

    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        zavUiShortcuts::broadcast (&processor.uiShortcutsEnabled, VortaneAudioProcessor::productName,
                                   (int) processor.wrapperType, state);
}

void VortaneAudioProcessorEditor::showStateContextMenuForSlot (int, BarButton&)
{
}

void VortaneAudioProcessorEditor::showWaveformMenu (AnimatedVortaneTextButton&, const juce::String&)
{
}

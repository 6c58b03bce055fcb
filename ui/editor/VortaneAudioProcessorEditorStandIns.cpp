// Stand-ins for the preset callout's save and delete actions, which the rest of the editor
// already calls. Each keeps the editor consistent (nothing is written) until its real body
// replaces it.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"

// Save and delete from the preset callout: nothing is written or deleted yet.
void VortaneAudioProcessorEditor::doSavePreset()
{
}

void VortaneAudioProcessorEditor::confirmAndDeleteCurrent()
{
}

/*
 * Builds the main editor, wraps it in the rescaling one and registers that function with the
 * processor class.
 */
#include "ui/editor/EditorFactory.h"

#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/foundation/EmbeddedFonts.h"
#include "ui/foundation/rescale/Editor.h"

juce::AudioProcessorEditor* createVortaneEditor (VortaneAudioProcessor& processor)
{
    // The wrapper receives ownership of the inner editor; the caller owns the wrapper.
    return new zavRescale::Editor (processor, std::make_unique<VortaneAudioProcessorEditor> (processor),
                                   VortaneAudioProcessor::productName, montserratFont (18.0f));
}

void useVortaneEditor() noexcept
{
    VortaneAudioProcessor::setEditorFactory (&createVortaneEditor);
}

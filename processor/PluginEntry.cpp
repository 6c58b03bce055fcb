/*
 * Hands the host a new VortaneAudioProcessor once useVortaneEditor has run.
 */
#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/EditorFactory.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    useVortaneEditor();
    return new VortaneAudioProcessor();
}

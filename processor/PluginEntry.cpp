#include "processor/VortaneAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VortaneAudioProcessor();
}

// Reads the parameters out of an LV2 state file that the plug-in wrote through a host
// (state.ttl, whose StateString holds the plug-in's state blob), for the host tests:
//
//   vortane_state_values STATE_TTL [ID=VALUE ...]
//
// The blob is restored into a fresh processor, as the plug-in restores it when a host
// reloads a session; every parameter is then printed as "<id> <plain value>". With
// ID=VALUE arguments, those parameters must hold those plain values (within 0.001),
// otherwise each difference is printed and the exit status is 1. Needs HOME pointing
// at a scratch folder: the processor installs its factory presets there.

#include <cmath>
#include <iostream>
#include <map>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/VortaneAudioProcessor.h"

namespace
{
/** The JUCE base64 text of the first StateString in a state.ttl, or an empty string. */
juce::String readStateString (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    const auto key = text.indexOf (":StateString>");

    if (key < 0)
        return {};

    const auto open = text.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    return close < 0 ? juce::String() : text.substring (open + 1, close);
}

float plainValue (const juce::AudioProcessorParameter& parameter)
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
        return ranged->convertFrom0to1 (ranged->getValue());

    return parameter.getValue();
}

juce::String idOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;

    return {};
}
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vortane_state_values STATE_TTL [ID=VALUE ...]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto text = readStateString (file);
    juce::MemoryBlock blob;

    if (text.isEmpty() || ! blob.fromBase64Encoding (text) || blob.isEmpty())
    {
        std::cerr << "no plug-in state in " << file.getFullPathName() << "\n";
        return 1;
    }

    VortaneAudioProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    std::map<juce::String, float> values;

    for (auto* parameter : processor.getParameters())
    {
        values[idOf (*parameter)] = plainValue (*parameter);
        std::cout << idOf (*parameter) << " " << plainValue (*parameter) << "\n";
    }

    int differences = 0;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String expectation (argv[i]);
        const auto id = expectation.upToFirstOccurrenceOf ("=", false, false);
        const auto expected = expectation.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        const auto found = values.find (id);

        if (found == values.end() || std::abs (found->second - expected) > 1.0e-3f)
        {
            std::cout << "DIFFERS " << id << ": "
                      << (found == values.end() ? juce::String ("no such parameter") : juce::String (found->second))
                      << ", expected " << expected << "\n";
            ++differences;
        }
    }

    return differences == 0 ? 0 : 1;
}

/*
 * Builds the set of host parameters: one group for each of the two voices and one global group,
 * all moved into the layout that createParameterLayout returns. Small helpers first pair a unit
 * label with text conversion functions, and the resulting attribute objects are shared by
 * parameters that print alike. Both voice groups come from one lambda that joins a base name to a
 * suffix, so "rate" and "One" give "rateOne". The slot and state code looks parameters up by these
 * IDs, so an ID changed here has to change there and no longer matches states already saved.
 */
#include "processor/VortaneAudioProcessor.h"
#include "processor/FiniteParameters.h"
#include "processor/ParameterText.h"

using FloatAttributes = juce::AudioParameterFloatAttributes;
using BoolAttributes = juce::AudioParameterBoolAttributes;

namespace
{
    FloatAttributes floatAttributes (const juce::String& label,
                                     juce::String (*toText) (float),
                                     float (*fromText) (const juce::String&))
    {
        auto attributes = FloatAttributes();

        if (label.isNotEmpty())
            attributes = attributes.withLabel (label);

        // The function pointers are captured by value, so the lambdas stay usable after this call
        // returns. JUCE also passes a maximum text length, which is dropped here, so toText alone
        // decides how long the text gets.
        return attributes.withStringFromValueFunction ([toText] (float v, int) { return toText (v); })
                         .withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t); });
    }

    BoolAttributes boolAttributes (juce::String (*toText) (bool), bool (*fromText) (const juce::String&))
    {
        return BoolAttributes().withStringFromValueFunction ([toText] (bool v, int) { return toText (v); })
                               .withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t); });
    }

    juce::NormalisableRange<float> linearRange (float start, float end, float interval, float skew = 1.0f)
    {
        return { start, end, interval, skew };
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout VortaneAudioProcessor::createParameterLayout()
{
    using namespace ParameterText;

    const juce::StringArray limiterModes { limiterModeNames[0], limiterModeNames[1], limiterModeNames[2] };
    const juce::StringArray waveforms { waveformNames[0], waveformNames[1], waveformNames[2], waveformNames[3], waveformNames[4] };

    const auto percentAttributes     = floatAttributes ("%", percentToText, textToPercent);
    const auto widthAttributes       = floatAttributes ("%", widthToText, textToWidth);
    const auto panAttributes         = floatAttributes ("%", panToText, textToPan);
    const auto switchAttributes      = boolAttributes (switchToText, textToSwitch);
    const auto syncAttributes        = boolAttributes (syncToText, textToSync);
    const auto rateAttributes        = floatAttributes ("Hz", rateToText, textToRate);
    const auto spaceAttributes       = floatAttributes ("ms", spaceToText, textToSpace);
    // The empty label makes floatAttributes skip withLabel, so this parameter carries no unit.
    const auto subdivisionAttributes = floatAttributes ({}, subdivisionToText, textToSubdivision);
    const auto levelAttributes       = floatAttributes ("dB", levelToText, textToLevel);
    const auto toneAttributes        = floatAttributes ("dB", toneToText, textToTone);
    const auto hpfAttributes         = floatAttributes ("Hz", hpfToText, textToHpf);
    const auto lpfAttributes         = floatAttributes ("Hz", lpfToText, textToLpf);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The inner lambdas capture by reference and are used only while this call runs. The suffix
    // must differ between calls, since it is all that keeps the IDs of the two voices apart, and
    // from the unsuffixed global IDs such as "level" and "depth".
    auto addVoiceGroup = [&] (const juce::String& groupId, const juce::String& groupName, const juce::String& suffix,
                              float rateDefault, float spaceDefault, float swirlDefault, int voiceIndex)
    {
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> (groupId, groupName, "/");

        auto id = [&] (const char* base) { return juce::ParameterID { base + suffix, 1 }; };
        auto name = [&] (const char* tail) { return groupName + tail; };

        auto addFloat = [&] (const char* base, const char* tail, juce::NormalisableRange<float> range,
                             float defaultValue, const FloatAttributes& attributes)
        {
            group->addChild (std::make_unique<FiniteParameters::Float> (id (base), name (tail), range, defaultValue, attributes));
        };

        auto addBool = [&] (const char* base, const char* tail, bool defaultValue, const BoolAttributes& attributes)
        {
            group->addChild (std::make_unique<FiniteParameters::Bool> (id (base), name (tail), defaultValue, attributes));
        };

        addBool ("power", " Power", true, switchAttributes);
        addBool ("phase", " Phase", false, switchAttributes);
        addBool ("time", " BPM", false, syncAttributes);
        // The voice index doubles as the default choice, so voice One starts on waveform 0 and
        // voice Two on waveform 1. It must stay below the number of waveform names.
        group->addChild (std::make_unique<juce::AudioParameterChoice> (id ("waveform"), name (" Waveform"), waveforms, voiceIndex));
        addBool ("orvel", " Orvel", suffix == "One", switchAttributes);
        // The stored value is a position from 0 to 1 although the label is Hz, so the default 0.1
        // is not 0.1 Hz by virtue of the range; only the text functions deal in displayed units.
        addFloat ("rate", " Rate", linearRange (0.0f, 1.0f, 0.0001f), rateDefault, rateAttributes);
        addFloat ("rateBpm", " BPM Subdivision", linearRange (0.0f, 1.0f, 0.0001f), 0.6666667f, subdivisionAttributes);
        addFloat ("depth", " Depth", linearRange (0.0f, 1.0f, 0.001f), 1.0f, percentAttributes);
        addFloat ("detune", " Detune", linearRange (0.0f, 1.0f, 0.001f), 0.5f, percentAttributes);
        addFloat ("react", " Weave", linearRange (0.0f, 1.0f, 0.001f), 0.0f, percentAttributes);
        // A skew below 1 gives the short times more of the control's travel. At the halfway
        // position the value is 500 * 0.5^(1/0.35), about 69 ms, instead of 250 ms.
        addFloat ("space", " Space", linearRange (0.0f, 500.0f, 0.1f, 0.35f), spaceDefault, spaceAttributes);
        addFloat ("swirl", " Swirl", linearRange (0.0f, 1.0f, 0.001f), swirlDefault, percentAttributes);
        addFloat ("pan", " Pan", linearRange (-1.0f, 1.0f, 0.001f), 0.0f, panAttributes);
        addFloat ("level", " Level", linearRange (-24.0f, 24.0f, 0.01f), 0.0f, levelAttributes);

        // Ownership of the finished group passes to the layout, so no parameter can be added to it
        // after this line.
        layout.add (std::move (group));
    };

    addVoiceGroup ("one", "One", "One", 0.1f, 5.0f, 0.1f, 0);
    addVoiceGroup ("two", "Two", "Two", 0.46093976f, 16.0f, 0.23f, 1);

    auto global = std::make_unique<juce::AudioProcessorParameterGroup> ("global", "Global", "/");

    auto addGlobalFloat = [&] (const char* paramId, const char* name, juce::NormalisableRange<float> range,
                               float defaultValue, const FloatAttributes& attributes)
    {
        global->addChild (std::make_unique<FiniteParameters::Float> (juce::ParameterID { paramId, 1 }, name, range, defaultValue, attributes));
    };

    // Bypass and the limiter mode carry version hint 0 where the other parameters carry 1. Bypass
    // also stands apart from the slots: applySlotState keeps its live value when another slot is
    // loaded.
    global->addChild (std::make_unique<FiniteParameters::Bool> (juce::ParameterID { bypassParameterId, 0 }, "Bypass", false, switchAttributes));
    addGlobalFloat ("level", "Level", linearRange (-24.0f, 24.0f, 0.01f), 0.0f, levelAttributes);
    addGlobalFloat ("mix", "Mix", linearRange (0.0f, 1.0f, 0.001f), 1.0f, percentAttributes);
    // Despite the shared base name, this is a gain of -12 to 12 dB, while "depthOne" and
    // "depthTwo" are amounts from 0 to 1.
    addGlobalFloat ("depth", "Depth", linearRange (-12.0f, 12.0f, 0.01f), 0.0f, toneAttributes);
    addGlobalFloat ("tilt", "Tilt", linearRange (-12.0f, 12.0f, 0.01f), 0.0f, toneAttributes);
    addGlobalFloat ("sat", "Saturation", linearRange (0.0f, 1.0f, 0.001f), 0.0f, percentAttributes);
    addGlobalFloat ("width", "Width", linearRange (0.0f, 2.0f, 0.001f), 1.0f, widthAttributes);
    // The defaults of both filters are their off values, so a fresh instance starts with HPF and
    // LPF switched out.
    addGlobalFloat ("hpf", "HPF", makeHpfRange(), hpfOffValue, hpfAttributes);
    addGlobalFloat ("lpf", "LPF", makeLpfRange(), lpfOffValue, lpfAttributes);
    global->addChild (std::make_unique<FiniteParameters::Bool> (juce::ParameterID { "vintage", 1 }, "Vintage", false, switchAttributes));
    // The default index 1 selects the second of the three limiter mode names.
    global->addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "safeLimiterMode", 0 }, "Limiter Mode", limiterModes, 1));

    layout.add (std::move (global));
    return layout;
}

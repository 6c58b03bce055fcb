#pragma once

#include "processor/VortaneAudioProcessor.h"

/** One chorus voice. Holds the raw values of its 14 parameters, bound by the processor
    in the order of voiceParameterBaseNames. */
class VortaneAudioProcessor::ChorusVoice
{
public:
    ChorusVoice() = default;

    void bindParameter (int index, std::atomic<float>* value) noexcept { parameterPointers[(size_t) index] = value; }

    std::array<std::atomic<float>*, voiceParameterBaseNames.size()> parameterPointers {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusVoice)
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Compares slot parameter values at the precision of their text forms, so a value that
    moved by less than its display step, or went away and came back, counts as unchanged.
    Every function is safe on the audio thread: no allocation, no lock. */
namespace DisplayPrecision
{
    /** True for the 13 parameters shown as a per-cent value with one decimal. */
    bool isPercentParameter (const juce::String& parameterId) noexcept;

    /** The display key of a plain value; two values look the same when their keys are equal. */
    double displayValueKey (const juce::String& parameterId, double plain) noexcept;

    /** A normalised value snapped to its display step and mapped back to 0..1. */
    float quantiseToDisplayStep (const juce::AudioProcessorValueTreeState& parameters,
                                 const juce::String& parameterId, float normalised) noexcept;

    bool isSameDisplayValue (const juce::AudioProcessorValueTreeState& parameters,
                             const juce::String& parameterId, float a, float b) noexcept;
}

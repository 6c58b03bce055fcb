#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Draws a new set of parameter values in a fixed order, each set as one change gesture.

    The caller owns and seeds the generator; nothing is kept between calls. Output level,
    bypass, the voice power switches and the limiter mode are never touched; mix, depth and
    tilt are left alone while the controls are locked, and width with fewer than two output
    channels. */
class Randomiser
{
public:
    Randomiser (juce::AudioProcessorValueTreeState& parameters, bool controlsLocked, int numOutputChannels);

    void randomise (juce::Random& random);

    /** Sets a plain value inside one begin/end gesture; unknown IDs are ignored. */
    void setPlainValueAsGesture (const juce::String& parameterId, float plainValue);

    /** Draws by the parameter's kind: a choice index, a switch, or a position on a float's range. */
    void setRandomisedParameter (const juce::String& parameterId, juce::Random& random);

    /** Position of 1 Hz on the rate scale: a slow free-rate draw stays below it. */
    static constexpr float oneHertzRatePosition = 0.6176675f;

private:
    void randomiseVoice (const juce::String& suffix, juce::Random& random);
    void randomiseFilters (juce::Random& random);
    float currentPlainValue (const juce::String& parameterId) const;

    static bool chance (juce::Random& random, int percent) { return random.nextInt (100) < percent; }

    juce::AudioProcessorValueTreeState& parameters;
    const bool locked;
    const int outputChannels;
};

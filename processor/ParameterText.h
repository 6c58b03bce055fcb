#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Text conversions and custom ranges of the host parameters. Every function is
    pure; the range functions are also safe on the audio thread. A text whose number is
    not finite ("nan", "inf", "1e999") gives NaN, which the parameters take as no change. */
namespace ParameterText
{
    /** Trims, drops one trailing "%", and reads the leading decimal number (0 if none)
        independently of the C locale, without overflowing on long exponents. */
    float parseNumberText (const juce::String& text);

    juce::String percentToText (float value);
    float textToPercent (const juce::String& text);

    juce::String widthToText (float value);
    float textToWidth (const juce::String& text);

    juce::String panToText (float value);
    float textToPan (const juce::String& text);

    juce::String switchToText (bool on);
    bool textToSwitch (const juce::String& text);

    juce::String syncToText (bool on);
    bool textToSync (const juce::String& text);

    /** Position 0..1 on the two-part logarithmic rate scale -> Hz, and back. */
    float rateToHz (float position) noexcept;
    float hzToRate (float hz) noexcept;
    juce::String rateToText (float position);
    float textToRate (const juce::String& text);

    juce::String spaceToText (float ms);
    float textToSpace (const juce::String& text);

    /** Plain value (index / 18) -> division index 0..18. */
    int subdivisionIndex (float value) noexcept;
    juce::String subdivisionToText (float value);
    float textToSubdivision (const juce::String& text);

    juce::String levelToText (float db);
    float textToLevel (const juce::String& text);

    juce::String toneToText (float db);
    float textToTone (const juce::String& text);

    juce::String hpfToText (float hz);
    float textToHpf (const juce::String& text);

    juce::String lpfToText (float hz);
    float textToLpf (const juce::String& text);

    juce::NormalisableRange<float> makeHpfRange();
    juce::NormalisableRange<float> makeLpfRange();
}

#pragma once

#include "ui/controls/VortaneLookAndFeel.h"

/** Draws the voice toggles and other text buttons: a rounded body and either a short label
    or a vector icon chosen by the button's "vortaneIcon" property ("power", "phase",
    "orvel" or "wave", the last shaped by "waveformIndex"). */
class VortaneButtonLAF : public VortaneLookAndFeel
{
public:
    VortaneButtonLAF() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Jost for exactly "Hz" and "BPM", Montserrat for every other text. */
    static juce::Font fontForButtonText (const juce::String& text, float height);

    /** Draws the icon named by the property value into a button of the given size; false
        (and nothing drawn) when the name is not one of the four icons. */
    static bool drawIcon (juce::Graphics&, const juce::String& icon, int waveformIndex, float width, float height);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneButtonLAF)
};

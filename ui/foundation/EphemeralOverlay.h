#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A translucent panel that flashes or fades on a fixed 1/60 s step per timer tick.
    The owner sets the fields, the alpha and visibility, and starts the timer at 16 ms. */
class EphemeralOverlay : public juce::Component,
                         public juce::Timer
{
public:
    EphemeralOverlay();
    ~EphemeralOverlay() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    int mode = 0;
    int fadeInMs = 50;
    int fadeOutMs = 300;
    float targetAlpha = 0.2f;
    float startAlpha = 0.0f;
    float phaseSeconds = 0.0f;
    int fadingOut = 0;
    int repeatsLeft = 0;
    float cornerRadius = 12.0f;
    bool roundTopLeft = true, roundTopRight = true, roundBottomLeft = true, roundBottomRight = true;
    bool shadowed = false;
    juce::Colour fillColour { 0x33ffffff };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EphemeralOverlay)
};

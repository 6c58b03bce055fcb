#pragma once

#include "ui/controls/VortaneLookAndFeel.h"

/** The small white knob: the knob drawing of VortaneKnobLAF on its own embedded image. */
class VortaneSmallWhiteKnobLAF : public VortaneLookAndFeel
{
public:
    VortaneSmallWhiteKnobLAF();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneSmallWhiteKnobLAF)
};

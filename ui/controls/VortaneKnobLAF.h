#pragma once

#include "ui/controls/VortaneLookAndFeel.h"

/** A knob drawn as one image rotated with the value, sized by the shorter side of the
    area and centred in it. */
class VortaneKnobLAF : public VortaneLookAndFeel
{
public:
    explicit VortaneKnobLAF (juce::Image knobImage);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The knob drawing shared by the knob looks; nothing is drawn without an image. */
    static void drawKnobImage (juce::Graphics&, const juce::Image&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle);

    /** Where drawKnobImage puts the image for a rotation angle (radians, clockwise from 12 o'clock). */
    static juce::AffineTransform knobTransform (int imageWidth, int imageHeight, int x, int y, int width, int height,
                                                float angle);

    /** The mean colour of the middle of a knob image's face. The constructor gives it to
        the sliders as what lies behind their inline entry. */
    static juce::Colour faceColour (const juce::Image& knob);

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneKnobLAF)
};

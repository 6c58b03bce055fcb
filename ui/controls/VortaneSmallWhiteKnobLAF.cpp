/*
 * Draws a rotary slider from an image compiled into the binary, leaving rotation and fitting to
 * VortaneKnobLAF's static helper.
 */
#include "ui/controls/VortaneSmallWhiteKnobLAF.h"

#include <BinaryData.h>

#include "ui/controls/VortaneKnobLAF.h"

VortaneSmallWhiteKnobLAF::VortaneSmallWhiteKnobLAF()
    : image (juce::ImageCache::getFromMemory (BinaryData::VEVA_KNOB_WHITE_png, BinaryData::VEVA_KNOB_WHITE_pngSize))
{
}

void VortaneSmallWhiteKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float rotaryStartAngle,
                                                 float rotaryEndAngle, juce::Slider&)
{
    VortaneKnobLAF::drawKnobImage (g, image, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
}

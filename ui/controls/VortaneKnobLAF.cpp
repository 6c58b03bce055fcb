#include "ui/controls/VortaneKnobLAF.h"

VortaneKnobLAF::VortaneKnobLAF (juce::Image knobImage)
    : image (std::move (knobImage))
{
}

void VortaneKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                       float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    drawKnobImage (g, image, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
}

juce::AffineTransform VortaneKnobLAF::knobTransform (int imageWidth, int imageHeight, int x, int y, int width, int height,
                                                     float angle)
{
    const auto iw = (float) imageWidth;
    const auto ih = (float) imageHeight;
    const auto scale = juce::jmin ((float) width / iw, (float) height / ih);

    return juce::AffineTransform::rotation (angle, iw * 0.5f, ih * 0.5f)
               .scaled (scale)
               .translated (((float) width - iw * scale) * 0.5f + (float) x,
                            ((float) height - ih * scale) * 0.5f + (float) y);
}

void VortaneKnobLAF::drawKnobImage (juce::Graphics& g, const juce::Image& knob, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle)
{
    if (! knob.isValid() || knob.getWidth() <= 0 || knob.getHeight() <= 0)
        return;

    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.drawImageTransformed (knob, knobTransform (knob.getWidth(), knob.getHeight(), x, y, width, height, angle), false);
}

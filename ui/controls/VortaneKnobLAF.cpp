/*
 * Draws a rotary slider by rotating one image. drawRotarySlider passes its arguments to the static
 * drawKnobImage, which works out the angle and gets the placement from knobTransform. Separately,
 * the constructor samples the image once and stores its mean face colour in this look.
 */
#include "ui/controls/VortaneKnobLAF.h"

#include <cmath>

#include "ui/controls/InteractiveSlider.h"

VortaneKnobLAF::VortaneKnobLAF (juce::Image knobImage)
    : image (std::move (knobImage))
{
    if (image.isValid())
        setColour (InteractiveSlider::entryBackgroundColourId, faceColour (image));
}

juce::Colour VortaneKnobLAF::faceColour (const juce::Image& knob)
{
    // The middle of the face, where a typed value sits, whatever the knob's rotation.
    const auto area = knob.getBounds().reduced (knob.getWidth() * 3 / 10, knob.getHeight() * 4 / 10);
    // A 100 x 100 image is sampled over x 30..69 and y 40..59. Weighting by alpha keeps
    // transparent pixels from pulling the mean towards their own colour.
    double r = 0.0, g = 0.0, b = 0.0, weight = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = knob.getPixelAt (x, y);
            const auto a = c.getFloatAlpha();
            r += a * c.getRed();
            g += a * c.getGreen();
            b += a * c.getBlue();
            weight += a;
        }
    }

    // Reached for an empty area or a fully transparent one, where the divisions below would be by
    // zero.
    if (weight <= 0.0)
        return juce::Colours::transparentBlack;

    return juce::Colour ((juce::uint8) std::lround (r / weight), (juce::uint8) std::lround (g / weight),
                         (juce::uint8) std::lround (b / weight));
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

    // The order matters: the rotation turns about the centre in image pixels, before scaling and
    // shifting. A 200 x 200 image in a 100 x 60 area at the origin gets scale 0.3 and offset (20,
    // 0), so its centre lands on (50, 30) at any angle.
    return juce::AffineTransform::rotation (angle, iw * 0.5f, ih * 0.5f)
               .scaled (scale)
               .translated (((float) width - iw * scale) * 0.5f + (float) x,
                            ((float) height - ih * scale) * 0.5f + (float) y);
}

void VortaneKnobLAF::drawKnobImage (juce::Graphics& g, const juce::Image& knob, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle)
{
    // Also protects knobTransform, which divides by the image size.
    if (! knob.isValid() || knob.getWidth() <= 0 || knob.getHeight() <= 0)
        return;

    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.drawImageTransformed (knob, knobTransform (knob.getWidth(), knob.getHeight(), x, y, width, height, angle), false);
}

/*
 * Draws a horizontal slider as a dot image whose place follows the slider's value.
 * drawLinearSlider turns the value into a proportion, dotCentre maps that to a point, and the
 * image is drawn centred on it.
 */
#include "ui/controls/VortaneHorizontalDotLAF.h"

#include <cmath>

VortaneHorizontalDotLAF::VortaneHorizontalDotLAF (juce::Image dotImage)
    : image (std::move (dotImage))
{
}

juce::Point<float> VortaneHorizontalDotLAF::dotCentre (int x, int y, int width, int height, double proportion) const
{
    // Half the image width is kept free at both ends: a 40 pixel image in a 200 pixel area moves
    // its centre from 20 to 180.
    const auto margin = image.isValid() ? (float) image.getWidth() * 0.5f : 24.0f;
    const auto p = (float) juce::jlimit (0.0, 1.0, proportion);
    // The travel is at least one pixel, even when the area is narrower than the image.
    return { (float) x + margin + p * juce::jmax ((float) width - 2.0f * margin, 1.0f),
             (float) y + (float) height * 0.5f };
}

void VortaneHorizontalDotLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The position comes from the slider's value, not from the framework's pixel position.
    const auto centre = dotCentre (x, y, width, height, slider.valueToProportionOfLength (slider.getValue()));

    if (image.isValid())
    {
        g.drawImageAt (image, (int) std::lround (centre.x - (float) image.getWidth() * 0.5f),
                       (int) std::lround (centre.y - (float) image.getHeight() * 0.5f));
        return;
    }

    g.setColour (juce::Colours::white);
    g.fillEllipse (centre.x, centre.y, 48.0f, 48.0f);
}

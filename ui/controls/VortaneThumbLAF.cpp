/*
 * Draws a vertical fader by placing a thumb image according to the slider's value.
 */
#include "ui/controls/VortaneThumbLAF.h"

#include <cmath>

VortaneThumbLAF::VortaneThumbLAF (juce::Image thumbImage, juce::Rectangle<int> thumbArea)
    : image (std::move (thumbImage)),
      thumbBounds (thumbArea)
{
}

juce::Point<int> VortaneThumbLAF::thumbPosition (int x, int y, int width, int height, double proportion) const
{
    const auto tw = thumbBounds.getWidth();
    const auto th = thumbBounds.getHeight();
    // The centre travels between half a thumb from either end: height 200 and thumb 40 give 180
    // down to 20, so proportion 0.5 puts the top edge at 80. Only the size of thumbBounds counts,
    // not its position.
    const auto bottom = (double) (y + height) - th / 2.0;
    const auto top = (double) y + th / 2.0;
    const auto centre = bottom + proportion * (top - bottom);

    return { x + (width - tw) / 2, (int) std::lround (centre - th / 2.0) };
}

void VortaneThumbLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                        juce::Slider::SliderStyle, juce::Slider& slider)
{
    if (! image.isValid())
        return;

    const auto topLeft = thumbPosition (x, y, width, height, slider.valueToProportionOfLength (slider.getValue()));
    g.drawImageAt (image, topLeft.x, topLeft.y);
}

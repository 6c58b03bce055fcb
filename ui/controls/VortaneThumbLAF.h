#pragma once

#include "ui/controls/VortaneLookAndFeel.h"

/** A vertical fader drawn as one thumb image moved along an invisible track; the minimum
    value puts the thumb at the bottom. Values outside the range are not clamped. */
class VortaneThumbLAF : public VortaneLookAndFeel
{
public:
    VortaneThumbLAF (juce::Image thumbImage, juce::Rectangle<int> thumbArea);

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** Top-left corner of the thumb image for a value proportion in the given area. */
    juce::Point<int> thumbPosition (int x, int y, int width, int height, double proportion) const;

    juce::Image image;
    juce::Rectangle<int> thumbBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneThumbLAF)
};

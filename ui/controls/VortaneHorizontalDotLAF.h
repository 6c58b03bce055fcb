#pragma once

#include "ui/controls/VortaneLookAndFeel.h"

/** A horizontal slider drawn as one dot image moved along an invisible track. */
class VortaneHorizontalDotLAF : public VortaneLookAndFeel
{
public:
    explicit VortaneHorizontalDotLAF (juce::Image dotImage);

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** Centre of the dot for a value proportion (clamped to 0..1) in the given area. */
    juce::Point<float> dotCentre (int x, int y, int width, int height, double proportion) const;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneHorizontalDotLAF)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's opaque background, able to cross-fade to a softened copy of the image. */
class SoftenBackgroundLayer : public juce::Component,
                              public juce::Timer
{
public:
    SoftenBackgroundLayer();
    ~SoftenBackgroundLayer() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Ramps the softened image's alpha from where it is to the target. */
    void startRamp (float target);

    juce::Image background;
    juce::Image softened;
    float softAlpha = 0.0f;
    float softAlphaFrom = 0.0f;
    float softAlphaTo = 0.0f;
    juce::uint32 rampStartMs = 0;
    int rampDurationMs = 250;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftenBackgroundLayer)
};

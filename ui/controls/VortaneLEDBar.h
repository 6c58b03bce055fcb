#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/ZavUiTicker.h"

class VortaneAudioProcessor;

/** The output level on two columns of nine round LEDs. On every tick of the shared ticker
    it reads the processor's meter block; a meter counter that stops moving means silence.
    The display rises at once and falls 1.3125 dB per tick; each LED glows in and out. */
class VortaneLEDBar : public juce::Component,
                      public ZavUiTicker::Client
{
public:
    explicit VortaneLEDBar (VortaneAudioProcessor&);
    ~VortaneLEDBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void tick() override;

    static constexpr int numLeds = 9;

    VortaneAudioProcessor& processor;
    std::array<float, numLeds> ledThresholds { -40.0f, -30.0f, -22.0f, -18.0f, -15.0f, -12.0f, -8.0f, -4.0f, -0.5f };
    std::array<float, 2> displayedLevel { -100.0f, -100.0f };
    std::array<std::array<float, numLeds>, 2> ledBrightness {};
    std::array<std::array<juce::Rectangle<float>, numLeds>, 2> ledBounds {};
    juce::Colour baseColour;
    juce::uint32 lastMeterCount = 0;
    int staleTicks = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneLEDBar)
};

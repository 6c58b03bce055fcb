#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/ZavUiTicker.h"

class VortaneAudioProcessor;

/** Gain reduction on a bar of fifteen pill-shaped cells, top cell first. Stage 0 or less
    shows the limiter's reduction; stage 1 and 2 show the processor's stage readings. The
    display deepens at once and recovers 0.6 dB per tick. */
class VortaneGRBar : public juce::Component,
                     public ZavUiTicker::Client
{
public:
    VortaneGRBar (VortaneAudioProcessor&, int stageToShow);
    ~VortaneGRBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void tick() override;

    static constexpr int numCells = 15;

    VortaneAudioProcessor& processor;
    int stage = 0;
    std::array<float, numCells> cellThresholds { -0.5f, -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f, -8.0f,
                                                 -10.0f, -12.0f, -14.0f, -16.0f, -18.0f, -20.0f, -24.0f };
    std::array<float, 2> displayedReduction { 0.0f, 0.0f };
    std::array<std::array<float, numCells>, 2> cellBrightness {};
    std::array<juce::Rectangle<float>, numCells> cellBounds {};
    juce::uint32 lastMeterCount = 0;
    int staleTicks = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneGRBar)
};

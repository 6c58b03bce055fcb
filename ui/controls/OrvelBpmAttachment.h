#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

/** Binds a slider to a tempo-division parameter (value x 18 = one of 19 divisions) with 19
    steps ordered by note length: along the slider each triplet comes before the dotted
    value of the next shorter note. A drag is one host gesture; any other change is a
    complete gesture of its own. Message thread only. */
class OrvelBpmAttachment : private juce::Slider::Listener
{
public:
    OrvelBpmAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~OrvelBpmAttachment() override;

    /** Slider position to division index and back: its own inverse. */
    static constexpr std::array<int, 19> positionOrder { 0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10, 12, 14, 13, 15, 16, 17, 18 };

    /** Slider position (0..18) showing a division parameter value; 12 for a value outside 0..1. */
    static int positionForValue (float parameterValue) noexcept;

    /** Division parameter value that a slider value selects. */
    static float valueForSliderValue (double sliderValue) noexcept;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    juce::ParameterAttachment attachment;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelBpmAttachment)
};

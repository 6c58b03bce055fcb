#pragma once

#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/MessageThreadPoller.h"
#include "ui/foundation/ParameterHitTest.h"

/** A two-thumb control for a frequency band on a 10 Hz .. 20 kHz scale: the left thumb sets
    the low-end parameter and the right thumb the high-end one, kept at least
    max(20 Hz, 10 % of the low end) apart. Drag either thumb or both; Alt-click resets both.
    It holds no values of its own: it writes the parameters and draws what it reads back.
    Parameter changes from any thread only poke a 16 ms message-thread poller. */
class VortaneWidthRangeSlider : public juce::Component,
                                public zavAaxAutomation::ParameterHitTest,
                                public juce::AudioProcessorValueTreeState::Listener,
                                public juce::AsyncUpdater,
                                public juce::Timer
{
public:
    VortaneWidthRangeSlider (juce::AudioProcessorValueTreeState& tree, const juce::String& lowID, const juce::String& highID);
    ~VortaneWidthRangeSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    int getParameterIndexAt (juce::Point<int>) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** 10 Hz .. 2 kHz on the first half of the scale, 2 kHz .. 20 kHz on the second, each logarithmic. */
    static float frequencyToProportion (float hz) noexcept;
    static float proportionToFrequency (float proportion) noexcept;

    /** "1.5kHz", "20kHz", "200Hz". */
    static juce::String formatFrequency (float hz);

    void syncFromParameters();
    juce::String getRangeText() const;
    juce::Rectangle<int> getTrackBounds() const;
    int thumbX (float hz) const;
    void showValuePopup (bool restart);
    void showValuePopupHeld();

    nalvex::rt::MessageThreadPoller rtAsync;
    juce::AudioProcessorValueTreeState& parameters;
    juce::String lowParameterID, highParameterID;
    int dragMode = 0;   // 0 nothing, 1 low thumb, 2 high thumb, 3 both
    float lowHz = 4500.0f, highHz = 9500.0f;
    float dragStartLowHz = 4500.0f, dragStartHighHz = 9500.0f;
    int dragStartX = 0;
    juce::Label* popupLabel = nullptr;
    juce::String popupRestText;
    int popupState = 0; // 0 idle, 1 fading in, 2 shown while dragging, 3 holding, 4 fading out
    juce::uint32 popupStateStart = 0;
    bool popupShown = false;
    bool showTrack = false;
    bool dragging = false;
    float trackOffsetY = 0.0f;
    juce::Image lowThumbImage, highThumbImage;

    /** Millisecond clock of the popup; tests replace it. */
    std::function<juce::uint32()> clock;

private:
    juce::uint32 now() const;
    void setPopupState (int state);
    void writeParameter (const juce::String& id, float hz);
    void gesture (const juce::String& id, bool begin);
    float cyOfTrack() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneWidthRangeSlider)
};

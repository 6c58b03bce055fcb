#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/WindowFocusField.h"

class InlineInputCapsule;

/** The slider and knob of the editor.

    Drags over a fixed pixel distance for the whole range (a longer one with Shift), shows
    its value in a fading readout (painted over the control, or in a borrowed caption label
    that trades its resting text for the value while the control is touched), and turns
    values into text and back by its own rules: filter "OFF" ends, integer percentages,
    fixed decimals, never a negative zero, or the creator's own functions. A double-click
    opens an inline entry: a capsule over the caption label when there is one, else a label
    across the knob. */
class InteractiveSlider : public juce::Slider,
                          public juce::Timer
{
public:
    enum ReadoutState
    {
        idle = 0,
        restFadeOut,
        valueFadeIn,
        waitForRelease,
        valueHold,
        valueFadeOut,
        restFadeIn
    };

    /** The knob's inline entry: a label across the middle of the knob whose editor applies
        the entry only on Return. */
    class InlineEditLabel : public juce::Label
    {
    public:
        class InlineConfirmTextEditor : public nalvex::ui::WindowFocusField
        {
        public:
            InlineConfirmTextEditor() = default;

            /** Runs onConfirm from the message loop, never inside the key handler, which
                would delete this editor while it still runs. */
            void returnPressed() override;

            std::function<void()> onConfirm;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineConfirmTextEditor)
        };

        InlineEditLabel();

        /** Removes the label without running onEditorHide and deletes it: at once, or from
            the message loop while its own editor's callback is still running. */
        void dismiss();

        juce::Colour textColour;
        float fontHeight = 14.0f;
        juce::String fontFamily;
        int fontStyle = juce::Font::plain;

        int callbackDepth = 0;
        bool dismissed = false;

    protected:
        juce::TextEditor* createEditorComponent() override;

        /** The window losing the focus is not the entry losing it. */
        void textEditorFocusLost (juce::TextEditor&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineEditLabel)
    };

    enum ColourIds
    {
        /** What lies behind the knob's inline entry, set where it is known (a knob look sets
            its face colour). */
        entryBackgroundColourId = 0x2b3a101
    };

    InteractiveSlider();
    ~InteractiveSlider() override;

    /** Removes any open inline entry without applying it; the value is not restored. */
    void closeInlineEditor();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void valueChanged() override;
    double getValueFromText (const juce::String&) override;
    juce::String getTextFromValue (double) override;
    void timerCallback() override;

    /** Shows the overlay readout at full strength. */
    void showValueText();

    /** Starts the value label's readout: the resting text fades out and the value in. */
    void showValuePopup();

    /** The readout font: Jost or Montserrat from the embedded faces, else the named family. */
    juce::Font readoutFont() const;

    /** The colour of typed text, legible where it is typed: the value label's text colour
        (the capsule lies over the label, on what the label is read on); for a knob, the
        text-box colour, or white or black where that reads below 4.5:1 on the entry's
        background. Never the slider's text-box colour over a value label: the surface sets
        that for another purpose. */
    juce::Colour entryTextColour() const;

    /** Drag distance for the whole range with or without Shift, dragScale applied. */
    int dragDistanceFor (const juce::ModifierKeys&) const;

    // Set by the creator ------------------------------------------------------------------
    int dragDistance = 500;
    int fineDragDistance = 4000;
    float dragScale = 1.0f;
    int decimals = 2;
    bool wholeNumbers = false;
    bool percentMode = false;
    std::function<juce::String (double)> textFromValue;
    std::function<double (const juce::String&)> valueFromText;
    std::function<void()> onMouseDown;
    std::function<void()> onMouseUp;
    float readoutFontHeight = 26.0f;
    juce::String readoutFontFamily { "Jost" };
    int readoutFontStyle = juce::Font::bold;
    bool overlayEnabled = true;
    juce::Label* valueLabel = nullptr;
    juce::String restingText;
    int restFadeOutMs = 100;
    int valueFadeInMs = 50;
    int valueHoldMs = 2500;
    int valueFadeOutMs = 100;
    int restFadeInMs = 50;

    // Readout state -------------------------------------------------------------------------
    float valueAlpha = 0.0f;
    bool overlayFading = false;
    juce::int64 overlayFadeStart = 0;
    int readoutState = idle;
    juce::uint32 readoutStateStart = 0;
    bool mouseReleased = false;
    bool mouseHeld = false;
    bool editing = false;
    double valueBeforeEdit = 0.0;
    bool editCommitted = false;
    juce::Component::SafePointer<InlineEditLabel> inlineLabel;
    juce::Component::SafePointer<InlineInputCapsule> inlineCapsule;

    /** Clocks of the readouts (the framework's millisecond counter and the wall clock);
        tests replace them. */
    std::function<juce::uint32()> clock;
    std::function<juce::int64()> wallClock;

protected:
    juce::uint32 now() const;
    juce::int64 wallNow() const;

    /** The overlay band: full width, readout font height + 6, centred vertically. */
    juce::Rectangle<int> overlayBand() const;

    void setReadoutState (int state);
    void labelTimerTick();
    void overlayTimerTick();

private:
    enum class FilterEnd { none, highPass, lowPass };
    FilterEnd filterEnd() const;
    bool isPercentDisplay() const;
    double percentFactor() const;

    void openCapsuleEntry();
    void applyCapsuleEntry (const juce::String& text);
    void cancelCapsuleEntry();
    void openLabelEntry();
    void applyLabelEntry (InlineEditLabel&);
    void labelEntryClosed (InlineEditLabel&);

    /** Sets a typed or restored value as one host gesture; false when this slider was
        deleted meanwhile. */
    bool setValueAsGesture (double newValue);

    bool dragUsesSensitivity() const;
    void applyDragSensitivity (const juce::ModifierKeys&);

    // Where the framework's drag is anchored: it measures travel from the press, so a change
    // of sensitivity during a drag shifts the positions it is given to continue smoothly.
    double valueAtPress = 0.0;
    juce::Point<float> pressPosition, lastDragPosition, dragOffset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};

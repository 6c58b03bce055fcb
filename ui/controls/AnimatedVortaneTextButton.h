#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/ZavUiTicker.h"

/** The voice toggle: a text button whose fill and text colours glide in 250 ms to the pair
    chosen by its toggle state and whether it is hot (pointer over it, or held down).
    VortaneButtonLAF draws it from currentFill, currentText and textHeight. The state is
    polled on every tick of the shared ticker, so any route that changes it animates. */
class AnimatedVortaneTextButton : public juce::TextButton,
                                  public ZavUiTicker::Client
{
public:
    explicit AnimatedVortaneTextButton (const juce::String& name);
    ~AnimatedVortaneTextButton() override;

    struct StateColours
    {
        juce::Colour fill, text;

        bool operator== (const StateColours& other) const noexcept { return fill == other.fill && text == other.text; }
        bool operator!= (const StateColours& other) const noexcept { return ! operator== (other); }
    };

    /** The pair for the present toggle state and hotness. */
    StateColours getStateColours() const;

    /** Shows the new colours at once, without a glide. */
    void setStateColours (juce::Colour toggledTextColour, juce::Colour toggledFillColour,
                          juce::Colour untoggledTextColour, juce::Colour untoggledFillColour);

    /** Glides to the new hot colours when the button is hot. */
    void setHotStateColours (juce::Colour toggledHotTextColour, juce::Colour toggledHotFillColour,
                             juce::Colour untoggledHotTextColour, juce::Colour untoggledHotFillColour);

    void setTextHeight (float);

    /** A popup click (right button or Ctrl) goes to onPopupClick and never presses the
        button nor moves the keyboard focus: its drags and its release are ignored too,
        however the pointer moves. Any other press takes the focus as a click does. */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void tick() override;

    std::function<void (const juce::MouseEvent&)> onPopupClick;
    juce::Colour currentFill, currentText;
    juce::Colour startFill { juce::Colours::transparentBlack }, startText { juce::Colours::transparentBlack };
    juce::Colour targetFill, targetText;
    juce::uint32 transitionStartMs = 0;
    bool animating = false;
    juce::Colour toggledText { juce::Colours::white }, toggledFill { 0xff64c6b1 };
    juce::Colour untoggledText { 0xff717376 }, untoggledFill { 0xff414042 };
    juce::Colour toggledHotText { 0xff64c6b1 }, toggledHotFill { juce::Colours::white };
    juce::Colour untoggledHotText, untoggledHotFill { juce::Colours::white };
    float textHeight = 18.0f;
    bool popupClickInProgress = false;

    /** Millisecond clock of the glide; tests replace it. */
    std::function<juce::uint32()> clock;

private:
    juce::uint32 now() const;
    bool isHot() const;
    void startGlideTo (StateColours target);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedVortaneTextButton)
};

#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/ZavUiTicker.h"

/** The flat rounded push button of the whole interface: plain, filled or toggle style,
    with a 250 ms hover glide on the shared ticker and an optional popup-click callback. */
class BarButton : public juce::Button,
                  public ZavUiTicker::Client
{
public:
    BarButton (const juce::String& name, const juce::Font& fontToUse);
    ~BarButton() override;

    void setFont (const juce::Font&);
    void setOutline (bool);
    void setBrightText (bool);
    void setFilledStyle (bool);
    void setToggleStyle (bool);
    void setDangerOnHover (bool);
    void setHoverOutline (bool);
    void setJustification (juce::Justification);
    void setTextInset (int);
    void setCornerRounding (float radius, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);
    void setCustomColours (juce::Colour fillColour, juce::Colour textColour);
    void setCustomHoverColour (juce::Colour);
    void setActive (bool);

    /** Glides the hover amount from where it is now to the target over 250 ms. */
    void animateTo (float target);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    /** A popup click (right button or Ctrl) goes to onPopupClick and never presses the
        button nor moves the keyboard focus: its drags and its release are ignored too,
        however the pointer moves. Any other press takes the focus as a click does. */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void tick() override;

    static void fillSelectivelyRoundedRect (juce::Graphics&, juce::Colour, float radius,
                                            bool topLeft, bool topRight, bool bottomLeft, bool bottomRight,
                                            juce::Rectangle<float>);
    static void strokeSelectivelyRoundedRect (juce::Graphics&, juce::Colour, float radius,
                                              bool topLeft, bool topRight, bool bottomLeft, bool bottomRight,
                                              juce::Rectangle<float>, float thickness);

    /** The current press is a popup click when the right button or Ctrl is held. */
    static bool isPopupClick (const juce::ModifierKeys&) noexcept;

    /** Takes a button out of the pressed look that a popup press may have left on it. */
    static void undoPopupPressLook (juce::Button&);

    /** True while the button acts on a click of its own: the pointer pressed and released on
        it, or a click triggered on it (Return while focused, accessibility). */
    bool isHandlingOwnClick() const noexcept { return ownClickDepth > 0; }

    /** A click notification of a button bound to a parameter that is not its own click: the
        parameter moved (the host, automation, a shortcut), and the button only follows it. */
    bool isParameterEcho() const noexcept { return boundToParameter && ! isHandlingOwnClick(); }

    void handleCommandMessage (int commandId) override;

    std::function<void (const juce::MouseEvent&)> onPopupClick;
    juce::Font font;
    bool active = false;
    bool outline = false;
    bool brightText = false;
    float cornerRadius = 12.0f;
    bool roundTopLeft = true, roundTopRight = true, roundBottomLeft = true, roundBottomRight = true;
    bool filledStyle = false;
    bool toggleStyle = false;
    bool dangerOnHover = false;
    bool hasCustomHoverColour = false;
    juce::Colour customHoverColour { juce::Colours::transparentBlack };
    bool animating = false;
    bool hasCustomColours = false;
    juce::Colour customFill;
    juce::Colour customText { juce::Colours::white };
    bool hoverOutline = true;
    float hover = 0.0f;
    float hoverStart = 0.0f, hoverTarget = 0.0f;
    juce::uint32 hoverStartMs = 0;
    juce::Justification justification { juce::Justification::centred };
    int textInset = 0;
    bool popupClickInProgress = false;

    /** Set by whoever binds the toggle state to a parameter (a button attachment). */
    bool boundToParameter = false;

    /** Millisecond clock of the hover glide; tests replace it. */
    std::function<juce::uint32()> clock;

private:
    juce::uint32 now() const;

    struct OwnClickScope;
    int ownClickDepth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarButton)
};

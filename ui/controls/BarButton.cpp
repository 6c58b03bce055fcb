/*
 * Draws a flat push button and eases its hover amount, while keeping popup clicks apart from
 * ordinary presses. The mouse handlers call animateTo, which registers the button with the shared
 * ticker; each tick moves hover along its curve and repaints, and paintButton turns hover into a
 * colour blend or an outline alpha. popupClickInProgress is decided on the press and steers the
 * drag and release that follow. Ordinary presses, releases and posted clicks run inside a scope
 * that raises ownClickDepth, from which isHandlingOwnClick and isParameterEcho get their answers.
 */
#include "ui/controls/BarButton.h"

#include "ui/controls/Palette.h"

namespace
{
// While this property is true, mouseExit leaves the button lit. Clearing it starts no glide here,
// so whoever clears it calls animateTo (0) as well.
const juce::Identifier menuHoverLockProperty { "menuHoverLock" };
const juce::Identifier isPresetDisplayProperty { "isPresetDisplay" };

juce::Path selectivelyRoundedPath (float radius, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight,
                                   juce::Rectangle<float> r)
{
    juce::Path p;
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius,
                           topLeft, topRight, bottomLeft, bottomRight);
    return p;
}
}

// Marks the time in which the framework may send this button's own click. It counts rather than
// flags, so an inner scope ending does not end an outer one. The click's listeners may delete the
// button, hence the safe pointer: the destructor then has nothing to count down.
struct BarButton::OwnClickScope
{
    explicit OwnClickScope (BarButton& b) : button (&b) { ++b.ownClickDepth; }
    ~OwnClickScope() { if (auto* b = button.getComponent()) --b->ownClickDepth; }

    juce::Component::SafePointer<BarButton> button;
};

BarButton::BarButton (const juce::String& name, const juce::Font& fontToUse)
    : juce::Button (name),
      font (fontToUse),
      customFill (Palette::buttonFill)
{
    // mouseDown takes the focus for a press, never for a popup click.
    setMouseClickGrabsKeyboardFocus (false);
}

BarButton::~BarButton()
{
    // A button can be destroyed in the middle of a glide, when the ticker still has it as a
    // client.
    ZavUiTicker::instance().remove (this);
}

//==============================================================================
void BarButton::setFont (const juce::Font& f)          { font = f; repaint(); }
void BarButton::setOutline (bool b)                    { outline = b; repaint(); }
void BarButton::setBrightText (bool b)                 { brightText = b; repaint(); }
void BarButton::setFilledStyle (bool b)                { filledStyle = b; repaint(); }
void BarButton::setToggleStyle (bool b)                { toggleStyle = b; repaint(); }
void BarButton::setDangerOnHover (bool b)              { dangerOnHover = b; repaint(); }
void BarButton::setHoverOutline (bool b)               { hoverOutline = b; repaint(); }
void BarButton::setJustification (juce::Justification j) { justification = j; repaint(); }
void BarButton::setTextInset (int inset)               { textInset = inset; repaint(); }

void BarButton::setCornerRounding (float radius, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    cornerRadius = radius;
    roundTopLeft = topLeft;
    roundTopRight = topRight;
    roundBottomLeft = bottomLeft;
    roundBottomRight = bottomRight;
    repaint();
}

void BarButton::setCustomColours (juce::Colour fillColour, juce::Colour textColour)
{
    // These colours are read by the filled style alone, and the text colour then stays the same
    // when the button is disabled.
    customFill = fillColour;
    customText = textColour;
    hasCustomColours = true;
    repaint();
}

void BarButton::setCustomHoverColour (juce::Colour c)
{
    customHoverColour = c;
    hasCustomHoverColour = true;
    repaint();
}

void BarButton::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    repaint();
}

//==============================================================================
juce::uint32 BarButton::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

void BarButton::animateTo (float target)
{
    // Starting from the present hover keeps a reversal smooth: a pointer that leaves at 0.4 glides
    // from 0.4 to 0, again over the full time. A glide already running is merely redirected,
    // without a second registration.
    hoverStart = hover;
    hoverTarget = juce::jlimit (0.0f, 1.0f, target);
    hoverStartMs = now();

    if (! animating)
    {
        animating = true;
        ZavUiTicker::instance().add (this);
    }
}

void BarButton::tick()
{
    if (! animating)
        return;

    // Unsigned subtraction survives the wrap of the 32-bit counter: a start at 4294967290 and a
    // present time of 10 give 16 ms.
    const auto elapsed = (juce::uint32) (now() - hoverStartMs);
    const auto t = juce::jmin ((float) elapsed / 250.0f, 1.0f);
    // Smoothstep, slow at both ends: a glide from 0 to 1 stands at about 0.16 after a quarter of
    // the time, at 0.5 halfway and exactly on the target at t = 1.
    hover = hoverStart + (hoverTarget - hoverStart) * (3.0f - 2.0f * t) * t * t;

    if (t >= 1.0f)
    {
        animating = false;
        ZavUiTicker::instance().remove (this);
    }

    repaint();
}

//==============================================================================
bool BarButton::isPopupClick (const juce::ModifierKeys& mods) noexcept
{
    // Stated explicitly: on Linux the framework's popup test is the right button only.
    return mods.isRightButtonDown() || mods.isCtrlDown();
}

void BarButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    animateTo (1.0f);
}

void BarButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);

    if (! (bool) getProperties().getWithDefault (menuHoverLockProperty, false))
        animateTo (0.0f);
}

void BarButton::mouseDown (const juce::MouseEvent& e)
{
    // Remembered for the whole gesture, because Ctrl may be let go before the mouse button is.
    popupClickInProgress = isPopupClick (e.mods);

    if (popupClickInProgress)
    {
        animateTo (1.0f);

        if (onPopupClick)
        {
            // The copy keeps the function alive if the callback replaces onPopupClick or deletes
            // the button; no member is touched after the call.
            auto callback = onPopupClick;
            callback (e);
        }

        return;
    }

    // Moving the focus runs other components' focus handlers at once, and one of them may delete
    // this button.
    juce::Component::SafePointer<BarButton> self (this);
    grabKeyboardFocus();

    if (self == nullptr)
        return;

    {
        const OwnClickScope scope (*this); // a button triggered on the press clicks here
        juce::Button::mouseDown (e);
    }

    // The base class may have sent a click on the press, whose listener could have deleted the
    // button.
    if (self != nullptr)
        animateTo (1.0f);
}

void BarButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! popupClickInProgress)
        juce::Button::mouseDrag (e);
}

void BarButton::mouseUp (const juce::MouseEvent& e)
{
    if (popupClickInProgress)
    {
        popupClickInProgress = false;
        undoPopupPressLook (*this);
        return;
    }

    // The base class normally sends the click from here, so nothing may follow it that touches a
    // member.
    const OwnClickScope scope (*this);
    juce::Button::mouseUp (e);
}

void BarButton::undoPopupPressLook (juce::Button& button)
{
    // The framework shows a button pressed whenever its state is updated (a change of the
    // window's focus) while a mouse button is held; a popup press is no press.
    if (button.getState() == juce::Button::buttonDown)
        button.setState (button.isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);
}

void BarButton::handleCommandMessage (int commandId)
{
    // triggerClick posts a message and returns, so the scope has to be opened here, where the
    // click really happens.
    const OwnClickScope scope (*this); // the click a triggerClick posted
    juce::Button::handleCommandMessage (commandId);
}

//==============================================================================
void BarButton::fillSelectivelyRoundedRect (juce::Graphics& g, juce::Colour colour, float radius,
                                            bool topLeft, bool topRight, bool bottomLeft, bool bottomRight,
                                            juce::Rectangle<float> r)
{
    g.setColour (colour);

    // Without a radius or a rounded corner a plain rectangle will do, and four equal corners have
    // a direct call; a path is built just for a mixture.
    if (radius <= 0.0f || ! (topLeft || topRight || bottomLeft || bottomRight))
        g.fillRect (r);
    else if (topLeft && topRight && bottomLeft && bottomRight)
        g.fillRoundedRectangle (r, radius);
    else
        g.fillPath (selectivelyRoundedPath (radius, topLeft, topRight, bottomLeft, bottomRight, r));
}

void BarButton::strokeSelectivelyRoundedRect (juce::Graphics& g, juce::Colour colour, float radius,
                                              bool topLeft, bool topRight, bool bottomLeft, bool bottomRight,
                                              juce::Rectangle<float> r, float thickness)
{
    g.setColour (colour);

    if (radius <= 0.0f || ! (topLeft || topRight || bottomLeft || bottomRight))
        g.drawRect (r, thickness);
    else
        g.strokePath (selectivelyRoundedPath (radius, topLeft, topRight, bottomLeft, bottomRight, r),
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void BarButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The framework's highlighted and down flags are ignored: the hover look comes from the eased
    // hover amount. If both style flags are set, the filled style wins.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto body = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);
    const auto disabled = ! isEnabled();
    const bool plainStyle = ! filledStyle && ! toggleStyle;

    auto fillBody = [&] (juce::Colour c)
    {
        fillSelectivelyRoundedRect (g, c, cornerRadius, roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight, body);
    };

    juce::Colour textColour;

    if (filledStyle)
    {
        auto fill = hasCustomColours ? customFill : Palette::buttonFill;
        textColour = hasCustomColours ? customText : juce::Colours::white;

        // Disabled text is greyed just for the palette colours; brightText, applied after the
        // fill, overrides this grey and a custom text colour alike.
        if (disabled && ! hasCustomColours)
            textColour = Palette::textDisabled;

        const auto t = juce::jmin (hover, 1.0f);

        if (hover >= 0.0f && t > 0.001f)
        {
            // A custom hover colour takes precedence over the danger colour. With neither, a
            // filled button does not change on hover.
            if (hasCustomHoverColour)
                fill = fill.interpolatedWith (customHoverColour, t);
            else if (dangerOnHover)
                fill = fill.interpolatedWith (Palette::dangerHover, t);
        }

        fillBody (fill);

        if (brightText)
            textColour = juce::Colours::white;
    }
    else if (toggleStyle)
    {
        // A disabled toggle ignores hover, its toggle state, active and brightText.
        if (disabled)
        {
            fillBody (Palette::toggleFill);
            textColour = Palette::background;
        }
        else
        {
            const auto t = juce::jlimit (0.0f, 1.0f, hover);
            fillBody (Palette::toggleFill.interpolatedWith (Palette::toggleFillHover, t));
            textColour = (getToggleState() || active) ? Palette::textOn : Palette::background;

            if (brightText)
                textColour = Palette::textOn;
        }
    }
    else
    {
        // The plain fill does not react to hover; the white outline at the end does that for this
        // style.
        fillBody (Palette::buttonFill);
        textColour = juce::Colours::white;
    }

    g.setColour (textColour);
    g.setFont (font);

    auto inset = textInset;
    auto placement = justification;

    if ((bool) getProperties().getWithDefault (isPresetDisplayProperty, false))
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, getButtonText(), 0.0f, 0.0f);
        const auto textWidth = (int) std::ceil (glyphs.getBoundingBox (0, -1, false).getWidth());

        // Text more than 4 pixels wider than the button gets side margins of 8: at a width of 100,
        // text of 105 is fitted into 84, while text of 104 keeps its own inset. A larger inset is
        // left alone.
        if (textWidth > w + 4 && inset <= 8)
            inset = 8;

        placement = juce::Justification::centred;
    }

    // Clamped after each side, so a narrow button gives an empty area and not a negative one:
    // width 10 with inset 8 gives 2, then 0.
    const auto areaWidth = juce::jmax (juce::jmax (w - inset, 0) - inset, 0);
    g.drawFittedText (getButtonText(), inset, 0, areaWidth, h, placement, 1);

    // A 2 pixel line on a rectangle inset by 1 covers the outermost 2 pixels, and the radius
    // shrinks by the same 1 to follow the body's corners.
    if (outline)
        strokeSelectivelyRoundedRect (g, Palette::background, juce::jmax (cornerRadius - 1.0f, 0.0f),
                                      roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight,
                                      { 1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0) }, 2.0f);

    if (hoverOutline && hover > 0.001f && plainStyle)
    {
        // The outline fades in with the glide: hover 0.5 gives an alpha of 128.
        const auto alpha = hover >= 1.0f ? 255 : juce::roundToInt (hover * 255.0f);
        strokeSelectivelyRoundedRect (g, juce::Colours::white.withAlpha ((juce::uint8) alpha),
                                      juce::jmax (cornerRadius - 0.5f, 0.0f),
                                      roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight,
                                      { 0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0) }, 1.0f);
    }
}

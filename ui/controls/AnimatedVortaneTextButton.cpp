/*
 * Animates a text button's colours between four pairs, chosen by toggle state and hotness. Each
 * tick compares the wanted pair with the current target, starts a glide if they differ, and blends
 * the current colours towards the target until the time is up. Mouse handling splits off popup
 * clicks: a flag set on press makes the following drags and release bypass the base class.
 */
#include "ui/controls/AnimatedVortaneTextButton.h"

#include <utility>

#include "ui/controls/BarButton.h"
#include "ui/controls/Palette.h"

AnimatedVortaneTextButton::AnimatedVortaneTextButton (const juce::String& name)
    : juce::TextButton (name),
      untoggledHotText (Palette::background)
{
    // Current and target start equal, so the first tick has nothing to animate unless the state
    // has changed by then.
    const auto s = getStateColours();
    currentFill = targetFill = s.fill;
    currentText = targetText = s.text;
    ZavUiTicker::instance().add (this);

    // mouseDown takes the focus for a press, never for a popup click.
    setMouseClickGrabsKeyboardFocus (false);
}

AnimatedVortaneTextButton::~AnimatedVortaneTextButton()
{
    ZavUiTicker::instance().remove (this);
}

juce::uint32 AnimatedVortaneTextButton::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

bool AnimatedVortaneTextButton::isHot() const
{
    return isMouseOver (true) || getState() == juce::Button::buttonDown;
}

AnimatedVortaneTextButton::StateColours AnimatedVortaneTextButton::getStateColours() const
{
    const auto hot = isHot();

    if (getToggleState())
        return hot ? StateColours { toggledHotFill, toggledHotText } : StateColours { toggledFill, toggledText };

    return hot ? StateColours { untoggledHotFill, untoggledHotText } : StateColours { untoggledFill, untoggledText };
}

void AnimatedVortaneTextButton::setStateColours (juce::Colour toggledTextColour, juce::Colour toggledFillColour,
                                                 juce::Colour untoggledTextColour, juce::Colour untoggledFillColour)
{
    toggledText = toggledTextColour;
    toggledFill = toggledFillColour;
    untoggledText = untoggledTextColour;
    untoggledFill = untoggledFillColour;

    const auto s = getStateColours();
    // Moving current and target together and clearing animating also cancels a glide under way.
    currentFill = targetFill = s.fill;
    currentText = targetText = s.text;
    animating = false;
    repaint();
}

void AnimatedVortaneTextButton::setHotStateColours (juce::Colour toggledHotTextColour, juce::Colour toggledHotFillColour,
                                                    juce::Colour untoggledHotTextColour, juce::Colour untoggledHotFillColour)
{
    toggledHotText = toggledHotTextColour;
    toggledHotFill = toggledHotFillColour;
    untoggledHotText = untoggledHotTextColour;
    untoggledHotFill = untoggledHotFillColour;

    const auto s = getStateColours();

    // Compared with the target, not the colours on show, so a glide already heading there is not
    // restarted.
    if (s != StateColours { targetFill, targetText })
        startGlideTo (s);

    repaint();
}

void AnimatedVortaneTextButton::setTextHeight (float height)
{
    textHeight = height;
    repaint();
}

void AnimatedVortaneTextButton::startGlideTo (StateColours target)
{
    // Starting from the colours on show avoids a jump when the state flips in mid-glide.
    startFill = currentFill;
    startText = currentText;
    targetFill = target.fill;
    targetText = target.text;
    transitionStartMs = now();
    animating = true;
}

void AnimatedVortaneTextButton::tick()
{
    const auto s = getStateColours();

    if (s != StateColours { targetFill, targetText })
        startGlideTo (s);
    else if (! animating)
        return;

    // Unsigned subtraction stays right when the 32-bit millisecond counter wraps past zero during
    // a glide.
    const auto elapsed = (juce::uint32) (now() - transitionStartMs);
    const auto t = juce::jmin ((float) elapsed / 250.0f, 1.0f);
    // Smoothstep easing, slow at both ends: 125 ms gives t = 0.5 and e = 0.5, while 62.5 ms gives
    // t = 0.25 and e of about 0.156.
    const auto e = (3.0f - 2.0f * t) * t * t;

    currentFill = startFill.interpolatedWith (targetFill, e);
    currentText = startText.interpolatedWith (targetText, e);

    if (t >= 1.0f)
    {
        currentFill = targetFill;
        currentText = targetText;
        // After this last repaint, ticks return early until the wanted pair changes.
        animating = false;
    }

    repaint();
}

void AnimatedVortaneTextButton::mouseDown (const juce::MouseEvent& e)
{
    popupClickInProgress = BarButton::isPopupClick (e.mods);

    if (popupClickInProgress)
    {
        BarButton::undoPopupPressLook (*this);

        if (onPopupClick)
        {
            // The callback may replace onPopupClick or delete the button. The local copy keeps the
            // callable alive while it runs, and no member is touched afterwards.
            auto callback = onPopupClick;
            callback (e);
        }

        return;
    }

    // Taking the focus can run other components' focus handlers, which may delete this button; the
    // pointer then reads null and the press is dropped.
    juce::Component::SafePointer<AnimatedVortaneTextButton> self (this);
    grabKeyboardFocus();

    if (self != nullptr)
        juce::TextButton::mouseDown (e);
}

void AnimatedVortaneTextButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! popupClickInProgress)
        juce::TextButton::mouseDrag (e);
}

void AnimatedVortaneTextButton::mouseUp (const juce::MouseEvent& e)
{
    // Reads and clears the flag in one step, so the next press starts afresh.
    if (std::exchange (popupClickInProgress, false))
    {
        BarButton::undoPopupPressLook (*this);
        return;
    }

    juce::TextButton::mouseUp (e);
}

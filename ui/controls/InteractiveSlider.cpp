/*
 * Extends a slider with a drag speed that can change in mid-drag, a readout that appears when it
 * is touched, and conversion between values and text. The mouse handlers set the sensitivity, pass
 * the event on to the framework and start the readout. With a valueLabel, a timed sequence of
 * states swaps the label's resting text for the value and back; without one, paint draws the value
 * over the slider and it fades after a pause. Both routes share one timer and valueAlpha, and both
 * take their text from getTextFromValue.
 */
#include "ui/controls/InteractiveSlider.h"

#include <cmath>

#include "ui/controls/TypedNumber.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace
{
const juce::Identifier filterParamProperty { "filterParam" };
const juce::Identifier percentDisplayProperty { "percentDisplay" };

/** How far the framework's drag formula has travelled for a mouse offset, by slider style. */
float travelFor (juce::Slider::SliderStyle style, juce::Point<float> offset)
{
    // Screen y grows downwards, so it is negated to make an upward drag positive. For the combined
    // style an offset of 10 right and 20 up travels 30.
    if (style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
        || style == juce::Slider::RotaryVerticalDrag)
        return -offset.y;

    if (style == juce::Slider::RotaryHorizontalVerticalDrag)
        return offset.x - offset.y;

    return offset.x;
}
} // namespace

InteractiveSlider::InteractiveSlider()
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

InteractiveSlider::~InteractiveSlider()
{
    // Cleared first, so that the readout code, which tests this pointer, leaves the label alone
    // while the editor closes.
    valueLabel = nullptr;
    closeInlineEditor();
    stopTimer();
}

juce::uint32 InteractiveSlider::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

juce::int64 InteractiveSlider::wallNow() const
{
    // The overlay fade is timed with this 64-bit wall clock, the label sequence with the 32-bit
    // counter of now().
    return wallClock ? wallClock() : juce::Time::currentTimeMillis();
}

//==============================================================================
int InteractiveSlider::dragDistanceFor (const juce::ModifierKeys& mods) const
{
    const auto distance = mods.isShiftDown() ? fineDragDistance : dragDistance;
    return (int) std::lround ((double) distance * (double) dragScale);
}

bool InteractiveSlider::dragUsesSensitivity() const
{
    const auto style = getSliderStyle();

    if (style == RotaryHorizontalDrag || style == RotaryVerticalDrag || style == RotaryHorizontalVerticalDrag)
        return true;

    // A linear slider that snaps to the mouse takes its value from the pointer's position, so the
    // drag distance has no effect on it.
    if (style == LinearHorizontal || style == LinearVertical || style == LinearBar || style == LinearBarVertical)
        return ! getSliderSnapsToMousePosition();

    return false;
}

void InteractiveSlider::applyDragSensitivity (const juce::ModifierKeys& mods)
{
    // Rounding or a small dragScale can give 0, and the framework needs a positive distance.
    const auto distance = juce::jmax (1, dragDistanceFor (mods));

    if (distance == getMouseDragSensitivity())
        return;

    // The framework measures the travel from the press at the current sensitivity, so a
    // change in the middle of a drag would jump the value. Shift the positions it is given
    // so that the travel so far matches the current value at the new sensitivity.
    const auto swapsToVelocity = getVelocityModeIsSwappable()
                              && mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers);
    // The held modifiers invert the velocity setting when swapping is allowed, so the drag is
    // absolute when both are on or both are off. A velocity drag does not measure from the press
    // and needs no shift.
    const auto absolute = getVelocityBasedMode() == swapsToVelocity;

    if (mouseHeld && absolute && dragUsesSensitivity())
    {
        const auto style = getSliderStyle();
        // The travel that the current value would need at the new distance. With a gain of 0.2 of
        // the range after 50 pixels at 250, a change to 1000 wants 200 pixels, so 150 are missing
        // and are added to the later positions.
        const auto wanted = (valueToProportionOfLength (getValue()) - valueToProportionOfLength (valueAtPress))
                          * (double) distance;
        const auto missing = (float) wanted - travelFor (style, lastDragPosition - pressPosition);
        // Two probes find the axis: vertical means that moving up counts and moving sideways does
        // not. The combined style can take the shift on x.
        const auto vertical = travelFor (style, { 0.0f, -1.0f }) > 0.0f && travelFor (style, { 1.0f, 0.0f }) == 0.0f;
        dragOffset = vertical ? juce::Point<float> (0.0f, -missing) : juce::Point<float> (missing, 0.0f);
    }

    setMouseDragSensitivity (distance);
}

//==============================================================================
void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    // Runs before the framework handles the press, which can already change the value of a
    // snapping slider. The copy lets the callback replace onMouseDown safely.
    if (onMouseDown)
    {
        auto callback = onMouseDown;
        callback();
    }

    mouseHeld = false; // the sensitivity of a new press applies from scratch
    applyDragSensitivity (e.mods);
    mouseHeld = true;

    // The reference point for later sensitivity changes, recorded before the base class can move
    // the value.
    valueAtPress = getValue();
    pressPosition = lastDragPosition = e.position;
    dragOffset = {};

    juce::Slider::mouseDown (e);

    stopTimer();
    overlayFading = false;

    if (valueLabel != nullptr)
        showValuePopup();
    else
        showValueText();
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    applyDragSensitivity (e.mods);

    if (isEnabled())
        juce::Slider::mouseDrag (e.withNewPosition (e.position + dragOffset));

    // The raw position is kept, without dragOffset, because applyDragSensitivity works out the
    // whole shift anew from the real travel.
    lastDragPosition = e.position;
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    mouseHeld = false;

    if (onMouseUp)
    {
        auto callback = onMouseUp;
        callback();
    }

    if (valueLabel != nullptr)
    {
        // showValuePopup resets mouseReleased, so it has to come before the flag is set. After a
        // quick click the fades are still running, and the flag then lets them skip
        // waitForRelease.
        if (readoutState == idle)
            showValuePopup();

        mouseReleased = true;

        if (readoutState == waitForRelease)
            setReadoutState (valueHold);

        startTimer (16);
    }
    else
    {
        showValueText();
        stopTimer();
        overlayFading = false;
        // The first tick comes after 2.5 seconds and begins the fade, so the value stays fully
        // visible until then.
        startTimer (2500);
    }
}

//==============================================================================
void InteractiveSlider::showValueText()
{
    stopTimer();
    overlayFading = false;
    valueAlpha = 1.0f;
    repaint();
}

void InteractiveSlider::showValuePopup()
{
    if (valueLabel == nullptr)
        return;

    // A value already fully shown just has its hold restarted, so repeated clicks do not make the
    // label flicker.
    if (readoutState == valueHold && valueLabel->getAlpha() >= 0.99f && valueAlpha >= 0.99f)
    {
        readoutStateStart = now();
        return;
    }

    // The label may be showing a value in the middle of a sequence; the fade-out starts from the
    // resting text again.
    if (restingText.isNotEmpty())
        valueLabel->setText (restingText, juce::dontSendNotification);

    valueLabel->setAlpha (1.0f);
    // At zero, valueChanged leaves the label alone, so a drag does not write the value over the
    // resting text while that fades out.
    valueAlpha = 0.0f;
    mouseReleased = false;
    setReadoutState (restFadeOut);
    startTimer (16);
}

void InteractiveSlider::setReadoutState (int state)
{
    readoutState = state;
    // Each state measures its progress from its own start, so a state change must go through here.
    readoutStateStart = now();
}

void InteractiveSlider::timerCallback()
{
    // While a value is being typed the readout stands still and its timer ends.
    if (editing)
    {
        stopTimer();
        return;
    }

    if (valueLabel != nullptr)
        labelTimerTick();
    else
        overlayTimerTick();
}

void InteractiveSlider::labelTimerTick()
{
    const auto progress = [this] (int durationMs)
    {
        const auto elapsed = (float) (juce::uint32) (now() - readoutStateStart);
        return juce::jlimit (0.0f, 1.0f, elapsed / (float) juce::jmax (1, durationMs));
    };

    auto& label = *valueLabel;

    switch (readoutState)
    {
        case restFadeOut:
        {
            const auto t = progress (restFadeOutMs);
            label.setAlpha (1.0f - t);
            valueAlpha = 0.0f;

            if (t >= 1.0f)
            {
                // The text is swapped at zero alpha, where the change cannot be seen.
                label.setText (getTextFromValue (getValue()), juce::dontSendNotification);
                label.setAlpha (0.0f);
                setReadoutState (valueFadeIn);
            }
            break;
        }

        case valueFadeIn:
        {
            const auto t = progress (valueFadeInMs);
            label.setAlpha (t);
            valueAlpha = t;

            if (t >= 1.0f)
                setReadoutState (mouseReleased ? valueHold : waitForRelease);
            break;
        }

        case waitForRelease:
            label.setAlpha (1.0f);
            valueAlpha = 1.0f;

            if (mouseReleased)
                setReadoutState (valueHold);
            break;

        case valueHold:
            label.setAlpha (1.0f);
            valueAlpha = 1.0f;

            // The hold restarts on each tick while the button is down, so its full time counts
            // from the release.
            if (mouseHeld)
                readoutStateStart = now();
            else if (progress (valueHoldMs) >= 1.0f)
                setReadoutState (valueFadeOut);
            break;

        case valueFadeOut:
        {
            const auto t = progress (valueFadeOutMs);
            label.setAlpha (1.0f - t);
            valueAlpha = 1.0f - t;

            if (t >= 1.0f)
            {
                // With no resting text set, the last value stays in the label and fades back in.
                if (restingText.isNotEmpty())
                    label.setText (restingText, juce::dontSendNotification);

                label.setAlpha (0.0f);
                valueAlpha = 0.0f;
                setReadoutState (restFadeIn);
            }
            break;
        }

        case restFadeIn:
        {
            const auto t = progress (restFadeInMs);
            label.setAlpha (t);

            if (t >= 1.0f)
            {
                setReadoutState (idle);
                stopTimer();
            }
            break;
        }

        default:
            stopTimer();
            break;
    }

    repaint();
}

void InteractiveSlider::overlayTimerTick()
{
    // The first tick ends the pause and starts the fade at 33 ms steps; later ticks lower the
    // alpha over 500 ms, so 125 ms gives 0.75.
    if (! overlayFading)
    {
        overlayFading = true;
        overlayFadeStart = wallNow();
        startTimer (33);
        return;
    }

    const auto elapsed = wallNow() - overlayFadeStart;
    valueAlpha = juce::jlimit (0.0f, 1.0f, 1.0f - (float) elapsed / 500.0f);
    repaint();

    if (elapsed >= 500)
    {
        stopTimer();
        valueAlpha = 0.0f;
    }
}

//==============================================================================
juce::Font InteractiveSlider::readoutFont() const
{
    return withEmbeddedTypeface ({ readoutFontHeight, readoutFontFamily, readoutFontStyle });
}

juce::Rectangle<int> InteractiveSlider::overlayBand() const
{
    // A font height of 14 gives a band of 20, which in a slider 100 high starts at y = 40.
    const auto bandHeight = (int) std::lround (readoutFont().getHeight() + 6.0f);
    return { 0, (getHeight() - bandHeight) / 2, getWidth(), bandHeight };
}

void InteractiveSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (! overlayEnabled || editing || valueAlpha <= 0.0f)
        return;

    const auto base = findColour (juce::Slider::textBoxTextColourId);
    // Scales the colour's own alpha instead of replacing it: 200 at half visibility gives 100.
    const auto alpha = juce::jmin (255, (int) std::lround ((float) base.getAlpha() * valueAlpha));
    g.setColour (base.withAlpha ((juce::uint8) alpha));
    g.setFont (readoutFont());

    auto text = getTextFromValue (getValue());

    // getTextFromValue returns the text of a custom textFromValue unchanged, so its negative zero
    // is caught here.
    if (text == "-0.00")
        text = "0.00";

    g.drawText (text, overlayBand(), juce::Justification::centred, true);
}

void InteractiveSlider::valueChanged()
{
    repaint();

    // valueAlpha above zero means that the label holds the value and not the resting text.
    if (! editing && valueLabel != nullptr && valueAlpha > 0.0f)
        valueLabel->setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

//==============================================================================
InteractiveSlider::FilterEnd InteractiveSlider::filterEnd() const
{
    const auto id = getProperties().getWithDefault (filterParamProperty, {}).toString();

    if (id == "hpf" || id == "inputHpf")
        return FilterEnd::highPass;

    if (id == "lpf" || id == "inputLpf")
        return FilterEnd::lowPass;

    return FilterEnd::none;
}

bool InteractiveSlider::isPercentDisplay() const
{
    return percentMode || (bool) getProperties().getWithDefault (percentDisplayProperty, false);
}

double InteractiveSlider::percentFactor() const
{
    // A range within -1 to 1 holds fractions, so 0.35 reads as 35%; a wider one holds percent
    // already. The small tolerance absorbs rounding in the limits.
    return (getMaximum() <= 1.000000001 && getMinimum() >= -1.000000001) ? 100.0 : 1.0;
}

juce::String InteractiveSlider::getTextFromValue (double v)
{
    const auto filter = filterEnd();

    // Tested on the rounded value and ahead of a custom textFromValue: for a high pass 9.4 reads
    // as OFF and 9.5 as 10, for a low pass 20000.4 still reads as a number.
    if ((filter == FilterEnd::highPass && std::round (v) < 10.0)
        || (filter == FilterEnd::lowPass && std::round (v) > 20000.0))
        return "OFF";

    if (textFromValue)
        return textFromValue (v);

    if (isPercentDisplay())
    {
        const auto n = std::round (juce::jlimit (getMinimum(), getMaximum(), v) * percentFactor());
        return juce::String ((juce::int64) n) + "%";
    }

    const auto places = wholeNumbers ? 0 : juce::jmax (0, decimals);
    auto text = juce::String (wholeNumbers ? std::round (v) : v, places);

    // A negative zero in any number of places reads as zero.
    if (text.startsWithChar ('-') && text.substring (1).containsOnly ("0."))
        text = text.substring (1);

    return text;
}

double InteractiveSlider::getValueFromText (const juce::String& text)
{
    const auto current = getValue();
    const auto t = text.trim();

    // Empty or unreadable text gives back the current value, so a failed entry changes nothing.
    if (t.isEmpty())
        return current;

    const auto percent = isPercentDisplay();
    auto s = t;

    if (percent && s.endsWithChar ('%'))
        s = s.dropLastCharacters (1).trim();

    const auto filter = filterEnd();

    // Each result is a value that getTextFromValue shows as OFF, so the word survives the round
    // trip. Without a filter end it falls through to the ordinary parsing.
    if (t.equalsIgnoreCase ("off"))
    {
        if (filter == FilterEnd::highPass)
            return 0.0;

        if (filter == FilterEnd::lowPass)
            return 20001.0;
    }

    const auto inRange = [this, current] (double v)
    {
        // -0 becomes +0; anything not finite leaves the value where it was.
        return std::isfinite (v) ? juce::jlimit (getMinimum(), getMaximum(), v) + 0.0 : current;
    };

    if (valueFromText)
        return inRange (valueFromText (s));

    double d = 0.0;

    if (! parseTypedNumber (s, d))
        return current;

    // The filter ends have fixed limits of their own: for a high pass 5 becomes 0 and 25.4 becomes
    // 25, for a low pass 5 becomes 10 and 25000 becomes 20001.
    if (filter == FilterEnd::highPass)
        return d < 10.0 ? 0.0 : juce::jmin (std::round (d), 20000.0);

    if (filter == FilterEnd::lowPass)
        return d > 20000.0 ? 20001.0 : juce::jlimit (10.0, 20000.0, std::round (d));

    // A number too large to scale is beyond the range anyway.
    const auto rounded = [d] (double scale)
    {
        const auto r = std::round (d * scale) / scale;
        return std::isfinite (r) ? r : d;
    };

    // Rounded as shown, to whole percent, before scaling back: 35.6 becomes 36 and is stored as
    // 0.36 in a range of 0 to 1.
    if (percent)
        return inRange (rounded (1.0) / percentFactor());

    // Rounds to the displayed places before clamping: with two decimals 1.236 becomes 124 / 100 =
    // 1.24.
    return inRange (rounded (wholeNumbers ? 1.0 : std::pow (10.0, (double) juce::jmax (0, decimals))));
}

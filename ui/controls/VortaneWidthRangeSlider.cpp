/*
 * Maps two frequency parameters to two thumbs on one track and turns drags back into parameter
 * writes. Mouse handlers, painting and hit tests first call syncFromParameters, so lowHz and
 * highHz are a cache of the parameters and not a second source of truth. A change from elsewhere
 * goes from parameterChanged through the poller to handleAsyncUpdate, which reads both ends again.
 * Each drag works from the values and position stored by mouseDown, and mouseUp must follow to
 * close the host gestures. The value popup is a separate state machine, driven by timerCallback
 * and started by the mouse handlers.
 */
#include "ui/controls/VortaneWidthRangeSlider.h"

#include <cmath>

namespace
{
constexpr float minimumHz = 10.0f;
constexpr float maximumHz = 20000.0f;
constexpr float pickRadius = 18.0f;
constexpr float discSize = 48.0f;

/** The smallest distance the high end keeps above a low end. */
float minimumGap (float low) noexcept
{
    // The two rules meet at 200 Hz: a low end of 100 needs 20 Hz, one of 1000 needs 100 Hz.
    return juce::jmax (0.1f * low, 20.0f);
}

/** The largest low end that keeps the minimum gap below the given high end. */
float largestLowFor (float high) noexcept
{
    // Inverse of low + minimumGap (low). Both branches give 200 at 220 Hz, so the limit has no
    // jump there; 1100 gives 1000 and 30 gives 10.
    return high >= 220.0f ? high / 1.1f : high - 20.0f;
}
}

VortaneWidthRangeSlider::VortaneWidthRangeSlider (juce::AudioProcessorValueTreeState& tree, const juce::String& lowID,
                                                  const juce::String& highID)
    : rtAsync ([this] { handleAsyncUpdate(); }),
      parameters (tree),
      lowParameterID (lowID),
      highParameterID (highID)
{
    // The cache is filled before the listeners and the poller are started, so the first update
    // already finds real values.
    syncFromParameters();
    parameters.addParameterListener (lowParameterID, this);
    parameters.addParameterListener (highParameterID, this);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    rtAsync.startTimer (16);
}

VortaneWidthRangeSlider::~VortaneWidthRangeSlider()
{
    rtAsync.stopTimer();
    rtAsync.clearPoke();
    parameters.removeParameterListener (lowParameterID, this);
    parameters.removeParameterListener (highParameterID, this);
    cancelPendingUpdate();
    stopTimer();
}

juce::uint32 VortaneWidthRangeSlider::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

//==============================================================================
float VortaneWidthRangeSlider::frequencyToProportion (float hz) noexcept
{
    // Clamping first keeps the logarithm defined for zero or negative input and the result within
    // 0 to 1.
    const auto f = juce::jlimit (minimumHz, maximumHz, hz);

    // Both formulas give 0.5 at 2000 Hz, so the halves join; 10 Hz gives 0 and 20 kHz gives 1. Any
    // change here needs the matching change in proportionToFrequency.
    if (f <= 2000.0f)
        return std::log (f / 10.0f) * 0.5f / std::log (200.0f);

    return 0.5f + std::log (f / 2000.0f) * 0.5f / std::log (10.0f);
}

float VortaneWidthRangeSlider::proportionToFrequency (float p) noexcept
{
    // Exact inverse of the mapping above: 0.25 gives about 141 Hz and 0.75 about 6325 Hz. The
    // input is not clamped here, so callers limit it to 0 to 1.
    if (p <= 0.5f)
        return 10.0f * std::pow (200.0f, 2.0f * p);

    return 2000.0f * std::pow (10.0f, 2.0f * (p - 0.5f));
}

juce::String VortaneWidthRangeSlider::formatFrequency (float hz)
{
    if (hz >= 1000.0f)
    {
        auto text = juce::String ((double) hz / 1000.0, 2);

        // Zeros are dropped only as far as the point, which goes in a separate step, so 20000 runs
        // from 20.00 to "20." to 20 and keeps its own zero. 1500 stops at 1.5.
        while (text.containsChar ('.') && text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);

        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);

        return text + "kHz";
    }

    // Half to even, as the default floating-point rounding: 999.5 reads 1000Hz.
    return juce::String ((int) std::nearbyint (hz)) + "Hz";
}

juce::String VortaneWidthRangeSlider::getRangeText() const
{
    return formatFrequency (lowHz) + " to " + formatFrequency (highHz);
}

//==============================================================================
void VortaneWidthRangeSlider::syncFromParameters()
{
    // A parameter the tree does not know leaves the cached value as it was.
    auto low = lowHz;
    auto high = highHz;

    if (auto* raw = parameters.getRawParameterValue (lowParameterID))
        low = raw->load();

    if (auto* raw = parameters.getRawParameterValue (highParameterID))
        high = raw->load();

    lowHz = juce::jlimit (minimumHz, maximumHz, low);
    const auto gap = minimumGap (lowHz);
    // The low end wins a conflict: 1000 and 1050 are cached as 1000 and 1100. Only the cache is
    // adjusted; nothing is written back to the parameters.
    highHz = high < lowHz + gap ? lowHz + gap : juce::jmin (high, maximumHz);
}

juce::Rectangle<int> VortaneWidthRangeSlider::getTrackBounds() const
{
    // Insetting by half a thumb at each side keeps the thumbs inside the component at both ends of
    // the scale. The fallback of 24 is half of discSize.
    const auto a = lowThumbImage.isValid() ? (float) lowThumbImage.getWidth() * 0.5f : 24.0f;
    const auto b = highThumbImage.isValid() ? (float) highThumbImage.getWidth() * 0.5f : 24.0f;
    return juce::Rectangle<float> (a, (float) getHeight() * 0.5f - 2.0f, juce::jmax ((float) getWidth() - a - b, 1.0f), 4.0f)
               .getSmallestIntegerContainer();
}

int VortaneWidthRangeSlider::thumbX (float hz) const
{
    const auto track = getTrackBounds();
    return track.getX() + (int) std::lround (frequencyToProportion (hz) * (float) track.getWidth());
}

float VortaneWidthRangeSlider::cyOfTrack() const
{
    const auto track = getTrackBounds();
    return (float) (track.getY() + track.getHeight() / 2);
}

void VortaneWidthRangeSlider::writeParameter (const juce::String& id, float hz)
{
    // The parameter takes a normalised value, so the frequency goes through its own range.
    // Notifying also triggers parameterChanged, which only pokes the poller.
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (hz));
}

void VortaneWidthRangeSlider::gesture (const juce::String& id, bool begin)
{
    // Begin and end have to be paired for each parameter: the Alt reset does both at once, a drag
    // opens in mouseDown and closes in mouseUp.
    if (auto* parameter = parameters.getParameter (id))
    {
        if (begin)
            parameter->beginChangeGesture();
        else
            parameter->endChangeGesture();
    }
}

//==============================================================================
void VortaneWidthRangeSlider::mouseDown (const juce::MouseEvent& e)
{
    syncFromParameters();

    if (e.mods.isAltDown())
    {
        // Both gestures are open before either value changes, so the host sees the reset of the
        // two ends as overlapping edits.
        gesture (lowParameterID, true);
        gesture (highParameterID, true);

        for (const auto* id : { &lowParameterID, &highParameterID })
            if (auto* parameter = parameters.getParameter (*id))
                parameter->setValueNotifyingHost (parameter->getDefaultValue());

        gesture (lowParameterID, false);
        gesture (highParameterID, false);

        syncFromParameters();
        repaint();
        showValuePopup (true);
        // dragMode is left at the 0 set by the last mouseUp, so moving the mouse after a reset
        // writes nothing. The held popup replaces the fade-in just started and shows the defaults
        // at full strength.
        dragging = false;
        showValuePopupHeld();
        return;
    }

    dragging = true;
    showValuePopup (true);

    const auto x = e.position.x;
    const auto xl = (float) thumbX (lowHz);
    const auto xh = (float) thumbX (highHz);
    const auto dLow = std::abs (x - xl);
    const auto dHigh = std::abs (x - xh);

    // Closeness to a thumb is tested before the space between them, so a thumb can still be
    // grabbed from its inner side. With thumbs at 100 and 200, a press at 115 takes the low one,
    // 150 takes both and 250 the high one. A tie within the radius goes to the low thumb.
    if (juce::jmin (dLow, dHigh) <= pickRadius)
        dragMode = dHigh < dLow ? 2 : 1;
    else if (x > xl && x < xh)
        dragMode = 3;
    else
        dragMode = dHigh <= dLow ? 2 : 1;

    // Drags are measured from this snapshot and not from the previous event, so stopping at a
    // limit or rounding in the parameter does not build up an offset.
    dragStartLowHz = lowHz;
    dragStartHighHz = highHz;
    dragStartX = e.getPosition().x;

    if (dragMode == 1 || dragMode == 3)
        gesture (lowParameterID, true);

    if (dragMode == 2 || dragMode == 3)
        gesture (highParameterID, true);
}

void VortaneWidthRangeSlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto trackWidth = juce::jmax (getTrackBounds().getWidth(), 1);
    // The factor 2 makes thumbs move at half the mouse speed: 40 pixels on a 200 pixel track shift
    // the proportion by 0.1, which is 20 pixels.
    const auto d = (float) (e.getPosition().x - dragStartX) / (2.0f * (float) trackWidth);

    // Reading back after each write makes the cache hold what the parameter really took, including
    // any rounding by its range.
    const auto written = [this] { syncFromParameters(); repaint(); };

    if (dragMode == 1)
    {
        const auto f = proportionToFrequency (juce::jlimit (0.0f, 1.0f, frequencyToProportion (dragStartLowHz) + d));
        // The other thumb is never pushed: with the high end at 1100 Hz the low one stops at 1000
        // Hz.
        writeParameter (lowParameterID, f < minimumHz ? minimumHz : juce::jmin (f, largestLowFor (highHz)));
        written();
    }
    else if (dragMode == 2)
    {
        const auto f = proportionToFrequency (juce::jlimit (0.0f, 1.0f, frequencyToProportion (dragStartHighHz) + d));
        const auto lowest = lowHz + minimumGap (lowHz);
        writeParameter (highParameterID, f < lowest ? lowest : juce::jmin (f, maximumHz));
        written();
    }
    else if (dragMode == 3)
    {
        auto pl = frequencyToProportion (dragStartLowHz) + d;
        auto ph = frequencyToProportion (dragStartHighHz) + d;

        // What overshoots one end is passed to the other thumb, so the band keeps its length on
        // the scale: -0.1 and 0.3 become 0 and 0.4.
        if (pl < 0.0f)
        {
            ph -= pl;
            pl = 0.0f;
        }

        if (ph > 1.0f)
        {
            pl -= ph - 1.0f;
            ph = 1.0f;
        }

        const auto fl = proportionToFrequency (juce::jlimit (0.0f, 1.0f, pl));
        const auto fh = proportionToFrequency (juce::jlimit (0.0f, 1.0f, ph));

        // Equal length on the scale is not an equal ratio in both halves: 200 to 220 Hz moved
        // above 2 kHz spans only about 4 %. Such a step is dropped whole, leaving both parameters
        // alone. Both targets are computed before the writes, so the first read-back, which may
        // lift the cached high end, cannot alter the second.
        if (fh >= fl + minimumGap (fl))
        {
            writeParameter (lowParameterID, fl);
            written();
            writeParameter (highParameterID, fh);
            written();
        }
    }

    // Refreshes the text without restarting a popup that is already up; from idle or fading out it
    // begins a new fade-in.
    showValuePopup (false);
}

void VortaneWidthRangeSlider::mouseUp (const juce::MouseEvent&)
{
    // Uses the dragMode chosen in mouseDown to close just the gestures opened there, so it has to
    // run before the reset to 0.
    if (dragMode == 1 || dragMode == 3)
        gesture (lowParameterID, false);

    if (dragMode == 2 || dragMode == 3)
        gesture (highParameterID, false);

    dragMode = 0;
    dragging = false;
    showValuePopupHeld();
}

//==============================================================================
void VortaneWidthRangeSlider::paint (juce::Graphics& g)
{
    syncFromParameters();
    const auto track = getTrackBounds();
    const auto cy = cyOfTrack();

    if (showTrack)
    {
        g.setColour (juce::Colours::white);
        // trackOffsetY moves only this line; the thumbs stay centred on cy.
        g.fillRoundedRectangle ((float) track.getX(), cy + trackOffsetY - 1.0f, (float) track.getWidth(), 2.0f, 1.0f);
    }

    const auto drawThumb = [&] (const juce::Image& image, float x, bool leftHalf)
    {
        if (image.isValid())
        {
            g.drawImageAt (image, (int) std::lround (x - (float) image.getWidth() * 0.5f),
                           (int) std::lround (cy - (float) image.getHeight() * 0.5f));
            return;
        }

        // Without an image each thumb is half a disc, cut from a full ellipse by the clip. The
        // saved state restores the clip, or the second thumb would be cut by the first one's
        // region too.
        const juce::Graphics::ScopedSaveState state (g);
        const auto half = discSize * 0.5f;
        g.reduceClipRegion (juce::Rectangle<float> (leftHalf ? x - half : x, (float) std::lround (cy - half), half, discSize)
                                .toNearestInt());
        g.setColour (juce::Colours::white);
        g.fillEllipse (x - half, cy - half, discSize, discSize);
    };

    drawThumb (lowThumbImage, (float) thumbX (lowHz), true);
    drawThumb (highThumbImage, (float) thumbX (highHz), false);
}

int VortaneWidthRangeSlider::getParameterIndexAt (juce::Point<int> point)
{
    syncFromParameters();
    const auto dLow = std::abs (point.x - thumbX (lowHz));
    const auto dHigh = std::abs (point.x - thumbX (highHz));

    // Only the horizontal distance counts, with the radius and tie rule of mouseDown. Too far
    // away, an unknown parameter and one that cannot be automated all give -1.
    if ((float) juce::jmin (dLow, dHigh) > pickRadius)
        return -1;

    auto* parameter = parameters.getParameter (dHigh < dLow ? highParameterID : lowParameterID);
    return parameter != nullptr && parameter->isAutomatable() ? parameter->getParameterIndex() : -1;
}

void VortaneWidthRangeSlider::parameterChanged (const juce::String&, float)
{
    rtAsync.poke();
}

void VortaneWidthRangeSlider::handleAsyncUpdate()
{
    syncFromParameters();

    // Once the popup has gone back to its rest text, parameter changes must not overwrite it.
    if (popupLabel != nullptr && popupShown)
        popupLabel->setText (getRangeText(), juce::dontSendNotification);

    repaint();
}

//==============================================================================
void VortaneWidthRangeSlider::setPopupState (int state)
{
    popupState = state;
    // Every state restarts the clock, since timerCallback measures its durations from the moment
    // the state began.
    popupStateStart = now();
}

void VortaneWidthRangeSlider::showValuePopup (bool restart)
{
    if (popupLabel == nullptr)
    {
        stopTimer();
        return;
    }

    popupLabel->setText (getRangeText(), juce::dontSendNotification);
    popupLabel->setVisible (true);
    popupShown = true;

    // A popup that is fading in, shown or holding keeps its state and start time; only its text
    // and alpha are renewed.
    if (! restart && (popupState == 1 || popupState == 2 || popupState == 3))
    {
        popupLabel->setAlpha (1.0f);
        return;
    }

    popupLabel->setAlpha (0.0f);
    setPopupState (1);
    startTimer (16);
}

void VortaneWidthRangeSlider::showValuePopupHeld()
{
    if (popupLabel == nullptr)
    {
        stopTimer();
        return;
    }

    popupLabel->setText (getRangeText(), juce::dontSendNotification);
    popupLabel->setAlpha (1.0f);
    popupShown = true;
    setPopupState (3);
    startTimer (16);
}

void VortaneWidthRangeSlider::timerCallback()
{
    if (popupLabel == nullptr)
    {
        stopTimer();
        return;
    }

    const auto progress = [this] (int durationMs)
    {
        // Unsigned subtraction stays right when the millisecond counter wraps: a start of
        // 4294967290 and a now of 10 give 16.
        const auto elapsed = (float) (juce::uint32) (now() - popupStateStart);
        return juce::jlimit (0.0f, 1.0f, elapsed / (float) durationMs);
    };

    switch (popupState)
    {
        case 1:
        {
            const auto t = progress (50);
            popupLabel->setAlpha (t);

            if (t >= 1.0f)
                setPopupState (dragging ? 2 : 3);
            break;
        }

        case 2:
            popupLabel->setAlpha (1.0f);
            break;

        case 3:
            popupLabel->setAlpha (1.0f);

            if (progress (2500) >= 1.0f)
                setPopupState (4);
            break;

        case 4:
        {
            const auto t = progress (100);
            popupLabel->setAlpha (1.0f - t);

            if (t >= 1.0f)
            {
                // The label is not hidden after the fade: it returns at full alpha with the rest
                // text, and the timer stops until the next popup.
                popupLabel->setText (popupRestText, juce::dontSendNotification);
                popupLabel->setAlpha (1.0f);
                popupShown = false;
                setPopupState (0);
                stopTimer();
            }
            break;
        }

        default:
            stopTimer();
            break;
    }
}

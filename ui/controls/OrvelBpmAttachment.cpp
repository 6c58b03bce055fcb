/*
 * Ties a slider with 19 positions to a parameter through the positionOrder table. Host changes
 * pass through positionForValue to the slider, and slider changes through valueForSliderValue to
 * the parameter. Both directions index the same table, so a round trip returns to its start only
 * where the table is its own inverse. The drag callbacks decide whether a change joins an open
 * gesture.
 */
#include "ui/controls/OrvelBpmAttachment.h"

#include <cmath>

namespace
{
constexpr int lastPosition = 18;
constexpr int defaultPosition = 12;

/** Nearest integer, halves to even, whatever the floating-point rounding mode. */
double roundHalfToEven (double x) noexcept
{
    const auto down = std::floor (x);
    const auto fraction = x - down;

    if (fraction > 0.5)
        return down + 1.0;

    if (fraction < 0.5)
        return down;

    // Only exact halves get here: 2.5 gives 2 and 3.5 gives 4.
    return std::fmod (down, 2.0) == 0.0 ? down : down + 1.0;
}
}

int OrvelBpmAttachment::positionForValue (float parameterValue) noexcept
{
    const auto index = roundHalfToEven ((double) parameterValue * lastPosition);

    // Written as a negated range test so that NaN, which fails every comparison, also ends at the
    // default position.
    if (! (index >= 0.0 && index <= (double) lastPosition))
        return defaultPosition;

    return positionOrder[(size_t) index];
}

float OrvelBpmAttachment::valueForSliderValue (double sliderValue) noexcept
{
    auto position = roundHalfToEven (sliderValue * lastPosition);

    // Catches NaN as well as negatives, so the cast to an index below is always defined.
    if (! (position >= 0.0))
        position = 0.0;

    position = std::min (position, (double) lastPosition);
    return (float) positionOrder[(size_t) position] / (float) lastPosition;
}

OrvelBpmAttachment::OrvelBpmAttachment (juce::RangedAudioParameter& parameter, juce::Slider& sliderToUse)
    : slider (sliderToUse),
      attachment (parameter,
                  [this] (float value)
                  {
                      // No listener hears it, so nothing is written back; the slider itself
                      // still learns of it, so that a value it shows follows the host.
                      slider.setValue ((double) positionForValue (value) / lastPosition, juce::dontSendNotification);
                      slider.valueChanged();
                  },
                  nullptr)
{
    slider.setRange (0.0, 1.0, 1.0 / lastPosition);

    // getDefaultValue is normalised, while the attachment's callback receives real parameter
    // values, so it is converted before the shared mapping.
    const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    slider.setDoubleClickReturnValue (true, (double) positionForValue (defaultValue) / lastPosition,
                                      juce::ModifierKeys (juce::ModifierKeys::altModifier));

    attachment.sendInitialUpdate();
    // Listening starts last, so setting the range and the first value is not written back to the
    // parameter.
    slider.addListener (this);
}

OrvelBpmAttachment::~OrvelBpmAttachment()
{
    // The slider is only referenced, so it must outlive this object.
    slider.removeListener (this);
}

void OrvelBpmAttachment::sliderValueChanged (juce::Slider*)
{
    const auto value = valueForSliderValue (slider.getValue());

    // Outside a drag no gesture is open, so the change needs a begin and end of its own.
    if (dragging)
        attachment.setValueAsPartOfGesture (value);
    else
        attachment.setValueAsCompleteGesture (value);
}

void OrvelBpmAttachment::sliderDragStarted (juce::Slider*)
{
    dragging = true;
    attachment.beginGesture();
}

void OrvelBpmAttachment::sliderDragEnded (juce::Slider*)
{
    dragging = false;
    attachment.endGesture();
}

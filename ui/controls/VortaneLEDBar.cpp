/*
 * Shows the output level of two channels as columns of round LEDs. Each tick reads the processor's
 * atomic peaks, applies the fall limit, updates the brightness of each LED and repaints only on a
 * change. resized lays out the LEDs and clears the meter state, and paint blends the lit colour
 * over a dim base. The object stays registered with the shared ticker from construction to
 * destruction, so tick may run at any point in between.
 */
#include "ui/controls/VortaneLEDBar.h"

#include <cmath>

#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/MeterBallistics.h"

namespace
{
const juce::Colour litColours[] = { juce::Colour (0xff64c6b1), juce::Colour (0xfff5c043), juce::Colour (0xffc92451) };

juce::Colour litColourFor (int led)
{
    // With the default thresholds, LEDs 0 to 4 cover up to -15 dB, 5 to 7 cover -12 to -4 dB, and
    // 8 is the -0.5 dB one.
    return led <= 4 ? litColours[0] : (led <= 7 ? litColours[1] : litColours[2]);
}

float readPeak (const std::atomic<float>& peak)
{
    // Anything but a finite level reads as silence, never as a full-scale spike.
    const auto db = peak.load (std::memory_order_relaxed);
    return std::isfinite (db) ? juce::jlimit (-100.0f, 6.0f, db) : -100.0f;
}
}

VortaneLEDBar::VortaneLEDBar (VortaneAudioProcessor& p)
    : processor (p),
      baseColour (juce::Colour::fromString ("FF2D2D2D")),
      lastMeterCount (p.meterCounter.load())
{
    ZavUiTicker::instance().add (this);
}

VortaneLEDBar::~VortaneLEDBar()
{
    ZavUiTicker::instance().remove (this);
}

void VortaneLEDBar::tick()
{
    auto left = readPeak (processor.outputPeakDb[0]);
    // With fewer than two output channels the right column repeats the left.
    auto right = processor.getTotalNumOutputChannels() >= 2 ? readPeak (processor.outputPeakDb[1]) : left;

    // Silence still passes through the fall limit below, so from 0 dB the display needs 31 ticks
    // to get under -40 dB.
    if (MeterBallistics::noBlockArrived (processor.meterCounter.load(), lastMeterCount, staleTicks))
        left = right = -100.0f;

    const float readings[] = { left, right };
    bool changed = false;

    for (int column = 0; column < 2; ++column)
    {
        auto& shown = displayedLevel[(size_t) column];
        // From -10 dB, a reading of -30 gives -11.3125, while a reading of -5 is shown at once.
        shown = readings[column] < shown - 1.3125f ? shown - 1.3125f : readings[column];
        // Calling before "|| changed" makes sure the second column is updated even if the first
        // has changed.
        changed = MeterBallistics::updateLedBrightness (ledThresholds.data(), ledBrightness[(size_t) column].data(),
                                                        numLeds, shown) || changed;
    }

    if (changed)
        repaint();
}

void VortaneLEDBar::resized()
{
    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    // 165 is the full column height: 9 * 17 + 8 * 1.5. A shorter bar shrinks LEDs and gaps
    // together; a taller one leaves them at full size, centred.
    const auto s = juce::jmin (h / 165.0f, 1.0f);
    const auto size = 17.0f * s;
    const auto gap = 1.5f * s;
    const auto pitch = size + gap;
    const auto top = (h - (9.0f * size + 8.0f * gap)) / 2.0f + 1.0f;
    const auto leftX = (w - (2.0f * size + gap)) / 2.0f + 1.0f;

    for (int i = 0; i < numLeds; ++i)
    {
        // Index 0, the lowest threshold, sits at the bottom.
        const auto y = top + (float) (8 - i) * pitch;
        ledBounds[0][(size_t) i] = { leftX, y, size, size };
        ledBounds[1][(size_t) i] = { leftX + size + gap, y, size, size };
    }

    // A new layout starts dark, with the current counter as the reference for later ticks.
    displayedLevel = { -100.0f, -100.0f };
    ledBrightness = {};
    lastMeterCount = processor.meterCounter.load();
    staleTicks = 0;
}

void VortaneLEDBar::paint (juce::Graphics& g)
{
    for (size_t column = 0; column < 2; ++column)
    {
        for (int i = 0; i < numLeds; ++i)
        {
            const auto& r = ledBounds[column][(size_t) i];
            const juce::Rectangle<float> dot (r.getX() + 0.08f, r.getY() + 0.08f,
                                              juce::jmax (r.getWidth() - 0.16f, 0.0f),
                                              juce::jmax (r.getHeight() - 0.16f, 0.0f));
            g.setColour (baseColour.withAlpha ((juce::uint8) 0xe6));
            g.fillEllipse (dot);

            const auto b = juce::jlimit (0.0f, 1.0f, ledBrightness[column][(size_t) i]);

            if (b > 0.001f)
            {
                // The byte overload of withAlpha takes 0..255, which the clamp above guarantees.
                g.setColour (litColourFor (i).withAlpha ((juce::uint8) std::lround (b * 255.0f)));
                g.fillEllipse (dot);
            }
        }
    }
}

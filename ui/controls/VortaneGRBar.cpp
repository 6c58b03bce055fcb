/*
 * Shows gain reduction as a column of cells that light up in white. Each tick reads two channel
 * values from the processor's atomics, applies the fall and recovery rule, updates the cell
 * brightness and repaints only if something changed. paint then merges both channels into one
 * column. resized computes the cell rectangles and also resets the meter state. The constructor
 * registers with the shared ticker and the destructor must unregister, or the ticker would keep a
 * dangling client.
 */
#include "ui/controls/VortaneGRBar.h"

#include <cmath>

#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/MeterBallistics.h"

namespace
{
const juce::Colour unlitCell { 0xff414042 };

/** A reduction is 0 dB or below; anything not finite reads as no reduction. */
float asReduction (float db)
{
    return std::isfinite (db) ? juce::jmin (db, 0.0f) : 0.0f;
}
}

VortaneGRBar::VortaneGRBar (VortaneAudioProcessor& p, int stageToShow)
    : processor (p),
      stage (stageToShow),
      lastMeterCount (p.meterCounter.load())
{
    ZavUiTicker::instance().add (this);
}

VortaneGRBar::~VortaneGRBar()
{
    ZavUiTicker::instance().remove (this);
}

void VortaneGRBar::tick()
{
    float readings[2];

    if (stage <= 0)
    {
        readings[0] = processor.limiterReductionDb[0].load (std::memory_order_relaxed);
        // With fewer than two output channels the first reading stands in for the second.
        readings[1] = processor.getTotalNumOutputChannels() >= 2
                        ? processor.limiterReductionDb[1].load (std::memory_order_relaxed)
                        : readings[0];
    }
    else
    {
        const auto& meter = processor.stageMeters[stage == 1 ? 0 : 1];
        // A stage has a single reading, so both channels get the same value.
        readings[0] = readings[1] = meter[1].load (std::memory_order_relaxed);
    }

    // A stalled meter reads as 0 dB, so the bar recovers step by step instead of going dark at
    // once.
    if (MeterBallistics::noBlockArrived (processor.meterCounter.load(), lastMeterCount, staleTicks))
        readings[0] = readings[1] = 0.0f;

    bool changed = false;

    for (size_t channel = 0; channel < 2; ++channel)
    {
        const auto reading = juce::jmax (asReduction (readings[channel]), -60.0f);
        auto& shown = displayedReduction[channel];
        // From -6 dB, a reading of -2 moves the display only to -5.4, while a reading of -9 is
        // taken at once.
        shown = reading > shown + 0.6f ? shown + 0.6f : reading;
        // The call stands before "|| changed" so that short-circuiting can't skip the second
        // channel's update.
        changed = MeterBallistics::updateCellBrightness (cellThresholds.data(), cellBrightness[channel].data(),
                                                         numCells, shown) || changed;
    }

    if (changed)
        repaint();
}

void VortaneGRBar::resized()
{
    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    const auto cellWidth = 0.7f * w;
    const auto pitch = h / (float) numCells;
    const auto x = (w - cellWidth) / 2.0f + 1.0f;
    // The cell height is fixed and doesn't scale: an inner height of 150 gives a pitch of 10 and
    // gaps of 0.4.
    constexpr auto cellHeight = 9.6f;

    for (int i = 0; i < numCells; ++i)
        cellBounds[(size_t) i] = { x, 1.0f + (float) i * pitch + (pitch - cellHeight) / 2.0f, cellWidth, cellHeight };

    displayedReduction = { 0.0f, 0.0f };
    cellBrightness = {};
    lastMeterCount = processor.meterCounter.load();
    staleTicks = 0;
}

void VortaneGRBar::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < (size_t) numCells; ++i)
    {
        const auto& cell = cellBounds[i];
        const auto corner = cell.getHeight() * 0.5f;
        g.setColour (unlitCell);
        g.fillRoundedRectangle (cell, corner);

        // The channel with the deeper glow decides the cell.
        const auto b = juce::jlimit (0.0f, 1.0f, juce::jmax (cellBrightness[0][i], cellBrightness[1][i]));

        if (b > 0.001f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) std::lround (b * 255.0f)));
            g.fillRoundedRectangle (cell, corner);
        }
    }
}

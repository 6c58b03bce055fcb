#pragma once

#include <cstdint>

/** What the level meter and the gain-reduction bar share: the glow of their LEDs and cells
    (every element moves toward its target brightness, quickly up and slowly down; a
    part-lit element never reaches full brightness before the level crosses its own
    threshold) and the test for a meter block that stopped arriving. */
namespace MeterBallistics
{
/** Part-lit glow for a fraction f of the way between two thresholds: 0, or 0.1 .. 0.92. */
float partialGlow (float f) noexcept;

/** Level form: element i is lit when level >= thresholds[i] (thresholds rise with i).
    Returns true when any element moved by more than 0.003. */
bool updateLedBrightness (const float* thresholds, float* brightness, int count, float level) noexcept;

/** Reduction form: element i is lit when reduction <= thresholds[i] (thresholds fall with i). */
bool updateCellBrightness (const float* thresholds, float* brightness, int count, float reduction) noexcept;

/** Called once a tick with the meter counter: true from the sixth tick in a row on which
    the counter has not moved (no block processed for about 96 ms). */
bool noBlockArrived (uint32_t meterCount, uint32_t& lastMeterCount, int& staleTicks) noexcept;
}

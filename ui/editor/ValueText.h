#pragma once

#include <juce_core/juce_core.h>

/** The editor's own text forms for its sliders: value to text for the readouts, text to
    value for the inline entry. Pure functions, message thread or any other. */

/** v with exactly `decimals` places (0 or more), never a negative zero. */
juce::String formatValueNoNegativeZero (int decimals, double value);

/** A plain decimal number with an optional unit ("dB", "ms", "Hz" in any case, "%");
    anything else (letters, exponents, a second point, a misplaced sign) reads as 0. */
double parseValueText (const juce::String& text);

/** round (v x scale, to 0.1) with one decimal and "%". */
juce::String formatPercentText (double value, double scale);

/** parseValueText / scale, rounded to 0.001, clamped to minimum..maximum. */
double parsePercentText (const juce::String& text, double scale, double minimum, double maximum);

/** A rate slider's text: a division name when synced, else the frequency in Hz. */
juce::String formatRateText (bool synced, double value);

/** Typed rate to slider value: a division name or a fraction of the travel when synced,
    else a frequency in Hz (0.01 .. 50) on the two-part scale. Anything else gives 0. */
double parseRateText (const juce::String& text, bool synced);

/** Frequency of a free-running rate position 0..1: 0.01 Hz .. 0.3 Hz .. 50 Hz. */
double rateHzForPosition (double position) noexcept;

/*
 * Turns parameter values into display text and typed text back into values, and builds the ranges
 * that map the two filter frequencies to positions from 0 to 1. Typed numbers pass through
 * parseNumberText and readFinite, and a non-finite one comes back as NaN, which the parameters in
 * FiniteParameters.h answer by keeping their last value. Rate and subdivision texts convert to
 * positions, the others to plain units or on/off. The filter texts and ranges repeat the same
 * rounding and Off limits, so a change to one must be made in the others.
 */
#include "processor/ParameterText.h"

#include "processor/NumberText.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <limits>

namespace ParameterText
{
namespace
{
    // Each filter curve gives 2% of its travel to Off and reaches its mid frequency halfway
    // through the rest: 200 Hz at position 0.51, 2000 Hz at 0.49.
    constexpr float hpfMid = 200.0f;
    constexpr float lpfMid = 2000.0f;
    constexpr float lowestAudibleHz = 10.0f;
    constexpr float highestAudibleHz = 20000.0f;

    // Rate scale: 0.01 Hz at 0, 0.3 Hz at 0.5, 50 Hz at 1, computed in single precision.
    constexpr float rateLow = 0.01f;
    constexpr float rateMid = 0.3f;
    constexpr float rateHigh = 50.0f;
    // Must follow the three rates above: hzToRate divides by these logarithms, which puts 0.3 Hz
    // at 0.5 and 50 Hz at 1. Otherwise it no longer inverts rateToHz.
    constexpr float logLowRatio = 3.4011974f;   // ln (0.3 / 0.01)
    constexpr float logHighRatio = 5.115996f;   // ln (50 / 0.3)

    float roundHalfAway (float x) noexcept { return std::round (x); }

    /** What a text that reads as no finite number gives: the parameters keep their value. */
    constexpr float noChange = std::numeric_limits<float>::quiet_NaN();

    /** The number of a text, or nothing when it is not finite ("nan", "inf", "1e999"). */
    bool readFinite (const juce::String& text, float& number)
    {
        number = parseNumberText (text);
        return std::isfinite (number);
    }

    // A small negative value can round to a signed zero: -0.04 with one decimal gives "-0.0",
    // shown as "0.0". This works only if negativeZero is written with the same number of decimals;
    // null keeps the sign.
    juce::String fixed (float value, int decimals, const char* negativeZero)
    {
        juce::String text (value, decimals);

        if (negativeZero != nullptr && text == negativeZero)
            return text.substring (1);

        return text;
    }
}

// Text without a leading number reads as 0, not as NaN, so "abc" counts as a typed 0. A unit after
// the number is ignored, as in "12 Hz".
float parseNumberText (const juce::String& text)
{
    auto t = text.trim();

    if (t.endsWithChar ('%'))
        t = t.dropLastCharacters (1).trim();

    return (float) NumberText::leadingDouble (t);
}

juce::String percentToText (float value)
{
    return juce::String (juce::jlimit (0.0f, 1.0f, value) * 100.0f, 1) + "%";
}

float textToPercent (const juce::String& text)
{
    float x;
    return readFinite (text, x) ? juce::jlimit (0.0f, 1.0f, x / 100.0f) : noChange;
}

juce::String widthToText (float value)
{
    return juce::String (juce::jlimit (0.0f, 2.0f, value) * 100.0f, 1) + "%";
}

// Width runs to 2, so "150%" gives 1.5 and "300%" is limited to 2.
float textToWidth (const juce::String& text)
{
    float x;
    return readFinite (text, x) ? juce::jlimit (0.0f, 2.0f, x / 100.0f) : noChange;
}

juce::String panToText (float value)
{
    return fixed (juce::jlimit (-1.0f, 1.0f, value) * 100.0f, 1, "-0.0") + "%";
}

float textToPan (const juce::String& text)
{
    float x;
    return readFinite (text, x) ? juce::jlimit (-1.0f, 1.0f, x / 100.0f) : noChange;
}

juce::String switchToText (bool on) { return on ? "On" : "Off"; }

bool textToSwitch (const juce::String& text) { return text.trim().equalsIgnoreCase ("on"); }

juce::String syncToText (bool on) { return on ? "BPM" : "Hz"; }

// Accepts "on" besides the displayed "BPM"; other text, "1" included, selects Hz.
bool textToSync (const juce::String& text)
{
    const auto t = text.trim();
    return t.equalsIgnoreCase ("bpm") || t.equalsIgnoreCase ("on");
}

float rateToHz (float position) noexcept
{
    const auto x = juce::jlimit (0.0f, 1.0f, position);

    if (x <= 0.5f)
        return rateLow * std::pow (rateMid / rateLow, 2.0f * x);

    return rateMid * std::pow (rateHigh / rateMid, 2.0f * (x - 0.5f));
}

// The limit comes first so that zero or a negative rate never reaches the logarithm: 0 Hz becomes
// 0.01 Hz, position 0.
float hzToRate (float hz) noexcept
{
    const auto f = juce::jlimit (rateLow, rateHigh, hz);

    if (f <= rateMid)
        return std::log (f / rateLow) / logLowRatio * 0.5f;

    return std::log (f / rateMid) / logHighRatio * 0.5f + 0.5f;
}

juce::String rateToText (float position) { return juce::String (rateToHz (position), 2) + " Hz"; }

float textToRate (const juce::String& text)
{
    float hz;
    return readFinite (text, hz) ? hzToRate (hz) : noChange;
}

juce::String spaceToText (float ms) { return juce::String (ms, 1) + " ms"; }

float textToSpace (const juce::String& text)
{
    float ms;
    return readFinite (text, ms) ? juce::jlimit (0.0f, 500.0f, ms) : noChange;
}

int subdivisionIndex (float value) noexcept
{
    // The inner limit bounds the value before rounding, the outer one keeps the index inside
    // bpmSubdivisionNames. For example, 0.5 gives 9, "1/8".
    return juce::jlimit (0, numBpmSubdivisions - 1, juce::roundToInt (juce::jlimit (0.0f, 1.0f, value) * 18.0f));
}

juce::String subdivisionToText (float value) { return bpmSubdivisionNames[(size_t) subdivisionIndex (value)]; }

float textToSubdivision (const juce::String& text)
{
    auto t = text.trim();

    // Without this alias "2 Bar" would match no name and be read as the number 2, which is
    // "1/32T".
    if (t.equalsIgnoreCase ("2 Bar"))
        t = "2 Bars";

    // Names are tried before numbers because the number reader stops at the slash and would take
    // "1/4" as 1. A plain number is an index: "12" gives 12/18, which is "1/4" again.
    for (int i = 0; i < numBpmSubdivisions; ++i)
        if (t.equalsIgnoreCase (bpmSubdivisionNames[(size_t) i]))
            return (float) i / 18.0f;

    float number;

    if (! readFinite (t, number))
        return noChange;

    // Limited before rounding: a huge number would wrap when made an int.
    const auto last = (float) (numBpmSubdivisions - 1);
    return (float) juce::roundToInt (juce::jlimit (0.0f, last, number)) / 18.0f;
}

juce::String levelToText (float db) { return fixed (db, 2, "-0.00") + " dB"; }

// Any finite level passes through unlimited; textToTone does the same.
float textToLevel (const juce::String& text)
{
    float db;
    return readFinite (text, db) ? db : noChange;
}

juce::String toneToText (float db) { return fixed (db, 1, "-0.0") + " dB"; }

float textToTone (const juce::String& text)
{
    float db;
    return readFinite (text, db) ? db : noChange;
}

juce::String hpfToText (float hz)
{
    // Rounding precedes the Off test, so 9.5 Hz shows as "10 Hz" while 9.4 Hz shows as "Off".
    auto r = roundHalfAway (hz);
    if (r < lowestAudibleHz) r = hpfOffValue;
    if (r > highestAudibleHz) r = highestAudibleHz;

    return r <= 0.0f ? juce::String ("Off") : juce::String ((int) r) + " Hz";
}

float textToHpf (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return hpfOffValue;

    float hz;

    if (! readFinite (text, hz))
        return noChange;

    auto r = roundHalfAway (hz);
    if (r < lowestAudibleHz) r = hpfOffValue;
    if (r > highestAudibleHz) r = highestAudibleHz;
    return r;
}

juce::String lpfToText (float hz)
{
    // Off lies above the audible top here: 20000.4 rounds to 20000 and stays a frequency, 20000.5
    // becomes 20001 and reads "Off".
    auto r = roundHalfAway (hz);
    if (r > highestAudibleHz) r = lpfOffValue;
    if (r < lowestAudibleHz) r = lowestAudibleHz;

    return r >= lpfOffValue ? juce::String ("Off") : juce::String ((int) r) + " Hz";
}

float textToLpf (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return lpfOffValue;

    float hz;

    if (! readFinite (text, hz))
        return noChange;

    auto r = roundHalfAway (hz);
    if (r > highestAudibleHz) r = lpfOffValue;
    if (r < lowestAudibleHz) r = lowestAudibleHz;
    return r;
}

namespace
{
    // Linear from 10 Hz to the mid frequency over the first half of t, logarithmic to 20 kHz over the second.
    float frequencyAt (float t, float mid) noexcept
    {
        // Both branches give mid at 0.5, so the curve has no jump there.
        if (t <= 0.5f)
            return (mid - lowestAudibleHz) * 2.0f * t + lowestAudibleHz;

        return (float) ((double) mid * std::pow ((double) highestAudibleHz / (double) mid, 2.0 * ((double) t - 0.5)));
    }

    // Gives 0 at mid and 1 at 20 kHz, undoing only the upper half of frequencyAt; callers treat
    // lower frequencies linearly.
    float logPosition (float f, float mid) noexcept
    {
        return (float) (std::log ((double) f / (double) mid) / std::log ((double) highestAudibleHz / (double) mid));
    }
}

juce::NormalisableRange<float> makeHpfRange()
{
    constexpr auto m = hpfMid;

    // The lambdas ignore the range's start and end, since the constants fix the curve. Changing
    // the limits in the return statement alone would not move it.
    auto from0To1 = [] (float, float, float p)
    {
        p = juce::jlimit (0.0f, 1.0f, p);

        if (p < 0.02f)
            return hpfOffValue;

        return frequencyAt ((p - 0.02f) / 0.98f, m);
    };

    auto to0To1 = [] (float, float, float v)
    {
        auto f = roundHalfAway (v);
        f = f < lowestAudibleHz ? 0.0f : juce::jmin (f, highestAudibleHz);

        if (f <= 0.0f)
            return 0.0f;

        if (f <= m)
            return (f - lowestAudibleHz) / juce::jmax (m - lowestAudibleHz, 0.0001f) * 0.49f + 0.02f;

        // The lower limit keeps rounding errors out of the Off zone below 0.02, the upper one
        // keeps 20 kHz from passing 1.
        return juce::jlimit (0.02f, 1.0f, (logPosition (f, m) * 0.5f + 0.5f) * 0.98f + 0.02f);
    };

    auto snap = [] (float, float, float v)
    {
        const auto f = roundHalfAway (v);
        return f < lowestAudibleHz ? hpfOffValue : juce::jmin (f, highestAudibleHz);
    };

    return { 0.0f, highestAudibleHz, from0To1, to0To1, snap };
}

juce::NormalisableRange<float> makeLpfRange()
{
    constexpr auto m = lpfMid;

    auto from0To1 = [] (float, float, float p)
    {
        p = juce::jlimit (0.0f, 1.0f, p);

        // Off takes the top 2% of the travel; exactly 0.98 is still 20 kHz.
        if (p > 0.98f)
            return lpfOffValue;

        return frequencyAt (p / 0.98f, m);
    };

    auto to0To1 = [] (float, float, float v)
    {
        const auto f = roundHalfAway (v);
        const auto c = f > highestAudibleHz ? lpfOffValue : juce::jmax (f, lowestAudibleHz);

        if (c >= lpfOffValue)
            return 1.0f;

        if (c <= m)
            return (c - lowestAudibleHz) / juce::jmax (m - lowestAudibleHz, 0.0001f) * 0.49f;

        // Held to 0.98 because anything higher would turn 20 kHz into Off when converted back.
        return juce::jlimit (0.0f, 0.98f, (logPosition (c, m) * 0.5f + 0.5f) * 0.98f);
    };

    // Matches the rounding in to0To1, so a snapped value keeps its position, and 20001 snaps to
    // itself.
    auto snap = [] (float, float, float v)
    {
        const auto f = roundHalfAway (v);
        return f > highestAudibleHz ? lpfOffValue : juce::jmax (f, lowestAudibleHz);
    };

    return { lowestAudibleHz, lpfOffValue, from0To1, to0To1, snap };
}
}

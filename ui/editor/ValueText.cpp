/*
 * Turns slider values into readout text and typed text back into values. Typed numbers pass
 * through readPlainDecimal, and a failed read becomes 0 rather than an error. A free-running rate
 * follows two exponential halves that meet at 0.3 Hz, and parseRateText inverts rateHzForPosition
 * on both. A synced rate snaps to evenly spaced division positions.
 */
#include "ui/editor/ValueText.h"

#include <cmath>

#include "processor/NumberText.h"
#include "processor/ParameterIds.h"
#include "ui/controls/OrvelBpmAttachment.h"

namespace
{
constexpr double lnThirty = 3.4011973816621555;
constexpr double lnRateUpperRatio = 5.115995809754082; // ln (500 / 3)
constexpr double lnRateMiddle = -1.2039728043259361;   // ln 0.3
constexpr int lastDivision = numBpmSubdivisions - 1;

/** Digits anywhere, one sign in front, one point, at least one digit, finite. */
bool readPlainDecimal (const juce::String& s, double& result)
{
    bool sawPoint = false, sawDigit = false;
    int position = 0;

    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++position)
    {
        const auto c = p.getAndAdvance();

        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if ((c == '+' || c == '-') && position == 0)
            continue;
        else if (c == '.' && ! sawPoint)
            sawPoint = true;
        else
            return false;
    }

    if (! sawDigit)
        return false;

    const auto value = NumberText::leadingDouble (s);

    if (! std::isfinite (value))
        return false;

    result = value;
    return true;
}

double clampUnit (double v) noexcept
{
    // NaN is caught first, because it would pass through the limit and casting it to int later is
    // undefined.
    return std::isnan (v) ? 0.0 : juce::jlimit (0.0, 1.0, v);
}

int nearestDivisionPosition (double sliderValue) noexcept
{
    return juce::jlimit (0, lastDivision, (int) std::round (clampUnit (sliderValue) * lastDivision));
}
}

juce::String formatValueNoNegativeZero (int decimals, double value)
{
    decimals = std::max (decimals, 0);

    // At 1 decimal, -0.04 is under the 0.05 limit and becomes 0; the text check below catches a
    // minus sign that rounding still leaves.
    if (std::abs (value) < 0.5 * std::pow (10.0, -decimals))
        value = 0.0;

    auto text = juce::String (value, decimals);
    const auto zero = juce::String (0.0, decimals);

    if (text == "-" + zero)
        text = zero;

    return text;
}

double parseValueText (const juce::String& text)
{
    auto s = text.trim();

    for (auto* unit : { "dB", "ms", "Hz" })
        s = s.replace (unit, "", true);

    s = s.removeCharacters ("%").trim();

    double value = 0.0;
    return readPlainDecimal (s, value) ? value : 0.0;
}

juce::String formatPercentText (double value, double scale)
{
    // 0.1234 at scale 100 is 12.34, which rounds to 123 tenths and reads 12.3%.
    const auto tenths = std::round (value * scale / 0.1) * 0.1;
    return formatValueNoNegativeZero (1, tenths) + "%";
}

double parsePercentText (const juce::String& text, double scale, double minimum, double maximum)
{
    auto x = parseValueText (text) / scale;
    // 12.34% at scale 100 becomes 0.1234, then 0.123.
    x = std::round (x / 0.001) * 0.001;
    return juce::jlimit (minimum, maximum, x);
}

double rateHzForPosition (double position) noexcept
{
    const auto b = clampUnit (position);

    // Position 0.25 gives 0.01 x 30^0.5, about 0.055 Hz; 0.75 gives about 3.87 Hz, the geometric
    // middle of 0.3 and 50.
    if (b <= 0.5)
        return 0.01 * std::pow (30.0, 2.0 * b);

    return std::exp ((b - 0.5) * 2.0 * lnRateUpperRatio + lnRateMiddle);
}

juce::String formatRateText (bool synced, double value)
{
    // parseRateText uses the same table from name to position, so a name comes back to its own
    // position only while the table is its own inverse.
    if (synced)
        return bpmSubdivisionNames[(size_t) OrvelBpmAttachment::positionOrder[(size_t) nearestDivisionPosition (value)]];

    return formatValueNoNegativeZero (2, rateHzForPosition (value)) + " Hz";
}

double parseRateText (const juce::String& text, bool synced)
{
    auto t = text.trim();

    if (t.equalsIgnoreCase ("2 Bar"))
        t = "2 Bars";

    double n = 0.0;

    if (synced)
    {
        for (int index = 0; index < numBpmSubdivisions; ++index)
            if (t.equalsIgnoreCase (bpmSubdivisionNames[(size_t) index]))
                return OrvelBpmAttachment::positionOrder[(size_t) index] / (double) lastDivision;

        if (! readPlainDecimal (t, n))
            return 0.0;

        return nearestDivisionPosition (n) / (double) lastDivision;
    }

    if (t.endsWithIgnoreCase ("Hz"))
        t = t.dropLastCharacters (2).trim();

    if (! readPlainDecimal (t, n))
        return 0.0;

    // The lower limit also keeps zero and negative entries away from the logarithm.
    const auto f = juce::jlimit (0.01, 50.0, n);

    if (f <= 0.3)
        return juce::jlimit (0.0, 0.5, std::log (f / 0.01) / lnThirty * 0.5);

    return juce::jlimit (0.5, 1.0, (std::log (f) - lnRateMiddle) / lnRateUpperRatio * 0.5 + 0.5);
}

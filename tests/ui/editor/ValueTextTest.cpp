// The editor's text forms: number formatting without negative zero, the strict number
// parser with its units, percent forms and the rate forms in Hz and tempo divisions.

#include <cmath>

#include <gtest/gtest.h>

#include "ui/editor/ValueText.h"

TEST (ValueText, FormatsWithoutNegativeZero)
{
    struct Case { int decimals; double value; const char* text; };
    // A result that rounds to zero loses its minus sign: -0.004 with two decimals gives "0.00",
    // whereas -0.005 rounds away from zero to "-0.01" and keeps it. Rounding may carry into the
    // whole digits, as from -499.96 to "-500.0".
    for (auto c : { Case { 1, 16.0, "16.0" }, Case { 2, -3.5, "-3.50" }, Case { 2, -0.004, "0.00" },
                    Case { 2, -0.005, "-0.01" }, Case { 1, -0.04, "0.0" }, Case { 1, 0.05, "0.1" },
                    Case { 2, 24.0, "24.00" }, Case { 1, -499.96, "-500.0" } })
        EXPECT_EQ (formatValueNoNegativeZero (c.decimals, c.value), c.text) << c.value;
}

TEST (ValueText, ReadsOnlyPlainNumbersWithUnits)
{
    struct Case { const char* text; double value; };
    // One bad character spoils the whole text: "12a" reads as 0, not as 12. Callers cannot tell
    // such a failure from a typed zero.
    for (auto c : { Case { "16ms", 16.0 }, Case { "16 MS", 16.0 }, Case { " 16 ms ", 16.0 }, Case { "-3.5 dB", -3.5 },
                    Case { "+2", 2.0 }, Case { ".5", 0.5 }, Case { "5.", 5.0 }, Case { "5 Hz", 5.0 }, Case { "42%", 42.0 },
                    // not plain decimal numbers: all read as 0
                    Case { "1e3", 0.0 }, Case { "12a", 0.0 }, Case { "1.2.3", 0.0 }, Case { "abc", 0.0 }, Case { "-", 0.0 },
                    Case { "", 0.0 }, Case { "1-2", 0.0 }, Case { "--1", 0.0 }, Case { "inf", 0.0 }, Case { "nan", 0.0 },
                    Case { "0x10", 0.0 }, Case { "1,5", 0.0 }, Case { "1 2", 0.0 } })
        EXPECT_DOUBLE_EQ (parseValueText (c.text), c.value) << c.text;

    // Too large for a double is not a number either.
    EXPECT_EQ (parseValueText (juce::String::repeatedString ("9", 400)), 0.0);
}

TEST (ValueText, PercentFormsRoundAndClamp)
{
    EXPECT_EQ (formatPercentText (0.5, 100.0), "50.0%");
    EXPECT_EQ (formatPercentText (0.257, 100.0), "25.7%");
    EXPECT_EQ (formatPercentText (1.0, 100.0), "100.0%");
    EXPECT_EQ (formatPercentText (-0.25, 100.0), "-25.0%");
    // -0.0004 is -0.04 %, which rounds to zero and so drops the sign.
    EXPECT_EQ (formatPercentText (-0.0004, 100.0), "0.0%");
    EXPECT_EQ (formatPercentText (1.5, 100.0), "150.0%");

    struct Case { const char* text; double lo, hi, value; };
    // The typed number is divided by the scale, rounded to a tenth of a percent and then limited:
    // 26.55 becomes 0.2655 and then 0.266, and 250 within 0 to 2 becomes 2. Unreadable text counts
    // as 0 before the limits apply.
    for (auto c : { Case { "26", 0, 1, 0.26 }, Case { "26.55", 0, 1, 0.266 }, Case { "150", 0, 1, 1.0 }, Case { "-5", 0, 1, 0.0 },
                    Case { "-5", -1, 1, -0.05 }, Case { "150", 0, 2, 1.5 }, Case { "250", 0, 2, 2.0 }, Case { "x", -1, 1, 0.0 } })
        EXPECT_NEAR (parsePercentText (c.text, 100.0, c.lo, c.hi), c.value, 1.0e-12) << c.text;
}

TEST (ValueText, RateTextInHz)
{
    struct Case { double position; const char* text; };
    // The middle of the travel is 0.30 Hz, so the lower half covers 0.01 to 0.30 Hz and the upper
    // half 0.30 to 50 Hz. Positions outside 0 to 1 show the end values.
    for (auto c : { Case { 0.1, "0.02 Hz" }, Case { 0.46093976, "0.23 Hz" }, Case { 0.0, "0.01 Hz" }, Case { 0.5, "0.30 Hz" },
                    Case { 1.0, "50.00 Hz" }, Case { -4.0, "0.01 Hz" }, Case { 9.0, "50.00 Hz" } })
        EXPECT_EQ (formatRateText (false, c.position), c.text) << c.position;

    struct Typed { const char* text; double position; };
    // An unknown unit is not skipped: "2 kHz" reads as 0, which is below 0.01 Hz and lands at
    // position 0.
    for (auto c : { Typed { "0.3", 0.5 }, Typed { "50", 1.0 }, Typed { "100", 1.0 }, Typed { "5000", 1.0 }, Typed { "0.001", 0.0 },
                    Typed { "0.01", 0.0 }, Typed { "2 kHz", 0.0 }, Typed { "abc", 0.0 }, Typed { "1/4", 0.0 } })
        EXPECT_NEAR (parseRateText (c.text, false), c.position, 1.0e-12) << c.text;

    EXPECT_DOUBLE_EQ (parseRateText ("2 hz", false), parseRateText ("2", false));

    // Text -> value -> text is stable over the whole travel, on both halves of the scale.
    for (int i = 0; i <= 200; ++i)
    {
        // The texts are compared, not the positions, because two decimals cannot carry a position
        // back exactly.
        const auto text = formatRateText (false, i / 200.0);
        EXPECT_EQ (formatRateText (false, parseRateText (text, false)), text) << text;
    }
}

TEST (ValueText, RateTextInDivisions)
{
    // Ordered by length, not by name: 1/32T lies between 1/64 and 1/64D.
    const char* shown[] { "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8",
                          "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/2D", "1 Bar", "2 Bars" };

    // The 19 entries sit 1/18 apart. "1/8" is entry 9, so its position is 9 / 18 = 0.5.
    for (int p = 0; p < 19; ++p)
    {
        EXPECT_EQ (formatRateText (true, p / 18.0), shown[p]);
        EXPECT_DOUBLE_EQ (parseRateText (shown[p], true), p / 18.0) << shown[p];
        EXPECT_DOUBLE_EQ (parseRateText (juce::String (shown[p]).toLowerCase(), true), p / 18.0);
    }

    struct Typed { const char* text; double position; };
    // A plain number is taken as the position itself: "0.5" gives entry 9, and "12" is limited to
    // 1. A fraction that is not in the list, such as "1/5", falls to 0.
    for (auto c : { Typed { "1/8d", 11 / 18.0 }, Typed { " 2 bar ", 1.0 }, Typed { "0.5", 9 / 18.0 }, Typed { "12", 1.0 },
                    Typed { "-1", 0.0 }, Typed { "abc", 0.0 }, Typed { "1/5", 0.0 }, Typed { "1e-1", 0.0 } })
        EXPECT_DOUBLE_EQ (parseRateText (c.text, true), c.position) << c.text;
}

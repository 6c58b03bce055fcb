/*
 * Pins the palette's colours to exact ARGB values, so an accidental edit to a shared colour fails
 * by name. One loop checks each table entry for value and full opacity, and a last check requires
 * two equal greys to remain separate objects.
 */
#include <gtest/gtest.h>

#include "ui/controls/Palette.h"

TEST (Palette, ValuesInDeclarationOrder)
{
    struct Entry { const juce::Colour* colour; juce::uint32 argb; const char* name; };
    // Some entries are nearly alike: pinkAlt and accentMagenta differ by one step of green, 0x67
    // against 0x68. The exact comparison keeps them from being merged unnoticed.
    const Entry entries[] = {
        { &Palette::background,      0xff1c1c1c, "background" },
        { &Palette::buttonFill,      0xff2d2d2d, "buttonFill" },
        { &Palette::textDisabled,    0xff6d6e71, "textDisabled" },
        { &Palette::textOn,          0xfff2f0e9, "textOn" },
        { &Palette::toggleFill,      0xff383838, "toggleFill" },
        { &Palette::toggleFillHover, 0xff4c4c4c, "toggleFillHover" },
        { &Palette::dangerHover,     0xffb84444, "dangerHover" },
        { &Palette::accentPink,      0xffea7993, "accentPink" },
        { &Palette::pinkAlt,         0xffd367ac, "pinkAlt" },
        { &Palette::accentMagenta,   0xffd368ac, "accentMagenta" },
        { &Palette::magentaAlt,      0xffd864ac, "magentaAlt" },
        { &Palette::red,             0xffc01c2c, "red" },
        { &Palette::white,           0xffffffff, "white" },
        { &Palette::textMuted,       0xff8e8e8e, "textMuted" },
        { &Palette::grey,            0xff4c4c4c, "grey" },
    };

    for (const auto& e : entries)
    {
        EXPECT_EQ (e.colour->getARGB(), e.argb) << e.name;
        EXPECT_EQ (e.colour->getAlpha(), 0xff) << e.name;
    }

    // Same value, two names.
    EXPECT_NE (&Palette::toggleFillHover, &Palette::grey);
}

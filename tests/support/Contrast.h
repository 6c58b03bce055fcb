#pragma once

#include <cmath>

#include <juce_graphics/juce_graphics.h>

namespace testing_support
{
/** Relative luminance of a colour as the WCAG contrast formula takes it. */
inline double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

/** The contrast ratio of two opaque colours, 1 (none) to 21 (black on white). */
inline double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

/** The strongest contrast of a pixel of an area of a picture against a colour. */
inline double strongestContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour against)
{
    auto strongest = 1.0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = juce::jmax (strongest, contrast (image.getPixelAt (x, y), against));

    return strongest;
}
}

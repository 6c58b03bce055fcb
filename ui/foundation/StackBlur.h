#pragma once

#include <juce_graphics/juce_graphics.h>

/** The stack blur: a fast approximation of a Gaussian blur in linear time per pixel,
    independent of the radius. Blurs every channel of the stored (premultiplied) pixels,
    rows first and then columns, repeating the edge pixels. */
class StackBlur
{
public:
    static constexpr int maxRadius = 254;

    /** Blurs an ARGB image in place; the radius is limited to 1..254. */
    static void apply (juce::Image& image, int radius);

    /** The standard multiplier and shift for a radius: mul / 2^shr approximates 1 / (radius + 1)^2. */
    static uint32_t multiplierFor (int radius) noexcept;
    static uint32_t shiftFor (int radius) noexcept;

private:
    static void blurLine (uint8_t* first, int count, int step, int radius, uint8_t* stack) noexcept;
};

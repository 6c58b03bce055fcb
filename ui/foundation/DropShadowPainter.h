#pragma once

#include <cstdint>

#include <juce_graphics/juce_graphics.h>

/** Colours and sizes of a floating panel; colours are 32-bit ARGB. Every caller fills every field. */
struct ShadowedPanelStyle
{
    uint32_t shadow1Colour;
    int shadow1Blur;
    float shadow1Spread;
    float shadow1OffsetY;
    uint32_t shadow2Colour;
    int shadow2Blur;
    float shadow2Spread;
    float shadow2OffsetY;
    uint32_t fillTopColour;
    uint32_t fillBottomColour;
    uint32_t outlineColour;
    uint32_t highlightColour;
    uint32_t shadeColour;
    float cornerRadius;
    float outlineWidth;
};

/** The standard panel style of the dialogs, the toast and the info panel. */
ShadowedPanelStyle standardPanelStyle();

/** Paints a panel (two shadow layers, gradient body, top highlight, bottom shade, outline),
    all clipped to its rounded shape. The caller's graphics state is unchanged on return. */
void drawRoundedShadow (juce::Graphics& g, const ShadowedPanelStyle& style, juce::Rectangle<float> bounds);

/** A blurred rounded rectangle with a margin of 2 x max (2, blur) + 6 pixels on every side,
    rendered once per (size, radius, blur, colour) and kept for the life of the process. */
const juce::Image& getCachedShadowImage (int width, int height, uint32_t colour, int blur, float radius);

/** The number of images the shadow cache holds. */
size_t getShadowCacheSize();

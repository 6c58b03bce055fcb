#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded typefaces (Montserrat Light, Medium and Bold, Jost Black), made once from the
    compiled-in font data and never destroyed. Each call returns a new reference to the same
    typeface, or null when the data cannot be turned into a typeface. */
juce::Typeface::Ptr getMontserratMediumTypeface();
juce::Typeface::Ptr getMontserratBoldTypeface();
juce::Typeface::Ptr getJostBlackTypeface();
juce::Typeface::Ptr getMontserratLightTypeface();

/** Fonts in the embedded faces. When a typeface is missing the font carries only the family
    name and style, and the look-and-feels' resolver picks the face. */
juce::Font montserratFont (float height);
juce::Font montserratBoldFont (float height);
juce::Font jostFont (float height);
juce::Font montserratLightFont16();
juce::Font montserratBoldFont18();

/** The font a control stores for its value readout and inline editor. */
struct StoredFontDescription
{
    float height = 14.0f;
    juce::String typefaceName;
    int styleFlags = juce::Font::plain;  // bit 0: bold
};

/** Turns a stored description into a font in the embedded faces: any "jost" name gives Jost,
    any "montserrat" name gives Medium or (bold flag) Bold; other names are left to the system. */
juce::Font withEmbeddedTypeface (const StoredFontDescription& description);

/** The embedded face for any font, the framework's defaults included. */
juce::Typeface::Ptr resolveEmbeddedTypeface (const juce::Font& font);

/** What every look-and-feel's getTypefaceForFont returns. */
juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font);

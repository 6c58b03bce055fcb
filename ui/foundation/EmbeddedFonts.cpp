/*
 * Creates four typefaces from font data built into the binary, each on first request, and makes
 * fonts from them. The font functions pass through makeFont, which falls back to a lookup by
 * family name when a typeface is null. Two searches by lower-cased name serve other callers:
 * withEmbeddedTypeface turns a stored description into a font, and resolveEmbeddedTypeface turns a
 * font into a typeface.
 */
#include "ui/foundation/EmbeddedFonts.h"

#include <BinaryData.h>

namespace
{
// Missing data gives null instead of an error, which makeFont takes as the sign to use the family
// name.
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// Local statics are built on first call, so these names are ready even if a font is requested
// during static initialisation.
const juce::String& montserratFamily()       { static const juce::String name ("Montserrat");       return name; }
const juce::String& montserratLightFamily()  { static const juce::String name ("Montserrat Light"); return name; }
const juce::String& jostFamily()             { static const juce::String name ("Jost");             return name; }

/** The one place that builds a font from a family, style and embedded typeface.
    A typeface font must not be made bold afterwards: that would drop the typeface. */
juce::Font makeFont (const juce::String& family, int styleFlags, float height, juce::Typeface::Ptr typeface)
{
    // The height is applied afterwards because this constructor takes only the typeface.
    // styleFlags is unused on this path, as the typeface already carries its weight.
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (family, height, styleFlags);
}
} // namespace

//==============================================================================
// The holders are allocated once and deliberately never freed, so the typefaces
// outlive every font and look-and-feel that may still refer to them at exit.
juce::Typeface::Ptr getMontserratMediumTypeface()
{
    // C++ runs a local static's initialiser once, even if several threads arrive together. A
    // failed load is therefore kept as null and not tried again.
    static const auto* holder = new juce::Typeface::Ptr (makeTypeface (BinaryData::MontserratMedium_ttf,
                                                                       BinaryData::MontserratMedium_ttfSize));
    return *holder;
}

juce::Typeface::Ptr getMontserratBoldTypeface()
{
    static const auto* holder = new juce::Typeface::Ptr (makeTypeface (BinaryData::MontserratBold_ttf,
                                                                       BinaryData::MontserratBold_ttfSize));
    return *holder;
}

juce::Typeface::Ptr getJostBlackTypeface()
{
    static const auto* holder = new juce::Typeface::Ptr (makeTypeface (BinaryData::JostBlack_ttf,
                                                                       BinaryData::JostBlack_ttfSize));
    return *holder;
}

juce::Typeface::Ptr getMontserratLightTypeface()
{
    static const auto* holder = new juce::Typeface::Ptr (makeTypeface (BinaryData::MontserratLight_ttf,
                                                                       BinaryData::MontserratLight_ttfSize));
    return *holder;
}

//==============================================================================
juce::Font montserratFont (float height)
{
    return makeFont (montserratFamily(), juce::Font::plain, height, getMontserratMediumTypeface());
}

juce::Font montserratBoldFont (float height)
{
    // The bold flag matters only in the fallback by family name; otherwise the weight comes from
    // the bold typeface.
    return makeFont (montserratFamily(), juce::Font::bold, height, getMontserratBoldTypeface());
}

juce::Font jostFont (float height)
{
    return makeFont (jostFamily(), juce::Font::plain, height, getJostBlackTypeface());
}

juce::Font montserratLightFont16()
{
    return makeFont (montserratLightFamily(), juce::Font::plain, 16.0f, getMontserratLightTypeface());
}

juce::Font montserratBoldFont18()
{
    return montserratBoldFont (18.0f);
}

//==============================================================================
juce::Font withEmbeddedTypeface (const StoredFontDescription& description)
{
    const auto name = description.typefaceName.toLowerCase();

    if (name.contains ("jost"))
        return jostFont (description.height);

    // styleFlags is a bit set, so bold is tested with a mask: bold plus italic (1 | 2 = 3) still
    // selects the bold font.
    if (name.contains ("montserrat"))
        return (description.styleFlags & juce::Font::bold) != 0 ? montserratBoldFont (description.height)
                                                                : montserratFont (description.height);

    // A family that isn't embedded is passed on unchanged for the system to look up.
    return juce::Font (description.typefaceName, description.height, description.styleFlags);
}

juce::Typeface::Ptr resolveEmbeddedTypeface (const juce::Font& font)
{
    const auto name = font.getTypefaceName().toLowerCase();

    if (name.contains ("montserrat"))
    {
        // Tested before the style, so a name containing "light" gets the light typeface even if
        // its style says bold.
        if (name.contains ("light"))
            return getMontserratLightTypeface();

        if (font.getTypefaceStyle().containsIgnoreCase ("bold"))
            return getMontserratBoldTypeface();

        return getMontserratMediumTypeface();
    }

    if (name.contains ("jost"))
        return getJostBlackTypeface();

    // Unknown families also get Medium, so the result is null only if the chosen typeface failed
    // to load.
    return getMontserratMediumTypeface();
}

juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font)
{
    // Covers a bold, light or Jost typeface that failed to load by using Medium in its place;
    // callers can still receive null if Medium failed too.
    if (auto typeface = resolveEmbeddedTypeface (font))
        return typeface;

    return getMontserratMediumTypeface();
}

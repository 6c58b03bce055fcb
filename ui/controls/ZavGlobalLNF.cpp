/*
 * Replaces the framework's typeface lookup with the embedded one for every font requested.
 */
#include "ui/controls/ZavGlobalLNF.h"

#include "ui/foundation/EmbeddedFonts.h"

juce::Typeface::Ptr ZavGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    return embeddedTypefaceForFont (font);
}

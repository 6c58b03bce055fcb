/*
 * Sends this look's typeface requests to the embedded fonts.
 */
#include "ui/controls/VortaneLookAndFeel.h"

#include "ui/foundation/EmbeddedFonts.h"

juce::Typeface::Ptr VortaneLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return embeddedTypefaceForFont (font);
}

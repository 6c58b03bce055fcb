/*
 * Holds the panel painting and the static helpers that give dialogs the same buttons and header.
 * The helpers keep no state and work on the controls passed in. Call styleHeaderLabels() before
 * placeHeaderLabels(), because the layout measures the brand label's current text and font.
 */
#include "ui/foundation/dialogs/ZavModalContent.h"

#include "ui/controls/BarButton.h"
#include "ui/controls/Palette.h"
#include "ui/foundation/DropShadowPainter.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace ZavDialog
{
ZavModalContent::ZavModalContent() = default;
ZavModalContent::~ZavModalContent() = default;

void ZavModalContent::paint (juce::Graphics& g)
{
    drawRoundedShadow (g, standardPanelStyle(), getLocalBounds().toFloat());
}

void ZavModalContent::applyDialogButtonStyle (BarButton& button)
{
    button.setFilledStyle (true);
    button.setBrightText (true);
    button.setOutline (false);
    button.setCustomHoverColour (Palette::accentMagenta);
    button.setDangerOnHover (false);
    button.setCornerRounding (12.0f, true, true, true, true);
}

void ZavModalContent::styleHeaderLabels (juce::Label& brand, juce::Label& title, const juce::String& titleText)
{
    brand.setText (brandText, juce::dontSendNotification);
    brand.setFont (montserratBoldFont (16.0f));
    title.setText (titleText, juce::dontSendNotification);
    title.setFont (montserratFont (16.0f));

    for (auto* label : { &brand, &title })
    {
        label->setColour (juce::Label::textColourId, Palette::textOn);
        label->setJustificationType (juce::Justification::centredLeft);
    }
}

void ZavModalContent::placeHeaderLabels (juce::Label& brand, juce::Label& title, int width, int titleHeight)
{
    const auto labelH = juce::jmax (titleHeight - 12, 0);
    const auto avail = juce::jmax (width - 24, 0);
    // The brand gets its text width plus 10 px and the title takes the rest. At width 640, a 70 px
    // text gives a brand of 80 and a title of 536 starting at x = 92. When space is short the
    // brand wins and the title shrinks to zero.
    const auto brandW = juce::jmin (brandTextWidth (brand) + 10, avail);

    brand.setBounds (12, 6, brandW, labelH);
    title.setBounds (12 + brandW, 6, avail - brandW, labelH);
}

int ZavModalContent::brandTextWidth (const juce::Label& brand)
{
    // Rounding down could leave the label narrower than its text.
    return (int) std::ceil (brand.getFont().getStringWidthFloat (brand.getText()));
}
}

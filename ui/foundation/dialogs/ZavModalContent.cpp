#include "ui/foundation/dialogs/ZavModalContent.h"

#include "ui/controls/BarButton.h"
#include "ui/controls/Palette.h"
#include "ui/foundation/DropShadowPainter.h"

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

int ZavModalContent::brandTextWidth (const juce::Label& brand)
{
    return (int) std::ceil (brand.getFont().getStringWidthFloat (brand.getText()));
}
}

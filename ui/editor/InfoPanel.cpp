/*
 * Draws the panel from one constant style over the component's current bounds.
 */
#include "ui/editor/InfoPanel.h"

#include "ui/foundation/DropShadowPainter.h"

InfoPanel::InfoPanel()
{
    // The body is translucent and its corners rounded, so what lies behind must be painted too.
    setOpaque (false);
}

InfoPanel::~InfoPanel() = default;

void InfoPanel::paint (juce::Graphics& g)
{
    static constexpr ShadowedPanelStyle style {
        0x7a000000, 52, 8.0f, 16.0f,
        0x3b000000, 32, 4.0f, 5.0f,
        0xde0f0f12, 0xd1030305,
        0x33ffffff, 0x1affffff, 0x3d000000,
        12.0f, 1.0f
    };

    drawRoundedShadow (g, style, getLocalBounds().toFloat());
}

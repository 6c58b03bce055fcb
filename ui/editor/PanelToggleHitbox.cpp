/*
 * Draws a button without text whose only visible part is a rounded highlight, which the
 * look-and-feel paints in proportion to the hover amount.
 */
#include "ui/editor/PanelToggleHitbox.h"

#include "ui/controls/Palette.h"

PanelToggleHitbox::PanelToggleHitbox()
    : BarButton ({}, juce::Font())
{
}

PanelToggleHitbox::~PanelToggleHitbox() = default;

void PanelToggleHitbox::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The colour is a placeholder that HitboxLookAndFeel ignores; the highlight appears only if
    // that look-and-feel is in use.
    getLookAndFeel().drawButtonBackground (g, *this, juce::Colours::transparentBlack,
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

//==============================================================================
void HitboxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    float alpha = 0.0f;

    // A hitbox fades with its hover value, so 0.5 gives alpha 0.4, while other buttons jump
    // straight to 0.8.
    if (auto* hitbox = dynamic_cast<PanelToggleHitbox*> (&button))
        alpha = hitbox->hover > 0.001f ? 0.8f * hitbox->hover : 0.0f;
    else if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        alpha = 0.8f;

    if (alpha <= 0.0f)
        return;

    g.setColour (Palette::background.withAlpha (alpha));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 12.0f);
}

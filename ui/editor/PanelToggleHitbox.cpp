#include "ui/editor/PanelToggleHitbox.h"

#include "ui/controls/Palette.h"

PanelToggleHitbox::PanelToggleHitbox() = default;

PanelToggleHitbox::~PanelToggleHitbox()
{
    ZavUiTicker::instance().remove (this);
}

juce::uint32 PanelToggleHitbox::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

void PanelToggleHitbox::animateTo (float target)
{
    hoverStart = hover;
    hoverTarget = juce::jlimit (0.0f, 1.0f, target);
    hoverStartMs = now();

    if (! animating)
    {
        animating = true;
        ZavUiTicker::instance().add (this);
    }
}

void PanelToggleHitbox::tick()
{
    if (! animating)
        return;

    const auto elapsed = (juce::uint32) (now() - hoverStartMs);
    const auto t = juce::jmin ((float) elapsed / 250.0f, 1.0f);
    hover = hoverStart + (hoverTarget - hoverStart) * (3.0f - 2.0f * t) * t * t;

    if (t >= 1.0f)
    {
        animating = false;
        ZavUiTicker::instance().remove (this);
    }

    repaint();
}

void PanelToggleHitbox::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    animateTo (1.0f);
}

void PanelToggleHitbox::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    animateTo (0.0f);
}

void PanelToggleHitbox::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    animateTo (1.0f);
}

//==============================================================================
void HitboxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    float alpha = 0.0f;

    if (auto* hitbox = dynamic_cast<PanelToggleHitbox*> (&button))
        alpha = hitbox->hover > 0.001f ? 0.8f * hitbox->hover : 0.0f;
    else if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        alpha = 0.8f;

    if (alpha <= 0.0f)
        return;

    g.setColour (Palette::background.withAlpha (alpha));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 12.0f);
}

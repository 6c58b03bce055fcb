#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/controls/BarButton.h"

/** The invisible area over the logo that opens and closes the links panel. Its hover glides
    as a BarButton's does; it draws nothing but the dark shade of its look. */
class PanelToggleHitbox : public BarButton
{
public:
    PanelToggleHitbox();
    ~PanelToggleHitbox() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelToggleHitbox)
};

/** The hit area's look: a rounded shade over the button as the hover rises, never any text. */
class HitboxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/ZavUiTicker.h"

/** The invisible area over the logo that opens and closes the links panel. A dark rounded
    shade glides in (250 ms, smoothstep) while the mouse is over it or presses it. */
class PanelToggleHitbox : public juce::TextButton,
                          public ZavUiTicker::Client
{
public:
    PanelToggleHitbox();
    ~PanelToggleHitbox() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void tick() override;

    /** Glides the hover amount from where it is now to the target. */
    void animateTo (float target);

    float hover = 0.0f;
    float hoverStart = 0.0f, hoverTarget = 0.0f;
    juce::uint32 hoverStartMs = 0;
    bool animating = false;

    /** Millisecond clock of the glide; tests replace it. */
    std::function<juce::uint32()> clock;

private:
    juce::uint32 now() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelToggleHitbox)
};

/** The hit area's look: the shade only, never any text. */
class HitboxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
};

// Overlays stepped by hand, the background layer and the seam underlay.

#include <gtest/gtest.h>

#include "ui/foundation/EphemeralOverlay.h"
#include "ui/foundation/JoinedUnderlay.h"
#include "ui/foundation/SoftenBackgroundLayer.h"

namespace
{
// What a hand-driven run of an overlay amounted to, for comparison with the expected number of
// ticks and flashes.
struct Run
{
    int ticks = 0;
    int reappearances = 0; // fade-ins started after the first
};

/** Runs the overlay's ticks until its timer stops (bounded). */
Run runToEnd (EphemeralOverlay& overlay)
{
    Run run;
    int lastPhase = overlay.fadingOut;

    // No message loop runs in these tests, so the timer does not fire by itself and each step is
    // an explicit call. The bound turns an overlay that never stops into a failed count instead of
    // a hang.
    while (overlay.isTimerRunning() && run.ticks < 10000)
    {
        overlay.timerCallback();
        ++run.ticks;

        // fadingOut going from 1 back to 0 means that another flash has begun.
        if (lastPhase == 1 && overlay.fadingOut == 0)
            ++run.reappearances;

        lastPhase = overlay.fadingOut;
    }

    return run;
}

// Sets up a flash by writing the fields directly. The timer starts last, and runToEnd() relies on
// it running; the 16 ms interval does not affect the results, since each tick advances by a fixed
// step.
void startFlash (EphemeralOverlay& overlay, int repeats)
{
    overlay.mode = 0;
    overlay.fadeInMs = 50;
    overlay.fadeOutMs = 300;
    overlay.targetAlpha = 0.4f;
    overlay.repeatsLeft = repeats;
    overlay.startAlpha = 0.0f;
    overlay.phaseSeconds = 0.0f;
    overlay.fadingOut = 0;
    overlay.setAlpha (0.0f);
    overlay.setVisible (true);
    overlay.startTimer (16);
}

juce::Image render (juce::Component& c)
{
    // Starts fully transparent, so a pixel the component did not paint reads back with alpha 0.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // The true argument ignores the component's own alpha, so the picture shows what it paints and
    // not how far it has faded.
    c.paintEntireComponent (g, true);
    return image;
}
}

TEST (EphemeralOverlay, StartsHiddenTransparentAndClickThrough)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EphemeralOverlay overlay;
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getAlpha(), 0.0f);
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (overlay.fillColour, juce::Colour (0x33ffffff));
}

TEST (EphemeralOverlay, FlashCountsAndLengths)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // 50 ms in = 3 ticks of 1/60 s; 300 ms out = 18 ticks.
    struct Case { int repeats; int flashes; };
    // Repeats of 0 and 1 both mean one flash. Three repeats give 3 * (3 + 18) = 63 ticks.
    for (const auto& c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 } })
    {
        SCOPED_TRACE (c.repeats);
        EphemeralOverlay overlay;
        startFlash (overlay, c.repeats);
        const auto run = runToEnd (overlay);
        // The first fade-in is not counted as a reappearance, hence the added one.
        EXPECT_EQ (run.reappearances + 1, c.flashes);
        EXPECT_EQ (run.ticks, c.flashes * (3 + 18));
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_EQ (overlay.getAlpha(), 0.0f);
    }
}

TEST (EphemeralOverlay, AlphaFollowsTheFixedStep)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EphemeralOverlay overlay;
    startFlash (overlay, 1);
    // Replaces the 50 ms from startFlash() before any tick has run.
    overlay.fadeInMs = 100; // 6 ticks

    for (int i = 1; i <= 6; ++i)
    {
        overlay.timerCallback();
        // The third tick, for example, should give 0.4 * 3/6 = 0.2. JUCE stores a component's
        // alpha in eight bits, so the value read back can be off by up to one step of 1/255.
        EXPECT_NEAR (overlay.getAlpha(), 0.4f * juce::jmin (1.0f, (float) i / 6.0f), 1.0f / 255.0f) << i;
    }

    // The tick that completes the fade-in also switches the phase and records the alpha from which
    // the fade-out will start.
    EXPECT_EQ (overlay.fadingOut, 1);
    EXPECT_FLOAT_EQ (overlay.startAlpha, 0.4f);
}

TEST (EphemeralOverlay, HoldsInModeOneAndHidesAfterModeTwo)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EphemeralOverlay overlay;
    overlay.mode = 1;
    overlay.fadeInMs = 250;
    overlay.targetAlpha = 0.38f;
    overlay.setVisible (true);
    overlay.startTimer (16);
    // 250 ms at 60 ticks a second is 15 ticks. In this mode the timer then stops with the overlay
    // still showing.
    EXPECT_EQ (runToEnd (overlay).ticks, 15);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_NEAR (overlay.getAlpha(), 0.38f, 1.0f / 255.0f);

    overlay.mode = 2;
    overlay.fadingOut = 1;
    overlay.fadeOutMs = 250;
    overlay.phaseSeconds = 0.0f;
    // The fade-out begins at the alpha actually reached, so there is no jump in brightness.
    overlay.startAlpha = overlay.getAlpha();
    overlay.startTimer (16);
    EXPECT_EQ (runToEnd (overlay).ticks, 15);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (EphemeralOverlay, ZeroLengthFadesCompleteOnTheFirstTick)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EphemeralOverlay overlay;
    startFlash (overlay, 1);
    overlay.fadeInMs = 0;
    overlay.fadeOutMs = 0;
    // A zero duration must not be divided by: the first tick ends the fade-in, and the second ends
    // the fade-out, hides the overlay and stops the timer.
    overlay.timerCallback();
    EXPECT_EQ (overlay.fadingOut, 1);
    overlay.timerCallback();
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_FALSE (overlay.isVisible());
}

TEST (EphemeralOverlay, ShadowedPanelNeedsFourRoundedCorners)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EphemeralOverlay overlay;
    overlay.setBounds (0, 0, 60, 40);
    overlay.setAlpha (1.0f);
    overlay.setVisible (true);
    overlay.fillColour = juce::Colours::red;
    overlay.shadowed = true;
    // One square corner is enough to select the flat fill, even with shadowed set. The centre is
    // then plain red, while the panel drawn with four round corners has another colour there.
    overlay.roundTopLeft = false;

    auto flat = render (overlay);
    EXPECT_EQ (flat.getPixelAt (30, 20), juce::Colours::red);
    EXPECT_EQ (flat.getPixelAt (0, 0), juce::Colours::red); // the square corner is filled

    overlay.roundTopLeft = true;
    auto panel = render (overlay);
    EXPECT_NE (panel.getPixelAt (30, 20), juce::Colours::red);
}

TEST (SoftenBackgroundLayer, PaintsTheDarkFillWithoutAnImage)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SoftenBackgroundLayer layer;
    layer.setBounds (0, 0, 20, 20);
    EXPECT_TRUE (layer.isOpaque());
    EXPECT_EQ (render (layer).getPixelAt (10, 10), juce::Colour (0xff1c1c1c));

    juce::Image bg (juce::Image::ARGB, 4, 4, true);
    bg.clear (bg.getBounds(), juce::Colours::blue);
    layer.background = bg;
    // The picture is 4 by 4 and the layer 20 by 20, so (12, 12) would not be blue if the picture
    // were drawn at its own size.
    EXPECT_EQ (render (layer).getPixelAt (12, 12), juce::Colours::blue); // stretched to the bounds
}

TEST (JoinedUnderlay, FillsOnlySeamsOfTouchingPairs)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Component parent, a, b, c, d, e, f;
    parent.setSize (300, 100);
    zavRescale::JoinedUnderlay underlay;
    underlay.setBounds (parent.getLocalBounds());
    underlay.seamColour = 0xff383838;

    a.setBounds (0, 10, 50, 30);   b.setBounds (50, 10, 50, 30);    // touching
    c.setBounds (100, 10, 50, 30); d.setBounds (150, 10, 50, 31);   // one pixel taller
    e.setBounds (200, 10, 40, 30); f.setBounds (241, 10, 40, 30);   // one pixel gap
    // The underlay reads the bounds through these pointers; the components need not be its
    // children or be visible.
    underlay.firstLeft = &a;  underlay.firstRight = &b;
    underlay.secondLeft = &c; underlay.secondRight = &d;
    underlay.thirdLeft = &e;  underlay.thirdRight = &f;

    const auto image = render (underlay);
    // The shared edge is at x = 50, and the seam covers one column on each side of it, 49 and 50.
    // Columns 48 and 51 stay clear.
    EXPECT_EQ (image.getPixelAt (49, 20), juce::Colour (0xff383838));
    EXPECT_EQ (image.getPixelAt (50, 20), juce::Colour (0xff383838));
    EXPECT_EQ (image.getPixelAt (48, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (51, 20).getAlpha(), 0);
    // A height of 31 against 30 is enough to disqualify the second pair, although its edges do
    // meet at x = 150.
    EXPECT_EQ (image.getPixelAt (149, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 20).getAlpha(), 0);
    // The third pair ends at 240 and begins at 241, so it does not touch, and neither the gap nor
    // the edge beside it is filled.
    EXPECT_EQ (image.getPixelAt (240, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (241, 20).getAlpha(), 0);
}

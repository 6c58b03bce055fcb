// The button look: body and glyph colours, icon choice, fonts for the unit labels.

#include <gtest/gtest.h>

#include "ui/controls/AnimatedVortaneTextButton.h"
#include "ui/controls/Palette.h"
#include "ui/controls/VortaneButtonLAF.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace
{
const juce::Colour teal { 0xff64c6b1 };

// Calls the look's two drawing methods directly on an image. The highlighted and down states are
// therefore arguments, not the result of a real mouse. At scale 2 a 40 by 40 button gives an 80 by
// 80 image.
juce::Image render (juce::TextButton& button, VortaneButtonLAF& look, bool highlighted = false, bool down = false,
                    float scale = 1.0f)
{
    // An image needs at least one pixel each way, so a button of size zero still gets a 1 by 1
    // canvas. The final true clears it to transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) button.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) button.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The background goes first, since it would cover the glyph otherwise. The colour passed is
    // transparent, so the body colours the tests find come from the look itself.
    look.drawButtonBackground (g, button, {}, highlighted, down);
    look.drawButtonText (g, button, highlighted, down);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Differing sizes count as different images, and the loops below can then use one set of
    // bounds for both.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
}

TEST (VortaneButtonLAF, PlainButtonColoursFollowToggleAndHotness)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneButtonLAF look;
    juce::TextButton button;
    button.setSize (40, 40);
    button.getProperties().set ("vortaneIcon", "phase"); // the slash through (20, 20) is drawn in the text colour

    struct Case { bool toggled, highlighted, down; juce::Colour body, glyph; };
    // Hover and press give the same white body. On a hot button the toggle state shows in the
    // glyph instead: dark when off, teal when on.
    const Case cases[] = {
        { false, false, false, juce::Colour (0xff414042), juce::Colour (0xff717376) },
        { true,  false, false, teal,                      juce::Colours::white },
        { false, true,  false, juce::Colours::white,      Palette::background },
        { true,  false, true,  juce::Colours::white,      teal },
    };

    for (const auto& c : cases)
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = render (button, look, c.highlighted, c.down);
        const auto trace = juce::String ("toggled ") + (c.toggled ? "1" : "0") + " hot " + ((c.highlighted || c.down) ? "1" : "0");
        // The pixel near the left edge lies in the body and clear of the glyph, while the centre
        // lies on the slash.
        EXPECT_EQ (image.getPixelAt (3, 20), c.body) << trace;
        EXPECT_EQ (image.getPixelAt (20, 20), c.glyph) << trace;
    }
}

TEST (VortaneButtonLAF, AnimatedButtonsUseOnlyTheirCurrentColours)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneButtonLAF look;
    AnimatedVortaneTextButton button ("phaseOne");
    button.setSize (40, 40);
    button.getProperties().set ("vortaneIcon", "phase");
    // Setting the colours directly fixes one moment of the animation, so no timer has to run.
    button.currentFill = juce::Colours::red;
    button.currentText = juce::Colours::blue;

    const auto plain = render (button, look);
    EXPECT_EQ (plain.getPixelAt (3, 20), juce::Colours::red);
    EXPECT_EQ (plain.getPixelAt (20, 20), juce::Colours::blue);
    // Hover and press must not change the picture here. The current colours already carry those
    // states, and applying the look's own hot colours as well would override the animation.
    EXPECT_TRUE (sameImage (plain, render (button, look, true, true)));
}

TEST (VortaneButtonLAF, WaveformIndexPicksTheShapeAndUnknownIconsDrawText)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneButtonLAF look;
    juce::TextButton button ("BPM");
    button.setSize (48, 36);

    const auto withWave = [&] (juce::var index)
    {
        button.getProperties().set ("vortaneIcon", "wave");
        // The button is reused, so the index of the previous call must go first. Otherwise the
        // case without an index would draw the last shape.
        button.getProperties().remove ("waveformIndex");

        if (! index.isVoid())
            button.getProperties().set ("waveformIndex", index);

        return render (button, look);
    };

    const auto sine = withWave (0), triangle = withWave (1), saw = withWave (2), square = withWave (3), random = withWave (4);
    EXPECT_TRUE (sameImage (withWave ({}), sine)) << "absent reads as the sine";
    EXPECT_TRUE (sameImage (withWave (7), random));
    EXPECT_TRUE (sameImage (withWave (-1), random));

    // All ten pairs must differ. Without this, the equality checks above would also pass if every
    // index drew the same picture.
    const juce::Image shapes[] = { sine, triangle, saw, square, random };
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_FALSE (sameImage (shapes[i], shapes[j])) << i << " and " << j;

    // An unknown icon name has to give the same picture as no icon at all, which is the button's
    // text.
    button.getProperties().set ("vortaneIcon", "sparkle");
    const auto unknown = render (button, look);
    button.getProperties().remove ("vortaneIcon");
    EXPECT_TRUE (sameImage (unknown, render (button, look)));
    EXPECT_FALSE (sameImage (unknown, withWave (0)));
}

TEST (VortaneButtonLAF, OnlyExactUnitTextsUseJost)
{
    juce::ScopedJuceInitialiser_GUI juce;

    struct Case { const char* text; bool jost; };
    // The match is exact in case and in length, so even a trailing space loses the special font.
    const Case cases[] = { { "Hz", true }, { "BPM", true }, { "hz", false }, { "Bpm", false }, { "BPM ", false }, { "ON", false } };

    for (const auto& c : cases)
    {
        const auto font = VortaneButtonLAF::fontForButtonText (c.text, 18.0f);
        EXPECT_EQ (font.getTypefacePtr() == getJostBlackTypeface(), c.jost) << c.text;
        EXPECT_FLOAT_EQ (font.getHeight(), 18.0f) << c.text;
    }
}

TEST (VortaneButtonLAF, EveryIconDrawsAtAnySizeAndStaysSharpScaledUp)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneButtonLAF look;
    juce::TextButton button ("x");

    for (auto icon : { "power", "phase", "orvel", "wave" })
    {
        button.getProperties().set ("vortaneIcon", icon);
        // The empty button runs through both drawing methods for every icon, where a division by
        // its size or an empty path could cause trouble.
        button.setSize (0, 0);
        render (button, look); // nothing to draw, nothing fails

        // At 200 % the glyph keeps a hard edge: some pixels are fully covered by the stroke.
        button.setSize (40, 40);
        const auto image = render (button, look, false, false, 2.0f);
        // Counts pixels that have exactly the glyph colour. Smoothed edge pixels are blended with
        // the body and do not match, so only full coverage counts.
        int solid = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == juce::Colour (0xff717376))
                    ++solid;

        EXPECT_GT (solid, 20) << icon;
    }
}

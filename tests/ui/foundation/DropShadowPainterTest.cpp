/*
 * Checks the panel shadow code at three levels: the in-place stack blur, the cached shadow images,
 * and the painter that draws a whole panel. The blur and painter tests start from a transparent
 * image and read pixels back, so a non-zero alpha means something was drawn or spread there. The
 * cache outlives a single call and is shared by the tests. Tests that count its entries therefore
 * compare sizes before and after, and they need panel sizes that no earlier test has put in the
 * cache.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/DropShadowPainter.h"
#include "ui/foundation/StackBlur.h"

namespace
{
juce::Image transparentImage (int w, int h)
{
    // The last argument clears the pixels; without it the checks for zero alpha would read
    // undefined memory.
    return juce::Image (juce::Image::ARGB, w, h, true);
}

ShadowedPanelStyle withoutShadows()
{
    // Both colours have zero alpha, but the second keeps white in its other channels, so a layer
    // has to be skipped on alpha and not on the whole value being zero.
    auto style = standardPanelStyle();
    style.shadow1Colour = 0x00000000;
    style.shadow2Colour = 0x00ffffff;
    return style;
}
} // namespace

TEST (ShadowCache, ImageSizesIncludeTheBlurMargin)
{
    struct Case { const char* name; int w, h, blur; int expectedW, expectedH; };
    // Each side gains 2 * blur + 6 pixels, hence 4 * blur + 12 in total: 216 wide with blur 52
    // gives 436. Blur is raised to at least 2 and a panel side to at least 1, so 0 by -5 with blur
    // 32 gives 141 by 141.
    const Case cases[] = {
        { "standard first layer", 216, 116, 52, 216 + 4 * 52 + 12, 116 + 4 * 52 + 12 },
        { "small blur raised to 2", 10, 20, 0, 10 + 20, 20 + 20 },
        { "zero-sized panel", 0, -5, 32, 1 + 4 * 32 + 12, 1 + 4 * 32 + 12 },
        { "blur above 254 still pads by its own size", 4, 4, 300, 4 + 1212, 4 + 1212 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& image = getCachedShadowImage (c.w, c.h, 0x7a000000, c.blur, 12.0f);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.expectedW);
        EXPECT_EQ (image.getHeight(), c.expectedH);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    }
}

TEST (ShadowCache, KeysAreSizeRadiusBlurAndColour)
{
    const auto& a = getCachedShadowImage (301, 151, 0x3b000000, 32, 12.0f);
    // Counted after the first request, so that entry is already included and only later misses
    // raise the number.
    const auto count = getShadowCacheSize();

    EXPECT_EQ (&getCachedShadowImage (301, 151, 0x3b000000, 32, 12.0f), &a);
    EXPECT_EQ (&getCachedShadowImage (301, 151, 0x3b000000, 32, 12.004f), &a) << "radius is keyed in hundredths";
    EXPECT_EQ (&getCachedShadowImage (301, 151, 0x3b000000, 1, 12.0f),
               &getCachedShadowImage (301, 151, 0x3b000000, 2, 12.0f)) << "blurs below 2 count as 2";
    // Of the requests since the count, only the blur of 2 made an entry: 12.004 rounds to the same
    // 1200 hundredths as 12.0, and blur 1 shares the image of blur 2.
    const auto afterSame = getShadowCacheSize();
    EXPECT_EQ (afterSame, count + 1);

    // Each request changes one part of the key, so all five must miss. Comparing addresses with
    // the first reference also needs entries to stay where they are while the cache grows.
    EXPECT_NE (&getCachedShadowImage (302, 151, 0x3b000000, 32, 12.0f), &a);
    EXPECT_NE (&getCachedShadowImage (301, 152, 0x3b000000, 32, 12.0f), &a);
    EXPECT_NE (&getCachedShadowImage (301, 151, 0x3c000000, 32, 12.0f), &a);
    EXPECT_NE (&getCachedShadowImage (301, 151, 0x3b000000, 33, 12.0f), &a);
    EXPECT_NE (&getCachedShadowImage (301, 151, 0x3b000000, 32, 12.01f), &a);
    EXPECT_EQ (getShadowCacheSize(), afterSame + 5);
}

TEST (ShadowCache, ShadowIsSolidInsideAndFadesToNothingAtTheMargin)
{
    const auto& image = getCachedShadowImage (200, 100, 0x7a000000, 10, 12.0f);
    const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    EXPECT_EQ (centre.getAlpha(), 0x7a);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() / 2).getAlpha(), 0);

    // The blurred edge rises steadily from the margin into the body.
    const auto y = image.getHeight() / 2;
    // The margin is 2 * 10 + 6 = 26 pixels, so the scan ends 10 pixels inside the body, where the
    // ramp should have levelled out.
    for (int x = 1; x < 2 * 10 + 6 + 10; ++x)
        EXPECT_GE (image.getPixelAt (x, y).getAlpha(), image.getPixelAt (x - 1, y).getAlpha()) << x;
}

TEST (StackBlurTest, TablesMatchTheStandardOnes)
{
    struct Case { int radius; uint32_t mul, shr; };
    // Multiplier and shift replace a division by (radius + 1) squared: radius 1 gives 512 / 2^11 =
    // 1/4, and radius 10 gives 271 / 2^15, close to 1/121.
    const Case cases[] = { { 0, 512, 9 }, { 1, 512, 11 }, { 2, 456, 12 }, { 4, 328, 13 }, { 10, 271, 15 },
                           { 22, 496, 18 }, { 45, 496, 20 }, { 89, 259, 21 }, { 254, 259, 24 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (StackBlur::multiplierFor (c.radius), c.mul) << c.radius;
        EXPECT_EQ (StackBlur::shiftFor (c.radius), c.shr) << c.radius;
    }
}

TEST (StackBlurTest, ImpulseSpreadsSymmetricallyWithinTheRadius)
{
    // The impulse has 20 pixels on every side, well over the radius, so edge handling cannot
    // affect the result.
    constexpr int size = 41, centre = 20, radius = 6;
    auto image = transparentImage (size, size);
    image.setPixelAt (centre, centre, juce::Colours::white);

    StackBlur::apply (image, radius);

    const auto alpha = [&] (int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };
    EXPECT_GT (alpha (centre, centre), 0);

    // Goes two pixels past the radius so that symmetry and falloff are also checked where the blur
    // has ended.
    for (int d = 1; d <= radius + 2; ++d)
    {
        SCOPED_TRACE (d);
        EXPECT_EQ (alpha (centre + d, centre), alpha (centre - d, centre));
        EXPECT_EQ (alpha (centre, centre + d), alpha (centre, centre - d));
        EXPECT_EQ (alpha (centre + d, centre), alpha (centre, centre + d));
        EXPECT_LE (alpha (centre + d, centre), alpha (centre + d - 1, centre));
    }

    EXPECT_EQ (alpha (centre + radius + 1, centre), 0);
    EXPECT_EQ (alpha (centre, centre - radius - 1), 0);
}

TEST (StackBlurTest, EdgesRepeatSoAFullImageStaysUniform)
{
    auto image = transparentImage (9, 5);
    image.clear (image.getBounds(), juce::Colour (0x80402010));
    // Reading the colour back first takes in the rounding of premultiplied alpha, so the
    // comparison below sees only changes made by the blur.
    const auto stored = image.getPixelAt (0, 0).getARGB(); // as premultiplied storage keeps it

    // Every window reaches past the borders here; if outside pixels counted as transparent, the
    // alpha would drop.
    StackBlur::apply (image, 20); // wider than the image

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), stored) << x << "," << y;
}

TEST (DropShadow, NothingIsDrawnOutsideTheRoundedPanel)
{
    auto image = transparentImage (320, 240);
    const juce::Rectangle<float> panel (60.0f, 50.0f, 200.0f, 120.0f);

    {
        juce::Graphics g (image);
        drawRoundedShadow (g, standardPanelStyle(), panel);
    }

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Tests the pixel's centre, so column 60 (60.5) is inside and column 260 (260.5) is
            // outside.
            const auto inside = panel.contains ((float) x + 0.5f, (float) y + 0.5f);

            if (! inside)
            {
                // ASSERT ends the test at the first stray pixel instead of reporting thousands.
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
            }
        }
    }

    // This pixel is inside the rectangle, so the loop above does not cover it.
    EXPECT_EQ (image.getPixelAt (60, 50).getAlpha(), 0) << "the rounded corner is cut off";
    EXPECT_GT (image.getPixelAt (160, 110).getAlpha(), 0xd0);
}

TEST (DropShadow, TransparentShadowLayersAreSkipped)
{
    // No other test here draws a panel of this size, so both shadow layers must be new to the
    // cache.
    const juce::Rectangle<float> panel (10.0f, 10.0f, 173.0f, 91.0f);
    const auto before = getShadowCacheSize();

    auto plain = transparentImage (200, 120);
    {
        juce::Graphics g (plain);
        drawRoundedShadow (g, withoutShadows(), panel);
    }
    EXPECT_EQ (getShadowCacheSize(), before) << "no shadow image is made";
    EXPECT_GT (plain.getPixelAt (96, 55).getAlpha(), 0) << "body, bands and outline are drawn";

    auto shadowed = transparentImage (200, 120);
    {
        juce::Graphics g (shadowed);
        drawRoundedShadow (g, standardPanelStyle(), panel);
    }
    EXPECT_EQ (getShadowCacheSize(), before + 2) << "one image per layer";

    {
        // Only the position changes, and that is not part of the key.
        juce::Graphics g (shadowed);
        drawRoundedShadow (g, standardPanelStyle(), panel.translated (3.0f, 5.0f));
    }
    EXPECT_EQ (getShadowCacheSize(), before + 2) << "a panel of the same size shares them";
}

TEST (DropShadow, CallerGraphicsStateIsRestored)
{
    auto image = transparentImage (100, 100);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);

    drawRoundedShadow (g, standardPanelStyle(), { 20.0f, 20.0f, 40.0f, 30.0f });

    // The panel ends at (60, 50), so a clip left behind would keep this square empty, and a
    // leftover colour would show in it.
    g.fillRect (80, 80, 10, 10); // outside the panel: not clipped, still red
    EXPECT_EQ (image.getPixelAt (85, 85).getARGB(), juce::Colours::red.getARGB());
}

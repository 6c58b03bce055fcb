// The image looks: knob rotation and fit, dot and thumb placement, typefaces, call-out frame.

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "ui/controls/TransparentCalloutLaf_Global.h"
#include "ui/controls/VortaneHorizontalDotLAF.h"
#include "ui/controls/VortaneKnobLAF.h"
#include "ui/controls/VortaneSmallWhiteKnobLAF.h"
#include "ui/controls/VortaneThumbLAF.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace
{
/** A white square image with one red marker pixel block at the middle of its top edge. */
juce::Image markedKnob (int size)
{
    // The image is opaque white apart from the marker, so clear pixels in a painted result lie
    // outside the knob, and the marker shows which way the knob is turned.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::red);
    g.fillRect (size / 2 - 2, 0, 4, 4);
    return image;
}

// Paints the slider through whatever look it currently has, at once and without a window. The
// image starts fully transparent, so alpha 0 afterwards means that nothing was drawn there.
juce::Image paintSlider (juce::Slider& slider)
{
    juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    juce::Graphics g (image);
    slider.paintEntireComponent (g, true);
    return image;
}

// The limits leave room for the blending that scaling and rotation cause at the marker's edges.
bool isRed (juce::Colour c)   { return c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80; }
bool isClear (juce::Colour c) { return c.getAlpha() == 0; }
}

TEST (KnobLook, RotatesFromStartToEndAndFitsTheShorterSide)
{
    // Declared first so that it is destroyed last, after the looks, images and components that
    // need JUCE running.
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneKnobLAF look (markedKnob (40));
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setRange (0.0, 1.0);
    // Angles are in radians clockwise from the top, so the range runs from left to right and the
    // value 0.5 falls on angle 0, the unrotated image.
    knob.setRotaryParameters (-juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    knob.setBounds (0, 0, 100, 60); // wider than high: a 60 px knob centred from x = 20 to 80

    struct Case { double value; juce::Point<int> marker; const char* name; };
    // The 40 px image is scaled by 60 / 40 = 1.5, so the 4 px marker becomes 6 px. Unrotated it
    // covers x 47 to 53 and y 0 to 6; a quarter turn about (50, 30) takes it to x 20 to 26 on the
    // left or x 74 to 80 on the right, with y 27 to 33. Each point lies well inside its block.
    const Case cases[] = {
        { 0.0, { 22, 30 }, "start angle: marker at the left" },
        { 1.0, { 77, 30 }, "end angle: marker at the right" },
        { 0.5, { 50, 2 },  "middle: marker at the top" },
    };

    for (const auto& c : cases)
    {
        knob.setValue (c.value);
        const auto image = paintSlider (knob);
        EXPECT_TRUE (isRed (image.getPixelAt (c.marker.x, c.marker.y))) << c.name;
        // Quarter turns map the square onto itself, so the probes at x = 15 and x = 21 hold for
        // all three angles; at a slanted angle the corners would reach further out.
        EXPECT_TRUE (isClear (image.getPixelAt (15, 30))) << c.name << ": nothing left of the knob";
        EXPECT_FALSE (isClear (image.getPixelAt (21, 30))) << c.name << ": the knob starts at x = 20";
    }

    // The slider does not own its look, so it lets go of it before the two are destroyed.
    knob.setLookAndFeel (nullptr);
}

TEST (KnobLook, NoImageDrawsNothingAndTheWhiteKnobHasItsOwn)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Braces are needed: with parentheses this would declare a function instead of an object.
    VortaneKnobLAF empty { juce::Image() };
    VortaneSmallWhiteKnobLAF white;
    EXPECT_TRUE (white.image.isValid());

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setBounds (0, 0, 40, 40);

    knob.setLookAndFeel (&empty);
    const auto blank = paintSlider (knob);
    knob.setLookAndFeel (&white);
    const auto drawn = paintSlider (knob);
    knob.setLookAndFeel (nullptr);

    // Also shows that the slider itself paints no background, so the opaque centre in the second
    // image comes from the white look.
    EXPECT_TRUE (isClear (blank.getPixelAt (20, 20)));
    EXPECT_FALSE (isClear (drawn.getPixelAt (20, 20)));
}

TEST (DotLook, DotFollowsTheValueAndStaysOnTheTrack)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneHorizontalDotLAF dot (juce::Image (juce::Image::ARGB, 40, 40, true));
    VortaneHorizontalDotLAF fallback { juce::Image() };

    struct Case { const VortaneHorizontalDotLAF* look; int width; double proportion; float expectedX; const char* name; };
    // Half the 40 px image is kept free at each end, so 240 px leave a 200 px track: 0.25 gives 20
    // + 0.25 * 200 = 70. A width of 30 would leave -10, which is raised to 1, giving 20 + 1 = 21.
    const Case cases[] = {
        { &dot,      240, 0.0,  20.0f,  "minimum: half an image in" },
        { &dot,      240, 1.0,  220.0f, "maximum" },
        { &dot,      240, 0.25, 70.0f,  "a quarter of the 200 px track" },
        { &dot,      240, -0.5, 20.0f,  "below the range: the near end" },
        { &dot,      240, 1.5,  220.0f, "above the range: the near end" },
        { &dot,      30,  1.0,  21.0f,  "narrower than the image: a 1 px track" },
        { &fallback, 148, 0.5,  74.0f,  "no image: a 24 px margin" },
    };

    for (const auto& c : cases)
    {
        // The area starts at x = 10 while the expected values count from its left edge, so the
        // result must include the origin. The height of 30 puts the centre at y = 15.
        const auto centre = c.look->dotCentre (10, 0, c.width, 30, c.proportion);
        EXPECT_FLOAT_EQ (centre.x, 10.0f + c.expectedX) << c.name;
        EXPECT_FLOAT_EQ (centre.y, 15.0f) << c.name;
    }
}

TEST (ThumbLook, ThumbMovesBottomToTopWithoutClamping)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneThumbLAF thumb (juce::Image (juce::Image::ARGB, 40, 40, true), { 0, 0, 40, 40 });

    struct Case { double proportion; juce::Point<int> topLeft; const char* name; };
    // The 40 px thumb has 200 - 40 = 160 px of travel, and y is (1 - proportion) * 160: 0.5 gives
    // 80 and 1.25 gives -40. Across, (51 - 40) / 2 = 5.5 becomes 5.
    const Case cases[] = {
        { 0.0,  { 5, 160 }, "minimum at the bottom" },
        { 1.0,  { 5, 0 },   "maximum at the top" },
        { 0.5,  { 5, 80 },  "middle" },
        { 1.25, { 5, -40 }, "beyond the end: not clamped" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (thumb.thumbPosition (0, 0, 51, 200, c.proportion), c.topLeft) << c.name;
}

TEST (LookTypefaces, EveryFontGetsAnEmbeddedFace)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneLookAndFeel vortane;
    ZavGlobalLNF global;

    struct Case { juce::Font font; juce::Typeface::Ptr expected; const char* name; };
    const Case cases[] = {
        { juce::Font ("Jost", 12.0f, juce::Font::plain),       getJostBlackTypeface(),       "Jost" },
        { juce::Font ("Montserrat", 12.0f, juce::Font::bold),  getMontserratBoldTypeface(),  "Montserrat bold" },
        { juce::Font ("Montserrat", 12.0f, juce::Font::plain), getMontserratMediumTypeface(), "Montserrat" },
        { juce::Font ("DejaVu Serif", 12.0f, juce::Font::plain), getMontserratMediumTypeface(), "another family" },
        { juce::Font (12.0f),                                  getMontserratMediumTypeface(), "the default sans" },
    };

    for (const auto& c : cases)
    {
        // Without this check a face that failed to load could match a null result and pass. The
        // comparisons below are of pointers, so the getters must return the same shared instance
        // on each call.
        ASSERT_NE (c.expected, nullptr) << c.name;
        EXPECT_EQ (vortane.getTypefaceForFont (c.font), c.expected) << c.name;
        EXPECT_EQ (global.getTypefaceForFont (c.font), c.expected) << c.name;
    }
}

TEST (CalloutLook, DrawsNoFrameAndHasNoBorder)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TransparentCalloutLaf_Global look;
    juce::Component parent, content;
    parent.setSize (400, 300);
    content.setSize (120, 80);
    // The box refers to the content without owning it, so the content is declared earlier and
    // outlives it. Given a parent, the box becomes its child and needs no desktop window.
    juce::CallOutBox box (content, { 0, 0, 10, 10 }, &parent);
    EXPECT_EQ (look.getCallOutBoxBorderSize (box), 0);

    juce::Image image (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (image);
    juce::Path outline;
    // The outline covers the whole image, so filling it would colour every sampled point.
    outline.addRectangle (0.0f, 0.0f, 50.0f, 50.0f);
    look.drawCallOutBoxBackground (box, g, outline, image);

    // Steps of 7 run from 0 to 49, so the samples include all four edges, where a border would
    // show.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 50; x += 7)
            EXPECT_TRUE (isClear (image.getPixelAt (x, y)));
}

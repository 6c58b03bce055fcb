/*
 * Checks that the different ways of asking for a font end in the same few shared typeface objects.
 * The typeface getters are tested first, and the later tests use their results as the expected
 * values, comparing pointers rather than names. Font functions, stored descriptions and the
 * resolver are then tried with tables of cases. The last test goes through JUCE itself: a default
 * look-and-feel hands each typeface question to the resolver, so fonts made by the framework must
 * arrive at the same objects.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/EmbeddedFonts.h"

namespace
{
// Holding the initialiser as a fixture member keeps JUCE running from before each test body until
// after its locals are gone.
struct EmbeddedFonts : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

/** Every look-and-feel of the program answers the typeface question this way. */
struct EmbeddedLook : juce::LookAndFeel_V4
{
    // JUCE calls this when it needs the typeface of a font that carries none, which is how plain
    // family names reach the embedded faces.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override { return embeddedTypefaceForFont (font); }
};

// The result serves for identity comparison; it does not keep the face alive.
juce::Typeface* faceOf (const juce::Font& font)
{
    return font.getTypefacePtr().get();
}
} // namespace

TEST_F (EmbeddedFonts, TypefacesAreMadeOnceFromTheEmbeddedData)
{
    struct Case { const char* name; juce::Typeface::Ptr (*getter)(); const char* family; };
    const Case cases[] = {
        { "Montserrat Medium", getMontserratMediumTypeface, "Montserrat" },
        { "Montserrat Bold", getMontserratBoldTypeface, "Montserrat" },
        { "Montserrat Light", getMontserratLightTypeface, "Montserrat" },
        { "Jost Black", getJostBlackTypeface, "Jost" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto first = c.getter();
        ASSERT_NE (first, nullptr);
        EXPECT_TRUE (first->getName().contains (c.family)) << first->getName();

        // Pointer equality shows that repeated calls share one object instead of loading the font
        // data again.
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (c.getter().get(), first.get());

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (first).withHeight (20.0f), "Vortane 150%", 0.0f, 0.0f);
        // The range 0 to -1 covers all glyphs, and false leaves whitespace out of the box. A face
        // without usable outlines would give an empty or very narrow box for these twelve
        // characters at height 20.
        EXPECT_GT (glyphs.getBoundingBox (0, -1, false).getWidth(), 20.0f) << "the face has outlines";
    }

    EXPECT_NE (getMontserratMediumTypeface().get(), getMontserratBoldTypeface().get());
    EXPECT_NE (getMontserratMediumTypeface().get(), getMontserratLightTypeface().get());
}

TEST_F (EmbeddedFonts, FontFunctionsCarryTheirFaceAndHeight)
{
    struct Case { const char* name; juce::Font font; juce::Typeface::Ptr face; float height; };
    const Case cases[] = {
        { "montserratFont", montserratFont (13.5f), getMontserratMediumTypeface(), 13.5f },
        { "montserratBoldFont", montserratBoldFont (22.0f), getMontserratBoldTypeface(), 22.0f },
        { "jostFont", jostFont (40.0f), getJostBlackTypeface(), 40.0f },
        { "montserratLightFont16", montserratLightFont16(), getMontserratLightTypeface(), 16.0f },
        { "montserratBoldFont18", montserratBoldFont18(), getMontserratBoldTypeface(), 18.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_EQ (faceOf (c.font), c.face.get());
    }

    // The bold flag has to agree with the face, since code that copies or stores a font reads the
    // style from it.
    EXPECT_TRUE (montserratBoldFont (12.0f).isBold());
    EXPECT_FALSE (montserratFont (12.0f).isBold());
}

TEST_F (EmbeddedFonts, StoredDescriptionsMapToEmbeddedFaces)
{
    struct Case { const char* name; int flags; juce::Typeface::Ptr face; };
    const Case cases[] = {
        { "Montserrat", juce::Font::plain, getMontserratMediumTypeface() },
        { "Montserrat", juce::Font::bold, getMontserratBoldTypeface() },
        { "montserrat medium", juce::Font::bold | juce::Font::italic, getMontserratBoldTypeface() },
        { "Montserrat Light", juce::Font::plain, getMontserratMediumTypeface() }, // Light is not kept
        { "Jost", juce::Font::bold, getJostBlackTypeface() },
        { "JOST Black", juce::Font::plain, getJostBlackTypeface() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto font = withEmbeddedTypeface ({ 17.0f, c.name, c.flags });
        EXPECT_FLOAT_EQ (font.getHeight(), 17.0f);
        EXPECT_EQ (faceOf (font), c.face.get());
    }

    // A family that is not embedded passes through with its name, style and height intact. The
    // resolver further down differs: it gives Courier the Montserrat Medium face.
    const auto other = withEmbeddedTypeface ({ 11.0f, "Courier", juce::Font::bold });
    EXPECT_EQ (other.getTypefaceName(), "Courier");
    EXPECT_TRUE (other.isBold());
    EXPECT_FLOAT_EQ (other.getHeight(), 11.0f);
}

TEST_F (EmbeddedFonts, ResolverPicksAFaceForEveryFont)
{
    struct Case { const char* name; juce::Font font; juce::Typeface::Ptr face; };
    const Case cases[] = {
        { "Montserrat Light by name", juce::Font ("Montserrat Light", 12.0f, juce::Font::plain), getMontserratLightTypeface() },
        { "capitals, bold italic style", juce::Font ("MONTSERRAT", "bold italic", 12.0f), getMontserratBoldTypeface() },
        { "Montserrat Medium", juce::Font ("Montserrat", "Medium", 12.0f), getMontserratMediumTypeface() },
        { "Jost with Bold style", juce::Font ("Jost", "Bold", 12.0f), getJostBlackTypeface() },
        { "default sans-serif", juce::Font (12.0f), getMontserratMediumTypeface() },
        { "any other family", juce::Font ("Courier", 12.0f, juce::Font::bold), getMontserratMediumTypeface() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (resolveEmbeddedTypeface (c.font).get(), c.face.get());
        EXPECT_EQ (embeddedTypefaceForFont (c.font).get(), c.face.get());
    }
}

TEST_F (EmbeddedFonts, FrameworkFontsComeOutInTheEmbeddedFaces)
{
    EmbeddedLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    // Typefaces looked up earlier may still be cached, so the cache is emptied to make JUCE ask
    // the new look-and-feel.
    juce::Typeface::clearTypefaceCache();

    juce::Label label ("label", "Default");
    EXPECT_EQ (faceOf (look.getLabelFont (label)), getMontserratMediumTypeface().get());
    EXPECT_EQ (faceOf (juce::Font ("Montserrat Light", 16.0f, juce::Font::plain)), getMontserratLightTypeface().get());

    // The look is a local object, so it must stop being the default before it is destroyed.
    // Clearing the cache afterwards keeps its answers from reaching later tests.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

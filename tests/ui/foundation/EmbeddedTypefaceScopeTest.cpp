// Text the framework draws with fonts of its own (labels left at the default font, text
// fields, popup menus) comes out in the embedded faces while an editor is open, and the
// look-and-feel that brings this about goes with the last editor.

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "tests/support/Screenshots.h"
#include "ui/foundation/EmbeddedFonts.h"
#include "ui/foundation/EmbeddedTypefaceScope.h"

namespace
{
// Compares object identity, not names, so an installed system font that is also called Montserrat
// does not count as embedded.
bool isEmbedded (const juce::Typeface* face)
{
    for (const auto& embedded : { getMontserratMediumTypeface(), getMontserratBoldTypeface(),
                                  getMontserratLightTypeface(), getJostBlackTypeface() })
        if (face == embedded.get())
            return true;

    return false;
}

/** The faces of fonts the framework makes itself, each resolved afresh. */
struct FrameworkFonts
{
    // Takes its snapshot of the faces at construction, so a test makes a new object each time the
    // set of open editors has changed.
    FrameworkFonts()
    {
        // Without this, a face cached under the previous default look-and-feel could be returned,
        // and the snapshot would describe the earlier state.
        juce::Typeface::clearTypefaceCache();
        auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
        juce::Label label ("label", "Default");
        juce::PopupMenu menu;

        faces = { { "default font", juce::Font (14.0f).getTypefacePtr() },
                  { "label", look.getLabelFont (label).getTypefacePtr() },
                  { "text field", juce::TextEditor().getFont().getTypefacePtr() },
                  { "popup menu", look.getPopupMenuFont().getTypefacePtr() } };
    }

    ::testing::AssertionResult allEmbedded (bool expected) const
    {
        // With expected true, each face must be embedded; with false, none may be. The first face
        // that disagrees ends the loop and is named in the failure message.
        for (const auto& [name, face] : faces)
            if (isEmbedded (face.get()) != expected)
                return ::testing::AssertionFailure() << name << (expected ? " is not" : " is") << " in an embedded face";

        return ::testing::AssertionSuccess();
    }

    // The pointers are counted references, so the faces stay alive for comparison even after the
    // cache is cleared again.
    std::vector<std::pair<const char*, juce::Typeface::Ptr>> faces;
};

/** Labels and a text field at the framework's default fonts. */
struct Sheet : juce::Component
{
    Sheet()
    {
        label.setText ("Label at the default font 0123", juce::dontSendNotification);
        field.setText ("Text field: My chorus preset", false);
        combo.addItemList ({ "Sine", "Triangle" }, 1);
        combo.setSelectedId (1, juce::dontSendNotification);

        // The explicit list type is needed because the three members have different classes and
        // are handled through their common base.
        for (auto* c : std::initializer_list<juce::Component*> { &label, &field, &combo })
            addAndMakeVisible (c);

        setSize (320, 120);
    }

    // An opaque dark fill gives the light default text a background in the saved pictures.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1c1c1c)); }

    void resized() override
    {
        label.setBounds (10, 10, 300, 24);
        field.setBounds (10, 44, 300, 28);
        combo.setBounds (10, 82, 300, 28);
    }

    juce::Label label;
    juce::TextEditor field;
    juce::ComboBox combo;
};

struct EmbeddedTypefaceScopeTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
}

TEST_F (EmbeddedTypefaceScopeTest, FrameworkFontsUseTheEmbeddedFacesWhileAnEditorIsOpen)
{
    // Declared before the editors so that it outlives them.
    VortaneAudioProcessor processor;
    EXPECT_TRUE (FrameworkFonts().allEmbedded (false)) << "before any editor";

    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    EXPECT_TRUE (FrameworkFonts().allEmbedded (true)) << "with an editor open";

    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    // Closing the older editor first shows that the embedded look belongs to no single editor: it
    // has to survive the one that brought it in.
    first.reset();
    EXPECT_TRUE (FrameworkFonts().allEmbedded (true)) << "with the second editor still open";

    second.reset();
    EXPECT_TRUE (FrameworkFonts().allEmbedded (false)) << "after the last editor";
    EXPECT_EQ (nalvex::ui::EmbeddedTypefaceScope::getInstalledLook(), nullptr);
}

TEST_F (EmbeddedTypefaceScopeTest, TheLastScopeLeavesADefaultInstalledByOthersInPlace)
{
    // Both looks are declared outside the scopes below, because the default may still point at
    // either of them after a scope has ended.
    juce::LookAndFeel_V4 before, other;
    juce::LookAndFeel::setDefaultLookAndFeel (&before);

    {
        const nalvex::ui::EmbeddedTypefaceScope scope;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), nalvex::ui::EmbeddedTypefaceScope::getInstalledLook());
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before) << "the earlier default comes back";

    {
        const nalvex::ui::EmbeddedTypefaceScope scope;
        // The default changes while the scope is alive, so on destruction the scope finds a look
        // that is not its own and must leave it alone instead of putting back the earlier one.
        juce::LookAndFeel::setDefaultLookAndFeel (&other);
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other) << "one installed meanwhile stays";
    // Drops the pointer to the local look before that look is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (EmbeddedTypefaceScopeTest, DefaultFontTextIsDrawnInMontserratMedium)
{
    // Rendered at 100 % and 200 %: the same text in the framework's default font and, for
    // comparison, in Montserrat Medium set explicitly.
    const nalvex::ui::EmbeddedTypefaceScope scope;
    Sheet sheet;

    // The sheet is 320 by 120, so the pictures are 320 by 120 and 640 by 240 pixels, saved as
    // framework-text-100 and framework-text-200.
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto shot = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, scale);
        EXPECT_TRUE (testing_support::writeScreenshot (shot, "fonts", "framework-text-" + juce::String (juce::roundToInt (scale * 100))));
    }

    // Draws onto a cleared transparent image with fixed colour, text and position, which leaves
    // the font as the sole difference between two calls.
    const auto draw = [] (const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 300, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("Default 0123", 0, 0, 300, 30, juce::Justification::centredLeft);
        return image;
    };

    const auto byDefault = draw (juce::Font (16.0f));
    const auto explicitly = draw (montserratFont (16.0f));
    auto differences = 0;

    // Counts differing pixels instead of asserting on each one, so a wrong face gives a single
    // failure with a total rather than thousands of messages.
    for (int y = 0; y < byDefault.getHeight(); ++y)
        for (int x = 0; x < byDefault.getWidth(); ++x)
            differences += byDefault.getPixelAt (x, y) != explicitly.getPixelAt (x, y) ? 1 : 0;

    // No tolerance is needed: the same face at the same height goes through the same renderer.
    EXPECT_EQ (differences, 0);
}

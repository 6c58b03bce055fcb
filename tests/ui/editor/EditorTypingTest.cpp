// Typed values, as a user types them into a slider's or a knob's inline entry: the editor's
// text form reads them, and each reaches the host as one gesture on its parameter only.
// A rate slider re-bound while its entry is open drops what was typed. What is typed stands
// out from what lies behind it, measured on the rendered pixels at every scale (pictures in
// <build folder>/screenshots/editor).

#include <cmath>

#include "tests/support/Contrast.h"
#include "tests/support/Screenshots.h"
#include "tests/ui/XTestInput.h"
#include "tests/ui/editor/EditorShellScreenshots.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/controls/InlineInputCapsule.h"

namespace
{
using editortest::EditorWindowFixture;

struct TypingFixture : EditorWindowFixture
{
    /** Opens the entry with a double click (each press is an empty gesture of its own, as
        for any slider), clears the log, then types. */
    void typeInto (InteractiveSlider& slider, const juce::String& text, editortest::HostLog& log)
    {
        window->doubleClick (centreOf (slider));
        ASSERT_TRUE (slider.editing);
        log.clear();
        window->type (text);
        window->key (controls_test::returnKey);
        uitest::pumpMessages (20);
    }
};
}

TEST_F (TypingFixture, ATypedValueIsOneGestureOnItsParameter)
{
    editortest::HostLog log (processor);

    struct Case { const char* id; InteractiveSlider* slider; const char* text; float plainValue; };
    for (auto c : { Case { "depthOne", &editor->depthOneSlider, "42", 0.42f },         // capsule over the caption
                    Case { "spaceTwo", &editor->spaceTwoSlider, "123.4 ms", 123.4f },
                    Case { "level", &editor->levelKnob, "-6.5", -6.5f },               // label across the knob
                    Case { "panOne", &editor->panOneKnob, "-25", -0.25f },
                    Case { "width", &editor->widthFader, "150", 1.5f } })
    {
        SCOPED_TRACE (c.id);
        typeInto (*c.slider, c.text, log);

        EXPECT_FALSE (c.slider->editing);
        EXPECT_NEAR (plain (c.id), c.plainValue, 1.0e-3f);
        EXPECT_EQ (log.of (c.id).begins, 1);
        EXPECT_EQ (log.of (c.id).ends, 1);
        EXPECT_EQ (log.written(), juce::StringArray (c.id)) << log.written().joinIntoString (",");
    }
}

TEST_F (TypingFixture, RebindingTheRateDropsAnOpenEntry)
{
    auto& slider = editor->rateOneSlider;
    const auto before = plain ("rateOne");

    window->doubleClick (centreOf (slider));
    ASSERT_TRUE (slider.editing);
    window->type ("20");

    setPlain ("timeOne", 1.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->rateBpmAttachment[0] != nullptr; }));

    EXPECT_FALSE (slider.editing);
    EXPECT_EQ (plain ("rateOne"), before);
    EXPECT_EQ (editor->rateOneCaption.getText(), "rate");
    EXPECT_FLOAT_EQ (editor->rateOneCaption.getAlpha(), 1.0f);
}

TEST_F (TypingFixture, GoingMonoClosesTheWidthEntryAndCoversTheFader)
{
    auto& fader = editor->widthFader;
    window->doubleClick (centreOf (fader));
    ASSERT_TRUE (fader.editing);

    processor.isMono = true;
    editor->handleAsyncUpdate();

    EXPECT_FALSE (fader.editing);
    EXPECT_FALSE (fader.isEnabled());
    EXPECT_NEAR (editor->widthCaption.getAlpha(), 0.7f, 0.01f);
    EXPECT_EQ (editor->widthCaption.findColour (juce::Label::textColourId), juce::Colour (0xff6a9bd1));
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->widthMonoOverlay.getAlpha() > 0.379f; }));
    EXPECT_EQ (editor->widthMonoOverlay.getBounds(), fader.getBounds());

    processor.isMono = false;
    editor->handleAsyncUpdate();
    EXPECT_TRUE (fader.isEnabled());
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return ! editor->widthMonoOverlay.isVisible(); }));
    EXPECT_EQ (editor->widthCaption.findColour (juce::Label::textColourId), juce::Colour (0xff1d4e89));
}

namespace
{
using testing_support::contrast;

/** What the typed text changes in a picture: the strongest contrast of a pixel against the
    same pixel without the entry, and how many pixels stand out at all. */
struct Ink
{
    double strongest = 1.0;
    int pixels = 0;
};

Ink inkOf (const juce::Image& with, const juce::Image& without, juce::Rectangle<int> area)
{
    Ink ink;
    area = area.getIntersection (with.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ratio = contrast (with.getPixelAt (x, y), without.getPixelAt (x, y));
            ink.strongest = juce::jmax (ink.strongest, ratio);
            ink.pixels += ratio > 1.5 ? 1 : 0;
        }
    }

    return ink;
}

struct EntryTarget
{
    const char* name;
    InteractiveSlider& (*slider) (VortaneAudioProcessorEditor&);
};

const EntryTarget entryTargets[] {
    { "depthOne", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.depthOneSlider; } },  // voice sliders
    { "swirlTwo", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.swirlTwoSlider; } },
    { "sat", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.satFader; } },              // faders
    { "width", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.widthFader; } },
    { "panOne", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.panOneKnob; } },        // each knob look
    { "tilt", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.tiltKnob; } },
    { "level", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.levelKnob; } },
};
}

TEST (EditorEntryLegibility, TypedDigitsStandOutFromWhatLiesBehindThemAtEveryScale)
{
    if (! uitest::prepareDisplay())
        GTEST_SKIP() << "needs a display";

    juce::ScopedJuceInitialiser_GUI gui;
    uitest::XTestInput input;

    if (! input.isAvailable())
        GTEST_SKIP() << "needs the XTEST extension";

    VortaneAudioProcessor processor;

    for (const int scale : { 75, 100, 150, 200 })
    {
        editortest::ShellWindow shown (processor, scale);
        ASSERT_NE (shown.editor, nullptr);
        ASSERT_EQ (shown.shell->getWidth(), 848 * scale / 100);
        auto* shell = shown.shell;
        auto& editor = *shown.editor;

        for (const auto& target : entryTargets)
        {
            SCOPED_TRACE (juce::String (target.name) + " at " + juce::String (scale) + " %");
            auto& slider = target.slider (editor);

            // Double-clicked well after any earlier click, then typed into.
            uitest::pumpMessages (500);
            const auto centre = slider.getScreenBounds().getCentre();
            input.click (centre);
            input.click (centre);
            ASSERT_TRUE (slider.editing);
            input.type ("42");

            juce::Component* entry = slider.inlineCapsule != nullptr ? static_cast<juce::Component*> (slider.inlineCapsule.getComponent())
                                                                     : slider.inlineLabel.getComponent();
            ASSERT_NE (entry, nullptr);
            ASSERT_TRUE (testing_support::pumpUntil ([entry] { return entry->getAlpha() == 1.0f; }));

            const auto with = shell->createComponentSnapshot (shell->getLocalBounds(), true, 1.0f);
            entry->setAlpha (0.0f);
            const auto without = shell->createComponentSnapshot (shell->getLocalBounds(), true, 1.0f);
            entry->setAlpha (1.0f);
            EXPECT_TRUE (testing_support::writeScreenshot (with, "editor", "entry-" + juce::String (target.name) + "-" + juce::String (scale)));

            const auto ink = inkOf (with, without, shell->getLocalArea (entry, entry->getLocalBounds()));
            EXPECT_GE (ink.strongest, 4.5);
            EXPECT_GE (ink.pixels, 20 * scale / 100) << "the digits are drawn";

            input.key (uitest::XTestInput::escapeKey);
            ASSERT_TRUE (testing_support::pumpUntil ([&slider] { return ! slider.editing && slider.inlineCapsule == nullptr; }));
        }
    }
}

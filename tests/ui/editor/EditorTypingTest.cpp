// Typed values, as a user types them into a slider's or a knob's inline entry: the editor's
// text form reads them, and each reaches the host as one gesture on its parameter only.
// A rate slider re-bound while its entry is open drops what was typed.

#include "tests/ui/editor/EditorTestSupport.h"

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

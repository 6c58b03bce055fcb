// The width fader on a mono track: its grey cover is there from the first paint when the
// processor was prepared mono, and follows a change of layout within one tick of the shared
// clock, fading in from transparent. Its caption keeps a value it shows through refreshes
// until the track goes mono.

#include "tests/ui/editor/EditorTestSupport.h"

namespace
{
struct WidthFaderFixture : editortest::EditorWindowFixture
{
    /** The host prepares the processor again with mono or stereo buses, as on a track change. */
    void prepare (bool mono)
    {
        const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        processor.releaseResources();
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (48000.0, 512);
        ASSERT_EQ (processor.isMono.load(), mono);
    }

    /** One tick of the shared 16 ms clock, without running anything else. */
    static void tickOnce() { ZavUiTicker::instance().timerCallback(); }

    /** The cover lies over the fader, visible, at its resting strength. */
    static ::testing::AssertionResult covered (VortaneAudioProcessorEditor& e)
    {
        auto& cover = e.widthMonoOverlay;

        if (! cover.isVisible() || cover.getAlpha() < 0.379f)
            return ::testing::AssertionFailure() << "visible " << cover.isVisible() << ", alpha " << cover.getAlpha();

        if (cover.getBounds() != e.widthFader.getBounds()
            || e.getIndexOfChildComponent (&cover) < e.getIndexOfChildComponent (&e.widthFader))
            return ::testing::AssertionFailure() << "not over the fader";

        if (e.widthFader.isEnabled())
            return ::testing::AssertionFailure() << "the fader is enabled";

        return ::testing::AssertionSuccess();
    }
};
}

TEST_F (WidthFaderFixture, PreparedMonoTheCoverIsThereFromTheFirstPaintAndStays)
{
    prepare (true);

    // Nothing has run since construction: this is what the first paint shows.
    controls_test::ControlWindow secondWindow;
    VortaneAudioProcessorEditor opened (processor);
    EXPECT_TRUE (covered (opened));
    EXPECT_NEAR (opened.widthMonoOverlay.getAlpha(), 0.38f, 0.005f);
    EXPECT_NEAR (opened.widthCaption.getAlpha(), 0.7f, 0.01f);

    secondWindow.window.setSize (opened.getWidth(), opened.getHeight());
    secondWindow.window.addAndMakeVisible (opened);
    testing_support::pumpSeveralTicks();
    EXPECT_TRUE (covered (opened)) << "shown";

    // Refreshes that change nothing about mono keep it.
    setPlain ("vintage", 1.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([&opened] { return opened.vintageButton.getToggleState(); }));
    opened.resized();
    EXPECT_TRUE (covered (opened)) << "after a refresh and a layout";
}

TEST_F (WidthFaderFixture, ALayoutChangeShowsWithinOneTickFadingFromTransparent)
{
    auto& cover = editor->widthMonoOverlay;
    ASSERT_FALSE (cover.isVisible());

    // No parameter changes: the flag alone is seen on the next tick.
    prepare (true);
    tickOnce();
    EXPECT_TRUE (cover.isVisible());
    EXPECT_FALSE (editor->widthFader.isEnabled());
    EXPECT_NEAR (editor->widthCaption.getAlpha(), 0.7f, 0.01f);
    EXPECT_EQ (editor->widthCaption.findColour (juce::Label::textColourId), juce::Colour (0xff6a9bd1));

    cover.timerCallback();
    EXPECT_GT (cover.getAlpha(), 0.0f);
    EXPECT_LT (cover.getAlpha(), 0.05f) << "the first step of the fade starts near transparent";
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return covered (*editor); }));
    EXPECT_NEAR (cover.getAlpha(), 0.38f, 0.005f);

    prepare (false);
    tickOnce();
    EXPECT_TRUE (editor->widthFader.isEnabled());
    EXPECT_EQ (editor->widthCaption.findColour (juce::Label::textColourId), juce::Colour (0xff1d4e89));
    EXPECT_TRUE (testing_support::pumpUntil ([&cover] { return ! cover.isVisible(); }));
}

TEST_F (WidthFaderFixture, TheCaptionKeepsTheValueItShowsThroughAnUnrelatedRefresh)
{
    auto& fader = editor->widthFader;
    editortest::ReadoutClock clock (fader);

    // A click shows the value in the caption, held while the clock stands.
    click (fader);
    clock.advance();

    const auto valueText = fader.getTextFromValue (fader.getValue());
    ASSERT_EQ (fader.readoutState, InteractiveSlider::valueHold);
    ASSERT_EQ (editor->widthCaption.getText(), valueText);

    setPlain ("vintage", 1.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->vintageButton.getToggleState(); }));
    EXPECT_EQ (editor->widthCaption.getText(), valueText);
    EXPECT_FLOAT_EQ (editor->widthCaption.getAlpha(), 1.0f);

    // Going mono ends the readout: the caption dims to its resting "W" at once.
    prepare (true);
    tickOnce();
    EXPECT_EQ (fader.readoutState, InteractiveSlider::idle);
    EXPECT_EQ (editor->widthCaption.getText(), "W");
    EXPECT_NEAR (editor->widthCaption.getAlpha(), 0.7f, 0.01f);
}

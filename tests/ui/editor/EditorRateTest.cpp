// The rate sliders follow their voice's tempo switch: bound to the rate in Hz or to the
// tempo division, each parameter keeping its own value; a held slider keeps its binding
// until it is released, so that every host gesture ends on the parameter it began on.

#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/ValueText.h"

namespace
{
using editortest::EditorWindowFixture;

/** A host's tempo, running while the unit switches. */
struct TempoPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
};

struct RateFixture : EditorWindowFixture
{
    TempoPlayHead head;
    juce::AudioBuffer<float> block { 2, 256 };
    juce::MidiBuffer midi;

    void runAt (double bpm)
    {
        head.bpm = bpm;
        block.clear();
        processor.processBlock (block, midi);
    }

    void setSync (int voice, bool on)
    {
        setPlain (voice == 0 ? "timeOne" : "timeTwo", on ? 1.0f : 0.0f);
        ASSERT_TRUE (testing_support::pumpUntil ([this, voice, on]
        {
            return (editor->rateBpmAttachment[(size_t) voice] != nullptr) == on;
        }));
    }

    static std::vector<const char*> parameterIdsWithBypass()
    {
        std::vector<const char*> ids (slotParameterIds.begin(), slotParameterIds.end());
        ids.push_back (bypassParameterId);
        return ids;
    }

    InteractiveSlider& rateSlider (int voice) { return voice == 0 ? editor->rateOneSlider : editor->rateTwoSlider; }
};
}

TEST_F (RateFixture, SwitchingTheUnitRebindsWithoutTouchingTheOtherRate)
{
    struct Case { float hz, division; double bpm; };
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 256);

    for (int voice : { 0, 1 })
    {
        const juce::String suffix (voice == 0 ? "One" : "Two");
        auto& slider = rateSlider (voice);
        auto& toggle = voice == 0 ? editor->timeOneButton : editor->timeTwoButton;

        for (auto c : { Case { 0.1f, 12.0f / 18.0f, 120.0 }, Case { 0.5f, 10.0f / 18.0f, 60.0 },
                        Case { 0.93f, 0.0f, 174.0 }, Case { 0.0f, 1.0f, 90.0 } })
        {
            SCOPED_TRACE (suffix + " " + juce::String (c.hz) + " " + juce::String (c.division) + " at " + juce::String (c.bpm));
            runAt (c.bpm);
            setSync (voice, false);
            setPlain ("rate" + suffix, c.hz);
            setPlain ("rateBpm" + suffix, c.division);
            editortest::HostLog log (processor);

            setSync (voice, true);
            runAt (c.bpm);
            EXPECT_EQ (toggle.getButtonText(), "BPM");
            EXPECT_EQ (editor->rateBoundParameterID[(size_t) voice], "rateBpm" + suffix);
            EXPECT_DOUBLE_EQ (slider.getInterval(), 1.0 / 18.0);
            EXPECT_EQ (slider.getTextFromValue (slider.getValue()), formatRateText (true, OrvelBpmAttachment::positionForValue (c.division) / 18.0));

            setSync (voice, false);
            runAt (c.bpm * 1.5);
            EXPECT_EQ (toggle.getButtonText(), "Hz");
            EXPECT_NEAR (slider.getValue(), c.hz, 1.0e-4);
            EXPECT_EQ (slider.getTextFromValue (slider.getValue()), formatRateText (false, c.hz));

            // Only the switch was written: neither rate moved.
            EXPECT_EQ (log.written(), juce::StringArray ("time" + suffix)) << log.written().joinIntoString (",");
            EXPECT_NEAR (plain ("rate" + suffix), c.hz, 1.0e-4f);
            EXPECT_NEAR (plain ("rateBpm" + suffix), c.division, 1.0e-4f);
        }
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
}

TEST_F (RateFixture, ARefreshWithoutAChangeKeepsTheBinding)
{
    setSync (0, true);
    auto* bound = editor->rateBpmAttachment[0].get();
    editor->rateOneSlider.textFromValue = [] (double) { return juce::String ("kept"); };

    editor->refreshRateSliderAttachment (0);
    editor->refreshRateSliderAttachment (0);

    EXPECT_EQ (editor->rateBpmAttachment[0].get(), bound);
    EXPECT_EQ (editor->rateOneSlider.getTextFromValue (0.5), "kept");
}

TEST_F (RateFixture, AClickOnTheUnitSwitchRebindsAndTheReadoutFollows)
{
    auto& slider = editor->rateTwoSlider;
    setPlain ("rateTwo", 0.46093976f);
    setPlain ("rateBpmTwo", 12.0f / 18.0f);

    // The caption shows the value after a drag; switching the unit changes it at once.
    drag (slider, { 20.0f, 0.0f });
    ASSERT_TRUE (testing_support::pumpUntil ([&slider] { return slider.valueAlpha >= 1.0f; }));
    const auto hzText = editor->rateTwoCaption.getText();
    EXPECT_TRUE (hzText.endsWith (" Hz")) << hzText;

    click (editor->timeTwoButton);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->rateBpmAttachment[1] != nullptr; }));
    EXPECT_EQ (editor->timeTwoButton.getButtonText(), "BPM");
    EXPECT_EQ (editor->rateTwoCaption.getText(), "1/4");
}

TEST_F (RateFixture, AHeldSliderIsReboundOnlyAfterItsRelease)
{
    auto& slider = editor->rateOneSlider;
    setSync (0, false);
    editortest::HostLog log (processor);

    // Press and move: a gesture on the Hz rate begins.
    const auto from = centreOf (slider);
    window->mouse (from, 0);
    window->mouse (from, juce::ModifierKeys::leftButtonModifier, 20);
    window->mouse (from + juce::Point<float> (30.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 20);
    ASSERT_EQ (log.of ("rateOne").begins, 1);

    // The host switches to tempo sync meanwhile: the binding waits.
    setPlain ("timeOne", 1.0f);
    testing_support::pumpSeveralTicks();
    EXPECT_NE (editor->rateHzAttachment[0], nullptr);
    EXPECT_EQ (log.of ("rateOne").ends, 0);

    window->mouse (from + juce::Point<float> (30.0f, 0.0f), 0, 20);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->rateBpmAttachment[0] != nullptr; }));
    EXPECT_EQ (log.of ("rateOne").ends, 1);
    EXPECT_EQ (log.of ("rateBpmOne").writes, 0);
}

TEST_F (RateFixture, ClosingDuringADragEndsTheGestureAndClearsTheDragFlags)
{
    editortest::HostLog log (processor);

    for (auto [slider, id, flag] : { std::tuple { &editor->spaceOneSlider, "spaceOne", 0 }, { &editor->spaceTwoSlider, "spaceTwo", 1 },
                                     { &editor->swirlOneSlider, "swirlOne", 2 }, { &editor->swirlTwoSlider, "swirlTwo", 3 } })
    {
        SCOPED_TRACE (id);
        const auto from = centreOf (*slider);
        window->mouse (from, 0);
        window->mouse (from, juce::ModifierKeys::leftButtonModifier, 20);

        // Raised on the press, before the slider moves; only this slider's flag.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (processor.dragFlags[(size_t) i].load(), i == flag ? 1 : 0) << i;

        EXPECT_EQ (log.of (id).writes, 0);
        window->mouse (from, 0, 20);
        EXPECT_EQ (processor.dragFlags[(size_t) flag].load(), 0);
    }

    // Values from elsewhere never raise a flag.
    setPlain ("spaceOne", 100.0f);
    editor->swirlTwoSlider.setValue (0.3, juce::sendNotificationSync);

    for (auto& f : processor.dragFlags)
        EXPECT_EQ (f.load(), 0);

    // Held while the window closes.
    const auto from = centreOf (editor->swirlTwoSlider);
    window->mouse (from, 0);
    window->mouse (from, juce::ModifierKeys::leftButtonModifier, 20);
    window->mouse (from + juce::Point<float> (25.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 20);
    ASSERT_EQ (processor.dragFlags[3].load(), 1);
    ASSERT_EQ (log.of ("swirlTwo").begins, log.of ("swirlTwo").ends + 1);

    editor.reset();

    for (auto& f : processor.dragFlags)
        EXPECT_EQ (f.load(), 0);

    // Every gesture begun was ended.
    for (auto* id : parameterIdsWithBypass())
        EXPECT_EQ (log.of (id).begins, log.of (id).ends) << id;
}

TEST_F (RateFixture, AHostChangeDuringTheHoldShowsInTheCaptionAtOnce)
{
    struct Case { bool synced; const char* id; float from, to; };

    for (auto c : { Case { false, "rateOne", 0.2f, 0.7f }, Case { true, "rateBpmOne", 12.0f / 18.0f, 4.0f / 18.0f } })
    {
        SCOPED_TRACE (c.id);
        auto& slider = editor->rateOneSlider;
        setSync (0, c.synced);
        setPlain (c.id, c.from);

        // A click shows the value in the caption, held while the clock stands.
        editortest::ReadoutClock clock (slider);
        click (slider);
        clock.advance();
        ASSERT_EQ (slider.readoutState, InteractiveSlider::valueHold);
        ASSERT_EQ (editor->rateOneCaption.getText(), slider.getTextFromValue (slider.getValue()));

        // The host moves the rate: the caption shows the new value, not the old one.
        setPlain (c.id, c.to);
        uitest::pumpMessages (20);
        const auto shown = c.synced ? formatRateText (true, OrvelBpmAttachment::positionForValue (c.to) / 18.0)
                                    : formatRateText (false, c.to);
        EXPECT_EQ (editor->rateOneCaption.getText(), shown);
        EXPECT_EQ (slider.readoutState, InteractiveSlider::valueHold);

        clock.advance (3000); // the readout ends before the next case
        EXPECT_EQ (slider.readoutState, InteractiveSlider::idle);
    }
}

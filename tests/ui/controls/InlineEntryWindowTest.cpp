// Inline value entry in a real window: double-click, real keys, Return, Escape, clicks
// elsewhere and focus loss, in both forms, and closing the entry from inside its own
// key handling.

#include "tests/support/MessageLoop.h"
#include "tests/ui/controls/PopupGestures.h"

#include "ui/controls/InlineInputCapsule.h"
#include "ui/controls/InteractiveSlider.h"

namespace
{
using controls_test::escapeKey;
using controls_test::returnKey;

// Opens a slider's inline entry by double-click in a focused window, types into it and checks how
// each way of ending it treats the value, the gesture callbacks and the readout. The fixture holds
// two sliders: the fader edits in a capsule laid over its caption, the knob in a label of its own.
// Both read the time from one counter, so fades advance by what a test adds to it. Endings are
// partly delivered as posted messages, so tests pump messages before checking the result. An ended
// capsule goes on fading and blocks the next one until finishFade has run.
struct EntryFixture : ::testing::Test
{
    // Stands before the JUCE initialiser because members are initialised in declaration order, and
    // the display has to be prepared before JUCE starts.
    bool displayReady = uitest::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<controls_test::ControlWindow> w;
    // Time in milliseconds for both sliders' clocks. It stands still until a test adds to it, so
    // fade results do not depend on how fast the test runs.
    juce::uint32 now = 20000;

    juce::Label caption { {}, "depth" };
    InteractiveSlider fader;   // with a caption label: the capsule form
    InteractiveSlider knob;    // without: the label form
    // Shared by both sliders. Opening an entry presses the mouse on the slider, so a test resets
    // them after opening and then counts what the ending of the entry reports.
    int gestureStarts = 0, gestureEnds = 0;

    void SetUp() override
    {
        if (! displayReady)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        w = std::make_unique<controls_test::ControlWindow>();
        // Typed keys go to the focused window. Without focus the test body is not run, because a
        // fatal failure in SetUp stops it.
        ASSERT_TRUE (w->isFocused());

        for (auto* s : { &fader, &knob })
        {
            s->setRange (-1.0, 1.0);
            s->setValue (0.5, juce::dontSendNotification);
            // With snapping on, a press at the fader's centre would move it to about 0, and the
            // tests count on the value still being 0.5 when the entry opens.
            s->setSliderSnapsToMousePosition (false);
            s->clock = [this] { return now; };
            s->onDragStart = [this] { ++gestureStarts; };
            s->onDragEnd = [this] { ++gestureEnds; };
            w->window.addAndMakeVisible (*s);
        }

        fader.setSliderStyle (juce::Slider::LinearHorizontal);
        fader.setBounds (20, 40, 200, 40);
        w->window.addAndMakeVisible (caption);
        caption.setBounds (20, 10, 200, 24);
        fader.valueLabel = &caption;
        // A copy of the text, so that the caption can show a value and get "depth" back
        // afterwards.
        fader.restingText = caption.getText();
        fader.overlayEnabled = false;

        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setBounds (260, 40, 80, 80);
        knob.readoutFontHeight = 14.0f;
        knob.readoutFontFamily = "Montserrat";
        knob.readoutFontStyle = 0;
    }

    // Runs after a skipped SetUp too, when there is no window yet; reset accepts that. The window
    // does not own the sliders and the caption, which are members of the fixture and outlive it.
    void TearDown() override
    {
        fader.valueLabel = nullptr;
        w.reset();
    }

    juce::Point<float> centreOf (juce::Component& c) { return w->pointIn (c, c.getLocalBounds().getCentre()); }

    // Returns null if nothing opened. While an earlier capsule is still fading out this returns
    // that old one, so finish its fade first. The pointer is good until the capsule deletes itself
    // or the slider closes it.
    InlineInputCapsule* openCapsule()
    {
        w->doubleClick (centreOf (fader));
        return fader.inlineCapsule.getComponent();
    }

    // The field belongs to the label and goes with it, so hold it in a SafePointer when it is
    // looked at after the entry has ended.
    juce::TextEditor* openKnobEntry()
    {
        w->doubleClick (centreOf (knob));
        return knob.inlineLabel != nullptr ? knob.inlineLabel->getCurrentTextEditor() : nullptr;
    }

    /** Ends the capsule's fade-out: it runs its close callback and deletes itself. */
    void finishFade (InlineInputCapsule* capsule)
    {
        // The capsule has to be alive when it is passed in. Null is accepted, and then only the
        // time moves.
        juce::Component::SafePointer<InlineInputCapsule> ref (capsule);
        // One step of 100 ms reaches the end of the fade, so a single timer call is enough.
        now += 100;

        if (ref != nullptr)
            ref->timerCallback();
    }

    void resetGestures() { gestureStarts = gestureEnds = 0; }
};
}

// Follows an entry through its whole life: opened over the hidden caption, applied on Return,
// faded out and deleted. The value is applied when the fade starts, not when it ends.
TEST_F (EntryFixture, CapsuleAppliesTypedNumbersOnReturnAsOneGesture)
{
    auto* capsule = openCapsule();
    ASSERT_NE (capsule, nullptr);
    EXPECT_TRUE (fader.editing);
    EXPECT_TRUE (capsule->editor.hasKeyboardFocus (false));
    EXPECT_EQ (capsule->getParentComponent(), &w->window) << "laid over the caption, in its parent";
    EXPECT_EQ (capsule->getBounds().getCentre(), caption.getBounds().getCentre());
    EXPECT_FLOAT_EQ (caption.getAlpha(), 0.0f);
    resetGestures();

    w->type ("-0.25");
    w->key (returnKey);
    uitest::pumpMessages(); // the field reports Return through a posted message

    EXPECT_DOUBLE_EQ (fader.getValue(), -0.25);
    EXPECT_EQ (gestureStarts, 1);
    EXPECT_EQ (gestureEnds, 1);
    EXPECT_FALSE (fader.editing);
    EXPECT_EQ (capsule->phase, InlineInputCapsule::fadingOut);
    // The caption was at alpha 0 beneath the capsule, so its text can change at once and just the
    // fade-in of the value remains.
    EXPECT_EQ (caption.getText(), "-0.25");
    EXPECT_EQ (fader.readoutState, InteractiveSlider::valueFadeIn);

    finishFade (capsule);
    EXPECT_EQ (fader.inlineCapsule, nullptr);
    // The three left are the fader, the knob and the caption.
    EXPECT_EQ (w->window.getNumChildComponents(), 3) << "the capsule deleted itself";
}

// Return ends the entry even when the text is refused. "1,5" is refused as a whole rather than
// read as 1, and no gesture is reported, so a host would see no edit.
TEST_F (EntryFixture, CapsuleEntriesThatAreNoNumberLeaveTheValue)
{
    for (auto text : { "", "abc", "1,5", "nan" })
    {
        SCOPED_TRACE (text);
        auto* capsule = openCapsule();
        ASSERT_NE (capsule, nullptr);
        resetGestures();
        w->type (text);
        w->key (returnKey);
        uitest::pumpMessages();
        EXPECT_DOUBLE_EQ (fader.getValue(), 0.5);
        EXPECT_EQ (gestureStarts, 0);
        // Without this the next turn's double-click would open nothing and openCapsule would hand
        // back the old capsule.
        finishFade (capsule);
    }
}

TEST_F (EntryFixture, CapsuleEscapeCancelsAndBringsTheRestingTextBack)
{
    auto* capsule = openCapsule();
    ASSERT_NE (capsule, nullptr);
    w->type ("0.9");
    w->key (escapeKey);
    uitest::pumpMessages();

    EXPECT_DOUBLE_EQ (fader.getValue(), 0.5);
    EXPECT_FALSE (fader.editing);
    EXPECT_EQ (caption.getText(), "depth");
    EXPECT_EQ (fader.readoutState, InteractiveSlider::restFadeIn);
    EXPECT_EQ (capsule->getTimerInterval(), 60);

    now += 50;
    // The caption's fade and the capsule's fade run on separate timers. This steps the slider's
    // own: 50 ms completes restFadeIn, while the capsule still waits for finishFade.
    fader.timerCallback();
    EXPECT_FLOAT_EQ (caption.getAlpha(), 1.0f);
    EXPECT_EQ (fader.readoutState, InteractiveSlider::idle);
    finishFade (capsule);
}

TEST_F (EntryFixture, CapsuleClickOutsideAppliesAndClickInsideOnlyMovesTheCaret)
{
    auto* capsule = openCapsule();
    ASSERT_NE (capsule, nullptr);
    w->type ("0.75");

    w->click (centreOf (*capsule));
    uitest::pumpMessages();
    // Still fadingIn because the time has not moved since the opening; an applied or cancelled
    // entry would be fadingOut.
    EXPECT_EQ (capsule->phase, InlineInputCapsule::fadingIn) << "a press inside changes nothing";
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.5);

    // This point has to stay clear of the bounds given in SetUp, so that the click lands on the
    // bare window.
    w->click ({ 400.0f, 280.0f });
    uitest::pumpMessages();
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.75);
    EXPECT_EQ (capsule->phase, InlineInputCapsule::fadingOut);

    // A second double-click while the capsule still fades out opens nothing.
    w->doubleClick (centreOf (fader));
    EXPECT_EQ (fader.inlineCapsule, capsule);
    EXPECT_FALSE (fader.editing);
    finishFade (capsule);

    EXPECT_NE (openCapsule(), nullptr) << "once it is gone, a double-click opens a new one";
}

// Losing the focus applies the capsule's text. The knob's label form does the opposite and puts
// the old value back.
TEST_F (EntryFixture, CapsuleAppliesWhenTheFocusMovesAway)
{
    auto* capsule = openCapsule();
    ASSERT_NE (capsule, nullptr);
    w->type ("0.1");

    juce::TextEditor elsewhere;
    w->window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (20, 200, 100, 24);
    elsewhere.grabKeyboardFocus();
    uitest::pumpMessages();

    EXPECT_DOUBLE_EQ (fader.getValue(), 0.1);
    EXPECT_EQ (capsule->phase, InlineInputCapsule::fadingOut);
    finishFade (capsule);
}

TEST_F (EntryFixture, KnobEntryAppliesOnReturnAndShowsTheValue)
{
    auto* field = openKnobEntry();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    // The band has the knob's full width and is centred in its height: 80 less 20 leaves 60, so it
    // starts at 30.
    EXPECT_EQ (knob.inlineLabel->getBounds(), juce::Rectangle<int> (0, 30, 80, 20)) << "the overlay band of a 14 px readout";
    resetGestures();

    juce::Component::SafePointer<juce::TextEditor> fieldRef (field);
    w->type ("-0.3");
    w->key (returnKey);
    // Return is still being handled further up the call stack when the entry ends, so the label
    // and its field are deleted later, by a message. The check has to come before pumpMessages,
    // which delivers it.
    EXPECT_NE (fieldRef, nullptr) << "the field is not deleted inside its own key handler";
    uitest::pumpMessages();

    EXPECT_EQ (fieldRef, nullptr);
    EXPECT_DOUBLE_EQ (knob.getValue(), -0.3);
    EXPECT_EQ (gestureStarts, 1);
    EXPECT_EQ (gestureEnds, 1);
    EXPECT_FALSE (knob.editing);
    EXPECT_EQ (knob.inlineLabel, nullptr);
    EXPECT_FLOAT_EQ (knob.valueAlpha, 1.0f) << "the overlay shows the value at full strength";
    // The timer is set to the hold time of the overlay, after which its fade begins.
    EXPECT_EQ (knob.getTimerInterval(), 2500);
    EXPECT_EQ (knob.getNumChildComponents(), 0) << "the label was deleted by the posted message";
}

// Three different values show which one is written at the end: 0.5 at opening, 0.2 set meanwhile
// and 0.9 typed. The result has to be 0.5, and putting it back counts as one gesture.
TEST_F (EntryFixture, KnobEntryEndedOtherwisePutsBackTheValueItOpenedWith)
{
    struct Case { const char* name; std::function<void()> end; };
    juce::TextEditor elsewhere;
    w->window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (20, 200, 100, 24);

    const Case cases[] = {
        { "Escape",          [&] { w->key (escapeKey); } },
        { "click elsewhere", [&] { w->click ({ 400.0f, 280.0f }); } },
        { "focus moved",     [&] { elsewhere.grabKeyboardFocus(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob.setValue (0.5, juce::dontSendNotification);
        ASSERT_NE (openKnobEntry(), nullptr);
        knob.setValue (0.2); // changed meanwhile, for example by automation
        w->type ("0.9");
        // Comes after the opening double-click, so the counts below belong to the ending alone.
        resetGestures();

        c.end();
        uitest::pumpMessages();

        EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
        EXPECT_EQ (gestureStarts, 1);
        EXPECT_EQ (gestureEnds, 1);
        EXPECT_FALSE (knob.editing);
        EXPECT_EQ (knob.getNumChildComponents(), 0);
    }
}

// closeInlineEditor drops the typed text. It deletes the capsule at once, without a fade, and
// restores the caption, so the first checks need no pumped messages; the knob's label is checked
// after pumping.
TEST_F (EntryFixture, ClosingRemovesTheEntryWithoutApplyingIt)
{
    auto* capsule = openCapsule();
    ASSERT_NE (capsule, nullptr);
    juce::Component::SafePointer<InlineInputCapsule> capsuleRef (capsule);
    w->type ("0.9");
    fader.closeInlineEditor();

    EXPECT_EQ (capsuleRef, nullptr);
    EXPECT_FALSE (fader.editing);
    EXPECT_EQ (caption.getText(), "depth");
    EXPECT_FLOAT_EQ (caption.getAlpha(), 1.0f);
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.5);

    ASSERT_NE (openKnobEntry(), nullptr);
    w->type ("0.9");
    knob.closeInlineEditor();
    uitest::pumpMessages();
    EXPECT_EQ (knob.getNumChildComponents(), 0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_FALSE (knob.editing);

    // Destroying sliders with open entries runs none of the entries' callbacks.
    auto doomedFader = std::make_unique<InteractiveSlider>();
    auto doomedKnob = std::make_unique<InteractiveSlider>();
    juce::Label doomedCaption { {}, "level" };
    w->window.addAndMakeVisible (doomedCaption);
    doomedCaption.setBounds (20, 120, 200, 24);
    int changes = 0;

    for (auto* s : { doomedFader.get(), doomedKnob.get() })
    {
        s->setRange (0.0, 1.0);
        s->onValueChange = [&] { ++changes; };
        w->window.addAndMakeVisible (*s);
    }

    doomedFader->setBounds (20, 150, 200, 40);
    // A slider with a value label opens the capsule; the other one, without a label, opens the
    // label form. Both entries are asserted open below, since the test would prove nothing
    // otherwise.
    doomedFader->valueLabel = &doomedCaption;
    doomedKnob->setBounds (260, 150, 80, 80);
    w->doubleClick (centreOf (*doomedFader));
    juce::Component::SafePointer<InlineInputCapsule> doomedCapsule (doomedFader->inlineCapsule);
    ASSERT_NE (doomedCapsule, nullptr);
    w->doubleClick (centreOf (*doomedKnob));
    ASSERT_NE (doomedKnob->inlineLabel, nullptr);
    changes = 0; // the presses themselves may move the values

    doomedFader.reset();
    doomedKnob.reset();
    // Gives messages posted before the sliders were destroyed their chance to run; none may reach
    // a callback.
    uitest::pumpMessages();
    EXPECT_EQ (doomedCapsule, nullptr);
    EXPECT_EQ (changes, 0);
}

// The typed value has to survive even though the entry is closed from the callback that announces
// it.
TEST_F (EntryFixture, ClosingFromInsideTheEntrysOwnKeyHandlingIsSafe)
{
    // A value change that makes the owner close the entry at once (as a rebinding does)
    // runs inside the entry's own Return or Escape handling.
    for (auto* s : { &fader, &knob })
        s->onValueChange = [s] { s->closeInlineEditor(); };

    auto* capsule = openCapsule();
    ASSERT_NE (capsule, nullptr);
    juce::Component::SafePointer<InlineInputCapsule> capsuleRef (capsule);
    w->type ("0.25");
    w->key (returnKey);
    uitest::pumpMessages();
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.25);
    // Gone without finishFade, because closeInlineEditor does not wait for the fade.
    EXPECT_EQ (capsuleRef, nullptr);
    EXPECT_FALSE (fader.editing);

    for (auto ending : { returnKey, escapeKey })
    {
        SCOPED_TRACE (ending.getKeyCode());
        knob.setValue (0.5, juce::dontSendNotification);
        juce::Component::SafePointer<juce::TextEditor> field (openKnobEntry());
        ASSERT_NE (field, nullptr);
        juce::Component::SafePointer<InteractiveSlider::InlineEditLabel> label (knob.inlineLabel);
        // Makes Escape a real change from 0.2 back to 0.5; putting back an equal value would not
        // call onValueChange. It is set silently because a notification would close the entry
        // before anything is typed.
        knob.setValue (0.2, juce::dontSendNotification);
        w->type ("0.75");
        w->key (ending);
        EXPECT_NE (field, nullptr) << "the field is not deleted inside its own key handler";
        uitest::pumpMessages();
        EXPECT_DOUBLE_EQ (knob.getValue(), ending == returnKey ? 0.75 : 0.5);
        EXPECT_EQ (label, nullptr);
        EXPECT_FALSE (knob.editing);
    }
}

// A click in the field's popup menu falls outside the field and may take the focus, and either
// would normally end the entry. Both forms have to stay open until Return.
TEST_F (EntryFixture, PasteFromTheFieldsOwnMenuStaysInTheEntry)
{
    uitest::XTestInput input;

    if (! input.isAvailable())
        GTEST_SKIP() << "needs the XTEST extension";

    for (const auto capsuleForm : { true, false })
    {
        SCOPED_TRACE (capsuleForm ? "capsule" : "knob label");
        juce::SystemClipboard::copyTextToClipboard ("0.75");
        auto& slider = capsuleForm ? fader : knob;
        juce::TextEditor* field = capsuleForm ? &openCapsule()->editor : openKnobEntry();
        ASSERT_NE (field, nullptr);
        resetGestures();

        // Right-click into the field, then a real click on the menu's "Paste"; then the menu
        // once more, closed with Escape.
        for (const auto paste : { true, false })
        {
            SCOPED_TRACE (paste ? "Paste" : "menu closed with Escape");
            ASSERT_TRUE (controls_test::pickFromFieldMenu (input, *field, paste ? "Paste" : ""));
            ASSERT_TRUE (slider.editing) << "the press in the menu ended the entry";
            // Exactly the clipboard text in both turns: the paste left nothing of the opening
            // text, and closing the menu with Escape pasted nothing more.
            EXPECT_EQ (field->getText(), "0.75");
            EXPECT_EQ (gestureStarts, 0);
            EXPECT_TRUE (field->hasKeyboardFocus (false));
        }

        input.key (uitest::XTestInput::returnKey);
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.75);
        EXPECT_FALSE (slider.editing);

        if (capsuleForm)
            finishFade (fader.inlineCapsule);

        slider.setValue (0.5, juce::dontSendNotification);
    }
}

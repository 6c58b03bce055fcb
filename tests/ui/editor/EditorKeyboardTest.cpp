// Keyboard shortcuts pressed as a user presses them, on the test display's keyboard: each
// key with shortcuts on and off, with a dialog open and with a text field focused; the
// commands themselves; and the switch shared with another editor of the same format.

#include "tests/ui/OnEachDesktop.h"
#include "tests/ui/editor/EditorInputSupport.h"
#include "ui/controls/InlineInputCapsule.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"
#include "ui/foundation/dialogs/Factory.h"
#include "ui/foundation/dialogs/TextInputContent.h"

namespace
{
using editortest::RealInputFixture;
using Key = uitest::XTestInput;

/** What a key did to the editor, as a user would see it. */
struct Observed
{
    int activeSlot;
    // Holds the parameter's plain value, not the button's state, which follows it later.
    float bypass;
    bool infoOpen;
    bool devOpen;
    // True while the call-out box exists. The editor's pointer to it compares equal to null once
    // the box is gone.
    bool presetListOpen;
};

// Adds the means to describe a key by what it changed. press() compares two observe() snapshots
// and then looks at the click flash, so a test can state the expected effect as one word.
struct KeyboardFixtureBase : RealInputFixture
{
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        RealInputFixture::SetUp();
    }

    Observed observe() const
    {
        return { processor.activeSlot.load(), plain (bypassParameterId), editor->infoToggleButton.getToggleState(),
                 editor->devPanelVisible, editor->presetCalloutBox != nullptr };
    }

    /** The effects of one key press, joined with "+", or "none". */
    std::string press (unsigned long keysym, std::initializer_list<unsigned long> modifiers, bool& wasUsed)
    {
        // A flash still running from the key before would otherwise be reported as an effect of
        // this one.
        editortest::clearFlash (*editor);
        const auto before = observe();
        // Used and effective are separate answers: a key can be consumed and yet change nothing
        // that is observed here.
        wasUsed = used (keysym, modifiers);
        const auto after = observe();

        std::vector<std::string> effects;
        // Effects are added in a fixed order, so two at once give a predictable text such as
        // "switch+bypass". A change in either direction counts: opening and closing the preset
        // list are both "presetList".
        const auto add = [&effects] (bool happened, const char* name) { if (happened) effects.push_back (name); };

        add (before.activeSlot != after.activeSlot, "switch");
        add (before.bypass != after.bypass, "bypass");
        add (before.infoOpen != after.infoOpen, "info");
        add (before.devOpen != after.devOpen, "dev");
        add (before.presetListOpen != after.presetListOpen, "presetList");

        // Randomise, next, previous and copy leave no trace in Observed, so they are told by the
        // button the flash sits on.
        const auto [target, runs] = editortest::flashTarget (*editor);
        auto& e = *editor;
        add (target == &e.randomiseButton, "randomise");
        add (target == &e.nextPresetButton, "next");
        add (target == &e.prevPresetButton, "previous");
        // A copy is a flash on a slot button with two runs left. A flash there with any other
        // count is not reported.
        add ((target == &e.slotAButton || target == &e.slotBButton) && runs == 2, "copy");

        std::string joined;

        for (const auto& effect : effects)
            joined += (joined.empty() ? "" : "+") + effect;

        return joined.empty() ? "none" : joined;
    }

    /** Double-clicks a slider with the test display's pointer, well after any earlier click
        (a third click would count as another double click and end the entry at once). */
    bool openEntry (InteractiveSlider& slider)
    {
        uitest::pumpMessages (500);
        const auto centre = slider.getScreenBounds().getCentre();
        input.click (centre);
        input.click (centre);
        // False means the double click did not start an entry. Callers assert on this, since text
        // typed without an entry would run as shortcuts.
        return slider.editing;
    }
};

// One key and what press() should return for it, with shortcuts on and off. The used flags are
// needed besides the effects: "m" shows no effect, yet is consumed while shortcuts are on.
struct KeyCase
{
    const char* name;
    unsigned long key;
    std::initializer_list<unsigned long> modifiers;
    const char* whenOn;
    bool usedWhenOn;
    const char* whenOff;
    bool usedWhenOff;
};

// The rows run in order on one editor, so state carries over. "Shift+A" undoes the switch made by
// "a", and "p again" shuts the list that "p" opened, so the keys after it do not meet an open
// call-out. "g" is the one letter that also works with shortcuts off. Ctrl is accepted with C and
// G but not with N.
const KeyCase keyCases[] {
    { "a", 'a', {}, "switch", true, "none", false },
    { "Shift+A", 'a', { Key::shiftKey }, "switch", true, "none", false },
    { "b", 'b', {}, "bypass", true, "none", false },
    { "c", 'c', {}, "copy", true, "none", false },
    { "Ctrl+C", 'c', { Key::controlKey }, "copy", true, "none", false },
    { "i", 'i', {}, "info", true, "none", false },
    { "m", 'm', {}, "none", true, "none", false },
    { "n", 'n', {}, "randomise", true, "none", false },
    { "Shift+N", 'n', { Key::shiftKey }, "randomise", true, "none", false },
    { "Ctrl+N", 'n', { Key::controlKey }, "none", false, "none", false },
    { "Alt+N", 'n', { Key::altKey }, "none", false, "none", false },
    { "p", 'p', {}, "presetList", true, "none", false },
    { "p again", 'p', {}, "presetList", true, "none", false },
    { "g", 'g', {}, "dev", true, "dev", true },
    { "Ctrl+G", 'g', { Key::controlKey }, "dev", true, "dev", true },
    { "Shift+Right", Key::rightKey, { Key::shiftKey }, "next", true, "none", false },
    { "Shift+Left", Key::leftKey, { Key::shiftKey }, "previous", true, "none", false },
    { "Right", Key::rightKey, {}, "none", false, "none", false },
    { "x", 'x', {}, "none", false, "none", false },
    { "Return", Key::returnKey, {}, "none", false, "none", false },
    { "Space", Key::spaceKey, {}, "none", false, "none", false },
};
}

using KeyboardFixture = uitest::OnEachDesktop<KeyboardFixtureBase>;
VORTANE_ON_EACH_DESKTOP (KeyboardFixture);

TEST_P (KeyboardFixture, EveryKeyWithShortcutsOnAndOff)
{
    // Both passes use the same editor. The info panel is toggled once in the first pass and stays
    // that way through the second.
    for (const auto on : { true, false })
    {
        setShortcutsEnabled (processor, on);
        // Keys go to the component with the focus, so it is put back on the editor before each
        // pass.
        focusEditor();

        for (const auto& c : keyCases)
        {
            SCOPED_TRACE (juce::String (c.name) + (on ? " (shortcuts on)" : " (shortcuts off)"));
            bool wasUsed = false;
            EXPECT_EQ (press (c.key, c.modifiers, wasUsed), on ? c.whenOn : c.whenOff);
            EXPECT_EQ (wasUsed, on ? c.usedWhenOn : c.usedWhenOff);
        }
    }
}

TEST_P (KeyboardFixture, BypassKeyIsOneGestureAndCopyFlashesTheOtherSlotTwice)
{
    // The log is attached before the key press so that it sees the whole gesture, from begin to
    // end.
    editortest::HostLog log (processor);
    bool wasUsed = false;

    ASSERT_EQ (press ('b', {}, wasUsed), "bypass");
    const auto counts = log.of (bypassParameterId);
    // One begin, one write and one end: the host must see a single complete change, not several or
    // an open one.
    EXPECT_EQ (counts.begins, 1);
    EXPECT_EQ (counts.writes, 1);
    EXPECT_EQ (counts.ends, 1);
    // The list holds nothing else, so the key wrote to no other parameter.
    EXPECT_EQ (log.written(), juce::StringArray { bypassParameterId });

    // The bypass button and the dimming follow the parameter.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->shownBypassState; }));
    EXPECT_TRUE (editor->bypassButton.getToggleState());
    EXPECT_TRUE (editor->bypassDimOverlay.isVisible());

    // A copy from slot B lands on A; a click inside the info panel before does not move the
    // highlight away from the header.
    press ('a', {}, wasUsed);
    // Index 1 is slot B, so the copy below has to go to slot A.
    ASSERT_EQ (processor.activeSlot.load(), 1);
    press ('i', {}, wasUsed);
    input.click (editor->randomiseButton);
    // A precondition: the click has moved the highlight into the info panel. Only then does the
    // later check show that the copy brings it back to the editor.
    ASSERT_EQ (editor->clickFlashOverlay.getParentComponent(), &editor->infoPanel);

    // Changes the active slot just before the copy, so that the two states do not match merely
    // because nothing had set them apart.
    setPlain ("depthOne", 0.123f);
    ASSERT_EQ (press ('c', {}, wasUsed), "copy");
    EXPECT_EQ (editortest::flashTarget (*editor).first, &editor->slotAButton);
    EXPECT_EQ (editor->clickFlashOverlay.getParentComponent(), editor.get());

    juce::MemoryBlock a, b;
    ASSERT_TRUE (processor.getSlotState (0, a));
    ASSERT_TRUE (processor.getSlotState (1, b));
    // The complete saved states are compared, not just the parameter changed above.
    EXPECT_EQ (a, b);

    // The highlight runs twice, then hides.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! editor->clickFlashOverlay.isVisible(); }));
    EXPECT_EQ (editor->clickFlashOverlay.repeatsLeft, 0);
}

TEST_P (KeyboardFixture, WithADialogOpenRandomiseAndThePresetListWait)
{
    // Counts the dialog's answers. It must still be 0 at the end, as none of the keys pressed may
    // confirm or cancel it.
    int results = 0;
    ZavDialog::Factory::showConfirm (editor.get(), "Title", "Message.", "OK", "Cancel", [&results] (int) { ++results; });
    auto* host = editor->topDialog.getComponent();
    ASSERT_NE (host, nullptr);
    // True for the host or a child of it, since a button inside the dialog may be what holds the
    // focus.
    ASSERT_TRUE (host->hasKeyboardFocus (true));

    // Randomise and the preset list are held back and their keys left unused, while switching,
    // copying and the two panels go on working. The second "i" shuts the info panel again.
    const struct
    {
        const char* name;
        unsigned long key;
        const char* effect;
        bool used;
    } cases[] {
        { "n", 'n', "none", false },
        { "a", 'a', "switch", true },
        { "g", 'g', "dev", true },
        { "i", 'i', "info", true },
        { "i again", 'i', "info", true },
        { "c", 'c', "copy", true },
        { "Shift+N", 'n', "none", false },
        { "p", 'p', "none", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool wasUsed = false;
        // The table has no column for modifiers. Shift is held when the key is 'n' and the row's
        // name starts with "Shift", which picks out the one row "Shift+N".
        EXPECT_EQ (press (c.key, c.key == 'n' && juce::String (c.name).startsWith ("Shift") ? std::initializer_list<unsigned long> { Key::shiftKey }
                                                                                           : std::initializer_list<unsigned long> {},
                          wasUsed),
                   c.effect);
        EXPECT_EQ (wasUsed, c.used);

        // The dialog stays on top, above any flash, with the keyboard focus.
        EXPECT_EQ (editor->topDialog.getComponent(), host);
        // The last child is painted on top, so the host must hold the highest index even after a
        // flash was shown.
        EXPECT_EQ (editor->getIndexOfChildComponent (host), editor->getNumChildComponents() - 1);
        EXPECT_TRUE (host->hasKeyboardFocus (true));
    }

    EXPECT_EQ (results, 0);
}

TEST_P (KeyboardFixture, UnderANoticeThePresetListStaysShutAndTheNoticeKeepsItsKeys)
{
    // Two ways to close times two ways to try the list gives four rounds, each with a new notice.
    for (const auto closeKey : { Key::returnKey, Key::escapeKey })
    {
        for (const auto byKey : { true, false })
        {
            SCOPED_TRACE (juce::String (byKey ? "P" : "a click on the display") + ", then "
                          + (closeKey == Key::returnKey ? "Return" : "Escape"));
            // No such preset exists, and the failed load is what brings up the notice.
            editor->loadPresetByName ("User/Nowhere");
            auto* host = editor->topDialog.getComponent();
            ASSERT_NE (host, nullptr) << "the notice that the preset did not load";
            // The focus may arrive a little after the notice is shown. A key sent before that
            // could go to the editor instead.
            ASSERT_TRUE (testing_support::pumpUntil ([host] { return host->hasKeyboardFocus (true); }));

            // Nothing opens behind the notice.
            if (byKey)
            {
                // Starts as true, so that the check below cannot pass on the starting value.
                bool wasUsed = true;
                EXPECT_EQ (press ('p', {}, wasUsed), "none");
                EXPECT_FALSE (wasUsed);
            }
            else
            {
                // The notice's backdrop takes the real click; the display's own click
                // handler, as any other way to it, must open nothing either.
                input.click (editor->presetDisplayButton);
                editor->buttonClicked (&editor->presetDisplayButton);
            }

            EXPECT_EQ (editor->presetCalloutBox, nullptr);
            EXPECT_TRUE (editortest::showingCallOuts (*editor).empty());
            // Catches a call-out that was opened modally even if the editor kept no pointer to it.
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

            // The notice still answers its keys.
            input.key (closeKey);
            // The count may drop only after the key has been handled, so messages are pumped until
            // it reaches 0.
            EXPECT_TRUE (testing_support::pumpUntil ([this] { return editor->openDialogCount.load() == 0; }));
            // Normally there is nothing to shut. After a failed round it keeps a list that did
            // open from spoiling the rounds that follow.
            editor->dismissPresetCallout();
        }
    }

    // With the notice gone, P opens the list again.
    focusEditor();
    bool wasUsed = false;
    EXPECT_EQ (press ('p', {}, wasUsed), "presetList");
}

TEST_P (KeyboardFixture, TypingIntoATextFieldNeverFiresAShortcut)
{
    // The name field of a dialog.
    juce::String confirmed;
    ZavDialog::Factory::showTextInput (editor.get(), "Save preset", "Name:", "", true,
                                       [&confirmed] (int, const juce::String& text) { confirmed = text; });
    // No messages are pumped in between: the field must have the focus as soon as the dialog is
    // shown.
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr);

    // These are the letters that have a row in the table above, first plain and then with Shift.
    for (const auto* letters : { "abcgimnp", "ABCGIMNP" })
    {
        for (auto* c = letters; *c != 0; ++c)
        {
            SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) *c));
            bool wasUsed = false;
            const auto upper = juce::CharacterFunctions::isUpperCase ((juce::juce_wchar) *c);
            // The key is sent as the lower-case letter with Shift held, as on a real keyboard: 'A'
            // becomes 'a' plus Shift.
            EXPECT_EQ (press ((unsigned long) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) *c),
                              upper ? std::initializer_list<unsigned long> { Key::shiftKey } : std::initializer_list<unsigned long> {},
                              wasUsed),
                       "none");
        }
    }

    bool wasUsed = false;
    // Space is text here and accounts for the blank at the end of the expected string. Shift+Right
    // steps to the next preset elsewhere, but in the field it adds nothing.
    EXPECT_EQ (press (Key::spaceKey, {}, wasUsed), "none");
    EXPECT_EQ (press (Key::rightKey, { Key::shiftKey }, wasUsed), "none");
    EXPECT_EQ (field->getText(), "abcgimnpABCGIMNP ");

    // A command sent by other means does nothing either while the field has the focus.
    const auto slot = processor.activeSlot.load();
    // Skips the keyboard and calls the handler directly, so the editor itself has to notice that a
    // text field holds the focus.
    editor->handleCommandMessage (65234);
    editor->handleCommandMessage (65236);
    EXPECT_EQ (processor.activeSlot.load(), slot);
    EXPECT_FALSE (editor->clickFlashOverlay.isVisible());

    // Return reaches the field, which confirms.
    press (Key::returnKey, {}, wasUsed);
    // The full text comes back, so no earlier key was lost or taken as a command.
    EXPECT_EQ (confirmed, "abcgimnpABCGIMNP ");
}

TEST_P (KeyboardFixture, TypingIntoAKnobsValueEntryNeverFiresAShortcut)
{
    auto& knob = editor->mixKnob;
    const auto centre = knob.getScreenBounds().getCentre();
    input.click (centre);
    input.click (centre);
    // The letters below must not be sent before the entry's field has the focus, or they would act
    // as shortcuts.
    ASSERT_TRUE (testing_support::pumpUntil ([] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; }));

    bool wasUsed = false;

    // Includes 'g', which works even with shortcuts switched off but must still give way to a
    // value entry.
    for (auto letter : { 'b', 'a', 'g', 'i' })
        EXPECT_EQ (press ((unsigned long) letter, {}, wasUsed), "none") << letter;
}

TEST_P (KeyboardFixture, CommandsOutsideTheTableAndAfterClosingDoNothing)
{
    const auto before = observe();
    editortest::HostLog log (processor);

    // These ids lie in the gap between the two groups sent further down, and 65245 follows
    // directly after the last of them.
    for (int id = 65237; id <= 65241; ++id)
        editor->handleCommandMessage (id);

    editor->handleCommandMessage (65245);
    editor->handleCommandMessage (0);

    const auto after = observe();
    EXPECT_EQ (after.activeSlot, before.activeSlot);
    EXPECT_EQ (after.infoOpen, before.infoOpen);
    // Covers every parameter at once, so bypass needs no comparison of its own.
    EXPECT_TRUE (log.written().isEmpty());
    EXPECT_FALSE (editor->clickFlashOverlay.isVisible());

    // From here on the same handler gets the ids it otherwise acts on, and the flag alone has to
    // stop them.
    editor->isClosing = true;

    for (int id : { 65233, 65234, 65235, 65236, 65242, 65243, 65244 })
        editor->handleCommandMessage (id);

    EXPECT_EQ (observe().activeSlot, before.activeSlot);
    EXPECT_FALSE (editor->infoToggleButton.getToggleState());
    EXPECT_TRUE (log.written().isEmpty());
    // Put back so that the fixture's teardown finds the editor in its usual state.
    editor->isClosing = false;
}

TEST_P (KeyboardFixture, ShiftArrowsStepThroughThePresetsAndPTogglesTheList)
{
    const auto order = editor->buildPresetNavigationOrder();
    // With only two presets, the next and the previous one would be the same and the checks below
    // could not tell them apart.
    ASSERT_GE (order.size(), 3u);
    const auto path = [this] { return processor.getSlotPresetPath (processor.activeSlot.load()); };
    const auto start = std::find (order.begin(), order.end(), path()) - order.begin();
    // Signed, so that stepping back from the first preset works out. With n = 5 and start = 0, one
    // step on is index 1 and one step back is (0 - 1 + 5) % 5 = 4. From start = 4, one step on
    // wraps to 0.
    const auto n = (long) order.size();

    bool wasUsed = false;
    EXPECT_EQ (press (Key::rightKey, { Key::shiftKey }, wasUsed), "next");
    EXPECT_EQ (path(), order[(size_t) ((start + 1) % n)]);
    EXPECT_EQ (press (Key::leftKey, { Key::shiftKey }, wasUsed), "previous");
    // The first Shift+Left only undoes the step to the right. This second one goes past the
    // starting preset.
    EXPECT_EQ (press (Key::leftKey, { Key::shiftKey }, wasUsed), "previous");
    EXPECT_EQ (path(), order[(size_t) ((start - 1 + n) % n)]);

    EXPECT_EQ (press ('p', {}, wasUsed), "presetList");
    EXPECT_NE (editor->presetCalloutBox.getComponent(), nullptr);
    EXPECT_EQ (press ('p', {}, wasUsed), "presetList");
    EXPECT_EQ (editor->presetCalloutBox.getComponent(), nullptr);
}

TEST_P (KeyboardFixture, AfterAValueEntryEndsTheShortcutsWorkAtOnce)
{
    // Each way of ending is a function, so that every slider goes through all three.
    struct Ending { const char* name; std::function<void()> end; };
    const Ending endings[] {
        { "Return", [this] { input.key (Key::returnKey); } },
        { "Escape", [this] { input.key (Key::escapeKey); } },
        { "click outside", [this] { input.click (editor->tiltCaption); } }, // a caption lets the click through
    };

    for (auto [name, slider] : { std::pair { "depthOne", &editor->depthOneSlider }, { "width", &editor->widthFader },
                                 { "level", &editor->levelKnob } })
    {
        for (const auto& ending : endings)
        {
            SCOPED_TRACE (juce::String (name) + ", " + ending.name);
            ASSERT_TRUE (openEntry (*slider));
            // Gives the entry something to end with. Whether a typed value lands is checked in the
            // next test.
            input.type ("12");

            // No pause: the next key goes where the focus is as soon as the entry ends.
            ending.end();
            // Bypass flips once per round and is not reset, so each round compares with the value
            // just before its own key press.
            const auto bypass = plain (bypassParameterId);
            bool wasUsed = false;
            EXPECT_EQ (press ('b', {}, wasUsed), "bypass");
            EXPECT_NE (plain (bypassParameterId), bypass);
            // False leaves children out: the focus must be on the editor itself, not on a field
            // left over from the entry.
            EXPECT_TRUE (editor->hasKeyboardFocus (false));

            // Let the capsule fade out before the next entry.
            testing_support::pumpUntil ([slider] { return slider->inlineCapsule == nullptr; });
        }
    }
}

TEST_P (KeyboardFixture, ATypedValueLandsAndTheKeysWorkAfterIt)
{
    // The text is what the user types and plainValue what the parameter then holds. The first
    // three are percentages, so "42" gives 0.42 and "150" gives 1.5. "500" and "-6.5" are taken as
    // they stand.
    struct Case { const char* id; InteractiveSlider* slider; const char* text; float plainValue; };

    for (auto c : { Case { "depthOne", &editor->depthOneSlider, "42", 0.42f },  // capsule over a voice caption
                    Case { "sat", &editor->satFader, "60", 0.6f },              // the S and W faders
                    Case { "width", &editor->widthFader, "150", 1.5f },
                    Case { "hpf", &editor->hpfKnob, "500", 500.0f },            // label across a knob
                    Case { "level", &editor->levelKnob, "-6.5", -6.5f } })
    {
        SCOPED_TRACE (c.id);
        ASSERT_TRUE (openEntry (*c.slider));
        input.type (c.text);
        input.key (Key::returnKey);
        EXPECT_TRUE (testing_support::pumpUntil ([&c] { return ! c.slider->editing; }));
        EXPECT_NEAR (plain (c.id), c.plainValue, 1.0e-3f);

        const auto bypass = plain (bypassParameterId);
        bool wasUsed = false;
        EXPECT_EQ (press ('b', {}, wasUsed), "bypass");
        EXPECT_NE (plain (bypassParameterId), bypass);
        // Flips bypass back, so that every slider starts from the same state.
        press ('b', {}, wasUsed);

        // The capsule outlives the entry while it fades, and must be gone before the next slider
        // is double-clicked.
        testing_support::pumpUntil ([&c] { return c.slider->inlineCapsule == nullptr; });
    }
}

TEST_P (KeyboardFixture, AnEntryEndedByAnotherFieldTakingTheFocusLeavesItThere)
{
    for (auto [name, slider] : { std::pair { "depthOne", &editor->depthOneSlider }, { "level", &editor->levelKnob } })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (openEntry (*slider));

        // Opened while the entry is still active, so the dialog's field takes the focus away from
        // it.
        ZavDialog::Factory::showTextInput (editor.get(), "Save preset", "Name:", "", true, [] (int, const juce::String&) {});
        auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE (field, nullptr);
        // Leaves time for a late attempt by the ending entry to pull the focus back to the editor.
        // The checks below would then fail.
        uitest::pumpMessages (50);

        EXPECT_FALSE (slider->editing);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
        bool wasUsed = false;
        EXPECT_EQ (press ('b', {}, wasUsed), "none");
        // Shows where the key went: it was typed into the dialog's field, not merely ignored.
        EXPECT_EQ (field->getText(), "b");

        // Releases hosts until none is on top, so the next slider starts without a dialog over the
        // editor.
        while (auto* host = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor->topDialog.getComponent()))
            editor->releaseDialogHost (host);

        ASSERT_TRUE (testing_support::pumpUntil ([slider] { return slider->inlineCapsule == nullptr; }));
    }
}

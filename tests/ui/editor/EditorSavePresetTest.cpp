// Saving presets from the editor, as a user does it in a real window: "Save Preset" in the
// callout, the name typed with real keys over the suggested one, Return, Escape and CANCEL,
// the question before an existing preset is replaced, the notices for names and folders
// that cannot be used, two editors saving under one name, and the field's own right-click
// menu.

#include "tests/ui/OnEachDesktop.h"
#include "processor/UntrustedXml.h"
#include "tests/ui/controls/PopupGestures.h"
#include "tests/ui/editor/EditorPresetDialogTestSupport.h"
#include "tests/ui/presets/PresetTestSupport.h"

namespace
{
using presetui::notice;
using presetui::PresetDialogFixture;
using presetui::ShownDialog;
using uitest::XTestInput;

constexpr const char* unusable = "This preset name can't be used. Please choose another name.";
constexpr const char* notSaved = "We couldn't save your preset. Please try again.";

// Base of every test here. It adds parameter access and file reading to the dialog fixture, and
// OnEachDesktop wraps it below, so each TEST_P body runs against the wrapped type and uses these
// members directly.
struct SaveFixtureBase : PresetDialogFixture
{
    float plain (const juce::String& id) const { return testsupport::plain (*processor, id); }
    void setPlain (const juce::String& id, float value) const { testsupport::setPlain (*processor, id, value); }

    /** The plain value of a parameter in a preset file, or NaN. */
    static float valueInFile (const juce::File& file, const juce::String& id)
    {
        // A file that does not parse and a file without the wanted PARAM both end at the NaN
        // below. The first entry with a matching id wins.
        if (const auto xml = UntrustedXml::parseFile (file))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return (float) param->getDoubleAttribute ("value");

        // NaN equals nothing and is near nothing, so an EXPECT_EQ or EXPECT_NEAR on a missing
        // value fails. A default such as 0 could pass by chance.
        return std::numeric_limits<float>::quiet_NaN();
    }

    /** Opens the name dialog from the callout, types the name and presses Return. */
    void saveThroughDialog (const juce::String& name)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The caller runs
        // on, so its own checks after the call must notice that nothing was saved.
        ASSERT_NE (openNameDialogFromCallout(), nullptr);
        typeNameAndReturn (name);
    }
};
}

using SaveFixture = uitest::OnEachDesktop<SaveFixtureBase>;
VORTANE_ON_EACH_DESKTOP (SaveFixture);

// Each recorded path is set before the dialog is opened, because the suggestion is derived from
// the slot's path at that moment.
TEST_P (SaveFixture, TheNameDialogSuggestsTheSlotsPresetNameSelectedInItsFocusedField)
{
    struct Case { const char* recorded; const char* suggested; };
    // No path and the factory default both lead to the neutral "My Preset", and the default is
    // recognised despite other letter case and surrounding spaces. Any other path gives the part
    // after its last slash, so "User/Deep/Inner" becomes "Inner", while a bare name is taken
    // whole.
    const std::vector<Case> cases {
        { "", "My Preset" },
        { "Factory/Default", "My Preset" },
        { " factory/DEFAULT ", "My Preset" },
        { "Bass/Dark BBD Bass", "Dark BBD Bass" },
        { "User/Deep/Inner", "Inner" },
        { "Bare Name", "Bare Name" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.recorded);
        setRecordedPath (c.recorded);

        auto* dialog = openNameDialogFromCallout();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (calloutBox(), nullptr) << "the callout closes first";

        EXPECT_EQ (dialog->titleLabel.getText(), "Save Preset");
        EXPECT_EQ (dialog->messageLabel.getText(), "Enter a name for the new preset");
        EXPECT_EQ (dialog->textField.getText(), c.suggested);
        EXPECT_TRUE (dialog->textField.hasKeyboardFocus (false));
        // The selection must span the whole suggestion, 0 to 13 for "Dark BBD Bass", since the
        // other tests simply type and rely on the first key replacing it.
        EXPECT_EQ (dialog->textField.getHighlightedRegion(), juce::Range<int> (0, juce::String (c.suggested).length()));
        EXPECT_EQ (dialog->confirmButton.getButtonText(), "SAVE");
        EXPECT_EQ (dialog->cancelButton.getButtonText(), "CANCEL");
        EXPECT_FALSE (dialog->pasteButton.isVisible());

        // The fixed layout of the dialog.
        EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (104, 208, 640, 224));
        EXPECT_EQ (dialog->brandLabel.getY(), 6);
        EXPECT_EQ (dialog->brandLabel.getHeight(), 36);
        // The title starts exactly where the brand ends and stops at 628, which leaves the same 12
        // pixel margin in the 640 wide dialog as the message below (12 + 616 = 628).
        EXPECT_EQ (dialog->titleLabel.getX(), dialog->brandLabel.getRight());
        EXPECT_EQ (dialog->titleLabel.getRight(), 628);
        EXPECT_EQ (dialog->messageLabel.getBounds(), juce::Rectangle<int> (12, 77, 616, 24));
        EXPECT_EQ (dialog->textField.getBounds(), juce::Rectangle<int> (24, 115, 592, 32));
        // The buttons form a centred pair: 128 + 20 + 128 = 276 wide, and (640 - 276) / 2 = 182.
        // The second one therefore starts at 182 + 128 + 20 = 330.
        EXPECT_EQ (dialog->confirmButton.getBounds(), juce::Rectangle<int> (182, 170, 128, 32));
        EXPECT_EQ (dialog->cancelButton.getBounds(), juce::Rectangle<int> (330, 170, 128, 32));

        // The next case needs a dialog built from its own path, so this one must be gone first.
        closeAllDialogs();
    }
}

// One preset goes through its whole life: typed, written, listed, shown, changed and loaded back.
// The three parameters are set away from the values used later, so the file and the reload can be
// told from what is already in the processor.
TEST_P (SaveFixture, ATypedNameIsSavedWithReturnListedShownAndLoadedBack)
{
    setPlain ("spaceOne", 123.0f);
    setPlain ("mix", 0.3f);
    setPlain ("bypassOn", 1.0f);
    const auto outside = presetui::folderPicture (root.folder);

    // Typed over the selected suggestion; forbidden characters become spaces.
    saveThroughDialog ("Lead: Vox/Dry?");
    EXPECT_EQ (shownDialog(), ShownDialog {}) << "no notice";

    // The colon, slash and question mark each turn into a space, then runs of spaces shrink to one
    // and the end is trimmed. "Lead: Vox/Dry?" thus becomes "Lead Vox Dry", and the slash makes no
    // subfolder.
    const auto file = userFile ("Lead Vox Dry");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_NEAR (valueInFile (file, "spaceOne"), 123.0f, 1.0e-3f);
    EXPECT_NEAR (valueInFile (file, "mix"), 0.3f, 1.0e-5f);
    EXPECT_EQ (valueInFile (file, "bypassOn"), 1.0f);
    EXPECT_FALSE (file.loadFileAsString().contains ("isStateA"));
    EXPECT_TRUE (presettest::leftoverTemporaryFiles (root.folder).isEmpty());

    auto after = presetui::folderPicture (root.folder);
    // An entry of the picture is the relative path followed by the file size. If the preset had
    // landed under another path, nothing would be erased here and the comparison below would fail.
    after.erase ("User/Lead Vox Dry.zav " + juce::String (file.getSize()));
    EXPECT_EQ (after, outside) << "only the new preset was written";

    EXPECT_EQ (recordedPath(), "User/Lead Vox Dry");
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return displayText() == " Lead Vox Dry "; })) << displayText();
    EXPECT_TRUE (isListed ("User/Lead Vox Dry", "Lead Vox Dry"));
    EXPECT_EQ (plain ("bypassOn"), 1.0f) << "bypass is kept";

    // Changed and loaded back from the list.
    setPlain ("spaceOne", 10.0f);
    // The star appears because a parameter no longer matches the loaded preset. Waiting for it
    // also shows that the display follows the change before the reload is tried.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return displayText() == " Lead Vox Dry * "; })) << displayText();
    ASSERT_TRUE (openCallout());
    ASSERT_TRUE (clickPresetRow ("User/Lead Vox Dry"));
    EXPECT_NEAR (plain ("spaceOne"), 123.0f, 1.0e-3f);
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return displayText() == " Lead Vox Dry "; })) << displayText();
}

// Three ways of leaving the dialog are tried in turn. The folder picture and the recorded path are
// compared only after both cancelling ways, so a write by either one would show; the clicked SAVE
// then proves that the same route does write.
TEST_P (SaveFixture, EscapeInTheFieldDoesNothingWhileCancelAndEscapeOutsideItWriteNothing)
{
    setRecordedPath ("Bass/Dark BBD Bass");
    const auto before = presetui::folderPicture (root.folder);

    auto* dialog = openNameDialogFromCallout();
    ASSERT_NE (dialog, nullptr);
    input.type ("Kept");
    input.press (XTestInput::escapeKey);
    EXPECT_TRUE (testing_support::pumpUntil ([dialog] { return dialog->textField.getText() == "Kept"; }));
    // The field can read "Kept" before the Escape has been handled, so the loop runs on for a
    // while. Without this the next check could pass too early.
    uitest::pumpMessages (100);
    ASSERT_EQ (nameDialog(), dialog) << "Escape typed into the field leaves the dialog open";

    // Tab takes the focus out of the field; Escape then closes the dialog.
    input.press (XTestInput::tabKey);
    // Escape is only pressed again once the field has lost the focus, as inside the field it would
    // do nothing and the wait for the dialog to close would time out.
    EXPECT_TRUE (testing_support::pumpUntil ([dialog] { return ! dialog->textField.hasKeyboardFocus (false); }));
    input.press (XTestInput::escapeKey);
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return nameDialog() == nullptr; }));
    waitForDialog();
    EXPECT_EQ (shownDialog(), ShownDialog {});

    // CANCEL, clicked.
    ASSERT_NE (openNameDialogFromCallout(), nullptr);
    input.type ("Also Kept");
    input.click (nameDialog()->cancelButton);
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return nameDialog() == nullptr; }));
    waitForDialog();
    EXPECT_EQ (shownDialog(), ShownDialog {});

    EXPECT_EQ (presetui::folderPicture (root.folder), before);
    EXPECT_EQ (recordedPath(), "Bass/Dark BBD Bass");

    // SAVE, clicked, writes.
    ASSERT_NE (openNameDialogFromCallout(), nullptr);
    input.type ("Clicked");
    input.click (nameDialog()->confirmButton);
    // The save runs some time after the click, so the recorded path serves as the sign that it is
    // done. Only then is the file looked for.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return recordedPath() == "User/Clicked"; }));
    EXPECT_TRUE (userFile ("Clicked").existsAsFile());
}

// Both buttons get both kinds of popup press, a right click and a click with control held. Neither
// may click the button nor take the focus from the field.
TEST_P (SaveFixture, APopupPressOnADialogButtonLeavesTheFocusInTheNameField)
{
    for (const auto* name : { "CANCEL", "SAVE" })
    {
        SCOPED_TRACE (name);
        auto* dialog = openNameDialogFromCallout();
        ASSERT_NE (dialog, nullptr);
        auto& button = juce::String (name) == "SAVE" ? dialog->confirmButton : dialog->cancelButton;
        // Makes sure the reference picked by name really is the button with that caption, or both
        // rounds could test the same one.
        ASSERT_EQ (button.getButtonText(), name);
        input.type ("Kept");

        // Letters typed next go into the field, where no shortcut sees them.
        input.click (button, 3);
        input.click (button, 1, { XTestInput::controlKey });
        EXPECT_TRUE (dialog->textField.hasKeyboardFocus (false));
        // Taken just before the letters are typed, so that a shortcut fired by either of them
        // would show as a changed value below.
        const auto bypass = plain ("bypassOn");
        input.type ("ba");
        // "Keptba" shows that both letters arrived at the end of the typed text, so the popup
        // presses neither selected nor removed anything in the field.
        EXPECT_TRUE (testing_support::pumpUntil ([dialog] { return dialog->textField.getText() == "Keptba"; }));
        EXPECT_EQ (plain ("bypassOn"), bypass);
        ASSERT_EQ (nameDialog(), dialog) << "a popup press clicks no dialog button";

        // The SAVE round is left by CANCEL as well, so neither round writes a preset.
        input.click (dialog->cancelButton);
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return nameDialog() == nullptr; }));
        waitForDialog();
    }
}

// Opening and closing the field's menu moves the focus away for a while. If it did not come back,
// the letters typed next would reach the editor's shortcuts instead of the name.
TEST_P (SaveFixture, TheNameFieldKeepsTheFocusThroughItsOwnMenu)
{
    // Collects the normalised value of every parameter, so comparing two of these vectors catches
    // a shortcut that changes any of them without knowing which letter does what.
    const auto parameterValues = [this]
    {
        std::vector<float> values;

        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());

        return values;
    };

    // Paste inserts this text, so it must be on the clipboard before the menu is used.
    juce::SystemClipboard::copyTextToClipboard ("abc");
    auto* dialog = openNameDialogFromCallout();
    ASSERT_NE (dialog, nullptr);
    auto& field = dialog->textField;
    const auto before = parameterValues();
    // The slot is kept outside the parameter list, so it is compared separately.
    const auto slot = processor->activeSlot.load();

    // The field's menu closed with Escape, then its Paste; shortcut letters typed after
    // each go into the field, and Return still confirms.
    ASSERT_TRUE (controls_test::pickFromFieldMenu (input, field, {}));
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    // The suggestion is still selected after the menu was closed, and these letters replace it.
    input.type ("pa");
    ASSERT_TRUE (controls_test::pickFromFieldMenu (input, field, "Paste"));
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    input.type ("bin");

    // The pieces in order are "pa" typed, "abc" pasted and "bin" typed. A leftover suggestion or a
    // lost letter would change the result.
    EXPECT_EQ (field.getText(), "paabcbin");
    EXPECT_EQ (parameterValues(), before) << "a shortcut fired";
    EXPECT_EQ (processor->activeSlot.load(), slot);
    EXPECT_EQ (calloutBox(), nullptr);

    // Return must still reach the dialog after the menu has been used, which the closed dialog,
    // the file and the recorded path confirm below.
    pressReturnInNameDialog();
    EXPECT_EQ (nameDialog(), nullptr) << "Return did not confirm";
    EXPECT_TRUE (userFile ("paabcbin").existsAsFile());
    EXPECT_EQ (recordedPath(), "User/paabcbin");
}

// The file on disk holds 400 and the slot 42, so the value read back tells whether the old or the
// new preset is there.
TEST_P (SaveFixture, AnExistingPresetIsReplacedOnlyAfterOverwrite)
{
    const auto existing = userFile ("Keep");
    testsupport::writeFile (existing, testsupport::presetText ({ { "spaceOne", "400" } }));
    // The raw bytes are compared after each refusal, which also catches a rewrite that keeps the
    // value but changes the text around it.
    const auto before = presettest::bytesOf (existing);
    setRecordedPath ("Factory/Default");
    setPlain ("spaceOne", 42.0f);

    const ShownDialog question { "Overwrite Preset", "\"Keep\" already exists. Overwrite it?", "OVERWRITE", "CANCEL" };

    // Answered with Escape, then with CANCEL: the old preset stays as it was.
    for (const auto cancelByKey : { true, false })
    {
        SCOPED_TRACE (cancelByKey ? "Escape" : "CANCEL");
        // A typed extension is dropped before the name is looked up, so "Keep.zav" meets the
        // existing "Keep" and the question shows the name without it.
        saveThroughDialog ("Keep.zav");
        ASSERT_EQ (shownDialog(), question);

        if (cancelByKey)
            pressOnDialog (XTestInput::escapeKey);
        else
            clickDialogButton (false);

        EXPECT_EQ (shownDialog(), ShownDialog {});
        EXPECT_EQ (presettest::bytesOf (existing), before);
        EXPECT_EQ (recordedPath(), "Factory/Default");
    }

    // Return on the question overwrites.
    saveThroughDialog ("Keep");
    ASSERT_EQ (shownDialog(), question);
    pressOnDialog (XTestInput::returnKey);
    EXPECT_EQ (shownDialog(), ShownDialog {});
    EXPECT_NEAR (valueInFile (existing, "spaceOne"), 42.0f, 1.0e-3f);
    // The recorded path moves only now; after both refusals it still named the preset the slot had
    // before.
    EXPECT_EQ (recordedPath(), "User/Keep");
    EXPECT_TRUE (presettest::leftoverTemporaryFiles (root.folder).isEmpty());
}

TEST_P (SaveFixture, NamesThatCannotBeUsedAreExplainedAndWriteNothing)
{
    struct Case { const char* typed; const char* message; };
    // Only blanks count as an empty name. "***" turns into spaces and "..." loses its trailing
    // dots, so both end up with nothing, yet they get the general message. "con" and "Lpt9.backup"
    // are device names on Windows, which stay reserved there in any letter case and with an
    // extension.
    const std::vector<Case> cases {
        { "   ", "Preset name cannot be empty." },
        { "***", unusable },
        { "...", unusable },
        { "con", unusable },
        { "Lpt9.backup", unusable },
        { "a..b", unusable },          // the preset resolver refuses ".."
        { "Pad.zav.zav", unusable },   // "Pad.zav" would come back as "Pad"
        { "Pad.ZAV.zav", unusable },
    };

    const auto before = presetui::folderPicture (root.folder);
    setRecordedPath ("Bass/Dark BBD Bass");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        ASSERT_NE (openNameDialog(), nullptr);
        // Deletes the selected suggestion first, so the field is empty when the name is typed and
        // holds nothing but the case's text.
        input.press (XTestInput::backspaceKey);
        typeNameAndReturn (c.typed);

        EXPECT_EQ (shownDialog(), notice ("Invalid Name", c.message));
        pressOnDialog (XTestInput::returnKey);
        EXPECT_EQ (shownDialog(), ShownDialog {}) << "the notice closes with Return";
        EXPECT_EQ (presetui::folderPicture (root.folder), before);
        EXPECT_EQ (recordedPath(), "Bass/Dark BBD Bass");
    }

    // Handed straight to the writer, every refused name gets the generic message, the
    // empty-name one included.
    for (const auto* name : { "", "   ", "***", "a..b", "Pad.zav.zav" })
    {
        SCOPED_TRACE (name);
        // This call skips the dialog, and with it the separate message for an empty name.
        editor->savePresetWithName (name);
        EXPECT_EQ (shownDialog(), notice ("Invalid Name", unusable));
        // Closes the notice so that the next name is judged by its own one.
        closeAllDialogs();
        EXPECT_EQ (presetui::folderPicture (root.folder), before);
        EXPECT_EQ (recordedPath(), "Bass/Dark BBD Bass");
    }
}

// The writer is called directly, since only the state of the folder matters here. A missing folder
// is repaired, while something of the wrong kind in the way is reported and left untouched.
TEST_P (SaveFixture, FolderConditionsShowTheirNoticeAndChangeNothingElse)
{
    const auto user = root.folder.getChildFile ("User");
    setRecordedPath ("Bass/Dark BBD Bass");
    const auto cacheBefore = editor->presetCache.size();

    // A missing User folder is made.
    ASSERT_TRUE (user.deleteRecursively());
    editor->savePresetWithName ("First");
    EXPECT_EQ (shownDialog(), ShownDialog {});
    EXPECT_TRUE (userFile ("First").existsAsFile());
    EXPECT_EQ (recordedPath(), "User/First");
    EXPECT_EQ (editor->presetCache.size(), cacheBefore + 1);

    // The obstacle is a function rather than a prepared state, because both cases use the same
    // User path and can only exist one after the other.
    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* name;
    };

    // The first case leaves a plain file named User, which the second removes before it makes
    // "Taken.zav" as a folder with a file inside.
    const std::vector<Case> cases {
        { "a plain file where the User folder should be",
          [&] { user.deleteRecursively(); testsupport::writeFile (user, "not a folder"); }, "Second" },
        { "a folder where the preset should be",
          [&] { user.deleteRecursively(); testsupport::writeFile (user.getChildFile ("Taken.zav/inside.txt"), "keep"); }, "Taken" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.make();
        setRecordedPath ("Bass/Dark BBD Bass");
        // Brings the list in line with the folder as it is now. Otherwise a later rebuild could
        // change the entry count for reasons that have nothing to do with the save.
        editor->refreshPresetList();
        const auto cache = editor->presetCache.size();
        const auto before = presetui::folderPicture (root.folder);
        // All three baselines are read after the setup, because setting up the case changes the
        // folder and may change the list and the counter too.
        const auto counter = processor->changeCounter.load();

        editor->savePresetWithName (c.name);
        // A folder that bears the preset's name brings no overwrite question; both cases end in
        // the same notice.
        EXPECT_EQ (shownDialog(), notice ("Preset not saved", notSaved));
        EXPECT_EQ (presetui::folderPicture (root.folder), before);
        EXPECT_EQ (recordedPath(), "Bass/Dark BBD Bass");
        EXPECT_EQ (processor->changeCounter.load(), counter);
        EXPECT_EQ (editor->presetCache.size(), cache);
        closeAllDialogs();
    }
}

// The values 111 and 222 mark which instance wrote the shared file. Real mouse and key events go
// to whichever window is in front or focused, so the test moves the focus before each instance's
// turn.
TEST_P (SaveFixture, TwoEditorsSavingOneNameLeaveOneCompletePresetAfterAQuestion)
{
    // A second instance on the same preset folder, in its own window beside the first.
    VortaneAudioProcessor otherProcessor (root.folder);
    // Declared between the processor and its editor on purpose of lifetime: locals are destroyed
    // in reverse order, so the editor goes first, then the window, then the processor it refers
    // to.
    controls_test::ControlWindow otherWindow;
    VortaneAudioProcessorEditor otherEditor (otherProcessor);
    otherWindow.window.setSize (otherEditor.getWidth(), otherEditor.getHeight());
    otherWindow.window.addAndMakeVisible (otherEditor);
    // Clicks are sent to screen positions, so an overlapping window could receive those meant for
    // the other.
    ASSERT_TRUE (otherWindow.placeBeside (*window)) << "the two windows overlap on the screen";
    testsupport::setPlain (otherProcessor, "spaceOne", 222.0f);

    // The first editor saves, then the second one under the same name: it is asked first.
    setPlain ("spaceOne", 111.0f);
    ASSERT_TRUE (window->focus());
    saveThroughDialog ("Shared");
    ASSERT_TRUE (userFile ("Shared").existsAsFile());

    ASSERT_TRUE (otherWindow.focus());
    otherWindow.click (otherWindow.pointIn (otherEditor.presetDisplayButton, otherEditor.presetDisplayButton.getLocalBounds().getCentre()));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return otherEditor.presetCalloutBox != nullptr; }));
    auto* list = dynamic_cast<ZavDialog::PresetCalloutContent*> (otherEditor.presetCalloutBox->getChildComponent (0));
    ASSERT_NE (list, nullptr);
    // The save entry is the last row but one, so with 10 rows it has index 8. The check of its
    // kind guards this position if the list's ending ever changes.
    const auto saveRow = (int) list->rows.size() - 2;
    ASSERT_EQ (list->rows[(size_t) saveRow].kind, PresetRowKind::savePreset);
    // The row must be visible before its position is turned into a point for a real click; a long
    // list may have it below the visible part.
    list->list.scrollToEnsureRowIsOnscreen (saveRow);
    otherWindow.click (otherWindow.pointIn (list->list, list->list.getRowPosition (saveRow, true).getCentre()));
    waitForDialogOf (otherEditor);
    input.type ("Shared");
    input.press (XTestInput::returnKey);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return presetui::confirmOnTop (otherEditor) != nullptr; }));
    waitForDialogOf (otherEditor);

    // Looked up again after the wait and tested for null, so the button is clicked on the dialog
    // that is on top now.
    auto* question = presetui::confirmOnTop (otherEditor);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->titleLabel.getText(), "Overwrite Preset");
    input.click (question->okButton);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return otherProcessor.getSlotPresetPath (0) == "User/Shared"; }));
    waitForDialogOf (otherEditor);

    // 222 in the file shows that the second save replaced the first one completely.
    EXPECT_NEAR (valueInFile (userFile ("Shared"), "spaceOne"), 222.0f, 1.0e-3f);
    EXPECT_EQ (otherProcessor.getSlotPresetPath (0), "User/Shared");
    EXPECT_TRUE (presettest::leftoverTemporaryFiles (root.folder).isEmpty());

    // The first editor loads what is on disk now.
    ASSERT_TRUE (window->focus());
    ASSERT_TRUE (openCallout());
    ASSERT_TRUE (clickPresetRow ("User/Shared"));
    // The first instance still held its own 111, so 222 can only come from reading the file again.
    EXPECT_NEAR (plain ("spaceOne"), 222.0f, 1.0e-3f);

    // The window does not own the editor added to it, so the editor is detached before both go out
    // of scope.
    otherWindow.window.removeChildComponent (&otherEditor);
}

// Each accepted name makes a full round of save, list, load and delete, and the folder must look
// as it did before the round.
TEST_P (SaveFixture, EveryAcceptedNameIsSavedListedLoadedAndDeletedUnderThatName)
{
    // A null name means that the typed text is kept unchanged.
    struct Case { const char* typed; const char* name; };
    // Names hold at most 36 characters. The 36 letters and digits pass whole; in the last case the
    // 36th character is the dot, so the cut leaves a trailing dot that is then dropped, giving 35.
    // The first literal is split because a hex escape would otherwise swallow the "c" or "d" after
    // it.
    const std::vector<Case> cases {
        { "Caf\xc3\xa9 \xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9", nullptr },
        { "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88", nullptr },
        { "\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa 2", nullptr },
        { "Knob \xf0\x9f\x8e\x9b pad", nullptr },                  // outside the basic plane
        { "e\xcc\x81 zero\xe2\x80\x8bwidth", nullptr },            // combining mark, zero-width space
        { ".hidden", nullptr },
        { "v1.2", nullptr },
        { "~tilde $HOME %20 #1 & 'q'", nullptr },
        { "CON .x", nullptr },
        { "COM0", nullptr },
        { "  spaced   out.zav  ", "spaced out" },
        { "tab\tand\nline", "tab and line" },
        { "a.b.c. . .", "a.b.c" },
        { "abcdefghijklmnopqrstuvwxyz0123456789", nullptr },
        { "abcdefghijklmnopqrstuvwxyz012345678.toolong", "abcdefghijklmnopqrstuvwxyz012345678" },
    };

    const auto outside = presetui::folderPicture (root.folder);
    float value = 10.0f;

    for (const auto& c : cases)
    {
        // The bytes are UTF-8, and the plain juce::String constructor expects ASCII only, so they
        // have to be decoded explicitly.
        const auto typed = juce::String::fromUTF8 (c.typed);
        const auto name = c.name != nullptr ? juce::String::fromUTF8 (c.name) : typed;
        const auto path = "User/" + name;
        SCOPED_TRACE (name.toStdString());
        // Every case saves its own value, from 20 for the first to 160 for the fifteenth, so a
        // preset left from an earlier round cannot pass for this one.
        value += 10.0f;
        setPlain ("spaceOne", value);

        // Saved: typed into the dialog (pasted, as these cannot all be typed), Return pressed.
        auto* dialog = openNameDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->textField.setText (typed, false);
        pressReturnInNameDialog();
        ASSERT_EQ (shownDialog(), ShownDialog {});
        ASSERT_EQ (recordedPath(), path);
        // The path is joined as text because getChildFile takes a name that begins with "~" for an
        // absolute path on Linux and macOS.
        EXPECT_TRUE (juce::File (root.folder.getFullPathName() + "/User/" + name + ".zav").existsAsFile());

        // Listed and shown under that name.
        EXPECT_TRUE (isListed (path, name));
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return displayText() == " " + name + " "; })) << displayText();

        // Loaded back from the list.
        setPlain ("spaceOne", 0.0f);
        ASSERT_TRUE (openCallout());
        ASSERT_TRUE (clickPresetRow (path));
        // The parameter was set to 0 just before, so this value must come from the file.
        EXPECT_NEAR (plain ("spaceOne"), value, 1.0e-3f);

        // Deleted after the question, which names it.
        ASSERT_TRUE (clickDeleteInCallout());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ (shownDialog(), (ShownDialog { "Delete Preset", "Are you sure you want to permanently delete\n\"" + name + "\"?",
                                                 "DELETE", "CANCEL" }));
        clickDialogButton (true);
        EXPECT_EQ (shownDialog(), ShownDialog {});
        // Deleting the preset that the slot had loaded sends the slot back to the factory default.
        EXPECT_EQ (recordedPath(), "Factory/Default");
        EXPECT_FALSE (isListed (path, name));
        EXPECT_EQ (presetui::folderPicture (root.folder), outside);
    }
}

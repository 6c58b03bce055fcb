// Deleting the current preset from the editor, in a real window: the notices when there is
// nothing to delete, the question and its answers, the default preset loaded afterwards,
// a slot that moved on while the question was open, and deletes that remove nothing (the
// list then shows the folder as it is).

#include "tests/ui/OnEachDesktop.h"
#include "tests/ui/editor/EditorPresetDialogTestSupport.h"

namespace
{
using presetui::notice;
using presetui::PresetDialogFixture;
using presetui::ShownDialog;
using uitest::XTestInput;

// Compared in full with the notice's text, so a change of wording in the editor has to be made
// here too.
constexpr const char* couldNotDelete = "We couldn't delete this preset. Please try again.";

// Builds the whole expected dialog, so one comparison covers the title, the text and both button
// labels. It takes the bare preset name: deleting "User/Mine" asks about "Mine".
ShownDialog questionFor (const juce::String& name)
{
    return { "Delete Preset", "Are you sure you want to permanently delete\n\"" + name + "\"?", "DELETE", "CANCEL" };
}

struct DeleteFixtureBase : PresetDialogFixture
{
    void SetUp() override
    {
        PresetDialogFixture::SetUp();

        // A skip in the base SetUp only returns from that function. Without this check the lines
        // below would go on to use an editor that may not have been opened.
        if (IsSkipped())
            return;

        addPreset ("User/Mine", 0.9f, 0.1f);
        addPreset ("User/Other", 0.8f, 0.2f);
        addPreset ("Factory/OnlyFactory");
        // The files above were written behind the editor's back, so the list has to read the
        // folder again before a test can pick them.
        editor->refreshPresetList();
    }

    /** Picks a preset in the callout, as a user makes it current. */
    void pick (const juce::String& path)
    {
        // A failing ASSERT leaves only this helper. The calling test runs on with the failure
        // recorded.
        ASSERT_TRUE (openCallout());
        ASSERT_TRUE (clickPresetRow (path));
        ASSERT_EQ (recordedPath(), path);
    }

};
}

using DeleteFixture = uitest::OnEachDesktop<DeleteFixtureBase>;
VORTANE_ON_EACH_DESKTOP (DeleteFixture);

TEST_P (DeleteFixture, NothingToDeleteIsExplained)
{
    // A blank path counts as no preset, just like an empty one. "Bass/Dark BBD Bass" shows that a
    // preset outside the User section is refused as a factory preset even when its path does not
    // say "Factory".
    struct Case { const char* recorded; const char* message; };
    const std::vector<Case> cases {
        { "", "No preset selected. Select a preset to delete." },
        { "  ", "No preset selected. Select a preset to delete." },
        { "Factory/Default", "Factory presets cannot be deleted." },
        { "Bass/Dark BBD Bass", "Factory presets cannot be deleted." },
    };

    // Compared once after the loop, so a file changed by one of the cases still fails the test.
    const auto before = presetui::folderPicture (root.folder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.recorded);
        setRecordedPath (c.recorded);
        editor->confirmAndDeleteCurrent();
        waitForDialog();
        EXPECT_EQ (shownDialog(), notice ("Delete Preset", c.message));

        pressOnDialog (XTestInput::returnKey);
        EXPECT_EQ (shownDialog(), ShownDialog {});
        EXPECT_EQ (recordedPath(), c.recorded);
    }

    EXPECT_EQ (presetui::folderPicture (root.folder), before);
}

TEST_P (DeleteFixture, TheConfirmedPresetIsDeletedAndTheDefaultLoaded)
{
    pick ("User/Mine");
    const auto mine = presetFile ("User/Mine");

    // Escape, then CANCEL: nothing is deleted.
    for (const auto byKey : { true, false })
    {
        SCOPED_TRACE (byKey ? "Escape" : "CANCEL");
        ASSERT_TRUE (clickDeleteInCallout());
        ASSERT_EQ (shownDialog(), questionFor ("Mine"));

        if (byKey)
            pressOnDialog (XTestInput::escapeKey);
        else
            clickDialogButton (false);

        EXPECT_EQ (shownDialog(), ShownDialog {});
        EXPECT_TRUE (mine.existsAsFile());
        EXPECT_EQ (recordedPath(), "User/Mine");
    }

    // Return confirms.
    ASSERT_TRUE (clickDeleteInCallout());
    ASSERT_EQ (shownDialog(), questionFor ("Mine"));
    pressOnDialog (XTestInput::returnKey);

    EXPECT_EQ (shownDialog(), ShownDialog {});
    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (presetFile ("User/Other").existsAsFile());
    EXPECT_FALSE (isListed ("User/Mine", "Mine"));
    EXPECT_TRUE (isListed ("User/Other", "Other"));
    EXPECT_EQ (recordedPath(), "Factory/Default");
    // The recorded path alone would not prove a load. This parameter shows that the default
    // preset's values arrived as well.
    EXPECT_NEAR (testsupport::plain (*processor, "depthOne"), 0.25f, 1.0e-5f);
    // The display may catch up later than the path, so the test pumps messages until it does. The
    // spaces around the name belong to the text.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return displayText() == " Default "; })) << displayText();
}

TEST_P (DeleteFixture, ASlotThatMovedOnWhileTheQuestionWasOpenDeletesNothing)
{
    struct Case
    {
        const char* what;
        // Runs between the question appearing and the click on DELETE.
        std::function<void()> meanwhile;
        // True only for the case that ends on the slot and preset the question was about.
        bool deleted;
    };

    // What another window or the host does while the question is open.
    const std::vector<Case> cases {
        { "switched to a slot on a factory preset", [this] { presetui::setSlotPresetPath (*processor, 1, "Factory/Default"); processor->selectSlotB(); }, false },
        { "switched to a slot on another user preset", [this] { presetui::setSlotPresetPath (*processor, 1, "User/Other"); processor->selectSlotB(); }, false },
        { "the slot loaded another user preset", [this] { setRecordedPath ("User/Other"); }, false },
        { "the slot lost its preset", [this] { setRecordedPath (""); }, false },
        { "switched away and back", [this] { processor->selectSlotB(); processor->selectSlotA(); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Some cases leave slot B active or slot A on another path. Each round therefore returns
        // to A, writes the preset again and picks it afresh.
        processor->selectSlotA();
        addPreset ("User/Mine", 0.9f, 0.1f);
        editor->refreshPresetList();
        pick ("User/Mine");
        const auto before = presetui::folderPicture (root.folder);

        ASSERT_TRUE (clickDeleteInCallout());
        ASSERT_EQ (shownDialog(), questionFor ("Mine"));
        c.meanwhile();
        // Read after the interference, because the answer must keep the path that was set
        // meanwhile, not bring back "User/Mine".
        const auto recorded = recordedPath();
        clickDialogButton (true);

        EXPECT_EQ (shownDialog(), ShownDialog {}) << "nothing is shown";
        EXPECT_EQ (presetFile ("User/Mine").exists(), ! c.deleted);
        EXPECT_TRUE (presetFile ("User/Other").existsAsFile());

        // A real delete changes both the folder and the recorded path, so these two checks hold
        // only for the refused ones.
        if (! c.deleted)
        {
            EXPECT_EQ (presetui::folderPicture (root.folder), before);
            EXPECT_EQ (recordedPath(), recorded);
        }
    }
}

TEST_P (DeleteFixture, ADeleteThatRemovesNothingFailsAndKeepsTheSlotsPreset)
{
    struct Case
    {
        const char* what;
        // The last case records a name without a section. It matches only the factory file written
        // in SetUp, so the question is asked but the delete has to fail.
        const char* recorded;
        std::function<void()> meanwhile;
    };

    const std::vector<Case> cases {
        { "removed outside the plug-in", "User/Mine", [this] { presetFile ("User/Mine").deleteFile(); } },
        { "a folder in its place", "User/Mine",
          [this] { presetFile ("User/Mine").deleteFile(); presetFile ("User/Mine").createDirectory(); } },
        { "a bare name found in the factory folder", "OnlyFactory", [] {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The second case leaves a folder with the preset's file name, which must go before the
        // file can be written again.
        presetFile ("User/Mine").deleteRecursively();
        addPreset ("User/Mine", 0.9f, 0.1f);
        setRecordedPath (c.recorded);

        editor->confirmAndDeleteCurrent();
        waitForDialog();
        ASSERT_EQ (shownDialog().title, "Delete Preset");
        // The failure notice has the same title, so the button label is checked to be sure this is
        // the question.
        ASSERT_EQ (shownDialog().okText, "DELETE");
        c.meanwhile();
        // Taken after the case has done its own removal, so only changes made by the answer would
        // show.
        const auto before = presetui::folderPicture (root.folder);
        clickDialogButton (true);

        EXPECT_EQ (shownDialog(), notice ("Delete Preset", couldNotDelete));
        EXPECT_EQ (recordedPath(), c.recorded);
        // In the first two cases no such file is left, and a folder in its place does not count,
        // so the row must be gone. In the third the file was never touched and stays listed.
        EXPECT_EQ (isListed ("User/Mine", "Mine"), presetFile ("User/Mine").existsAsFile()) << "the list shows the folder as it is now";
        EXPECT_EQ (presetui::folderPicture (root.folder), before);
        EXPECT_TRUE (presetFile ("Factory/OnlyFactory").existsAsFile());
        closeAllDialogs();
    }
}

TEST_P (DeleteFixture, ClosingTheEditorWithADialogOpenAnswersNothing)
{
    pick ("User/Mine");
    const auto before = presetui::folderPicture (root.folder);

    ASSERT_TRUE (clickDeleteInCallout());
    ASSERT_EQ (shownDialog(), questionFor ("Mine"));
    // The question is still unanswered here, and closing must not count as a yes.
    closeEditor();
    EXPECT_EQ (presetui::folderPicture (root.folder), before);

    openEditor();
    ASSERT_NE (openNameDialog(), nullptr);
    // The name is typed but not confirmed, so closing must not save a preset under it.
    input.type ("Never");
    closeEditor();
    EXPECT_EQ (presetui::folderPicture (root.folder), before);
}

// Deleting the current user preset: what the delete action asks, and what a confirmed
// delete may remove.

#include "tests/ui/presets/PresetTestSupport.h"
#include "ui/presets/PresetDeletion.h"

using namespace testsupport;
using namespace presettest;

// Feeds recorded paths to the prompt builder and checks the whole prompt, since the kind decides
// both the texts and the buttons.
TEST (PresetDeletion, PromptForTheRecordedPath)
{
    struct Case { const char* recorded; PresetDeletePrompt::Kind kind; const char* message; const char* path; };
    // A recorded path of spaces counts as no selection. Outer spaces are trimmed from the returned
    // path, but its letter case stays: "user/Sub/Deep" comes back unchanged, while the message
    // shows just the last part, "Deep". "Bare" has no folder, so it is not taken for a factory
    // preset and may be confirmed.
    const std::vector<Case> cases {
        { "", PresetDeletePrompt::noPresetSelected, "No preset selected. Select a preset to delete.", "" },
        { "  ", PresetDeletePrompt::noPresetSelected, "No preset selected. Select a preset to delete.", "" },
        { "Factory/Default", PresetDeletePrompt::factoryPreset, "Factory presets cannot be deleted.", "" },
        { "Bass/Dark BBD Bass", PresetDeletePrompt::factoryPreset, "Factory presets cannot be deleted.", "" },
        { " User/My Preset ", PresetDeletePrompt::confirm, "Are you sure you want to permanently delete\n\"My Preset\"?", "User/My Preset" },
        { "user/Sub/Deep", PresetDeletePrompt::confirm, "Are you sure you want to permanently delete\n\"Deep\"?", "user/Sub/Deep" },
        { "Bare", PresetDeletePrompt::confirm, "Are you sure you want to permanently delete\n\"Bare\"?", "Bare" },
    };

    for (const auto& c : cases)
    {
        const auto prompt = presetDeletePromptFor (c.recorded);
        EXPECT_EQ (prompt.kind, c.kind) << c.recorded;
        EXPECT_EQ (prompt.title, "Delete Preset") << c.recorded;
        EXPECT_EQ (prompt.message, c.message) << c.recorded;
        EXPECT_EQ (prompt.path, c.path) << c.recorded;
        // Only the confirm kind offers a choice. The other two kinds are plain notices with "OK"
        // and an empty cancel text.
        EXPECT_EQ (prompt.okText, c.kind == PresetDeletePrompt::confirm ? "Delete" : "OK") << c.recorded;
        EXPECT_EQ (prompt.cancelText, c.kind == PresetDeletePrompt::confirm ? "Cancel" : "") << c.recorded;
    }
}

TEST_F (ProcessorTest, ConfirmedDeleteRemovesOnlyTheConfirmedUserPreset)
{
    const auto processor = makeProcessor();
    auto* library = processor->presetLibrary.get();
    const auto file = [this] (const char* relative) { return presetFile (juce::String::fromUTF8 (relative)); };

    for (auto* p : { "User/Mine", "User/Other", "Factory/OnlyFactory", "user/Lower" })
        writeFile (file (p), presetText ({}));

    // A directory at the very path where a preset file would be, to show that a delete takes files
    // only.
    ASSERT_TRUE (file ("User/Folder").createDirectory());
    // The link sits in the User folder but points at the factory folder, so "User/Linked/Default"
    // looks like a user path and yet reaches a factory file.
    ASSERT_TRUE (library->factoryDir.createSymbolicLink (library->userDir.getChildFile ("Linked"), true));

    struct Case
    {
        const char* confirmed;
        const char* current;
        PresetDeleteOutcome outcome;
        const char* survivor; // a file that must still exist afterwards, or nullptr
    };

    // The order matters: the first three cases must leave "User/Mine" in place, the fourth deletes
    // it, and the fifth depends on it being gone. The fourth also shows that spaces around the
    // current path do not stop a match.
    const std::vector<Case> cases {
        { "User/Mine", "User/Other", PresetDeleteOutcome::ignored, "User/Mine" },     // the slot moved on
        { "User/Mine", "Factory/Default", PresetDeleteOutcome::ignored, "User/Mine" },
        { "User/Mine", "", PresetDeleteOutcome::ignored, "User/Mine" },
        { "User/Mine", " User/Mine ", PresetDeleteOutcome::deleted, "User/Other" },
        { "User/Mine", "User/Mine", PresetDeleteOutcome::failed, "User/Other" },       // already gone: nothing removed
        { "OnlyFactory", "OnlyFactory", PresetDeleteOutcome::failed, "Factory/OnlyFactory" },
        { "User/Folder", "User/Folder", PresetDeleteOutcome::failed, "User/Folder" },
        { "user/Lower", "user/Lower", PresetDeleteOutcome::failed, "user/Lower" },      // outside the User folder
        { "User/Linked/Default", "User/Linked/Default", PresetDeleteOutcome::failed, "Factory/Default" },
        { "User/../Factory/Default", "User/../Factory/Default", PresetDeleteOutcome::failed, "Factory/Default" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (deleteConfirmedUserPreset (library, c.confirmed, c.current), c.outcome) << c.confirmed << " / " << c.current;

        if (c.survivor != nullptr)
        {
            // Uses exists() and not existsAsFile(), because the survivor "User/Folder" is a
            // directory.
            EXPECT_TRUE (file (c.survivor).exists()) << c.survivor;
        }
    }

    EXPECT_FALSE (file ("User/Mine").exists());
    EXPECT_EQ (deleteConfirmedUserPreset (nullptr, "User/Other", "User/Other"), PresetDeleteOutcome::failed);

    // A User folder that refuses the delete (for a process without root's rights).
    ASSERT_EQ (::chmod (library->userDir.getFullPathName().toRawUTF8(), 0555), 0);
    // Removing a file needs write permission on its folder, which mode 0555 withholds. Root would
    // pass that check regardless, hence the child process. The outcome travels back as an int.
    const auto outcome = runInChild ({ true, 0 }, [library] { return (int) deleteConfirmedUserPreset (library, "User/Other", "User/Other"); });
    ASSERT_EQ (::chmod (library->userDir.getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ (outcome, (int) PresetDeleteOutcome::failed);
    EXPECT_TRUE (file ("User/Other").existsAsFile());
}

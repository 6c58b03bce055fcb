// Saving and deleting from the editor where the preset folder refuses: a User folder the user
// may not write to, and a write cut short by a file size limit. Root writes into read-only
// folders and a limit would hold for the whole test program, so each case runs in a child
// process of its own, as an ordinary user where it needs one; the editor there has no window.

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/support/ChildTestRun.h"
#include "tests/ui/editor/EditorPresetDialogTestSupport.h"
#include "tests/ui/presets/PresetTestSupport.h"

namespace
{
using presetui::notice;
using presetui::ShownDialog;

constexpr const char* notSaved = "We couldn't save your preset. Please try again.";

/** The editor of a processor on a preset folder of its own, holding the user preset "Keep". */
struct WindowlessEditor
{
    WindowlessEditor()
    {
        testsupport::writeFile (keep, testsupport::presetText ({ { "spaceOne", "400" } }));
        testsupport::setPlain (*processor, "spaceOne", 42.0f);
        editor = std::make_unique<VortaneAudioProcessorEditor> (*processor);
    }

    ~WindowlessEditor()
    {
        closeDialogs();
        editor.reset();
        ::chmod (user.getFullPathName().toRawUTF8(), 0755);
    }

    /** The name dialog's answer, as SAVE gives it for the typed name. */
    void saveAs (const juce::String& name)
    {
        editor->doSavePreset();
        auto* dialog = presetui::nameDialogOnTop (*editor);
        ASSERT_NE (dialog, nullptr);
        dialog->textField.setText (name, false);
        dialog->confirmButton.onClick();
    }

    /** Answers the question on top with its first button. */
    void confirm()
    {
        auto* question = presetui::confirmOnTop (*editor);
        ASSERT_NE (question, nullptr);
        question->okButton.onClick();
    }

    void closeDialogs()
    {
        while (auto* host = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor->topDialog.getComponent()))
            editor->releaseDialogHost (host);
    }

    juce::String recordedPath() const { return processor->getSlotPresetPath (0); }

    juce::ScopedJuceInitialiser_GUI gui;
    testsupport::TempFolder root;
    juce::File user = root.folder.getChildFile ("User");
    juce::File keep = user.getChildFile ("Keep.zav");
    std::unique_ptr<VortaneAudioProcessor> processor = std::make_unique<VortaneAudioProcessor> (root.folder);
    std::unique_ptr<VortaneAudioProcessorEditor> editor;
};

/** Saves a new preset and over "Keep" (after the question); both must fail with the notice
    and leave the folder, the slot and the list as they were. */
void expectSavesFailWithoutATrace (WindowlessEditor& e)
{
    const auto before = presetui::folderPicture (e.root.folder);
    const auto keepBytes = presettest::bytesOf (e.keep);
    const auto recorded = e.recordedPath();
    const auto listed = e.editor->presetCache.size();

    e.saveAs ("Fresh");
    EXPECT_EQ (presetui::shownDialogOf (*e.editor), notice ("Preset not saved", notSaved));
    e.closeDialogs();

    e.saveAs ("Keep");
    ASSERT_EQ (presetui::shownDialogOf (*e.editor).title, "Overwrite Preset");
    e.confirm();
    EXPECT_EQ (presetui::shownDialogOf (*e.editor), notice ("Preset not saved", notSaved));
    e.closeDialogs();

    EXPECT_EQ (presetui::folderPicture (e.root.folder), before);
    EXPECT_EQ (presettest::bytesOf (e.keep), keepBytes);
    EXPECT_EQ (e.recordedPath(), recorded);
    EXPECT_EQ (e.editor->presetCache.size(), listed);
}
}

TEST (EditorPresetFolderRefuses, AReadOnlyUserFolderKeepsEveryPreset)
{
    if (testing_support::childRunCase() != "read-only")
    {
        EXPECT_EQ (testing_support::runCurrentTestInChild ("read-only", true), 0);
        return;
    }

    WindowlessEditor e;
    ASSERT_EQ (::chmod (e.keep.getFullPathName().toRawUTF8(), 0666), 0);
    ASSERT_EQ (::chmod (e.user.getFullPathName().toRawUTF8(), 0555), 0);
    ASSERT_TRUE (e.user.getChildFile ("probe").create().failed()) << "the folder refuses new files";
    expectSavesFailWithoutATrace (e);

    // The folder refuses the delete as well: the preset stays in the slot and in the list.
    presetui::setSlotPresetPath (*e.processor, 0, "User/Keep");

    e.editor->confirmAndDeleteCurrent();
    ASSERT_EQ (presetui::shownDialogOf (*e.editor).okText, "DELETE");
    e.confirm();
    EXPECT_EQ (presetui::shownDialogOf (*e.editor), notice ("Delete Preset", "We couldn't delete this preset. Please try again."));
    EXPECT_TRUE (e.keep.existsAsFile());
    EXPECT_EQ (e.recordedPath(), "User/Keep");
    EXPECT_TRUE (std::any_of (e.editor->presetCache.begin(), e.editor->presetCache.end(),
                              [] (const PresetEntry& entry) { return entry.path == "User/Keep"; }));
}

TEST (EditorPresetFolderRefuses, AWriteCutShortKeepsEveryPreset)
{
    if (testing_support::childRunCase() != "file-size")
    {
        EXPECT_EQ (testing_support::runCurrentTestInChild ("file-size", false), 0);
        return;
    }

    WindowlessEditor e;

    // Files stop growing at 256 bytes (a preset is larger); the write fails instead of killing
    // the process.
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 256;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    {
        const auto probe = e.root.folder.getChildFile ("probe").getFullPathName();
        const auto fd = ::open (probe.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        const std::vector<char> bytes (1000, 'x');
        EXPECT_LT (::write (fd, bytes.data(), bytes.size()), 1000) << "files stop at the limit";
        ::close (fd);
        ::unlink (probe.toRawUTF8());
    }

    expectSavesFailWithoutATrace (e);

    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &previous), 0);
}

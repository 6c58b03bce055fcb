// Writes pictures of the whole editor with each dialog of saving and deleting presets on top,
// through the rescaling shell the host sees, at 100 % and 200 %, into
// <build folder>/screenshots/presets for a person to look at: the name dialog, the question
// before an overwrite, the delete question and every notice.

#include "tests/ui/editor/EditorPresetDialogTestSupport.h"
#include "tests/ui/editor/EditorShellScreenshots.h"
#include "ui/foundation/dialogs/Factory.h"
#include "ui/presets/PresetFileWriter.h"

namespace
{
struct Shot
{
    const char* name;
    const char* recorded;                                   // the active slot's preset
    std::function<void (VortaneAudioProcessorEditor&)> open; // brings the dialog up
    const char* title;                                      // the title it must show
};

void answerNameDialog (VortaneAudioProcessorEditor& editor, const juce::String& name)
{
    editor.doSavePreset();

    if (auto* dialog = presetui::nameDialogOnTop (editor))
    {
        dialog->textField.setText (name, false);
        dialog->confirmButton.onClick();
    }
}
}

TEST (EditorPresetDialogScreenshot, EveryDialogAtOneAndTwoTimes)
{
    if (! uitest::prepareDisplay())
        GTEST_SKIP() << "needs a display";

    juce::ScopedJuceInitialiser_GUI gui;

    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    uitest::ManualFadeClock fadeClock;
    testsupport::TempFolder root;
    VortaneAudioProcessor processor (root.folder);
    testsupport::writeFile (root.folder.getChildFile ("User/Glass Pad.zav"), testsupport::presetText ({ { "depthOne", "0.3" } }));
    testsupport::writeFile (root.folder.getChildFile ("User/Taken.zav/inside.txt"), "a folder in the preset's place");

    const std::vector<Shot> shots {
        { "save-name", "Factory/Default", [] (auto& e) { e.doSavePreset(); }, "Save Preset" },
        { "save-overwrite", "User/Glass Pad", [] (auto& e) { answerNameDialog (e, "Glass Pad"); }, "Overwrite Preset" },
        { "notice-name-empty", "Factory/Default", [] (auto& e) { answerNameDialog (e, "   "); }, "Invalid Name" },
        { "notice-name-unusable", "Factory/Default", [] (auto& e) { answerNameDialog (e, "<*>"); }, "Invalid Name" },
        { "notice-not-saved", "Factory/Default", [] (auto& e) { answerNameDialog (e, "Taken"); }, "Preset not saved" },
        { "notice-save-failed", "Factory/Default",
          [] (auto& e)
          {
              // The notice of a parameter state that cannot be serialised, which no folder can cause.
              const auto notice = PresetFileWriter::noticeFor (7);
              ZavDialog::Factory::showConfirm (&e, notice.title, notice.message, "OK", {}, [] (int) {});
          },
          "Save Failed" },
        { "delete-question", "User/Glass Pad", [] (auto& e) { e.confirmAndDeleteCurrent(); }, "Delete Preset" },
        { "notice-delete-none", "", [] (auto& e) { e.confirmAndDeleteCurrent(); }, "Delete Preset" },
        { "notice-delete-factory", "Bass/Dark BBD Bass", [] (auto& e) { e.confirmAndDeleteCurrent(); }, "Delete Preset" },
        { "notice-delete-failed", "User/Gone",
          [] (auto& e)
          {
              e.confirmAndDeleteCurrent();

              if (auto* question = presetui::confirmOnTop (e))
                  question->okButton.onClick();
          },
          "Delete Preset" },
    };

    const auto folder = editortest::screenshotFolderNamed ("presets");

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        presetui::setSlotPresetPath (processor, 0, shot.recorded);

        editortest::ShellWindow shown (processor);
        auto* editor = shown.editor;
        ASSERT_NE (editor, nullptr);
        shot.open (*editor);

        // Every fade to its end: closed dialogs gone, the shown one fully drawn.
        fadeClock.advance (300.0);
        ASSERT_TRUE (testing_support::pumpUntil ([editor] { return presetui::dialogFadesDone (*editor); }));

        ASSERT_EQ (editor->dialogHosts.size(), 1u);
        auto* name = presetui::nameDialogOnTop (*editor);
        auto* confirm = presetui::confirmOnTop (*editor);
        ASSERT_TRUE (name != nullptr || confirm != nullptr);
        EXPECT_EQ ((name != nullptr ? name->titleLabel : confirm->titleLabel).getText(), shot.title);

        shown.writePictures (folder, shot.name);
    }
}

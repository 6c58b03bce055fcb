#pragma once

// Shared by the tests of saving and deleting presets in the editor: the dialogs on top of the
// editor as a user sees them (the name dialog, questions and notices), answered with real
// keys and clicks, and a picture of the preset folder to check that nothing else changed.

#include <set>

#include "tests/ui/XTestInput.h"
#include "tests/ui/editor/EditorPresetTestSupport.h"
#include "ui/presets/PresetNameContent.h"

namespace presetui
{
/** What a dialog on top of the editor shows. */
struct ShownDialog
{
    juce::String title, message, okText, cancelText;

    bool operator== (const ShownDialog& o) const
    {
        return title == o.title && message == o.message && okText == o.okText && cancelText == o.cancelText;
    }
};

inline std::ostream& operator<< (std::ostream& out, const ShownDialog& d)
{
    return out << "{" << d.title << " | " << d.message.replace ("\n", "\\n") << " | " << d.okText << " | " << d.cancelText << "}";
}

/** A notice with its single OK button. */
inline ShownDialog notice (const juce::String& title, const juce::String& message)
{
    return { title, message, "OK", "" };
}

/** The question or notice on top of an editor, when the top dialog is one and not closing. */
inline ZavDialog::ConfirmContent* confirmOnTop (VortaneAudioProcessorEditor& editor)
{
    auto* host = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor.topDialog.getComponent());
    return host != nullptr && ! host->isClosing() ? dynamic_cast<ZavDialog::ConfirmContent*> (host->dialogContent) : nullptr;
}

/** What the question or notice on top shows; empty when there is none. */
inline ShownDialog shownDialogOf (VortaneAudioProcessorEditor& editor)
{
    auto* confirm = confirmOnTop (editor);

    if (confirm == nullptr)
        return {};

    return { confirm->titleLabel.getText(), confirm->messageLabel.getText(), confirm->okButton.getButtonText(),
             confirm->cancelButton.isVisible() ? confirm->cancelButton.getButtonText() : juce::String() };
}

/** The name dialog on top of an editor, when it is not closing. */
inline ZavDialog::PresetNameContent* nameDialogOnTop (VortaneAudioProcessorEditor& editor)
{
    auto* host = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor.topDialog.getComponent());
    return host != nullptr && ! host->isClosing() ? dynamic_cast<ZavDialog::PresetNameContent*> (host->dialogContent) : nullptr;
}

/** True when no dialog of the editor is fading in or out (a closed one is gone by then). */
inline bool dialogFadesDone (VortaneAudioProcessorEditor& editor)
{
    return std::none_of (editor.dialogHosts.begin(), editor.dialogHosts.end(), [] (const auto& host)
    {
        auto* transition = dynamic_cast<nalvex::ui::ModalTransitionHost*> (host.get());
        return transition != nullptr && transition->isTimerRunning();
    });
}

/** Every file and folder below a folder (links not followed), as relative paths with the
    size of each file, so that a changed, added or removed entry shows. */
inline std::set<juce::String> folderPicture (const juce::File& folder)
{
    std::set<juce::String> entries;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        entries.insert (f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : " " + juce::String (f.getSize())));

    return entries;
}

struct PresetDialogFixture : PresetEditorFixture
{
    uitest::XTestInput input { uitest::XTestInput::Display::onlyPrivate };
    uitest::ManualFadeClock fadeClock;

    void SetUp() override
    {
        PresetEditorFixture::SetUp();

        if (IsSkipped())
            return;

        if (! input.isAvailable())
            GTEST_SKIP() << "needs the X test extension";

        clearPresets();
        addPreset ("Factory/Default", 0.25f, 0.75f);
        addPreset ("Bass/Dark BBD Bass", 0.6f, 0.4f);
        openEditor();
    }

    juce::File userFile (const juce::String& name) const { return presetFile ("User/" + name); }

    ZavDialog::PresetNameContent* nameDialog() const { return nameDialogOnTop (*editor); }
    ShownDialog shownDialog() const { return shownDialogOf (*editor); }
    ZavDialog::ConfirmContent* shownConfirm() const { return confirmOnTop (*editor); }

    /** Lets the dialog fades run to their end, so that a new dialog is drawn and answers
        clicks as a user meets it, and a closed one is gone. */
    void waitForDialog() { waitForDialogOf (*editor); }

    void waitForDialogOf (VortaneAudioProcessorEditor& e)
    {
        fadeClock.advance (300.0);
        EXPECT_TRUE (testing_support::pumpUntil ([&e] { return dialogFadesDone (e); }));
    }

    /** Opens the name dialog as the callout's save action does. */
    ZavDialog::PresetNameContent* openNameDialog()
    {
        editor->doSavePreset();
        waitForDialog();
        return nameDialog();
    }

    /** Clicks "Save Preset" in the preset callout and waits for the name dialog. */
    ZavDialog::PresetNameContent* openNameDialogFromCallout()
    {
        return clickActionInCallout (PresetRowKind::savePreset) ? nameDialog() : nullptr;
    }

    /** Clicks "Delete Current Preset" in the preset callout and waits for what it shows. */
    bool clickDeleteInCallout() { return clickActionInCallout (PresetRowKind::deleteCurrent); }

    bool clickActionInCallout (int kind)
    {
        const auto opened = openCallout();
        EXPECT_TRUE (opened) << "the callout did not open";
        const auto clicked = opened && clickRow (kind, {});
        EXPECT_TRUE (! opened || clicked) << "no action row";

        if (! clicked)
            return false;

        EXPECT_TRUE (testing_support::pumpUntil ([this] { return editor->topDialog != nullptr; })) << "no dialog opened";
        waitForDialog();
        return editor->topDialog != nullptr;
    }

    /** Presses Return with a real key in the name dialog and waits until it has answered. */
    void pressReturnInNameDialog() { pressOnDialog (uitest::XTestInput::returnKey); }

    /** Types a name over the suggested one in the open name dialog and presses Return, with
        real keys; waits until the name dialog has answered. */
    void typeNameAndReturn (const juce::String& name)
    {
        input.type (name);
        pressReturnInNameDialog();
    }

    /** Clicks a button of the top question or notice for real and waits until it has answered. */
    void clickDialogButton (bool ok)
    {
        if (auto* confirm = shownConfirm())
            answerTopDialog ([this, confirm, ok] { input.click (ok ? static_cast<juce::Component&> (confirm->okButton) : confirm->cancelButton); });
    }

    /** Presses a key with the top dialog in front and waits until the dialog has answered. */
    void pressOnDialog (unsigned long keysym)
    {
        answerTopDialog ([this, keysym] { input.press (keysym); });
    }

    void answerTopDialog (const std::function<void()>& action)
    {
        juce::Component::SafePointer<juce::Component> top (editor->topDialog.getComponent());
        action();
        EXPECT_TRUE (testing_support::pumpUntil ([this, top]
        {
            auto* host = dynamic_cast<nalvex::ui::ModalTransitionHost*> (top.getComponent());
            return host == nullptr || host->isClosing();
        })) << "the dialog did not answer";
        waitForDialog();
    }

    /** Closes every dialog at once, with no answer. */
    void closeAllDialogs()
    {
        closeDialogs();
        uitest::pumpMessages (20);
    }

    /** The preset rows of a callout built now, as path and label. */
    std::vector<std::pair<juce::String, juce::String>> listedPresets()
    {
        std::vector<std::pair<juce::String, juce::String>> listed;

        for (const auto& row : buildPresetCalloutRows (editor->presetCache, recordedPath()))
            if (row.kind == PresetRowKind::preset)
                listed.emplace_back (row.key, row.label);

        return listed;
    }

    bool isListed (const juce::String& path, const juce::String& label)
    {
        const auto listed = listedPresets();
        return std::find (listed.begin(), listed.end(), std::make_pair (path, label)) != listed.end();
    }
};
}

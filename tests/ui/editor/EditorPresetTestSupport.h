#pragma once

// Shared by the preset browsing tests of the main editor: a processor on a preset folder of
// the test's own, the editor in a real window on the private display, and the preset
// callout opened and clicked through the window as a user would.

#include <memory>

#include "processor/PresetLibrary.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/controls/ControlWindow.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/foundation/dialogs/ConfirmContent.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"
#include "ui/presets/PresetCalloutContent.h"

namespace presetui
{
/** Records a preset path for a slot, as a load or a restored project does. */
inline void setSlotPresetPath (VortaneAudioProcessor& processor, int slot, const juce::String& path)
{
    const std::scoped_lock lock (processor.stateMutex);
    processor.slotPresetPath[(size_t) (slot != 0 ? 1 : 0)] = path;
}

/** The editor of a processor whose preset folder belongs to the test. The folder holds the
    factory presets the processor installs; clearPresets() empties it for a fixture. */
struct PresetEditorFixture : ::testing::Test
{
    bool displayReady = uitest::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    testsupport::TempFolder root;
    std::unique_ptr<VortaneAudioProcessor> processor;
    std::unique_ptr<controls_test::ControlWindow> window;
    std::unique_ptr<VortaneAudioProcessorEditor> editor;

    void SetUp() override
    {
        if (! displayReady || ! uitest::hasDisplay())
            GTEST_SKIP() << "needs a display";

        processor = std::make_unique<VortaneAudioProcessor> (root.folder);
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
    }

    /** Removes every preset and folder below the root and makes an empty "User" folder. */
    void clearPresets() const
    {
        for (const auto& child : root.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            child.deleteRecursively();

        root.folder.getChildFile ("User").createDirectory();
    }

    juce::File presetFile (const juce::String& path) const { return root.folder.getChildFile (path + ".zav"); }

    /** A valid preset that sets the voice One depth (0..1) and the global mix. */
    void addPreset (const juce::String& path, float depth = 0.5f, float mix = 0.5f) const
    {
        testsupport::writeFile (presetFile (path), testsupport::presetText ({ { "depthOne", juce::String (depth).toRawUTF8() },
                                                                               { "mix", juce::String (mix).toRawUTF8() } }));
    }

    void openEditor()
    {
        window = std::make_unique<controls_test::ControlWindow>();
        editor = std::make_unique<VortaneAudioProcessorEditor> (*processor);
        window->window.setSize (editor->getWidth(), editor->getHeight());
        window->window.addAndMakeVisible (*editor);
        uitest::pumpMessages (20);
    }

    void closeEditor()
    {
        editor.reset();
        window.reset();
        uitest::pumpMessages (10);
    }

    //==============================================================================
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return window->pointIn (c, c.getLocalBounds().getCentre());
    }

    void click (juce::Component& c) { window->click (centreOf (c)); }

    juce::CallOutBox* calloutBox() const { return editor->presetCalloutBox.getComponent(); }

    ZavDialog::PresetCalloutContent* callout() const
    {
        auto* box = calloutBox();
        return box != nullptr ? dynamic_cast<ZavDialog::PresetCalloutContent*> (box->getChildComponent (0)) : nullptr;
    }

    /** Clicks the preset display and waits until the list stands in its place. */
    bool openCallout()
    {
        click (editor->presetDisplayButton);

        return testing_support::pumpUntil ([this]
        {
            auto* box = calloutBox();
            return box != nullptr && box->isShowing()
                && box->getPosition() == juce::Point<int> (editor->prevPresetButton.getX(), editor->presetDisplayButton.getBottom() + 6);
        });
    }

    int visibleRowOf (int kind, const juce::String& key) const
    {
        const auto& rows = callout()->rows;

        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == kind && rows[i].key == key)
                return (int) i;

        return -1;
    }

    /** Scrolls a row into view and clicks it with the mouse; false when there is no such row. */
    bool clickRow (int kind, const juce::String& key)
    {
        auto* content = callout();
        const auto row = content != nullptr ? visibleRowOf (kind, key) : -1;

        if (row < 0)
            return false;

        content->list.scrollToEnsureRowIsOnscreen (row);
        const auto at = window->pointIn (content->list, content->list.getRowPosition (row, true).getCentre());
        window->click (at);
        uitest::pumpMessages (20);
        return true;
    }

    bool clickPresetRow (const juce::String& path) { return clickRow (PresetRowKind::preset, path); }

    /** Waits until the last callout is gone for good. */
    bool waitUntilCalloutDeleted()
    {
        return testing_support::pumpUntil ([this]
        {
            for (int i = 0; i < editor->getNumChildComponents(); ++i)
                if (dynamic_cast<juce::CallOutBox*> (editor->getChildComponent (i)) != nullptr)
                    return false;

            return true;
        });
    }

    //==============================================================================
    juce::String recordedPath (int slot = -1) const
    {
        return processor->getSlotPresetPath (slot < 0 ? processor->activeSlot.load() : slot);
    }

    void setRecordedPath (const juce::String& path) const
    {
        setSlotPresetPath (*processor, processor->activeSlot.load(), path);
    }

    juce::String displayText() const { return editor->presetDisplayButton.getButtonText(); }

    /** The notice on top, when the top dialog is one: its title and message. */
    const ZavDialog::ConfirmContent* topNotice() const
    {
        auto* host = editor->topDialog.getComponent();
        return host != nullptr ? findConfirm (*host) : nullptr;
    }

    static const ZavDialog::ConfirmContent* findConfirm (juce::Component& c)
    {
        if (auto* confirm = dynamic_cast<const ZavDialog::ConfirmContent*> (&c))
            return confirm;

        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (auto* found = findConfirm (*c.getChildComponent (i)))
                return found;

        return nullptr;
    }

    /** Closes every dialog over the editor. */
    void closeDialogs()
    {
        while (auto* host = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor->topDialog.getComponent()))
            editor->releaseDialogHost (host);
    }
};
}

#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/SoftenBackgroundLayer.h"
#include "ui/foundation/ZavAaxAutomationEditor.h"
#include "ui/foundation/ZavUiShortcuts.h"

class VortaneAudioProcessor;

namespace ZavDialog
{
class EmbeddedDialogHost;
}

/** The plug-in window's content. It hosts the embedded dialogs over everything else. */
class VortaneAudioProcessorEditor : public zavAaxAutomation::Editor
{
public:
    explicit VortaneAudioProcessorEditor (VortaneAudioProcessor&);
    ~VortaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Takes the host over (the pointer is emptied), puts it over the whole editor and
        gives it the keyboard focus. An empty pointer does nothing. */
    void adoptDialogHost (std::unique_ptr<juce::Component>& host);

    /** Removes and deletes an adopted host; anything else does nothing. */
    void releaseDialogHost (ZavDialog::EmbeddedDialogHost* host);

    /** Restores the visibility rules and the stacking order of the editor's layers. */
    void refreshOverlayStack();

    /** Closes the preset callout when it is open. */
    void dismissPresetCallout();

    /** Repaints the shortcuts switch; called when another instance changed it. */
    void refreshShortcutsButton();

    static constexpr int designWidth = 848;
    static constexpr int designHeight = 640;

    std::vector<std::unique_ptr<juce::Component>> dialogHosts;
    std::atomic<int> openDialogCount { 0 };
    juce::Component::SafePointer<juce::Component> topDialog;
    juce::Component::SafePointer<juce::CallOutBox> presetCalloutBox;
    std::atomic<bool> isClosing { false };
    VortaneAudioProcessor& processorRef;
    std::unique_ptr<SoftenBackgroundLayer> backgroundLayer;
    zavUiShortcuts::Subscription shortcutSubscription;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneAudioProcessorEditor)
};

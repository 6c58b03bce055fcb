// The preset callout: the list of presets that drops down under the preset display, its
// opening and closing, and the callbacks that connect its rows to loading, saving, deleting
// and closing.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/presets/PresetCalloutContent.h"

namespace
{
constexpr juce::uint32 calloutReopenBlockMs = 220;
constexpr int calloutGapBelowDisplay = 6;
constexpr int calloutFadeInMs = 250;

using EditorPointer = juce::Component::SafePointer<VortaneAudioProcessorEditor>;
}

void VortaneAudioProcessorEditor::togglePresetCallout()
{
    if (isClosing)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    if (presetCalloutBox != nullptr)
    {
        dismissPresetCallout();
        calloutReopenTime = now + calloutReopenBlockMs;
        return;
    }

    // Blocked only while the reopen time lies at most the block ahead: a counter that
    // wrapped around, or a block armed long ago, never keeps the callout shut.
    const auto remaining = calloutReopenTime - now;

    if (calloutReopenTime == 0 || remaining == 0 || remaining > calloutReopenBlockMs)
        showPresetCalloutMenu();
}

void VortaneAudioProcessorEditor::showPresetCalloutMenu()
{
    // Under a dialog the list would take the modal state and the keys the dialog waits for.
    if (isClosing || openDialogCount.load() > 0)
        return;

    dismissStateContextMenu();

    if (! presetCacheValid)
        refreshPresetList();

    const auto recorded = processorRef.getSlotPresetPath (processorRef.activeSlot.load());
    auto rows = buildPresetCalloutRows (presetCache, recorded);
    const auto deleteEnabled = ! isFactoryPresetPath (recorded);
    const auto height = presetListHeightForRows (visiblePresetRows (rows, sectionExpansion).size());

    const EditorPointer safe (this);
    auto content = std::make_unique<ZavDialog::PresetCalloutContent> (
        std::move (rows), &sectionExpansion,
        [safe] { if (auto* e = safe.getComponent()) e->dismissPresetCallout(); },
        [safe] (const juce::String& path) { if (auto* e = safe.getComponent()) e->loadPresetByName (path); },
        [safe] { if (auto* e = safe.getComponent()) e->doSavePreset(); },
        [safe] { if (auto* e = safe.getComponent()) e->confirmAndDeleteCurrent(); },
        deleteEnabled);

    // The header buttons stay lit while the list is open.
    for (auto* button : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
        button->getProperties().set ("menuHoverLock", true);

    for (auto* button : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
        button->animateTo (1.0f);

    const auto left = prevPresetButton.getX();
    const auto width = nextPresetButton.getRight() - left;
    const auto top = presetDisplayButton.getBottom() + calloutGapBelowDisplay;
    content->setSize (width, height);

    auto* list = content.get();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), { left, top, width, 1 }, this);

    if (calloutLookAndFeel != nullptr)
        box.setLookAndFeel (calloutLookAndFeel.get());

    box.setArrowSize (0.0f);
    list->preferredWidth = juce::jmax (width, 1);
    box.addComponentListener (this);

    juce::Point<int> topLeft (left, top);

    if (auto* parent = box.getParentComponent())
        topLeft = parent->getLocalPoint (this, topLeft);

    box.setSize (width, height);
    box.setTopLeftPosition (topLeft);
    list->rememberedTopLeft = topLeft;

    // The box places itself once more after launching; put it back a moment later.
    juce::Timer::callAfterDelay (1, [safeBox = juce::Component::SafePointer<juce::CallOutBox> (&box), topLeft]
    {
        if (auto* b = safeBox.getComponent())
            b->setTopLeftPosition (topLeft);
    });

    box.setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, calloutFadeInMs);

    presetCalloutBox = &box;
    refreshOverlayStack();
}

void VortaneAudioProcessorEditor::dismissPresetCallout()
{
    if (! isOnMessageThreadElsePost (&VortaneAudioProcessorEditor::dismissPresetCallout))
        return;

    if (auto* box = presetCalloutBox.getComponent())
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
        box->removeComponentListener (this);

        // The framework closes a dismissed box on a later message. Hidden now, it never
        // shows a frame in the framework's own look in between.
        box->setVisible (false);
        box->setLookAndFeel (nullptr);
        box->dismiss();
    }

    presetCalloutBox = nullptr;

    for (auto* button : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
        button->getProperties().remove ("menuHoverLock");

    if (isClosing)
    {
        for (auto* button : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
            button->repaint();
    }
    else
    {
        resetPresetBarHover();
    }
}

// Preset list, stepping and loading: the editor's cached list of preset paths, the browsing
// order that '<' and '>' walk through, and the one operation that loads a preset into the
// active slot.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/foundation/dialogs/Factory.h"

void VortaneAudioProcessorEditor::refreshPresetList()
{
    if (presetLibrary == nullptr)
        return;

    presetCache = buildPresetCache (presetLibrary->getAllPresetPaths());
    presetCacheValid = true;
}

std::vector<juce::String> VortaneAudioProcessorEditor::buildPresetNavigationOrder()
{
    return buildPresetBrowsingOrder (presetCache);
}

void VortaneAudioProcessorEditor::stepPreset (int direction)
{
    if (! presetCacheValid)
        refreshPresetList();

    if (presetLibrary == nullptr || presetCache.empty())
        return;

    const auto order = buildPresetNavigationOrder();

    if (order.empty())
        return;

    const auto recorded = processorRef.getSlotPresetPath (processorRef.activeSlot.load());
    loadPresetByName (presetStepTarget (order, recorded, direction));
}

//==============================================================================
void VortaneAudioProcessorEditor::loadPresetByName (const juce::String& path)
{
    const std::lock_guard<RecursivePriorityMutex> lock (processorRef.stateMutex);

    if (presetLibrary == nullptr)
        return;

    auto p = path.trim();

    if (p.isEmpty())
        p = defaultPresetPath;

    const auto file = presetLibrary->resolvePresetFile (p);

    if (presetCalloutBox != nullptr)
        dismissPresetCallout();

    auto* bypass = processorRef.parameters.getParameter (bypassParameterId);
    const auto bypassBefore = bypass != nullptr && bypass->getValue() > 0.5f ? 1.0f : 0.0f;
    const auto slot = processorRef.activeSlot.load() != 0 ? 1 : 0;

    // The load changes dozens of parameters; none of them may mark the slot as changed.
    processorRef.raiseDirtySuppressDeadline (250);

    if (! presetLibrary->loadPresetFile (file))
    {
        ZavDialog::Factory::showConfirm (this, "Preset not loaded", "We couldn't load this preset. Please try again.",
                                         "OK", {}, [] (int) {});
        return;
    }

    if (bypass != nullptr && ! (bypass->getValue() == bypassBefore))
        bypass->setValueNotifyingHost (bypassBefore);

    flashPresetDisplay();
    refreshOverlayStack();

    {
        const std::lock_guard<RecursivePriorityMutex> recordLock (processorRef.stateMutex);

        if (processorRef.slotPresetPath[(size_t) slot] != p)
        {
            processorRef.slotPresetPath[(size_t) slot] = p;
            processorRef.signalStateChange();
        }

        processorRef.captureSlotBaseline (slot);
    }

    auto& tree = processorRef.parameters;

    if (auto* vintage = tree.getRawParameterValue ("vintage"))
        refreshVintageButton (vintage->load() > 0.5f ? 1 : 0);

    if (auto* mode = tree.getRawParameterValue ("safeLimiterMode"))
        refreshSafeLimiterButton (juce::jlimit (0, 2, (int) mode->load()));

    presetDisplayButton.animateTo (0.0f);
    refreshPresetDisplay();
}

void VortaneAudioProcessorEditor::flashPresetDisplay()
{
    presetFlashOverlay.setBounds (presetDisplayButton.getBounds());
    presetFlashOverlay.toFront (false);
    startOverlayFlash (presetFlashOverlay, 50, 300, 1);
}

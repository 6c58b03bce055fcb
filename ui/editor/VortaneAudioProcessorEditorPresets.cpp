// Preset list, stepping and loading: the editor's list of the presets that load (listed by
// its PresetListScanner, on a thread of the scanner's own for a large library), the browsing
// order that '<' and '>' walk through, and the one operation that loads a preset into the
// active slot.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/foundation/dialogs/Factory.h"
#include "ui/presets/PresetCalloutContent.h"

void VortaneAudioProcessorEditor::refreshPresetList()
{
    if (presetLibrary == nullptr)
        return;

    if (presetListScanner == nullptr)
        presetListScanner = std::make_unique<PresetListScanner> ([this] (PresetListing listing) { showPresetListing (std::move (listing)); });

    // While the first list is on its way, asking for it again does not start it over.
    if (! presetCacheValid && presetListScanner->isListing())
        return;

    // A small library is listed at once; a large one's list arrives later, and the list
    // shown until then stays.
    if (auto listing = presetListScanner->refresh (*presetLibrary))
        showPresetListing (std::move (*listing));
}

void VortaneAudioProcessorEditor::showPresetListing (PresetListing listing)
{
    presetCache = std::move (listing.cache);
    presetOrder = std::move (listing.order);
    presetCacheValid = true;

    if (isClosing)
        return;

    // A list opened while its presets were still being listed shows them now.
    if (auto* box = presetCalloutBox.getComponent())
    {
        const auto recorded = processorRef.getSlotPresetPath (processorRef.activeSlot.load());

        for (auto* child : box->getChildren())
            if (auto* content = dynamic_cast<ZavDialog::PresetCalloutContent*> (child))
                content->showRows (buildPresetCalloutRows (presetCache, recorded));
    }

    refreshPresetDisplay();
}

std::vector<juce::String> VortaneAudioProcessorEditor::buildPresetNavigationOrder()
{
    return presetOrder;
}

void VortaneAudioProcessorEditor::forgetPreset (const juce::String& path)
{
    const auto listed = [&path] (const PresetEntry& e) { return e.path == path; };
    presetCache.erase (std::remove_if (presetCache.begin(), presetCache.end(), listed), presetCache.end());
    presetOrder.erase (std::remove (presetOrder.begin(), presetOrder.end(), path), presetOrder.end());
}

void VortaneAudioProcessorEditor::stepPreset (int direction)
{
    if (! presetCacheValid)
        refreshPresetList();

    // Until the list has arrived there is nothing to step through.
    if (presetLibrary == nullptr || ! presetCacheValid || presetOrder.empty())
        return;

    const auto order = presetOrder;
    const auto n = (int) order.size();
    const auto recorded = processorRef.getSlotPresetPath (processorRef.activeSlot.load());
    const auto from = findPresetInBrowsingOrder (order, recorded);
    const auto step = direction < 0 ? -1 : 1;

    // A preset damaged since it was listed is passed over, and leaves the list.
    for (int k = 1; k <= juce::jmax (1, n - 1); ++k)
    {
        const auto& target = order[(size_t) (((from + step * k) % n + n) % n)];

        if (tryLoadPreset (target))
            return;

        forgetPreset (target);
    }

    ZavDialog::Factory::showConfirm (this, "Preset not loaded", "We couldn't load this preset. Please try again.",
                                     "OK", {}, [] (int) {});
}

//==============================================================================
void VortaneAudioProcessorEditor::loadPresetByName (const juce::String& path)
{
    if (tryLoadPreset (path))
        return;

    forgetPreset (path.trim());
    ZavDialog::Factory::showConfirm (this, "Preset not loaded", "We couldn't load this preset. Please try again.",
                                     "OK", {}, [] (int) {});
}

bool VortaneAudioProcessorEditor::tryLoadPreset (const juce::String& path)
{
    const std::lock_guard<RecursivePriorityMutex> lock (processorRef.stateMutex);

    if (presetLibrary == nullptr)
        return true;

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
        return false;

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
    return true;
}

void VortaneAudioProcessorEditor::flashPresetDisplay()
{
    presetFlashOverlay.setBounds (presetDisplayButton.getBounds());
    presetFlashOverlay.toFront (false);
    startOverlayFlash (presetFlashOverlay, 50, 300, 1);
}

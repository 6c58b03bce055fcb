// The A/B slot menu: copy the slot to the other one, copy and paste its state through the
// process-wide clipboard, reset it to the defaults.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include <mutex>

#include "processor/SlotTree.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/StateClipboard.h"
#include "ui/editor/ZavStateMenu.h"

namespace
{
using EditorRef = juce::Component::SafePointer<VortaneAudioProcessorEditor>;

// Every value above zero becomes 1 and the rest, negatives included, become 0, so the result stays
// within the two per-slot entries.
size_t slotIndex (int slot) noexcept { return slot > 0 ? 1 : 0; }

// A path of nothing but spaces counts as empty. Copy and paste both go through here, so a slot
// pasted from the clipboard gets a usable path even if none was recorded.
juce::String presetPathOrDefault (const juce::String& path)
{
    const auto trimmed = path.trim();
    return trimmed.isEmpty() ? juce::String (defaultPresetPath) : trimmed;
}

/** What every successful row does last: show it, and point at the slot it changed. */
void showSlotChanged (VortaneAudioProcessorEditor& editor, int slot)
{
    editor.refreshPresetDisplay();
    editor.repaint();
    editor.highlightStateButton (slot);
}

// A failed copy leaves the display and the highlight as they were. The menu passes s and 1 - s, so
// slot 0 is copied to 1 and slot 1 to 0.
void copyToOther (VortaneAudioProcessorEditor& editor, int from, int to)
{
    if (editor.processorRef.copySlot (from, to))
        showSlotChanged (editor, to);
}

// The state is fetched before the clipboard is touched, so a failed read keeps whatever was copied
// earlier.
void copyState (VortaneAudioProcessorEditor& editor, int slot)
{
    auto& processor = editor.processorRef;
    juce::MemoryBlock block;

    if (! processor.getSlotState (slot, block))
        return;

    {
        auto& clipboard = stateClipboard();
        // One lock covers all the fields, so a paste from another editor cannot combine the state
        // of one copy with the path or baseline of another.
        const std::scoped_lock clipboardLock (clipboard.lock);

        clipboard.state = std::move (block);
        clipboard.presetPath = presetPathOrDefault (processor.getSlotPresetPath (slot));
        clipboard.modified = processor.dirtyMask[slotIndex (slot)].load() != 0;
        clipboard.baselineValid = processor.baselineValid[slotIndex (slot)].load();
        processor.getSlotBaseline (slot, clipboard.baseline);
    }

    editor.highlightStateButton (slot);
}

// The clipboard is copied out and its lock released before the processor is changed, so other
// editors do not wait on it while the state is applied.
void pasteState (VortaneAudioProcessorEditor& editor, int slot)
{
    juce::MemoryBlock state;
    juce::String presetPath;
    bool modified = false, baselineValid = false;
    std::vector<float> baseline;

    {
        auto& clipboard = stateClipboard();
        const std::scoped_lock clipboardLock (clipboard.lock);
        state = clipboard.state;
        presetPath = clipboard.presetPath;
        modified = clipboard.modified;
        baselineValid = clipboard.baselineValid;
        baseline = clipboard.baseline;
    }

    auto& processor = editor.processorRef;

    // The check is repeated here because the clipboard may have changed since the menu enabled its
    // paste row. If either step fails, the preset details and the display are left alone.
    if (! processor.isValidSlotState (state) || ! processor.setSlotState (slot, state))
        return;

    // Which parameters differed is not kept: a modified slot comes back with one mask bit.
    processor.setSlotPresetInfo (slot, presetPathOrDefault (presetPath), modified ? 1u : 0u, baselineValid, baseline);
    showSlotChanged (editor, slot);
}

void resetToDefault (VortaneAudioProcessorEditor& editor, int slot)
{
    auto& processor = editor.processorRef;
    const auto s = slotIndex (slot);
    auto done = false;

    {
        // Held until the path, baseline and dirty mask agree with the new state, so another holder
        // of this mutex does not see a half-reset slot.
        const std::scoped_lock stateLock (processor.stateMutex);

        auto tree = processor.parameters.copyState();
        writeDefaultValuesIntoTree (tree, processor.parameters);
        removeNonSlotState (tree);

        // An invalid tree gives an empty block, which the next test treats as failure; the slot
        // then keeps its old contents.
        const auto block = tree.isValid() ? encodeSnapshot (tree) : juce::MemoryBlock();

        if (! block.isEmpty() && processor.setSlotState ((int) s, block))
        {
            // The baseline of a slot that is not active is marked invalid; the active slot gets a
            // freshly captured one.
            if (s != slotIndex (processor.activeSlot.load()))
                processor.baselineValid[s].store (false);
            else
                processor.captureSlotBaseline ((int) s);

            processor.slotPresetPath[s] = defaultPresetPath;
            processor.dirtyMask[s].store (0);
            processor.signalStateChange();
            done = true;
        }
    }

    // The result is carried out of the inner scope so that the display work runs after the state
    // mutex is released.
    if (done)
        showSlotChanged (editor, (int) s);
}

/** A row action that does nothing once the editor has gone. */
std::function<void()> rowAction (VortaneAudioProcessorEditor& editor, std::function<void (VortaneAudioProcessorEditor&)> action)
{
    // A menu row can outlive the editor, so the action holds a SafePointer, which turns null on
    // deletion, and also stops when the editor is closing.
    return [safe = EditorRef (&editor), action = std::move (action)]
    {
        if (auto* e = safe.getComponent(); e != nullptr && ! e->isClosing)
            action (*e);
    };
}
}

void VortaneAudioProcessorEditor::showStateContextMenuForSlot (int slot, BarButton& anchor)
{
    if (isClosing)
        return;

    // An open menu is dismissed, but the method goes on and opens a new one for the requested
    // slot.
    if (auto* open = stateMenuBox.getComponent(); open != nullptr && open->isShowing())
        dismissStateContextMenu();

    if (presetCalloutBox.getComponent() != nullptr)
    {
        dismissPresetCallout();
        presetCalloutBox = nullptr;
    }

    juce::MemoryBlock clipboardState;

    {
        auto& clipboard = stateClipboard();
        const std::scoped_lock clipboardLock (clipboard.lock);
        clipboardState = clipboard.state;
    }

    const auto canPaste = processorRef.isValidSlotState (clipboardState);
    const auto s = slot > 0 ? 1 : 0;

    auto menu = std::make_unique<ZavDialog::ZavStateMenu> (s);

    menu->setupButton (menu->copyOtherButton,
                       rowAction (*this, [s] (auto& e) { copyToOther (e, s, 1 - s); }), true, true, false, false);
    menu->setupButton (menu->copyStateButton,
                       rowAction (*this, [s] (auto& e) { copyState (e, s); }), false, false, false, false);
    menu->setupButton (menu->pasteStateButton,
                       rowAction (*this, [s] (auto& e) { pasteState (e, s); }), false, false, false, false);
    menu->pasteStateButton.setEnabled (canPaste);
    menu->setupButton (menu->resetButton,
                       rowAction (*this, [s] (auto& e) { resetToDefault (e, s); }), false, false, true, true);

    menu->onDismiss = [safe = EditorRef (this)]
    {
        if (auto* e = safe.getComponent())
            e->dismissStateContextMenu();
    };

    menu->setOpaque (false);
    // The content needs its size before the launch, because the call-out box is laid out around
    // it. The factor 4 matches the four rows set up above and must change with them.
    menu->setSize (ZavDialog::ZavStateMenu::menuWidth, 4 * ZavDialog::ZavStateMenu::rowHeight);

    auto& box = launchCallOutBelow (std::move (menu), anchor);
    stateMenuBox = &box;
    refreshOverlayStack();
}

juce::CallOutBox& VortaneAudioProcessorEditor::launchCallOutBelow (std::unique_ptr<juce::Component> content, juce::Component& anchor)
{
    // Taken before the move, since the box then owns the content and the unique_ptr is null.
    auto* shown = content.get();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), getLocalArea (&anchor, anchor.getLocalBounds()).translated (0, -12), this);

    if (calloutLookAndFeel != nullptr)
        box.setLookAndFeel (calloutLookAndFeel.get());

    box.setArrowSize (0.0f);
    box.addComponentListener (this);

    // The rows' edges on whole pixels at every interface scale (multiples of 1/4): on a
    // fraction of a pixel two neighbouring rows blend into a seam.
    const auto topLeft = box.getPosition() + shown->getPosition();
    // Rounds to the nearest multiple of 4, which any multiple of 1/4 scales to a whole pixel. A
    // content edge at 131 becomes 132, so the box moves by 1; at scale 1.25 that edge lands on 165
    // instead of 163.75.
    const auto snapped = [] (int v) { return juce::roundToInt (v / 4.0) * 4; };
    box.setTopLeftPosition (box.getPosition() + juce::Point<int> (snapped (topLeft.x), snapped (topLeft.y)) - topLeft);

    // The animator's fadeIn does nothing for a component that is already visible and fully opaque,
    // so the box must be transparent first.
    box.setAlpha (0.0f);
    box.toFront (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, 250);
    return box;
}

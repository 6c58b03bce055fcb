// Buttons: the click flash, and what each header, panel and voice button does.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/EditorLinks.h"

namespace
{
// Turns button clicks into a short flash and an action. buttonClicked is the entry point, and the
// keyboard code also calls it directly. It first flashes the clicked button through one shared
// overlay, then compares the button's address to pick a branch. Branches that change a parameter
// write it as a complete host gesture and then, where the look depends on it, read the value back.
// Work that depends on a toggle's own attachment is put off by a timer, because the order of the
// two is not fixed.
juce::Random& threadRandom()
{
    thread_local juce::Random random;
    return random;
}
}

// A single overlay serves every button, so a new click takes the flash away from the button that
// had it. Shape, parent and bounds are copied from the button before the animation starts.
void VortaneAudioProcessorEditor::flashButton (BarButton& b, int runs)
{
    auto& overlay = clickFlashOverlay;

    overlay.fillColour = juce::Colours::white;
    overlay.cornerRadius = b.cornerRadius;
    overlay.roundTopLeft = b.roundTopLeft;
    overlay.roundTopRight = b.roundTopRight;
    overlay.roundBottomLeft = b.roundBottomLeft;
    overlay.roundBottomRight = b.roundBottomRight;
    overlay.repaint();

    // The button's bounds are relative to its parent, so the overlay has to be a child of that
    // same parent before setBounds below, or it would land in the wrong place.
    if (auto* parent = b.getParentComponent(); parent != nullptr && overlay.getParentComponent() != parent)
    {
        if (auto* old = overlay.getParentComponent())
            old->removeChildComponent (&overlay);

        overlay.setVisible (true);
        parent->addAndMakeVisible (overlay);
    }

    overlay.setBounds (b.getBounds());
    overlay.toFront (false);
    startOverlayFlash (overlay, 60, 260, runs);

    // Over the header the flash stays below the call-out boxes and an open dialog.
    if (overlay.getParentComponent() == this)
        refreshOverlayStack();
}

// Resets the whole animation state, so a flash started during another begins again from alpha 0.
// The button flash passes 60 ms in and 260 ms out, with a peak alpha of 0.4.
void VortaneAudioProcessorEditor::startOverlayFlash (EphemeralOverlay& overlay, int fadeInMs, int fadeOutMs, int runs)
{
    overlay.mode = 0;
    overlay.fadeInMs = fadeInMs;
    overlay.fadeOutMs = fadeOutMs;
    overlay.repeatsLeft = runs;
    overlay.targetAlpha = 0.4f;
    overlay.startAlpha = 0.0f;
    overlay.phaseSeconds = 0.0f;
    overlay.fadingOut = 0;
    overlay.setAlpha (0.0f);
    overlay.setVisible (true);
    // False leaves the keyboard focus where it is.
    overlay.toFront (false);
    overlay.startTimer (16);
}

// Flashes a slot button twice. A slot other than 0 or 1, such as the -1 passed after a refused
// copy, stands for the inactive slot: with slot 0 active, -1 becomes 1 and B flashes.
void VortaneAudioProcessorEditor::highlightStateButton (int slot)
{
    if (slot != 0 && slot != 1)
        slot = processorRef.activeSlot.load() == 0 ? 1 : 0;

    flashButton (slot == 0 ? slotAButton : slotBButton, 2);
}

// Keeps exactly one of the two buttons lit, and calls setActive only on a button whose state
// differs. For slot 0, A must be active and B must not; other values light B.
void VortaneAudioProcessorEditor::showSlotButtonsActive (int slot)
{
    const auto aActive = slot == 0;

    if (slotAButton.active != aActive)
        slotAButton.setActive (aActive);

    if (slotBButton.active == aActive)
        slotBButton.setActive (! aActive);
}

// Takes the value in the parameter's own units and normalises it for the host. The begin and end
// calls must stay paired around the write so that the host sees one complete edit. An unknown ID
// does nothing.
void VortaneAudioProcessorEditor::writeParameterAsGesture (const juce::String& parameterID, float plainValue)
{
    if (auto* parameter = processorRef.parameters.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

// The editor may be deleted before the timer fires, hence the safe pointer, and it may be closing
// while it still exists, hence the second test.
void VortaneAudioProcessorEditor::scheduleRateUnitFollowUp (int voice)
{
    // The toggle's attachment writes the parameter; this may run before it, so look later.
    juce::Timer::callAfterDelay (1, [safe = juce::Component::SafePointer<VortaneAudioProcessorEditor> (this), voice]
    {
        if (auto* editor = safe.getComponent(); editor != nullptr && ! editor->isClosing)
        {
            editor->setRateUnitText (voice);
            editor->refreshRateSliderAttachment (voice);
        }
    });
}

// The info and bypass buttons have no branch here: they get only the flash, and their work is done
// by onClick and by the parameter attachment.
void VortaneAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (isClosing)
        return;

    // A bound button also reports its parameter moving as a click: no flash for that.
    if (auto* bar = dynamic_cast<BarButton*> (button); bar != nullptr && bar != &presetDisplayButton && ! bar->isParameterEcho())
        flashButton (*bar, 1);

    auto& tree = processorRef.parameters;

    if (button == &randomiseButton)
    {
        processorRef.randomiseParameters (threadRandom());
    }
    else if (button == &lockButton)
    {
        if (presetLibrary != nullptr)
            presetLibrary->controlsLocked.store (! presetLibrary->controlsLocked.load());

        refreshLockButton();

        // Other editors of this processor refresh their LOCK look on any broadcast.
        processorRef.sendChangeMessage();
    }
    else if (button == &slotAButton || button == &slotBButton)
    {
        const auto toA = button == &slotAButton;

        if (toA)
            processorRef.selectSlotA();
        else
            processorRef.selectSlotB();

        // As clicked, even when the processor refused the switch.
        showSlotButtonsActive (toA ? 0 : 1);
        refreshPresetDisplay();
    }
    else if (button == &prevPresetButton || button == &nextPresetButton)
    {
        stepPreset (button == &nextPresetButton ? 1 : -1);
    }
    else if (button == &presetDisplayButton)
    {
        togglePresetCallout();
    }
    else if (button == &manualButton)
    {
        EditorLinks::open (EditorLinks::manualAddress);
    }
    else if (button == &websiteButton)
    {
        EditorLinks::open (EditorLinks::websiteAddress);
    }
    else if (button == &shortcutsButton)
    {
        // Bit 0 alone holds on or off, so it is masked out before being inverted: 3 turns the
        // shortcuts off, 2 turns them on.
        setShortcutsEnabled (processorRef, (processorRef.uiShortcutsEnabled.load() & 1) == 0);
        refreshShortcutsButton();
    }
    else if (button == &devOneButton)
    {
        refreshDevModeButton (devOneButton, "ONE", 1);
    }
    else if (button == &devTwoButton)
    {
        refreshDevModeButton (devTwoButton, "TWO", 1);
    }
    else if (button == &svTptButton)
    {
        applySvTptButtonLook();
    }
    else if (button == &waveformOneButton || button == &waveformTwoButton)
    {
        const auto* id = button == &waveformOneButton ? "waveformOne" : "waveformTwo";

        if (auto* value = tree.getRawParameterValue (id))
        {
            // Rounding and clamping come first so that the step starts from a whole number in 0 to
            // 4. A value of 2 goes to 3, and 4 wraps to 0.
            const auto current = juce::jlimit (0, 4, (int) std::round (value->load()));
            writeParameterAsGesture (id, (float) (current == 4 ? 0 : current + 1));
        }
    }
    else if (button == &vintageButton)
    {
        if (auto* value = tree.getRawParameterValue ("vintage"))
        {
            writeParameterAsGesture ("vintage", value->load() > 0.5f ? 0.0f : 1.0f);
            // The write updates the raw value before it returns, so this load already sees the new
            // state.
            refreshVintageButton ((int) value->load());
        }
    }
    else if (button == &safeLimiterButton)
    {
        if (auto* value = tree.getRawParameterValue ("safeLimiterMode"))
        {
            // Cycles through three modes: 0 to 1, 1 to 2, and 2 back to 0.
            writeParameterAsGesture ("safeLimiterMode", (float) (((int) value->load() + 1) % 3));
            refreshSafeLimiterButton ((int) value->load());
        }
    }
    else if (button == &timeOneButton || button == &timeTwoButton)
    {
        scheduleRateUnitFollowUp (button == &timeOneButton ? 0 : 1);
    }
}

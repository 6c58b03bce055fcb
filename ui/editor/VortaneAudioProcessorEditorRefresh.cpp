// Refresh: parameter changes from any thread become flags that the editor's poller turns
// into one message-thread refresh; change broadcasts refresh the preset name; the look
// refreshers of the panel buttons, the waveform glyphs and the width fader.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/Palette.h"

namespace
{
// Keeps the editor's look in step with the processor along three paths. Parameter callbacks only
// store bypass flags and poke the poller, and handleAsyncUpdate then re-reads the current values
// and updates the controls; processor broadcasts lead to changeListenerCallback; tick compares the
// mono state, which has no parameter callback here. The shown bypass state, shown mono state and
// last change count record what is already on screen, so fades and redraws start on a real change.
// The button refreshers can be repeated at will, and the preset loader calls some of them
// directly.
const juce::Colour onFill { 0xff64c6b1 };
const juce::Colour onHover { 0xff81d4c3 };
const juce::Colour offHover { 0xff4c4c4c };

// The refreshers run on many events that leave the text as it was; the comparison spares the
// button a text change and a repaint.
void setTextIfDifferent (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}

// Callers pass the complete set of colours for a state, so nothing of the previous state's look
// stays behind.
void setLook (BarButton& button, juce::Colour fill, juce::Colour text, juce::Colour hover)
{
    button.setCustomColours (fill, text);
    button.setCustomHoverColour (hover);
    button.setHoverOutline (false);
}

/** An overlay's held fade to a target alpha, or its fade out to hidden. */
void fadeHeld (EphemeralOverlay& overlay, bool show, float target)
{
    if (show)
    {
        // A fade already heading for this target, or settled on it, is left alone; starting over
        // would reset its phase on each repeated call.
        if (overlay.isVisible() && overlay.mode == 1 && overlay.targetAlpha == target)
            return;

        overlay.mode = 1;
        overlay.fadeInMs = 250;
        overlay.fadeOutMs = 0;
        overlay.targetAlpha = target;
        // Starts from the present alpha, so showing an overlay that is halfway through fading out
        // continues from there without a jump.
        overlay.startAlpha = overlay.getAlpha();
        overlay.phaseSeconds = 0.0f;
        overlay.fadingOut = 0;
        overlay.setVisible (true);
        overlay.toFront (false);
        overlay.startTimer (16);
        return;
    }

    overlay.fadeOutMs = 250;
    overlay.startAlpha = overlay.getAlpha();

    // An overlay that is hidden or practically transparent has nothing to fade, so it is settled
    // as hidden at once, without a timer.
    if (overlay.isVisible() && overlay.getAlpha() > 0.001f)
    {
        overlay.mode = 2;
        overlay.phaseSeconds = 0.0f;
        overlay.fadingOut = 1;
        overlay.startTimer (16);
    }
    else
    {
        // Stopped first, so that a fade still in progress cannot change the alpha again
        // afterwards.
        overlay.stopTimer();
        overlay.setAlpha (0.0f);
        overlay.setVisible (false);
    }
}

/** Stops a slider's value readout where it is, leaving its caption to the caller. */
void endReadout (InteractiveSlider& slider)
{
    slider.stopTimer();
    // Idle is the state refreshWidthEnablement looks for before it writes the caption, so this
    // hands the caption back to it.
    slider.readoutState = InteractiveSlider::idle;
    slider.valueAlpha = 0.0f;
}
}

//==============================================================================
void VortaneAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // This may run off the message thread, so nothing below touches a component; it only sets
    // flags and pokes.
    if (isClosing)
        return;

    if (parameterID == bypassParameterId)
    {
        // The value is stored before the pending flag. In the other order the handler could clear
        // the flag, read the old value and miss the change.
        bypassState.store (newValue > 0.5f);
        bypassPending.store (true);
        rtAsync.poke();
        return;
    }

    // The parameters whose change alters a button's look or a rate slider's binding. The handler
    // re-reads all of them, so the poke need not say which one moved; any other ID is ignored.
    for (auto* id : { "timeOne", "timeTwo", "waveformOne", "waveformTwo", "vintage", "safeLimiterMode" })
    {
        if (parameterID == id)
        {
            rtAsync.poke();
            return;
        }
    }
}

void VortaneAudioProcessorEditor::handleAsyncUpdate()
{
    if (isClosing)
        return;

    // Tests and clears in one step, so a change arriving after this line sets the flag again and
    // is handled by the next refresh.
    if (bypassPending.exchange (false))
    {
        const auto state = bypassState.load();

        // Bypass switched on and off again between two refreshes ends where it began and starts no
        // fade.
        if (state != shownBypassState)
        {
            // Recorded before refreshOverlayStack runs below, because that method reads it to
            // decide whether the dim should be showing.
            shownBypassState = state;

            if (state)
            {
                bypassDimOverlay.toFront (false);
                fadeHeld (bypassDimOverlay, true, 0.8f);

                // The dim was just raised to the front, so an open info panel has to be lifted
                // over it again.
                if (infoPanel.isVisible())
                    infoPanel.toFront (false);
            }
            else
            {
                fadeHeld (bypassDimOverlay, false, 0.8f);
            }

            // Raising the dim or the info panel may have covered an open dialog; with none open
            // this does nothing.
            bringDialogForward();
        }
    }

    setRateUnitText (0);
    setRateUnitText (1);
    // Returns early if the slider is already bound to the right parameter, so calling it on every
    // refresh is cheap. A slider being dragged is rebound after its release.
    refreshRateSliderAttachment (0);
    refreshRateSliderAttachment (1);

    auto& tree = processorRef.parameters;

    // The tree returns null for an ID it does not hold; the button then keeps its present look.
    if (auto* value = tree.getRawParameterValue ("waveformOne"))
        refreshWaveformButton (waveformOneButton, value->load());

    if (auto* value = tree.getRawParameterValue ("waveformTwo"))
        refreshWaveformButton (waveformTwoButton, value->load());

    if (auto* value = tree.getRawParameterValue ("vintage"))
        refreshVintageButton (value->load() > 0.5f ? 1 : 0);

    if (auto* value = tree.getRawParameterValue ("safeLimiterMode"))
        refreshSafeLimiterButton ((int) value->load());

    refreshWidthEnablement();
    // Runs after the steps above, since the mono cover may have been raised by them.
    refreshOverlayStack();
}

void VortaneAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &processorRef || isClosing)
        return;

    // Lock and shortcuts are refreshed on every broadcast from the processor, before the counter
    // check, so they update even when the counter has not moved.
    refreshLockButton();
    refreshShortcutsButton();

    const auto count = processorRef.changeCounter.load();

    // An unchanged counter means the slot and preset name were already refreshed for this state.
    if (count == lastChangeCount)
        return;

    lastChangeCount = count;

    // A slot switched by the host's state restore or by another editor shows here as well.
    showSlotButtonsActive (processorRef.activeSlot.load() != 0 ? 1 : 0);
    refreshPresetDisplay();
    refreshOverlayStack();
    repaint();
}

//==============================================================================
void VortaneAudioProcessorEditor::refreshPresetDisplay()
{
    const auto slot = processorRef.activeSlot.load() != 0 ? 1 : 0;
    juce::String recorded;

    {
        // Held only while the string is copied; a preset load writes this path under the same
        // mutex.
        const std::lock_guard<RecursivePriorityMutex> lock (processorRef.stateMutex);
        recorded = processorRef.slotPresetPath[(size_t) slot];
    }

    auto p = recorded.trim();

    if (p.isEmpty())
        p = defaultPresetPath;

    if (presetCacheValid && ! presetCache.empty())
    {
        // Two presets whose paths differ only in letter case each show their own name.
        auto entry = std::find_if (presetCache.begin(), presetCache.end(), [&p] (const PresetEntry& e) { return e.path == p; });

        // The second pass ignores case and takes over the list's spelling: a recorded "pads/warm"
        // shows as "Pads/Warm" if that is how it is listed.
        if (entry == presetCache.end())
            entry = std::find_if (presetCache.begin(), presetCache.end(),
                                  [&p] (const PresetEntry& e) { return e.path.equalsIgnoreCase (p); });

        // A preset missing from the list keeps its own name as long as its file exists; otherwise
        // the default preset's name is shown.
        if (entry != presetCache.end())
            p = entry->path;
        else if (presetLibrary == nullptr || ! presetLibrary->resolvePresetFile (p).existsAsFile())
            p = defaultPresetPath;
    }

    if (p.isEmpty())
        p = defaultPresetPath;

    juce::String folder, name;

    // If the path does not split into folder and name, the whole path serves as the name.
    if (! presetDisplayNameFromPath (p, folder, name))
        name = p;

    // Any set bit in the slot's mask counts as changed, so a preset "Warm" reads "Warm *".
    if (processorRef.dirtyMask[(size_t) slot].load() != 0)
        name << " *";

    setTextIfDifferent (presetDisplayButton, " " + name + " ");
}

//==============================================================================
void VortaneAudioProcessorEditor::refreshLockButton()
{
    // Without a preset library the controls count as unlocked.
    const auto locked = presetLibrary != nullptr && presetLibrary->controlsLocked.load();

    lockButton.setActive (true);
    // Sent without notification, because this mirrors existing state and must not set off the
    // button's own listeners.
    lockButton.setToggleState (locked, juce::dontSendNotification);

    if (locked)
        setLook (lockButton, onFill, juce::Colours::white, onHover);
    else
        setLook (lockButton, Palette::buttonFill, juce::Colours::white, Palette::buttonFill.interpolatedWith (juce::Colours::white, 0.2f));

    randomiseButton.setActive (true);
    // The randomise button gets the same look whether or not the controls are locked.
    setLook (randomiseButton, Palette::buttonFill, juce::Colours::white, offHover);
}

void VortaneAudioProcessorEditor::refreshVintageButton (int on)
{
    vintageButton.setActive (true);
    vintageButton.setToggleState (on > 0, juce::dontSendNotification);
    setTextIfDifferent (vintageButton, "VINTAGE");

    if (on > 0)
        setLook (vintageButton, onFill, juce::Colours::white, onHover);
    else
        setLook (vintageButton, Palette::buttonFill, juce::Colours::white, offHover);
}

void VortaneAudioProcessorEditor::refreshSafeLimiterButton (int mode)
{
    // Out-of-range modes land on the nearest end: 7 is shown as AGGRO and -1 as OFF.
    mode = juce::jlimit (0, 2, mode);
    safeLimiterButton.setActive (true);

    if (mode == 0)
    {
        setTextIfDifferent (safeLimiterButton, "OFF");
        setLook (safeLimiterButton, Palette::buttonFill, juce::Colours::white, offHover);
    }
    else if (mode == 1)
    {
        setTextIfDifferent (safeLimiterButton, "SAFE");
        setLook (safeLimiterButton, onFill, juce::Colours::white, onHover);
    }
    else
    {
        setTextIfDifferent (safeLimiterButton, "AGGRO");
        // The third mode swaps the fill and text colours of SAFE, so the two active modes can be
        // told apart.
        setLook (safeLimiterButton, juce::Colours::white, onFill, juce::Colour (0xffa7e3d7));
    }
}

void VortaneAudioProcessorEditor::refreshShortcutsButton()
{
    if (isClosing)
        return;

    // Only the lowest bit counts: a value of 3 is on, a value of 2 is off.
    const auto on = (processorRef.uiShortcutsEnabled.load() & 1) != 0;

    if (on)
        setLook (shortcutsButton, juce::Colour (0xffd368ac), juce::Colours::white, juce::Colour (0xffdc91c2));
    else
        setLook (shortcutsButton, Palette::buttonFill, juce::Colours::white, offHover);

    shortcutsButton.setToggleState (on, juce::dontSendNotification);
}

void refreshDevModeButton (BarButton& button, const juce::String& prefix, int mode)
{
    button.setActive (true);

    if (mode == 0)
    {
        setTextIfDifferent (button, prefix + " OFF");
        // The cast selects the 0 to 255 alpha overload; 0x26 is 38 of 255, about 15 percent
        // opacity.
        setLook (button, Palette::buttonFill, Palette::textDisabled, Palette::buttonFill.withAlpha ((juce::uint8) 0x26));
    }
    else
    {
        // Mode 1 reads SOFT and any other non-zero mode reads ROUND; there is no clamp here.
        setTextIfDifferent (button, prefix + (mode == 1 ? " SOFT" : " ROUND"));
        setLook (button, Palette::accentPink, Palette::buttonFill, juce::Colour (0xffe88aa1));
    }

    button.setToggleState (mode != 0, juce::dontSendNotification);
}

void refreshWaveformButton (AnimatedVortaneTextButton& button, float value)
{
    setTextIfDifferent (button, {});
    // Rounds, then limits to 0 to 4: 2.6 gives 3 and 9 gives 4. NaN and infinity become 0 before
    // the conversion, as converting them to int is undefined.
    const auto index = std::isfinite (value) ? juce::jlimit (0, 4, (int) std::round (value)) : 0;
    button.getProperties().set ("waveformIndex", index);
    button.repaint();
}

void VortaneAudioProcessorEditor::refreshWidthEnablement()
{
    const auto mono = processorRef.isMono.load();
    const auto changed = mono != shownMonoState;

    // Closing the entry and the readout restores the caption at full strength: do it
    // before the caption dims.
    if (changed && mono)
    {
        widthFader.closeInlineEditor();
        endReadout (widthFader);
    }

    widthFader.setEnabled (! mono);
    // Together with disabling, this stops the fader taking clicks while mono is on.
    widthFader.setInterceptsMouseClicks (! mono, false);
    widthFader.overlayEnabled = false;
    // The fader itself stays at full strength in mono; the fading cover supplies the dimming.
    widthFader.setAlpha (1.0f);

    // While the caption shows the fader's value, the readout owns its text and alpha.
    if (widthFader.readoutState == InteractiveSlider::idle)
    {
        widthCaption.setAlpha (mono ? 0.7f : 1.0f);
        widthCaption.setText ("W", juce::dontSendNotification);
    }

    // Set outside the idle check, so the colour follows mono even while the caption is showing a
    // value.
    widthCaption.setColour (juce::Label::textColourId, juce::Colour (mono ? 0xff6a9bd1 : 0xff1d4e89));

    if (changed)
    {
        // Updated only after the comparison above has been used, so each mono change starts one
        // fade and repeated calls start none.
        shownMonoState = mono;
        fadeHeld (widthMonoOverlay, mono, 0.38f);
    }

    if (widthMonoOverlay.isVisible())
        widthMonoOverlay.toFront (false);
}

void VortaneAudioProcessorEditor::showInitialMonoLook()
{
    // The cover is there from the first paint; layout before the overlays existed left no trace.
    shownMonoState = processorRef.isMono.load();
    // With the shown state already set, the refresh below sees no change and starts no fade, so
    // the cover has to be put at its final alpha here.
    holdOverlay (widthMonoOverlay, shownMonoState, 0.38f);
    refreshWidthEnablement();
}

void VortaneAudioProcessorEditor::tick()
{
    // The mono state is polled, and the refresh runs only when it differs from what is shown.
    if (! isClosing && processorRef.isMono.load() != shownMonoState)
    {
        refreshWidthEnablement();
        refreshOverlayStack();
    }
}

void VortaneAudioProcessorEditor::holdOverlay (EphemeralOverlay& overlay, bool show, float alpha)
{
    overlay.stopTimer();
    // Mode and target match what fadeHeld checks, so a later request to fade a shown overlay to
    // the same alpha returns at once instead of replaying the fade.
    overlay.mode = 1;
    overlay.targetAlpha = alpha;
    overlay.setAlpha (show ? alpha : 0.0f);
    overlay.setVisible (show);
}

void VortaneAudioProcessorEditor::clearMenuHoverLocks()
{
    // While the preset list is open the hover locks stay in place.
    if (auto* box = presetCalloutBox.getComponent(); box != nullptr && box->isShowing())
        return;

    for (auto* button : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
        button->getProperties().set ("menuHoverLock", juce::var());

    // With the locks cleared, the buttons the mouse is not over animate back to their resting
    // look.
    resetPresetBarHover();
}

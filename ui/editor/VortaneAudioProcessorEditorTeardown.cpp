// Teardown: cuts the editor loose from the processor, the shortcut registry, its poller,
// menus, dialogs and animations before its members go; watches the call-out boxes.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"

// Takes the editor apart in a fixed order: sources of new work first, then popups and dialogs,
// then control callbacks and listeners, then held gestures and parameter bindings, and the
// look-and-feels last. isClosing is the shared switch: once it is set, the two component callbacks
// at the end return at once, so a box hidden or deleted during teardown can't touch editor state.
// endHeldSliderGestures has to run before releaseAttachments, which empties the rate parameter IDs
// it reads. While the editor is open, the same two callbacks keep the tracked box pointers and the
// menu hover locks up to date.
VortaneAudioProcessorEditor::~VortaneAudioProcessorEditor()
{
    // A null stateSlot stands for no subscription, so clearing the fields afterwards leaves
    // nothing that could be unsubscribed twice.
    if (shortcutSubscription.stateSlot != nullptr)
    {
        zavUiShortcuts::unsubscribe (shortcutSubscription);
        shortcutSubscription.stateSlot = nullptr;
        shortcutSubscription.onChange = nullptr;
    }

    rtAsync.stopTimer();
    rtAsync.clearPoke();
    ZavUiTicker::instance().remove (this);
    // Set before the popups are closed: their visibility and deletion callbacks would otherwise
    // run clearMenuHoverLocks on a half-dismantled editor.
    isClosing = true;

    // The flags belong to the processor and keep their values after the editor is gone, so a drag
    // cut short by the close must not leave one set.
    for (auto& flag : processorRef.dragFlags)
        flag.store (0, std::memory_order_relaxed);

    dismissPresetCallout();
    dismissStateContextMenu();
    closeCallOutBoxesNow();

    // Dialogs that disappear with the editor deliver no result.
    for (auto& host : dialogHosts)
    {
        // The look-and-feel and the callback are detached while the host is still a child and
        // fully alive; the hosts are destroyed only in the next loop.
        host->setLookAndFeel (nullptr);

        if (auto* dialogHost = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (host.get()))
            dialogHost->closeCallback = nullptr;

        removeChildComponent (host.get());
    }

    // Destroys the hosts from last to first, an order that clear() does not promise.
    while (! dialogHosts.empty())
        dialogHosts.pop_back();

    topDialog = nullptr;
    openDialogCount = 0;

    // Only this editor's own animations: other instances share the desktop's animator.
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();

    // Passing false leaves a child where its animation had got to instead of jumping it to the end
    // position.
    for (int i = getNumChildComponents(); --i >= 0;)
        desktopAnimator.cancelAnimation (getChildComponent (i), false);

    panelAnimator.cancelAllAnimations (false);
    // Drops an update already posted to the message thread, so its handler can't run on a
    // destroyed editor.
    cancelPendingUpdate();

    // Members are destroyed only after this body ends, so until then a control could still fire
    // its callback; from here on there is nothing for it to call.
    slotAButton.onPopupClick = nullptr;
    slotBButton.onPopupClick = nullptr;
    waveformOneButton.onPopupClick = nullptr;
    waveformTwoButton.onPopupClick = nullptr;

    for (auto* slider : { &spaceOneSlider, &spaceTwoSlider, &swirlOneSlider, &swirlTwoSlider })
    {
        slider->onMouseDown = nullptr;
        slider->onMouseUp = nullptr;
    }

    rateOneSlider.onDragEnd = nullptr;
    rateTwoSlider.onDragEnd = nullptr;
    infoToggleButton.onClick = nullptr;
    linksPanelHitbox.onClick = nullptr;

    // The list type is spelled out so that pointers to different button classes convert to one
    // base; a bare braced list needs elements of a single type.
    for (auto* button : std::initializer_list<juce::Button*> {
             &prevPresetButton, &nextPresetButton, &presetDisplayButton, &slotAButton, &slotBButton, &infoToggleButton,
             &bypassButton, &lockButton, &randomiseButton, &vintageButton, &safeLimiterButton, &devOneButton,
             &devTwoButton, &svTptButton, &manualButton, &websiteButton, &shortcutsButton })
        button->removeListener (this);

    for (auto* toggle : voiceToggles())
        toggle->removeListener (this);

    endHeldSliderGestures();
    releaseAttachments();

    // Comes after the attachments are released: if closing an inline editor changes the slider's
    // value, no attachment is left to carry it to a parameter.
    for (auto* slider : allSliders())
    {
        slider->closeInlineEditor();
        slider->valueLabel = nullptr;
    }

    // Can be freed now because closeCallOutBoxesNow has cleared the boxes' look-and-feel; JUCE
    // requires that no component still uses one when it is deleted.
    calloutLookAndFeel.reset();
    processorRef.removeChangeListener (this);

    auto& tree = processorRef.parameters;

    // The tree lives on in the processor and files listeners by parameter ID, so the editor has to
    // come off under each ID; a pointer left behind would be called after the editor is gone.
    for (auto* id : parameterIds)
        tree.removeParameterListener (id, this);

    tree.removeParameterListener (bypassParameterId, this);

    for (auto* toggle : voiceToggles())
        toggle->setLookAndFeel (nullptr);

    for (auto* slider : allSliders())
        slider->setLookAndFeel (nullptr);

    // The hitbox lets go of its look-and-feel before that object is freed on the next line.
    linksPanelHitbox.setLookAndFeel (nullptr);
    hitboxLookAndFeel.reset();
    setLookAndFeel (nullptr);
}

// Handles the call-out boxes that are direct children of the editor. The listener comes off first,
// so hiding a box no longer reaches componentVisibilityChanged; dismiss comes last because it only
// posts a message, which may be handled after the editor has gone.
void VortaneAudioProcessorEditor::closeCallOutBoxesNow()
{
    // The waveform picker, and any box still fading out, outlive the editor until the
    // framework deletes them: they must no longer report to it nor use its looks.
    waveformMenuBox = nullptr;

    // Counting down keeps the remaining indices valid even if a child is removed on the way.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        if (auto* box = dynamic_cast<juce::CallOutBox*> (getChildComponent (i)))
        {
            box->removeComponentListener (this);
            juce::Desktop::getInstance().getAnimator().cancelAnimation (box, false);
            box->setInterceptsMouseClicks (false, false);
            box->setLookAndFeel (nullptr);
            box->setVisible (false);
            box->dismiss();
        }
    }
}

// Has to run while rateBoundParameterID is still filled: a rate slider can be bound to a Hz or a
// BPM parameter, so its ID is read at run time, while the other sliders have fixed IDs.
void VortaneAudioProcessorEditor::endHeldSliderGestures()
{
    // A slider held while the window closes began a host gesture through its binding;
    // end it on the same parameter before the binding goes.
    const std::pair<InteractiveSlider*, juce::String> bound[] {
        { &rateOneSlider, rateBoundParameterID[0] }, { &rateTwoSlider, rateBoundParameterID[1] },
        { &depthOneSlider, "depthOne" }, { &detuneOneSlider, "detuneOne" }, { &reactOneSlider, "reactOne" },
        { &spaceOneSlider, "spaceOne" }, { &swirlOneSlider, "swirlOne" },
        { &depthTwoSlider, "depthTwo" }, { &detuneTwoSlider, "detuneTwo" }, { &reactTwoSlider, "reactTwo" },
        { &spaceTwoSlider, "spaceTwo" }, { &swirlTwoSlider, "swirlTwo" },
        { &panOneKnob, "panOne" }, { &levelOneKnob, "levelOne" }, { &panTwoKnob, "panTwo" }, { &levelTwoKnob, "levelTwo" },
        { &levelKnob, "level" }, { &mixKnob, "mix" }, { &depthKnob, "depth" }, { &tiltKnob, "tilt" },
        { &hpfKnob, "hpf" }, { &lpfKnob, "lpf" }, { &satFader, "sat" }, { &widthFader, "width" }
    };

    // getThumbBeingDragged returns -1 when no thumb is held. With only mixKnob held, just "mix"
    // gets endChangeGesture; a rate slider without a binding has an empty ID and is skipped, as is
    // an ID the tree doesn't know.
    for (const auto& [slider, id] : bound)
        if (slider->getThumbBeingDragged() >= 0 && id.isNotEmpty())
            if (auto* parameter = processorRef.parameters.getParameter (id))
                parameter->endChangeGesture();
}

// Runs while the controls and parameters still exist, since an attachment disconnects itself from
// both as it is destroyed. The rate IDs are emptied along with their bindings so that they never
// name a parameter that is no longer bound.
void VortaneAudioProcessorEditor::releaseAttachments()
{
    for (auto* attachment : { &bypassAttachment, &powerOneAttachment, &phaseOneAttachment, &timeOneAttachment,
                              &orvelOneAttachment, &powerTwoAttachment, &phaseTwoAttachment, &timeTwoAttachment,
                              &orvelTwoAttachment })
        attachment->reset();

    for (auto* attachment : { &depthOneAttachment, &detuneOneAttachment, &reactOneAttachment, &spaceOneAttachment,
                              &swirlOneAttachment, &panOneAttachment, &levelOneAttachment, &depthTwoAttachment,
                              &detuneTwoAttachment, &reactTwoAttachment, &spaceTwoAttachment, &swirlTwoAttachment,
                              &panTwoAttachment, &levelTwoAttachment, &levelAttachment, &mixAttachment,
                              &depthAttachment, &tiltAttachment, &satAttachment, &widthAttachment, &hpfAttachment,
                              &lpfAttachment, &rateHzAttachment[0], &rateHzAttachment[1] })
        attachment->reset();

    rateBpmAttachment[0].reset();
    rateBpmAttachment[1].reset();
    rateBoundParameterID[0] = {};
    rateBoundParameterID[1] = {};
}

//==============================================================================
void VortaneAudioProcessorEditor::componentVisibilityChanged (juce::Component& component)
{
    if (isClosing || dynamic_cast<juce::CallOutBox*> (&component) == nullptr)
        return;

    // The locks are cleared from a later timer callback, after the visibility change has finished.
    // The editor may be deleted in that gap, so the lambda holds a SafePointer, which turns null,
    // instead of a bare this.
    juce::Timer::callAfterDelay (1, [safe = juce::Component::SafePointer<VortaneAudioProcessorEditor> (this)]
    {
        if (auto* editor = safe.getComponent())
            editor->clearMenuHoverLocks();
    });
}

// JUCE calls this from the base Component destructor, when the CallOutBox part is already gone.
// The box is therefore recognised by its address; a dynamic_cast like the one in
// componentVisibilityChanged would fail here.
void VortaneAudioProcessorEditor::componentBeingDeleted (juce::Component& component)
{
    if (isClosing)
        return;

    if (presetCalloutBox.getComponent() == &component)
        presetCalloutBox = nullptr;

    if (stateMenuBox.getComponent() == &component)
        stateMenuBox = nullptr;

    if (waveformMenuBox.getComponent() == &component)
        waveformMenuBox = nullptr;

    clearMenuHoverLocks();
}

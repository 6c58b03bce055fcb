// The overlay stack: one fixed stacking order of the editor's layers, the slot menu's
// dismissal, the preset bar's hover reset, the info button and the SV TPT look.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "ui/controls/Palette.h"

namespace
{
void toFrontIfChild (juce::Component& parent, juce::Component& child)
{
    if (child.getParentComponent() == &parent)
        child.toFront (false);
}

void toFrontIfVisible (juce::Component& child)
{
    if (child.isVisible())
        child.toFront (false);
}

void toFrontIfShowing (juce::CallOutBox* box)
{
    if (box != nullptr && box->isShowing())
        box->toFront (false);
}
}

void VortaneAudioProcessorEditor::refreshOverlayStack()
{
    // 1. No dimming under an open dialog; with none open, bypass shows it again.
    if (openDialogCount.load() > 0)
        holdOverlay (bypassDimOverlay, false, 0.8f);
    else if (shownBypassState && ! bypassDimOverlay.isVisible())
        holdOverlay (bypassDimOverlay, true, 0.8f);

    // 2-6. Background at the back, then covers and panels, lowest first.
    if (backgroundLayer != nullptr)
        backgroundLayer->toBack();

    toFrontIfVisible (widthMonoOverlay);

    if (bypassDimOverlay.getParentComponent() == this)
        toFrontIfVisible (bypassDimOverlay);

    toFrontIfVisible (linksPanel);
    toFrontIfVisible (infoPanel);
    toFrontIfVisible (devPanel);

    // 7. The header bar.
    for (auto* button : { &prevPresetButton, &presetDisplayButton, &nextPresetButton, &slotAButton, &slotBButton,
                          &infoToggleButton, &bypassButton })
        button->toFront (false);

    // 8-9. An open links panel sits over the header, its dismiss layer right below it.
    if (linksPanel.isVisible())
    {
        linksPanelDismissLayer.setBounds (getLocalBounds());
        linksPanelDismissLayer.toFront (false);
        linksPanel.toFront (false);
    }
    else
    {
        linksPanelDismissLayer.setVisible (false);
    }

    linksPanelHitbox.toFront (false);

    // 10-12. Flashes, call-outs, and the top dialog over everything.
    toFrontIfChild (*this, presetFlashOverlay);
    toFrontIfChild (*this, clickFlashOverlay);

    toFrontIfShowing (presetCalloutBox.getComponent());
    toFrontIfShowing (stateMenuBox.getComponent());

    // The waveform picker too: the bypass dimming and open panels must not cover it.
    toFrontIfShowing (waveformMenuBox.getComponent());

    if (auto* top = topDialog.getComponent())
    {
        top->setBounds (getLocalBounds());
        bringDialogForward();
    }
}

void VortaneAudioProcessorEditor::bringDialogForward()
{
    auto* top = topDialog.getComponent();

    if (openDialogCount.load() <= 0 || top == nullptr)
        return;

    top->toFront (false);

    // Focus already inside the dialog (its text field) stays where it is; taking it away
    // would send the next typed letters to the editor's shortcuts.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && (focused == top || top->isParentOf (focused)))
        return;

    if (top->isShowing())
        top->grabKeyboardFocus();
}

bool VortaneAudioProcessorEditor::isOnMessageThreadElsePost (void (VortaneAudioProcessorEditor::*method)())
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return false;

    if (messageManager->isThisTheMessageThread())
        return true;

    if (! isClosing)
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VortaneAudioProcessorEditor> (this), method]
        {
            if (auto* editor = safe.getComponent())
                (editor->*method)();
        });
    }

    return false;
}

void VortaneAudioProcessorEditor::dismissStateContextMenu()
{
    if (! isOnMessageThreadElsePost (&VortaneAudioProcessorEditor::dismissStateContextMenu))
        return;

    if (auto* box = stateMenuBox.getComponent())
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, false);
        box->removeComponentListener (this);
        box->setInterceptsMouseClicks (false, false);

        if (isClosing)
        {
            // The framework deletes a dismissed box on a later message; hide it now.
            box->setLookAndFeel (nullptr);
            box->setVisible (false);
            stateMenuBox = nullptr;
            box->dismiss();
            return;
        }

        juce::Desktop::getInstance().getAnimator().fadeOut (box, 250);

        juce::Timer::callAfterDelay (250, [weakBox = juce::Component::SafePointer<juce::CallOutBox> (box)]
        {
            if (auto* b = weakBox.getComponent())
            {
                b->setLookAndFeel (nullptr);
                b->dismiss();
            }
        });
    }

    stateMenuBox = nullptr;
}

void VortaneAudioProcessorEditor::resetPresetBarHover()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();

    for (auto* button : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
        if (! button->getScreenBounds().contains (mouse))
            button->animateTo (0.0f);
}

void VortaneAudioProcessorEditor::onInfoToggleClicked()
{
    const auto on = infoToggleButton.getToggleState();
    const juce::String text (on ? "-" : "+");

    if (infoToggleButton.getButtonText() != text)
    {
        infoToggleButton.setButtonText (text);
        infoToggleButton.repaint();
    }

    if (on)
    {
        // A fade-out still running would hide the panel again when it ends.
        panelAnimator.cancelAnimation (&infoPanel, false);
        infoPanel.toFront (false);
        infoPanel.setVisible (true);
        panelAnimator.fadeIn (&infoPanel, 250);
    }
    else
    {
        if (infoPanel.isShowing())
            panelAnimator.animateComponent (&infoPanel, infoPanel.getBounds(), 0.0f, 250, true, 1.0, 1.0);

        infoPanel.setVisible (false);
    }

    refreshOverlayStack();
}

void VortaneAudioProcessorEditor::applySvTptButtonLook()
{
    svTptButton.setActive (true);

    if (svTptButton.getButtonText() != "SV TPT")
    {
        svTptButton.setButtonText ("SV TPT");
        svTptButton.repaint();
    }

    svTptButton.setToggleState (true, juce::dontSendNotification);
    svTptButton.setCustomColours (Palette::accentPink, Palette::buttonFill);
    svTptButton.setCustomHoverColour (juce::Colour (0xffe88aa1));
    svTptButton.setHoverOutline (false);
    svTptButton.repaint();
}

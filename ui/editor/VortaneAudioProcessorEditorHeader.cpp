// The header bar, the overlays made with it, the info, developer and links panels, the
// version label and the underlay that joins the header's button groups.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/Palette.h"
#include "ui/editor/EditorLinks.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace
{
// Builds the editor's header, overlays and panels, and opens and closes the links panel. The setup
// methods attach child components, give them a common look and connect their clicks, mostly to the
// editor as listener and in a few cases to a callback. Panels and overlays start hidden. Child
// order matters, since it decides what is drawn on top and what receives a press: the links panel
// must lie above its dismiss layer, and the underlay can only go behind a preset button that is
// already a child of the editor.
void setCorners (BarButton& button, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    button.setCornerRounding (12.0f, topLeft, topRight, bottomLeft, bottomRight);
}
}

// Repaints explicitly after the change, so the new font shows at once whatever the state of the
// button.
void applyMontserratFont (BarButton& button, float height)
{
    button.setFont (montserratFont (height));
    button.repaint();
}

// Gives all seven buttons the same base, then overrides it per button. The overrides must follow
// the loop, which rounds every corner; only the info and bypass buttons keep that shape.
void VortaneAudioProcessorEditor::setUpHeader()
{
    for (auto* button : { &prevPresetButton, &presetDisplayButton, &nextPresetButton, &slotAButton, &slotBButton,
                          &infoToggleButton, &bypassButton })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
        button->setWantsKeyboardFocus (false);
        button->setOutline (false);
        button->setToggleStyle (true);
        setCorners (*button, true, true, true, true);
    }

    // Only the outer corners of a group stay rounded, so that its buttons read as one bar:
    // previous on the left, next on the right, and a square display between them.
    setCorners (prevPresetButton, true, false, true, false);
    prevPresetButton.setBrightText (true);

    presetDisplayButton.setCornerRounding (0.0f, false, false, false, false);
    presetDisplayButton.setBrightText (true);
    presetDisplayButton.setJustification (juce::Justification::centred);
    presetDisplayButton.getProperties().set ("isPresetDisplay", true);
    // The click is reported on the press and not on the release, so togglePresetCallout runs as
    // soon as the mouse goes down.
    presetDisplayButton.setTriggeredOnMouseDown (true);

    setCorners (nextPresetButton, false, true, false, true);
    nextPresetButton.setBrightText (true);

    const auto activeSlot = processorRef.activeSlot.load();
    setCorners (slotAButton, true, false, true, false);
    // Slot 0 lights A and any other value lights B, so one of the two is lit from the start.
    slotAButton.setActive (activeSlot == 0);
    slotAButton.onPopupClick = [this] (const juce::MouseEvent&) { showStateContextMenuForSlot (0, slotAButton); };

    setCorners (slotBButton, false, true, false, true);
    slotBButton.setActive (activeSlot != 0);
    slotBButton.onPopupClick = [this] (const juce::MouseEvent&) { showStateContextMenuForSlot (1, slotBButton); };

    infoToggleButton.setClickingTogglesState (true);
    // The button flips its own toggle state before this runs, so the handler finds the new state
    // already set.
    infoToggleButton.onClick = [this] { onInfoToggleClicked(); };

    bypassButton.setClickingTogglesState (true);
    // The attachment carries the toggle state to the bypass parameter and back, which is why
    // buttonClicked has no bypass branch.
    attachButtonToParameter (bypassAttachment, processorRef.parameters, bypassParameterId, bypassButton);
}

// Prepares three overlays that stay hidden until something shows them. The click flash overlay is
// not one of them; flashButton sets that up on each use.
void VortaneAudioProcessorEditor::setUpOverlays()
{
    for (auto* overlay : { &bypassDimOverlay, &widthMonoOverlay, &presetFlashOverlay })
    {
        addChildComponent (*overlay);
        overlay->setVisible (false);
        // Neither the overlay nor its children take the mouse, so controls underneath still work
        // while one is showing.
        overlay->setInterceptsMouseClicks (false, false);
        overlay->shadowed = false;
    }

    bypassDimOverlay.fillColour = juce::Colours::black;
    bypassDimOverlay.cornerRadius = 0.0f;
    bypassDimOverlay.roundTopLeft = bypassDimOverlay.roundTopRight = false;
    bypassDimOverlay.roundBottomLeft = bypassDimOverlay.roundBottomRight = false;

    widthMonoOverlay.fillColour = juce::Colour::fromString ("FF808080");
    widthMonoOverlay.setAlpha (1.0f);

    presetFlashOverlay.fillColour = juce::Colours::white;
    presetFlashOverlay.cornerRadius = 0.0f;
    presetFlashOverlay.roundTopLeft = presetFlashOverlay.roundTopRight = false;
    presetFlashOverlay.roundBottomLeft = presetFlashOverlay.roundBottomRight = false;
}

// The buttons become children of their panel, so showing or hiding the panel does the same for
// them, and flashButton moves its overlay into that panel when one is clicked.
void VortaneAudioProcessorEditor::setUpPanels()
{
    for (auto* panel : { &infoPanel, &devPanel })
    {
        addChildComponent (*panel);
        panel->setOpaque (false);
        panel->setVisible (false);
    }

    for (auto* button : { &lockButton, &randomiseButton, &vintageButton, &safeLimiterButton })
        infoPanel.addAndMakeVisible (*button);

    for (auto* button : { &devOneButton, &devTwoButton, &svTptButton })
        devPanel.addAndMakeVisible (*button);

    for (auto* button : { &lockButton, &randomiseButton, &vintageButton, &safeLimiterButton,
                          &devOneButton, &devTwoButton, &svTptButton })
    {
        button->addListener (this);
        button->setOutline (false);
        setCorners (*button, true, true, true, true);
        button->setFilledStyle (true);

        // A focused button would be clicked again by Return; none of these takes focus.
        button->setWantsKeyboardFocus (false);
    }

    refreshLockButton();
}

// Three parts work together: an invisible hitbox that toggles the panel, the panel with its
// buttons, and a layer behind it that closes the panel on a press outside. The initial looks of
// several info and developer buttons are set here too, so setUpPanels should already have given
// them their common style.
void VortaneAudioProcessorEditor::setUpLinksPanel()
{
    // Created first because the hitbox below keeps only a plain pointer to it; it must stay alive
    // as long as the hitbox uses it.
    hitboxLookAndFeel = std::make_unique<HitboxLookAndFeel>();

    linksPanelDismissLayer.target = &linksPanel;
    linksPanelDismissLayer.setWantsKeyboardFocus (false);
    linksPanelDismissLayer.onPress = [this] (const juce::MouseEvent&)
    {
        // toggleLinksPanel would open a hidden panel, so a press counts only while the panel is
        // visible.
        if (! isClosing && linksPanel.isVisible())
            toggleLinksPanel();
    };

    // Added before the panel, so that it starts below it among the editor's children.
    addChildComponent (linksPanelDismissLayer);
    addChildComponent (linksPanel);
    linksPanel.setOpaque (false);
    linksPanel.setVisible (false);
    linksPanelDismissLayer.setVisible (false);

    addAndMakeVisible (linksPanelHitbox);
    linksPanelHitbox.setButtonText ({});
    // With no text and every colour transparent the button draws none of these parts, yet it is
    // visible and so still receives clicks.
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                     juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        linksPanelHitbox.setColour (id, juce::Colours::transparentBlack);
    linksPanelHitbox.setWantsKeyboardFocus (false);
    linksPanelHitbox.setLookAndFeel (hitboxLookAndFeel.get());
    linksPanelHitbox.onClick = [this] { toggleLinksPanel(); };

    for (auto [button, role] : { std::pair { &manualButton, "manual" }, { &websiteButton, "website" },
                                 { &shortcutsButton, "shortcut" } })
    {
        linksPanel.addAndMakeVisible (*button);
        button->setFont (montserratFont (15.0f));
        button->addListener (this);
        button->setWantsKeyboardFocus (false);
        button->getProperties().set ("role", juce::String (role));
        button->setFilledStyle (true);
        button->setBrightText (false);
    }

    for (auto* button : { &manualButton, &websiteButton })
    {
        button->setCustomColours (Palette::buttonFill, juce::Colours::white);
        button->setCustomHoverColour (juce::Colour::fromString ("FF4C4C4C"));
        button->setHoverOutline (false);
    }

    refreshShortcutsButton();

    const auto& tree = processorRef.parameters;

    // The looks start from the stored parameter values, so an editor opened later shows the
    // current state. A missing parameter leaves the look alone.
    if (auto* vintage = tree.getRawParameterValue ("vintage"))
        refreshVintageButton (vintage->load() > 0.5f ? 1 : 0);

    if (auto* mode = tree.getRawParameterValue ("safeLimiterMode"))
        refreshSafeLimiterButton ((int) mode->load());

    refreshDevModeButton (devOneButton, "ONE", 0);
    refreshDevModeButton (devTwoButton, "TWO", 0);
    applySvTptButtonLook();
    // The G key inverts this flag and copies it to the panel. Both must start false, or the first
    // press would leave the panel hidden.
    devPanelVisible = false;
    devPanel.setVisible (false);
    refreshOverlayStack();
}

// The label lives in the info panel and is shown and hidden with it. It ignores the mouse, so a
// press on the text reaches what lies beneath.
void VortaneAudioProcessorEditor::setUpVersionLabel()
{
    infoPanel.addAndMakeVisible (versionLabel);
    versionLabel.setText ("vortane v" + juce::String (VortaneAudioProcessor::versionString), juce::dontSendNotification);
    versionLabel.setFont (montserratBoldFont (16.0f));
    versionLabel.setColour (juce::Label::textColourId, juce::Colour::fromString ("FFA3C1E2"));
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setInterceptsMouseClicks (false, false);
}

// Names the button pairs to be joined: previous with display, display with next, and A with B. The
// display appears twice because it has a neighbour on both sides.
void VortaneAudioProcessorEditor::setUpHeaderUnderlay()
{
    headerUnderlay.firstLeft = &prevPresetButton;
    headerUnderlay.firstRight = &presetDisplayButton;
    headerUnderlay.secondLeft = &presetDisplayButton;
    headerUnderlay.secondRight = &nextPresetButton;
    headerUnderlay.thirdLeft = &slotAButton;
    headerUnderlay.thirdRight = &slotBButton;
    headerUnderlay.seamColour = 0xff383838;
    headerUnderlay.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (headerUnderlay);
    // Filling the editor from its origin gives the underlay the same coordinates as the header
    // buttons, which are also direct children.
    headerUnderlay.setBounds (getLocalBounds());
    // Works only between siblings, so setUpHeader must have added the button already.
    headerUnderlay.toBehind (&prevPresetButton);
}

//==============================================================================
void VortaneAudioProcessorEditor::toggleLinksPanel()
{
    if (isClosing)
        return;

    if (linksPanel.isVisible())
    {
        // The fade runs on a proxy image of the panel, so the real panel can be hidden right below
        // while the picture is still fading.
        if (linksPanel.isShowing())
            panelAnimator.animateComponent (&linksPanel, linksPanel.getBounds(), 0.0f, 250, true, 1.0, 1.0);

        // Visibility is what decides the next toggle, so it changes at once: a click during the
        // fade opens the panel again.
        linksPanel.setVisible (false);
        linksPanelDismissLayer.setVisible (false);
    }
    else
    {
        // A fade-out still running would hide the panel again when it ends.
        panelAnimator.cancelAnimation (&linksPanel, false);
        // A finished fade leaves the panel at alpha 0, and it would open invisible without this.
        linksPanel.setAlpha (1.0f);

        linksPanelDismissLayer.setBounds (getLocalBounds());
        linksPanelDismissLayer.setVisible (true);
        // Puts the panel above the full-size dismiss layer, which would otherwise take the presses
        // meant for its buttons.
        linksPanel.toFront (false);
        linksPanel.setVisible (true);
    }

    refreshOverlayStack();
}

// Construction and ownership: the members in their order, the constructor's steps, and
// the dialog hosts the editor adopts and releases.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include <BinaryData.h>

#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/TransparentCalloutLaf_Global.h"
#include "ui/editor/EditorLayout.h"
#include "ui/foundation/EmbeddedFonts.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"

namespace
{
// The cache finds a picture by its data address, so repeated calls share one decoded image while
// it stays cached.
juce::Image embeddedImage (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image embeddedImageAt (const void* data, int size, int side)
{
    return embeddedImage (data, size).rescaled (side, side, juce::Graphics::highResamplingQuality);
}
}

// Members are initialised in the header's declaration order, whatever the order of this list. The
// body then builds the looks, the background and the controls before it registers parameter
// listeners and starts the two clocks, so those callbacks meet a built editor.
VortaneAudioProcessorEditor::VortaneAudioProcessorEditor (VortaneAudioProcessor& p)
    : zavAaxAutomation::Editor (p),
      backgroundDecode (BinaryData::vortane_BG_png, BinaryData::vortane_BG_pngSize),
      rtAsync ([this] { handleAsyncUpdate(); }),
      processorRef (p),
      prevPresetButton ("<", montserratFont (18.0f)),
      nextPresetButton (">", montserratFont (18.0f)),
      presetDisplayButton ("Default", montserratFont (17.0f)),
      slotAButton ("A", montserratFont (18.0f)),
      slotBButton ("B", montserratFont (18.0f)),
      infoToggleButton ("+", montserratFont (23.0f)),
      bypassButton ("BYP", montserratFont (18.0f)),
      lockButton ("LOCK", montserratFont (15.0f)),
      randomiseButton ("RANDO", montserratFont (15.0f)),
      vintageButton ("VINTAGE", montserratFont (15.0f)),
      safeLimiterButton ("SAFE", montserratFont (15.0f)),
      devOneButton ("ONE OFF", montserratFont (15.0f)),
      devTwoButton ("TWO OFF", montserratFont (15.0f)),
      svTptButton ("SV TPT", montserratFont (15.0f)),
      manualButton ("MANUAL", montserratFont (15.0f)),
      websiteButton ("WEBSITE", montserratFont (15.0f)),
      shortcutsButton ("SHORTCUTS", montserratFont (15.0f)),
      powerOneButton ("powerOne"), phaseOneButton ("phaseOne"), timeOneButton ("timeOne"),
      waveformOneButton ("waveformOne"), orvelOneButton ("orvelOne"),
      powerTwoButton ("powerTwo"), phaseTwoButton ("phaseTwo"), timeTwoButton ("timeTwo"),
      waveformTwoButton ("waveformTwo"), orvelTwoButton ("orvelTwo")
{
    // Weak references to the editor are also taken by calls from other threads (menu
    // dismissal); making the first one here, on the message thread, leaves them only sharing it.
    [[maybe_unused]] const juce::Component::SafePointer<VortaneAudioProcessorEditor> firstReference (this);

    // Keyboard-shortcut preference and the subscription that keeps the switch equal across
    // every open editor of the product in the same format.
    applyShortcutsPreferenceFile();

    // The standalone wrapper does not subscribe. The fields are filled before the subscription is
    // handed over; its callback captures this editor, so it must end before the editor goes.
    if (p.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        shortcutSubscription.productName = VortaneAudioProcessor::productName;
        shortcutSubscription.wrapperType = (int) p.wrapperType;
        shortcutSubscription.stateSlot = &p.uiShortcutsEnabled;
        shortcutSubscription.onChange = [this] { refreshShortcutsButton(); };
        zavUiShortcuts::subscribe (shortcutSubscription);
    }

    // Buttons that write a parameter by their click tell the gesture shield which one.
    markAutomationParameter (vintageButton, p.parameters, "vintage");
    markAutomationParameter (safeLimiterButton, p.parameters, "safeLimiterMode");
    markAutomationParameter (waveformOneButton, p.parameters, "waveformOne");
    markAutomationParameter (waveformTwoButton, p.parameters, "waveformTwo");

    // This calls resized() at once, while backgroundLayer and the looks held by pointer are still
    // null, so resized() has to cope with that.
    setSize (designWidth, designHeight);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // The look is a member declared after the controls, so it is destroyed before them and has to
    // be detached first.
    setLookAndFeel (&editorLookAndFeel);

    for (auto [button, height] : { std::pair { &prevPresetButton, 18.0f }, { &nextPresetButton, 18.0f },
                                   { &presetDisplayButton, 17.0f }, { &slotAButton, 18.0f }, { &slotBButton, 18.0f },
                                   { &infoToggleButton, 23.0f }, { &bypassButton, 18.0f },
                                   { &vintageButton, 15.0f }, { &safeLimiterButton, 15.0f }, { &devOneButton, 15.0f },
                                   { &devTwoButton, 15.0f }, { &svTptButton, 15.0f }, { &manualButton, 15.0f },
                                   { &websiteButton, 15.0f } })
        applyMontserratFont (*button, height);

    calloutLookAndFeel = std::make_unique<TransparentCalloutLaf_Global>();

    p.addChangeListener (this);
    lastChangeCount = p.changeCounter.load();
    // Borrowed: the processor's smart pointer keeps ownership.
    presetLibrary = p.presetLibrary.get();

    backgroundImage = backgroundDecode.get();
    // Copying a juce::Image shares its pixels, so the plain and the softened background are one
    // picture, and drawing into either would change both.
    softBackgroundImage = backgroundImage;
    thumbAzzurroImage40 = embeddedImageAt (BinaryData::vortane_SLIDER_AZZURRO_png, BinaryData::vortane_SLIDER_AZZURRO_pngSize, EditorLayout::sliderThumbSize);
    thumbSkyImage40 = embeddedImageAt (BinaryData::vortane_SLIDER_SKYBLUE_png, BinaryData::vortane_SLIDER_SKYBLUE_pngSize, EditorLayout::sliderThumbSize);

    thumbAzzurro40LookAndFeel = std::make_unique<VortaneThumbLAF> (thumbAzzurroImage40, juce::Rectangle<int> (0, 0, EditorLayout::sliderThumbSize, EditorLayout::sliderThumbSize));
    dotAzzurroLookAndFeel = std::make_unique<VortaneHorizontalDotLAF> (thumbAzzurroImage40);
    dotSkyLookAndFeel = std::make_unique<VortaneHorizontalDotLAF> (thumbSkyImage40);
    knobBlueLookAndFeel = std::make_unique<VortaneKnobLAF> (embeddedImageAt (BinaryData::vortane_KNOB_BLUE_png, BinaryData::vortane_KNOB_BLUE_pngSize, EditorLayout::knobSize));
    knobAzzurroLookAndFeel = std::make_unique<VortaneKnobLAF> (embeddedImageAt (BinaryData::vortane_KNOB_AZZURRO_png, BinaryData::vortane_KNOB_AZZURRO_pngSize, EditorLayout::knobSize));
    knobSkyLookAndFeel = std::make_unique<VortaneKnobLAF> (embeddedImageAt (BinaryData::vortane_KNOB_SKYBLUE_png, BinaryData::vortane_KNOB_SKYBLUE_pngSize, EditorLayout::knobSize));

    backgroundLayer = std::make_unique<SoftenBackgroundLayer>();
    backgroundLayer->rampDurationMs = 250;
    // Opaque lets JUCE skip painting what lies behind, so the layer has to fill its whole bounds.
    backgroundLayer->setOpaque (true);
    backgroundLayer->setInterceptsMouseClicks (false, false);
    backgroundLayer->background = backgroundImage;
    backgroundLayer->softened = softBackgroundImage;
    backgroundLayer->setBounds (getLocalBounds());
    addAndMakeVisible (*backgroundLayer);
    backgroundLayer->toBack();

    setUpHeader();
    setUpOverlays();
    setUpPanels();
    setUpLinksPanel();
    setUpVersionLabel();
    setUpControlSurface();
    // Listeners come after the controls because a parameter can change on another thread as soon
    // as they are added.
    registerParameterListeners();

    // Ends a fade that the setup may have started and puts its alpha at 0, so the editor opens
    // with the background at rest.
    backgroundLayer->stopTimer();
    backgroundLayer->softAlpha = 0.0f;
    backgroundLayer->repaint();

    rtAsync.startTimer (16);
    ZavUiTicker::instance().add (this);

    setUpHeaderUnderlay();
}

// The tree keeps a plain pointer to this editor for each ID, so the listeners added here must be
// removed before the editor is destroyed. An ID the tree lacks is skipped.
void VortaneAudioProcessorEditor::registerParameterListeners()
{
    auto& tree = processorRef.parameters;

    for (auto* id : parameterIds)
        if (tree.getParameter (id) != nullptr)
            tree.addParameterListener (id, this);

    if (tree.getParameter (bypassParameterId) != nullptr)
        tree.addParameterListener (bypassParameterId, this);
}

// Nothing to draw here: the background comes from backgroundLayer, an opaque child placed behind
// the others.
void VortaneAudioProcessorEditor::paint (juce::Graphics&)
{
}

void VortaneAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
}

// The size must follow the list: too many entries do not compile, while a larger size without a
// new entry leaves a null pointer at the end.
std::array<InteractiveSlider*, 24> VortaneAudioProcessorEditor::allSliders()
{
    return { &rateOneSlider, &depthOneSlider, &detuneOneSlider, &reactOneSlider, &spaceOneSlider, &swirlOneSlider,
             &rateTwoSlider, &depthTwoSlider, &detuneTwoSlider, &reactTwoSlider, &spaceTwoSlider, &swirlTwoSlider,
             &panOneKnob, &levelOneKnob, &panTwoKnob, &levelTwoKnob, &levelKnob, &mixKnob, &depthKnob, &tiltKnob,
             &hpfKnob, &lpfKnob, &satFader, &widthFader };
}

std::array<AnimatedVortaneTextButton*, 10> VortaneAudioProcessorEditor::voiceToggles()
{
    return { &powerOneButton, &phaseOneButton, &timeOneButton, &waveformOneButton, &orvelOneButton,
             &powerTwoButton, &phaseTwoButton, &timeTwoButton, &waveformTwoButton, &orvelTwoButton };
}

//==============================================================================
void VortaneAudioProcessorEditor::adoptDialogHost (std::unique_ptr<juce::Component>& host)
{
    if (host == nullptr)
        return;

    if (presetCalloutBox != nullptr)
        dismissPresetCallout();

    // The vector may reallocate later, but only the smart pointers move, so the raw pointer taken
    // next stays valid.
    dialogHosts.push_back (std::move (host));
    auto* adopted = dialogHosts.back().get();

    addAndMakeVisible (adopted);
    adopted->setBounds (getLocalBounds());

    topDialog = adopted;
    openDialogCount.fetch_add (1);

    refreshOverlayStack();

    // JUCE can give focus only to a component that is showing, so a dialog adopted while the
    // editor is hidden gets none here.
    if (adopted->isShowing())
        adopted->grabKeyboardFocus();
}

void VortaneAudioProcessorEditor::releaseDialogHost (ZavDialog::EmbeddedDialogHost* host)
{
    if (host == nullptr)
        return;

    // The host is looked up by address alone, so a pointer to one already released is not
    // dereferenced and ends at the return below.
    const auto it = std::find_if (dialogHosts.begin(), dialogHosts.end(),
                                  [host] (const auto& h) { return h.get() == host; });

    if (it == dialogHosts.end())
        return;

    // The look and the callback are dropped before the host leaves the editor, so its removal and
    // destruction cannot reach the code the callback held.
    host->setLookAndFeel (nullptr);
    host->closeCallback = nullptr;
    removeChildComponent (host);

    // The entry leaves the vector before the host is destroyed, so code run by its destructor
    // finds a list that no longer holds it.
    auto owned = std::move (*it);
    dialogHosts.erase (it);
    owned.reset();

    // fetch_sub returns the count before the subtraction: 2 leaves 1 dialog open, 1 leaves 0, and
    // a stray 0 would leave -1, which is put back to 0.
    if (openDialogCount.fetch_sub (1) <= 1)
        openDialogCount = 0;

    // Hosts stand in order of adoption. With A, B and C open, releasing C makes B the top one,
    // while releasing B leaves C there.
    topDialog = dialogHosts.empty() ? nullptr : dialogHosts.back().get();

    refreshOverlayStack();
}

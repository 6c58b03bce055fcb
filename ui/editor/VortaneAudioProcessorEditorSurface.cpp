// The control surface: the voice toggles, sliders, knobs and faders, their looks, captions
// and parameter bindings, the initial width, preset-name and bypass looks.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/foundation/EmbeddedFonts.h"
#include "ui/foundation/ParameterHitTest.h"

namespace
{
const juce::Colour sliderTextColour { 0xff1c1c1c };
const juce::Colour captionColour { 0xffa3c1e2 };

// The constants below fill these fields by position: text before fill, on before off, normal
// before hot. Reordering the fields would swap colours without a compile error.
struct StateColours
{
    juce::Colour toggledText, toggledFill, untoggledText, untoggledFill;
    juce::Colour toggledHotText, toggledHotFill, untoggledHotText, untoggledHotFill;
};

/** Power, polarity and four-tap toggles: the icon darkens when on. */
const StateColours toggleSet { juce::Colour (0xff231f20), juce::Colour (0xffa3c1e2), juce::Colour (0xff6a9bd1), juce::Colour (0xffa3c1e2),
                               juce::Colour (0xff231f20), juce::Colour (0xffc5d4e5), juce::Colour (0xff6a9bd1), juce::Colour (0xffc5d4e5) };

/** Rate-unit and waveform buttons: the same in both states, lighter when hot. */
const StateColours fixedSet { juce::Colour (0xff231f20), juce::Colour (0xffa3c1e2), juce::Colour (0xff231f20), juce::Colour (0xffa3c1e2),
                              juce::Colour (0xff231f20), juce::Colour (0xffc5d4e5), juce::Colour (0xff231f20), juce::Colour (0xffc5d4e5) };

void applyStateColours (AnimatedVortaneTextButton& button, const StateColours& c)
{
    button.setStateColours (c.toggledText, c.toggledFill, c.untoggledText, c.untoggledFill);
    button.setHotStateColours (c.toggledHotText, c.toggledHotFill, c.untoggledHotText, c.untoggledHotFill);
}

// Refresh code can call this repeatedly at little cost, because an unchanged text causes neither a
// layout update nor a repaint.
void setTextIfDifferent (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}

void setLabelFontIfDifferent (juce::Label& label, const juce::Font& font)
{
    if (label.getFont() != font)
    {
        label.setFont (font);
        label.repaint();
    }
}
}

//==============================================================================
void markAutomationParameter (juce::Component& control, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    // The property is of use to AAX hosts alone, so controls in other formats are left without it.
    if (tree.processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
        return;

    // The old mark goes first, so a control that is bound again to a missing or non-automatable
    // parameter does not keep the index of its previous one.
    control.getProperties().remove (zavAaxAutomationParameter());

    if (auto* parameter = tree.getParameter (parameterID))
        if (parameter->isAutomatable())
            control.getProperties().set (zavAaxAutomationParameter(), parameter->getParameterIndex());
}

// If out already holds an attachment, the new one is built before the old one is destroyed, so
// both are connected for a moment. The attachment refers to the tree and the button and must be
// destroyed before either of them.
void attachButtonToParameter (std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& out,
                              juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, juce::Button& button)
{
    out = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterID, button);
    markAutomationParameter (button, tree, parameterID);

    if (auto* bar = dynamic_cast<BarButton*> (&button))
        bar->boundToParameter = true;
}

// Building the attachment also replaces the slider's range, value and both text functions with the
// parameter's own. Custom text forms therefore have to be installed after this call.
void attachSliderToParameter (std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& out,
                              juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, juce::Slider& slider)
{
    out = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterID, slider);
    markAutomationParameter (slider, tree, parameterID);
}

//==============================================================================
void VortaneAudioProcessorEditor::styleToggleTextButton (AnimatedVortaneTextButton& button, bool clickToggles)
{
    // With false, as for the waveform buttons, a click leaves the toggle state alone and the
    // button acts through its callbacks.
    button.setClickingTogglesState (clickToggles);
    button.setLookAndFeel (&buttonLookAndFeel);
    // A default look for all these buttons; a caller that wants another set or text height must
    // apply it after this method.
    applyStateColours (button, toggleSet);
    button.setTextHeight (18.0f);
    button.setWantsKeyboardFocus (false);
    button.addListener (this);
    addAndMakeVisible (button);
}

void VortaneAudioProcessorEditor::setupHorizontalSlider (InteractiveSlider& slider, bool percent)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel (dotAzzurroLookAndFeel.get());
    slider.setColour (juce::Slider::textBoxTextColourId, sliderTextColour);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.readoutFontHeight = 18.0f;
    // A press does not make the value jump to the mouse; dragging moves it from where it stands.
    slider.setSliderSnapsToMousePosition (false);
    slider.overlayEnabled = false;
    slider.setWantsKeyboardFocus (false);
    slider.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    slider.dragScale = 0.5f;

    // This affects the slider's own display settings. The percent text itself comes from
    // installSliderTextFunctions, so a slider passed with false can still show percent, as the
    // width fader does.
    if (percent)
    {
        slider.percentMode = true;
        slider.setNumDecimalPlacesToDisplay (0);
    }

    addAndMakeVisible (slider);
}

void VortaneAudioProcessorEditor::setupVerticalSlider (InteractiveSlider& slider, bool percent)
{
    // The horizontal set-up supplies everything the two kinds share. Its style and look are
    // overwritten by the next two lines, so it has to run first.
    setupHorizontalSlider (slider, percent);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setLookAndFeel (thumbAzzurro40LookAndFeel.get());
}

void VortaneAudioProcessorEditor::setupRotaryKnob (InteractiveSlider& knob, juce::LookAndFeel* look)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The slider does not own its look, so the object passed in must outlive the knob or be
    // detached before it is destroyed.
    knob.setLookAndFeel (look);
    knob.setColour (juce::Slider::textBoxTextColourId, sliderTextColour);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.readoutFontHeight = 14.0f;
    knob.readoutFontFamily = "Montserrat";
    knob.readoutFontStyle = juce::Font::plain;
    knob.setWantsKeyboardFocus (false);
    knob.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    knob.dragScale = 0.5f;
    addAndMakeVisible (knob);
}

void VortaneAudioProcessorEditor::addCaptionLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setFont (montserratFont (19.0f));
    label.setColour (juce::Label::textColourId, captionColour);
    label.setJustificationType (justification);
    // The caption lets clicks through, so it does not block a control lying beneath it.
    label.setInterceptsMouseClicks (false, false);
}

// Voice 0 is One and any other number is Two. If the parameter is missing, the button keeps its
// present text; otherwise a value above 0.5 shows BPM, so 1.0 gives BPM and 0.0 gives Hz.
void VortaneAudioProcessorEditor::setRateUnitText (int voice)
{
    if (auto* value = processorRef.parameters.getRawParameterValue (voice == 0 ? "timeOne" : "timeTwo"))
        setTextIfDifferent (voice == 0 ? timeOneButton : timeTwoButton, value->load() > 0.5f ? "BPM" : "Hz");
}

//==============================================================================
void VortaneAudioProcessorEditor::setUpControlSurface()
{
    auto& tree = processorRef.parameters;

    // 1-6. Voice toggles.
    for (auto* button : { &powerOneButton, &phaseOneButton, &timeOneButton, &orvelOneButton,
                          &powerTwoButton, &phaseTwoButton, &timeTwoButton, &orvelTwoButton })
        styleToggleTextButton (*button, true);

    styleToggleTextButton (waveformOneButton, false);
    styleToggleTextButton (waveformTwoButton, false);

    // These six are marked by an icon, named in a property just below, so any text they carry is
    // cleared.
    for (auto* button : { &powerOneButton, &phaseOneButton, &orvelOneButton, &powerTwoButton, &phaseTwoButton, &orvelTwoButton })
        setTextIfDifferent (*button, {});

    for (auto [button, icon] : { std::pair { &powerOneButton, "power" }, { &powerTwoButton, "power" },
                                 { &phaseOneButton, "phase" }, { &phaseTwoButton, "phase" },
                                 { &orvelOneButton, "orvel" }, { &orvelTwoButton, "orvel" },
                                 { &waveformOneButton, "wave" }, { &waveformTwoButton, "wave" } })
        button->getProperties().set ("vortaneIcon", juce::String (icon));

    // Replaces the toggle colours that styleToggleTextButton has just applied, so these four look
    // the same whether on or off. Moving this above the styling would lose it.
    for (auto* button : { &timeOneButton, &timeTwoButton, &waveformOneButton, &waveformTwoButton })
        applyStateColours (*button, fixedSet);

    timeOneButton.setTextHeight (20.0f);
    timeTwoButton.setTextHeight (20.0f);

    setRateUnitText (0);
    setRateUnitText (1);

    // The value is shown at once so that the button starts with the current waveform; without the
    // parameter it stays as built.
    if (auto* value = tree.getRawParameterValue ("waveformOne"))
        refreshWaveformButton (waveformOneButton, value->load());

    if (auto* value = tree.getRawParameterValue ("waveformTwo"))
        refreshWaveformButton (waveformTwoButton, value->load());

    // Capturing this is sound as long as the button belongs to the editor and is destroyed with
    // it.
    waveformOneButton.onPopupClick = [this] (const juce::MouseEvent&) { showWaveformMenu (waveformOneButton, "waveformOne"); };
    waveformTwoButton.onPopupClick = [this] (const juce::MouseEvent&) { showWaveformMenu (waveformTwoButton, "waveformTwo"); };

    // 7. Toggle bindings. VINTAGE is written by its click and shown by its refresh.
    attachButtonToParameter (powerOneAttachment, tree, "powerOne", powerOneButton);
    attachButtonToParameter (phaseOneAttachment, tree, "phaseOne", phaseOneButton);
    attachButtonToParameter (timeOneAttachment, tree, "timeOne", timeOneButton);
    attachButtonToParameter (orvelOneAttachment, tree, "orvelOne", orvelOneButton);
    attachButtonToParameter (powerTwoAttachment, tree, "powerTwo", powerTwoButton);
    attachButtonToParameter (phaseTwoAttachment, tree, "phaseTwo", phaseTwoButton);
    attachButtonToParameter (timeTwoAttachment, tree, "timeTwo", timeTwoButton);
    attachButtonToParameter (orvelTwoAttachment, tree, "orvelTwo", orvelTwoButton);

    // 8-13. Sliders and faders.
    for (auto* slider : { &rateOneSlider, &rateTwoSlider, &spaceOneSlider, &spaceTwoSlider })
        setupHorizontalSlider (*slider, false);

    installDragFlagCallbacks();
    installRateRebindOnRelease();

    for (auto* slider : { &depthOneSlider, &detuneOneSlider, &reactOneSlider, &swirlOneSlider,
                          &depthTwoSlider, &detuneTwoSlider, &reactTwoSlider, &swirlTwoSlider })
        setupHorizontalSlider (*slider, true);

    const std::array<InteractiveSlider*, 12> voiceSliders {
        &rateOneSlider, &depthOneSlider, &detuneOneSlider, &reactOneSlider, &spaceOneSlider, &swirlOneSlider,
        &rateTwoSlider, &depthTwoSlider, &detuneTwoSlider, &reactTwoSlider, &spaceTwoSlider, &swirlTwoSlider
    };

    // All twelve voice sliders were given the other dot look by setupHorizontalSlider, so this
    // must follow both set-up loops. The two faders are not in the array and keep their thumb
    // look.
    for (auto* slider : voiceSliders)
        slider->setLookAndFeel (dotSkyLookAndFeel.get());

    setupVerticalSlider (satFader, true);
    setupVerticalSlider (widthFader, false);

    // The same fade times go to these twelve and the two faders, which are exactly the fourteen
    // controls that later share their caption with the value. The knobs keep their defaults.
    for (auto* slider : voiceSliders)
    {
        slider->restFadeOutMs = 50;
        slider->valueFadeInMs = 50;
    }

    for (auto* fader : { &satFader, &widthFader })
    {
        fader->restFadeOutMs = 50;
        fader->valueFadeInMs = 50;
    }

    // 14-17. Knobs.
    for (auto* knob : { &panOneKnob, &levelOneKnob, &panTwoKnob, &levelTwoKnob })
        setupRotaryKnob (*knob, knobSkyLookAndFeel.get());

    for (auto* knob : { &depthKnob, &tiltKnob, &hpfKnob, &lpfKnob })
        setupRotaryKnob (*knob, knobAzzurroLookAndFeel.get());

    setupRotaryKnob (levelKnob, knobBlueLookAndFeel.get());
    setupRotaryKnob (mixKnob, knobBlueLookAndFeel.get());

    installSliderTextFunctions();

    // Overrides the dark text colour from setupRotaryKnob for the two knobs with the blue look, so
    // it has to come after their set-up.
    levelKnob.setColour (juce::Slider::textBoxTextColourId, juce::Colour::fromString ("FFA3C1E0"));
    mixKnob.setColour (juce::Slider::textBoxTextColourId, juce::Colour::fromString ("FFA3C1E0"));

    hpfKnob.getProperties().set ("filterParam", "hpf");
    lpfKnob.getProperties().set ("filterParam", "lpf");

    // installSliderTextFunctions leaves both filter knobs out, so their text conversion stays the
    // one their attachments install; here they are set to whole numbers.
    for (auto* knob : { &hpfKnob, &lpfKnob })
    {
        knob->wholeNumbers = true;
        knob->decimals = 0;
    }

    // 18-20. Slider bindings.
    refreshRateSliderAttachment (0);
    attachSliderToParameter (depthOneAttachment, tree, "depthOne", depthOneSlider);
    attachSliderToParameter (detuneOneAttachment, tree, "detuneOne", detuneOneSlider);
    attachSliderToParameter (reactOneAttachment, tree, "reactOne", reactOneSlider);
    attachSliderToParameter (spaceOneAttachment, tree, "spaceOne", spaceOneSlider);
    attachSliderToParameter (swirlOneAttachment, tree, "swirlOne", swirlOneSlider);
    attachSliderToParameter (panOneAttachment, tree, "panOne", panOneKnob);
    attachSliderToParameter (levelOneAttachment, tree, "levelOne", levelOneKnob);

    // The rate is bound through its own method instead of a fixed parameter ID, as for voice One
    // above.
    refreshRateSliderAttachment (1);
    attachSliderToParameter (depthTwoAttachment, tree, "depthTwo", depthTwoSlider);
    attachSliderToParameter (detuneTwoAttachment, tree, "detuneTwo", detuneTwoSlider);
    attachSliderToParameter (reactTwoAttachment, tree, "reactTwo", reactTwoSlider);
    attachSliderToParameter (spaceTwoAttachment, tree, "spaceTwo", spaceTwoSlider);
    attachSliderToParameter (swirlTwoAttachment, tree, "swirlTwo", swirlTwoSlider);
    attachSliderToParameter (panTwoAttachment, tree, "panTwo", panTwoKnob);
    attachSliderToParameter (levelTwoAttachment, tree, "levelTwo", levelTwoKnob);

    attachSliderToParameter (levelAttachment, tree, "level", levelKnob);
    attachSliderToParameter (mixAttachment, tree, "mix", mixKnob);
    attachSliderToParameter (depthAttachment, tree, "depth", depthKnob);
    attachSliderToParameter (tiltAttachment, tree, "tilt", tiltKnob);
    attachSliderToParameter (satAttachment, tree, "sat", satFader);
    attachSliderToParameter (widthAttachment, tree, "width", widthFader);
    attachSliderToParameter (hpfAttachment, tree, "hpf", hpfKnob);
    attachSliderToParameter (lpfAttachment, tree, "lpf", lpfKnob);

    // This second pass is needed because each slider attachment above replaced the text functions
    // with the parameter's own. Without it the readouts and the typed entry would lose the units
    // and percent forms set here. A slider attached again later needs its form installed again
    // too.
    installSliderTextFunctions();

    // 22-25. Captions, and the captions that double as value readouts.
    const juce::StringArray voiceCaptionTexts { "rate", "depth", "detune", "weave", "space", "swirl" };
    // The position in this array picks the caption text, so both arrays must keep the order of
    // voiceCaptionTexts. Index 3 pairs the react captions with "weave".
    const std::array<juce::Label*, 6> oneCaptions { &rateOneCaption, &depthOneCaption, &detuneOneCaption,
                                                    &reactOneCaption, &spaceOneCaption, &swirlOneCaption };
    const std::array<juce::Label*, 6> twoCaptions { &rateTwoCaption, &depthTwoCaption, &detuneTwoCaption,
                                                    &reactTwoCaption, &spaceTwoCaption, &swirlTwoCaption };

    // Voice One's captions are aligned right and voice Two's left, so the two columns mirror each
    // other.
    for (int i = 0; i < 6; ++i)
        addCaptionLabel (*oneCaptions[(size_t) i], voiceCaptionTexts[i], juce::Justification::centredRight);

    for (int i = 0; i < 6; ++i)
        addCaptionLabel (*twoCaptions[(size_t) i], voiceCaptionTexts[i], juce::Justification::centredLeft);

    for (auto [label, text] : { std::pair { &panOneCaption, "pan" }, { &levelOneCaption, "level" },
                                { &panTwoCaption, "pan" }, { &levelTwoCaption, "level" },
                                { &levelCaption, "LEVEL" }, { &mixCaption, "MIX" }, { &depthCaption, "DEPTH" },
                                { &tiltCaption, "TILT" }, { &satCaption, "S" }, { &widthCaption, "W" } })
        addCaptionLabel (*label, text, juce::Justification::centred);

    // These six replace the font and colour that addCaptionLabel gave them, so the loop must stay
    // below it. The pan and level captions of the voices keep the common look.
    for (auto [label, font, colour] : { std::tuple { &levelCaption, montserratBoldFont (20.0f), "FF244F8D" },
                                        { &mixCaption, montserratBoldFont (20.0f), "FF244F8D" },
                                        { &depthCaption, montserratBoldFont (20.0f), "FF244F8D" },
                                        { &tiltCaption, montserratBoldFont (20.0f), "FF244F8D" },
                                        { &satCaption, jostFont (24.0f), "FF1D4E89" },
                                        { &widthCaption, jostFont (24.0f), "FF1D4E89" } })
    {
        setLabelFontIfDifferent (*label, font);
        label->setColour (juce::Label::textColourId, juce::Colour::fromString (colour));
    }

    // Gives the fader values the light caption colour instead of the dark one from the slider
    // set-up.
    satFader.setColour (juce::Slider::textBoxTextColourId, juce::Colour::fromString ("FFA3C1E2"));
    widthFader.setColour (juce::Slider::textBoxTextColourId, juce::Colour::fromString ("FFA3C1E2"));

    for (auto [slider, caption] : { std::pair { &rateOneSlider, &rateOneCaption }, { &depthOneSlider, &depthOneCaption },
                                    { &detuneOneSlider, &detuneOneCaption }, { &reactOneSlider, &reactOneCaption },
                                    { &spaceOneSlider, &spaceOneCaption }, { &swirlOneSlider, &swirlOneCaption },
                                    { &rateTwoSlider, &rateTwoCaption }, { &depthTwoSlider, &depthTwoCaption },
                                    { &detuneTwoSlider, &detuneTwoCaption }, { &reactTwoSlider, &reactTwoCaption },
                                    { &spaceTwoSlider, &spaceTwoCaption }, { &swirlTwoSlider, &swirlTwoCaption },
                                    { &satFader, &satCaption }, { &widthFader, &widthCaption } })
    {
        // The slider keeps a pointer to the caption, so the label must live as long as the slider
        // may write to it.
        slider->valueLabel = caption;

        // Takes the caption's word, such as "rate", as the text to return to after a value was
        // shown. The captions must have their text by now. A resting text that is already set is
        // kept, so a value showing in the label at that moment cannot replace it.
        if (slider->restingText.isEmpty())
            slider->restingText = caption->getText();
    }

    // 26-28. Width enablement with the mono cover, the preset name and the bypass look.
    showInitialMonoLook();

    if (! presetCacheValid)
        refreshPresetList();

    // Comes after the list check, so the name is shown with a valid preset list behind it.
    refreshPresetDisplay();
    showInitialBypassLook();
}

void VortaneAudioProcessorEditor::showInitialBypassLook()
{
    auto* bypass = processorRef.parameters.getParameter (bypassParameterId);

    // Without the parameter there is nothing to show, and the recorded state and the overlay stay
    // untouched.
    if (bypass == nullptr)
        return;

    // getValue gives the normalised value from 0 to 1, so 0.5 splits off from on. The result is
    // stored as the state on show, and the overlay is then set to match it.
    shownBypassState = bypass->getValue() > 0.5f;
    holdOverlay (bypassDimOverlay, shownBypassState, 0.8f);

    if (shownBypassState)
    {
        // The overlay is raised first and the visible panels after it, in list order, so an open
        // dialog ends up in front of both panels and the dimming. Passing false raises each one
        // without taking keyboard focus.
        bypassDimOverlay.toFront (false);

        // An open panel or dialog stays in front of the dimming.
        for (auto* panel : std::initializer_list<juce::Component*> { &infoPanel, &linksPanel, topDialog.getComponent() })
            if (panel != nullptr && panel->isVisible())
                panel->toFront (false);
    }
}

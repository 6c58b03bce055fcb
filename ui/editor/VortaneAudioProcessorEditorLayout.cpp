// Layout: every component at its fixed place on the background art (EditorLayout holds
// the numbers, which the art generator draws around).

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "ui/editor/EditorLayout.h"

namespace
{
// Places the editor's child components and then brings their state and stacking up to date. Most
// positions come straight from EditorLayout boxes; the header buttons, the info and dev panels and
// the captions are worked out from the window width or from neighbours already placed. Controls
// must therefore be placed before whatever reads their bounds: the bypass button before the rest
// of its chain, the width fader before its mono cover, sliders and knobs before their captions.
// Two refresh calls close the pass, because the layout itself changes the stacking order and the
// width caption's colour.
juce::Rectangle<int> rect (EditorLayout::Box b)
{
    return { b.x, b.y, b.w, b.h };
}

// The reverse of rect: it hands a component's live bounds back to the EditorLayout caption
// functions, which work on Box values.
EditorLayout::Box box (juce::Rectangle<int> r)
{
    return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}
}

// Safe to repeat at any size: each run derives positions from the current width and height or from
// bounds set earlier in the same run, so nothing accumulates between calls.
void VortaneAudioProcessorEditor::resized()
{
    using namespace EditorLayout;

    const auto w = getWidth();
    const auto h = getHeight();

    // 1. Full-size layers.
    headerUnderlay.setBounds (0, 0, w, h);
    // Setting unchanged bounds does not repaint a component, so the underlay is asked to repaint
    // explicitly.
    headerUnderlay.repaint();

    // The background layer may be absent; the rest of the layout does not depend on it.
    if (backgroundLayer != nullptr)
        backgroundLayer->setBounds (0, 0, w, h);

    linksPanelDismissLayer.setBounds (0, 0, w, h);

    // 2. Header bar: chained leftwards from the bypass button, so the order matters.
    prevPresetButton.setBounds (rect (prevPreset));
    bypassButton.setBounds (w - bypassRightInset, headerY, bypassWidth, headerButtonSize);
    // Each x is the left edge of the button to its right minus a step. Slots A and B are one
    // button size apart instead of headerStep, so the two touch without a gap.
    infoToggleButton.setBounds (bypassButton.getX() - headerStep, headerY, headerButtonSize, headerButtonSize);
    slotBButton.setBounds (infoToggleButton.getX() - headerStep, headerY, headerButtonSize, headerButtonSize);
    slotAButton.setBounds (slotBButton.getX() - headerButtonSize, headerY, headerButtonSize, headerButtonSize);
    nextPresetButton.setBounds (slotAButton.getX() - headerStep, headerY, headerButtonSize, headerButtonSize);
    // The display takes whatever is left between its fixed left edge and the '>' button. With a
    // left edge of 100 and '>' at 500 it would be 400 wide, so it is the one header item that
    // stretches with the window.
    presetDisplayButton.setBounds (presetDisplayX, headerY, nextPresetButton.getX() - presetDisplayX, headerButtonSize);

    // 3. Panels and their buttons.
    infoPanel.setBounds (w - infoPanelRightInset, infoPanelY, infoPanelWidth, infoPanelHeight);
    // Puts the dev panel's right edge one gap left of the info panel. With a width of 1000, an
    // inset of 300, a size of 200 and a gap of 10, x is 490, so the panel ends at 690 and the info
    // panel starts at 700.
    const auto devX = (int) ((float) w - (float) infoPanelRightInset - (float) devPanelSize - (float) devPanelGap);
    devPanel.setBounds (devX, devPanelY, devPanelSize, devPanelSize);

    // The EditorLayout prefix is required here: inside a member function the button member of the
    // same name hides the layout constant, in spite of the using directive.
    lockButton.setBounds (rect (EditorLayout::lockButton));
    randomiseButton.setBounds (rect (EditorLayout::randomiseButton));
    vintageButton.setBounds (rect (EditorLayout::vintageButton));
    safeLimiterButton.setBounds (rect (EditorLayout::safeLimiterButton));
    versionLabel.setBounds (rect (EditorLayout::versionLabel));
    devOneButton.setBounds (rect (EditorLayout::devOneButton));
    devTwoButton.setBounds (rect (EditorLayout::devTwoButton));
    svTptButton.setBounds (rect (EditorLayout::svTptButton));

    linksPanelHitbox.setBounds (rect (EditorLayout::linksPanelHitbox));
    linksPanel.setBounds (rect (EditorLayout::linksPanel));
    manualButton.setBounds (rect (EditorLayout::manualButton));
    websiteButton.setBounds (rect (EditorLayout::websiteButton));
    shortcutsButton.setBounds (rect (EditorLayout::shortcutsButton));

    // 4. Voice toggles.
    const std::array<std::array<AnimatedVortaneTextButton*, 5>, 2> toggles {
        { { &powerOneButton, &phaseOneButton, &timeOneButton, &waveformOneButton, &orvelOneButton },
          { &powerTwoButton, &phaseTwoButton, &timeTwoButton, &waveformTwoButton, &orvelTwoButton } }
    };

    for (size_t v = 0; v < 2; ++v)
    {
        // The column numbers must follow the order of the table above: power, phase, time,
        // waveform, orvel. Swapping entries in one place only would put buttons on each other's
        // spots.
        toggles[v][0]->setBounds (rect (powerButton[v]));
        toggles[v][1]->setBounds (rect (phaseButton[v]));
        toggles[v][2]->setBounds (rect (timeButton[v]));
        toggles[v][3]->setBounds (rect (waveformButton[v]));
        toggles[v][4]->setBounds (rect (orvelButton[v]));
    }

    // 5. Voice sliders, and 9. their captions beside them.
    const std::array<std::array<InteractiveSlider*, numVoiceSliderRows>, 2> sliders {
        { { &rateOneSlider, &depthOneSlider, &detuneOneSlider, &reactOneSlider, &spaceOneSlider, &swirlOneSlider },
          { &rateTwoSlider, &depthTwoSlider, &detuneTwoSlider, &reactTwoSlider, &spaceTwoSlider, &swirlTwoSlider } }
    };
    // Indexed by voice and row exactly like the slider table, since each caption is later placed
    // from the slider at the same indices.
    const std::array<std::array<juce::Label*, numVoiceSliderRows>, 2> sliderCaptions {
        { { &rateOneCaption, &depthOneCaption, &detuneOneCaption, &reactOneCaption, &spaceOneCaption, &swirlOneCaption },
          { &rateTwoCaption, &depthTwoCaption, &detuneTwoCaption, &reactTwoCaption, &spaceTwoCaption, &swirlTwoCaption } }
    };

    for (int v = 0; v < 2; ++v)
        for (int row = 0; row < numVoiceSliderRows; ++row)
            sliders[(size_t) v][(size_t) row]->setBounds (rect (voiceSlider (v, row)));

    // 6. Faders, and 7. the mono cover over the width fader.
    satFader.setBounds (rect (EditorLayout::satFader));
    widthFader.setBounds (rect (EditorLayout::widthFader));

    widthMonoOverlay.setBounds (widthFader.getBounds());
    // Half the width as corner radius gives the cover fully round ends: a fader 40 wide gets a
    // radius of 20. At zero width the corners are left square.
    const auto radius = (float) widthFader.getWidth() * 0.5f;
    const auto rounded = radius > 0.0f;
    widthMonoOverlay.cornerRadius = radius;
    widthMonoOverlay.roundTopLeft = widthMonoOverlay.roundTopRight = rounded;
    widthMonoOverlay.roundBottomLeft = widthMonoOverlay.roundBottomRight = rounded;
    widthMonoOverlay.repaint();

    if (widthMonoOverlay.isVisible())
        widthMonoOverlay.toFront (false);

    // 8. Knobs.
    panOneKnob.setBounds (rect (EditorLayout::panOneKnob));
    levelOneKnob.setBounds (rect (EditorLayout::levelOneKnob));
    // The first index is the row and the second the column. Rows 0 and 1 get captions further
    // down; the two filter knobs in row 2 get none in this method.
    levelKnob.setBounds (rect (globalKnob (0, 0)));
    mixKnob.setBounds (rect (globalKnob (0, 1)));
    depthKnob.setBounds (rect (globalKnob (1, 0)));
    tiltKnob.setBounds (rect (globalKnob (1, 1)));
    hpfKnob.setBounds (rect (globalKnob (2, 0)));
    lpfKnob.setBounds (rect (globalKnob (2, 1)));
    panTwoKnob.setBounds (rect (EditorLayout::panTwoKnob));
    levelTwoKnob.setBounds (rect (EditorLayout::levelTwoKnob));

    // 9. Captions, from their controls' current bounds.
    for (int v = 0; v < 2; ++v)
        for (int row = 0; row < numVoiceSliderRows; ++row)
            sliderCaptions[(size_t) v][(size_t) row]->setBounds (
                rect (voiceCaption (v, box (sliders[(size_t) v][(size_t) row]->getBounds()))));

    // Only the first entry spells out its pair type; the list's element type is deduced from it
    // and the other braces convert to it. All four captions share one y, whatever the height of
    // their knobs.
    for (auto [caption, knob] : { std::pair<juce::Label*, InteractiveSlider*> { &panOneCaption, &panOneKnob },
                                  { &levelOneCaption, &levelOneKnob }, { &panTwoCaption, &panTwoKnob },
                                  { &levelTwoCaption, &levelTwoKnob } })
        caption->setBounds (captionXUnder (box (knob->getBounds()), voiceKnobCaptionWidth), voiceKnobCaptionY,
                            voiceKnobCaptionWidth, smallCaptionHeight);

    // Here y travels with each entry, because these captions sit in two rows: level and mix in row
    // 0, depth and tilt in row 1.
    for (auto [caption, knob, y] : { std::tuple<juce::Label*, InteractiveSlider*, int> { &levelCaption, &levelKnob, globalCaptionY (0) },
                                     { &mixCaption, &mixKnob, globalCaptionY (0) },
                                     { &depthCaption, &depthKnob, globalCaptionY (1) },
                                     { &tiltCaption, &tiltKnob, globalCaptionY (1) } })
        caption->setBounds (captionXUnder (box (knob->getBounds()), globalCaptionWidth), y, globalCaptionWidth, smallCaptionHeight);

    for (auto [caption, fader] : { std::pair<juce::Label*, InteractiveSlider*> { &satCaption, &satFader }, { &widthCaption, &widthFader } })
    {
        caption->setBounds (captionXUnder (box (fader->getBounds()), globalCaptionWidth), faderCaptionY,
                            globalCaptionWidth, smallCaptionHeight);
        // This is the normal colour for both captions. The width caption may need its mono colour
        // instead, which refreshWidthEnablement sets again at the end of the layout.
        caption->setColour (juce::Label::textColourId, juce::Colour::fromString ("FF1D4E89"));
        caption->toFront (false);
    }

    // 10. The bypass dim covers everything below the header line.
    bypassDimOverlay.setBounds (0, headerHeight, w, std::max (h - headerHeight, 0));

    // Must follow the caption loop, or a mono width caption would keep the normal colour after a
    // resize.
    refreshWidthEnablement();
    // Comes last because the toFront calls above lifted the mono cover and the fader captions over
    // panels that may be open; this restores the fixed order.
    refreshOverlayStack();
}

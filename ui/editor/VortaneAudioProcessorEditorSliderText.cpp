// The sliders' text forms (value to text for the readouts, text to value for the inline
// entry) and the drag flags the space and swirl sliders raise for the engine.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/ValueText.h"

namespace
{
// Both directions are set in one call so that typed text is read in the same terms the readout
// shows. These are plain assignments, so a later call replaces the earlier pair, which lets the
// whole set be installed again after the parameter bindings.
void installForm (InteractiveSlider& slider, std::function<juce::String (double)> toText,
                  std::function<double (const juce::String&)> fromText, int decimals)
{
    slider.textFromValue = std::move (toText);
    slider.valueFromText = std::move (fromText);
    slider.decimals = decimals;
}

// The lambda keeps the unit as a bare pointer, so it must outlive the slider; the callers here
// pass string literals, which do. The parser is not given the unit, so one parser serves all the
// decimal forms.
void installDecimalForm (InteractiveSlider& slider, int decimals, const char* unit)
{
    installForm (
        slider, [decimals, unit] (double v) { return formatValueNoNegativeZero (decimals, v) + unit; },
        [] (const juce::String& t) { return parseValueText (t); }, decimals);
}

/** Indices into the processor's drag flags: space One, space Two, swirl One, swirl Two. */
enum DragFlag { spaceOneFlag, spaceTwoFlag, swirlOneFlag, swirlTwoFlag };
}

void VortaneAudioProcessorEditor::setMillisecondsText (InteractiveSlider& slider)
{
    installDecimalForm (slider, 1, " ms");
}

void VortaneAudioProcessorEditor::setOneDecimalText (InteractiveSlider& slider)
{
    installDecimalForm (slider, 1, "");
}

void VortaneAudioProcessorEditor::setTwoDecimalText (InteractiveSlider& slider)
{
    installDecimalForm (slider, 2, "");
}

// The limits are in the parameter's own units and go to the parser alone, while the scale goes to
// both directions. With scale 100 and limits 0 and 1, the percent range is 0 to 100.
void VortaneAudioProcessorEditor::setScaledPercentText (InteractiveSlider& slider, double scale, double minimum, double maximum)
{
    installForm (
        slider, [scale] (double v) { return formatPercentText (v, scale); },
        [scale, minimum, maximum] (const juce::String& t) { return parsePercentText (t, scale, minimum, maximum); }, 1);
}

void VortaneAudioProcessorEditor::setUnitPercentText (InteractiveSlider& slider)
{
    setScaledPercentText (slider, 100.0, 0.0, 1.0);
}

void VortaneAudioProcessorEditor::setBipolarPercentText (InteractiveSlider& slider)
{
    // The lower limit of -1 is the one difference from the unit form; it gives a pan the range
    // -100 to 100.
    setScaledPercentText (slider, 100.0, -1.0, 1.0);
}

void VortaneAudioProcessorEditor::installSliderTextFunctions()
{
    setMillisecondsText (spaceOneSlider);
    setMillisecondsText (spaceTwoSlider);

    for (auto* slider : { &depthOneSlider, &detuneOneSlider, &reactOneSlider, &swirlOneSlider,
                          &depthTwoSlider, &detuneTwoSlider, &reactTwoSlider, &swirlTwoSlider })
        setUnitPercentText (*slider);

    setScaledPercentText (satFader, 100.0, 0.0, 1.0);
    setScaledPercentText (mixKnob, 100.0, 0.0, 1.0);
    // Width has an upper limit of 2.0, which is 200 percent at this scale.
    setScaledPercentText (widthFader, 100.0, 0.0, 2.0);

    setBipolarPercentText (panOneKnob);
    setBipolarPercentText (panTwoKnob);

    setOneDecimalText (depthKnob);
    setOneDecimalText (tiltKnob);

    setTwoDecimalText (levelKnob);
    setTwoDecimalText (levelOneKnob);
    setTwoDecimalText (levelTwoKnob);

    // The rate sliders read their voice's tempo switch at every call.
    for (auto [slider, switchId] : { std::pair { &rateOneSlider, "timeOne" }, { &rateTwoSlider, "timeTwo" } })
    {
        auto* syncValue = processorRef.parameters.getRawParameterValue (switchId);
        // A missing switch counts as not synced. Because the atomic is read inside the lambda,
        // both text directions follow a change of the switch without being installed again.
        const auto synced = [syncValue] { return syncValue != nullptr && syncValue->load() > 0.5f; };

        slider->textFromValue = [synced] (double v) { return formatRateText (synced(), v); };
        slider->valueFromText = [synced] (const juce::String& t) { return parseRateText (t, synced()); };
    }
}

void VortaneAudioProcessorEditor::installDragFlagCallbacks()
{
    for (auto [slider, flag] : { std::pair { &spaceOneSlider, spaceOneFlag }, { &spaceTwoSlider, spaceTwoFlag },
                                 { &swirlOneSlider, swirlOneFlag }, { &swirlTwoSlider, swirlTwoFlag } })
    {
        // The enum order is the array order, so swirl One uses element 2. The lambdas capture the
        // processor's array element through this reference, not a local, and so stay valid after
        // the loop.
        auto& dragFlag = processorRef.dragFlags[(size_t) flag];
        // Relaxed order is enough for a flag that stands alone: no other data is published with
        // it.
        slider->onMouseDown = [&dragFlag] { dragFlag.store (1, std::memory_order_relaxed); };
        slider->onMouseUp = [&dragFlag] { dragFlag.store (0, std::memory_order_relaxed); };
    }
}

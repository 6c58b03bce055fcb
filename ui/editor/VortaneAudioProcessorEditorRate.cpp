// The rate sliders: bound to the rate in Hz or to the tempo division, as the voice's tempo
// switch selects, with the matching text forms.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/ValueText.h"

void VortaneAudioProcessorEditor::refreshRateSliderAttachment (int voice)
{
    const auto v = (size_t) juce::jlimit (0, 1, voice);
    auto& slider = v == 0 ? rateOneSlider : rateTwoSlider;
    auto& tree = processorRef.parameters;

    auto* syncValue = tree.getRawParameterValue (v == 0 ? "timeOne" : "timeTwo");
    const auto synced = syncValue != nullptr && syncValue->load() > 0.5f;
    const juce::String id = synced ? (v == 0 ? "rateBpmOne" : "rateBpmTwo") : (v == 0 ? "rateOne" : "rateTwo");

    if ((rateHzAttachment[v] != nullptr || rateBpmAttachment[v] != nullptr) && id == rateBoundParameterID[v])
        return;

    // A held slider keeps its binding until it is released, so that the host gesture it
    // began ends on the parameter it began on.
    if (slider.getThumbBeingDragged() >= 0)
    {
        rateRebindPending[v] = true;
        return;
    }

    rateRebindPending[v] = false;

    if (slider.editing)
        slider.closeInlineEditor();

    rateHzAttachment[v].reset();
    rateBpmAttachment[v].reset();
    rateBoundParameterID[v] = id;

    if (synced)
    {
        if (auto* parameter = tree.getParameter (id))
            rateBpmAttachment[v] = std::make_unique<OrvelBpmAttachment> (*parameter, slider);
    }
    else
    {
        attachSliderToParameter (rateHzAttachment[v], tree, id, slider);
    }

    markAutomationParameter (slider, tree, id);

    slider.textFromValue = [synced] (double value) { return formatRateText (synced, value); };
    slider.valueFromText = [synced] (const juce::String& text) { return parseRateText (text, synced); };

    if (! slider.editing && slider.valueLabel != nullptr && slider.valueAlpha > 0.0f)
        slider.valueLabel->setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);

    slider.repaint();
}

void VortaneAudioProcessorEditor::installRateRebindOnRelease()
{
    for (int voice : { 0, 1 })
    {
        (voice == 0 ? rateOneSlider : rateTwoSlider).onDragEnd = [this, voice]
        {
            if (! rateRebindPending[(size_t) voice])
                return;

            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VortaneAudioProcessorEditor> (this), voice]
            {
                if (auto* editor = safe.getComponent(); editor != nullptr && ! editor->isClosing)
                    editor->refreshRateSliderAttachment (voice);
            });
        };
    }
}

// The waveform picker: a popup click on a voice's waveform button lists the five LFO
// waveforms below it; picking one sets the voice's waveform as one gesture.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/WaveformMenu.h"

void VortaneAudioProcessorEditor::showWaveformMenu (AnimatedVortaneTextButton& button, const juce::String& parameterID)
{
    if (isClosing)
        return;

    auto* value = processorRef.parameters.getRawParameterValue (parameterID);

    if (value == nullptr || processorRef.parameters.getParameter (parameterID) == nullptr)
        return;

    const auto raw = value->load();
    const auto current = std::isnan (raw) ? 0 : (int) std::round (juce::jlimit (-1.0f, 5.0f, raw));

    auto onPick = [safe = juce::Component::SafePointer<VortaneAudioProcessorEditor> (this), parameterID] (int index)
    {
        if (auto* editor = safe.getComponent(); editor != nullptr && ! editor->isClosing)
            editor->writeParameterAsGesture (parameterID, (float) index);
    };

    auto menu = std::make_unique<ZavDialog::WaveformMenu> (current, std::move (onPick), nullptr);
    menu->setSize (ZavDialog::WaveformMenu::menuWidth, ZavDialog::WaveformMenu::numRows * ZavDialog::WaveformMenu::rowHeight);

    waveformMenuBox = &launchCallOutBelow (std::move (menu), button);
    refreshOverlayStack();
}

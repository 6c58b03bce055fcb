/*
 * Puts a wrapped editor inside a scaling surface and presents the pair to the host as one editor.
 * The surface asks for a size through the callback given to it, which resizes this editor, and
 * resized() then makes the surface fill it. Host queries go to the wrapped editor, with neutral
 * answers when there is none.
 */
#include "ui/foundation/rescale/Editor.h"

namespace zavRescale
{
Editor::Editor (juce::AudioProcessor& processorToUse,
                std::unique_ptr<juce::AudioProcessorEditor> wrappedEditor,
                const juce::String& productName,
                const juce::Font& menuFont,
                const juce::File& settingsFile)
    : juce::AudioProcessorEditor (processorToUse),
      surface (std::move (wrappedEditor),
               "Rescale-" + productName,
               menuFont,
               [this] (int width, int height) { setBounds (getX(), getY(), width, height); },
               settingsFile)
{
    surface.keepsWindowOnScreen = processorToUse.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    addAndMakeVisible (surface);
    surface.setScale (surface.committedScale, false);
    startTimer (Surface::idleIntervalMs);
}

Editor::~Editor()
{
    stopTimer();
}

juce::AudioProcessorEditor* Editor::getWrappedEditor() const noexcept
{
    // Null when the surface has no content or holds another kind of component, so callers must
    // check.
    return dynamic_cast<juce::AudioProcessorEditor*> (surface.content.get());
}

void Editor::resized()
{
    surface.setBounds (0, 0, getWidth(), getHeight());
}

void Editor::setControlHighlight (ParameterControlHighlightInfo info)
{
    if (auto* wrapped = getWrappedEditor())
        wrapped->setControlHighlight (info);
}

int Editor::getControlParameterIndex (juce::Component& component)
{
    if (auto* wrapped = getWrappedEditor())
        return wrapped->getControlParameterIndex (component);

    // JUCE's value for a component that controls no parameter.
    return -1;
}

bool Editor::supportsHostMIDIControllerPresence (bool hostMIDIControllerIsAvailable)
{
    if (auto* wrapped = getWrappedEditor())
        return wrapped->supportsHostMIDIControllerPresence (hostMIDIControllerIsAvailable);

    return false;
}

void Editor::timerCallback()
{
    // The host talks to this outer editor only, so its context is copied inwards, repeatedly
    // because it can be set after construction.
    if (auto* wrapped = getWrappedEditor())
        wrapped->setHostContext (getHostContext());
}
} // namespace zavRescale

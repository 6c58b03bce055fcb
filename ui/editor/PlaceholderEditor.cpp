/*
 * Shows the processor's name centred in off-white on a dark surface of fixed size; paint fills the
 * whole area first, then writes the name over it.
 */
#include "ui/editor/PlaceholderEditor.h"

#include "ui/foundation/EmbeddedFonts.h"

PlaceholderEditor::PlaceholderEditor (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (designWidth, designHeight);
}

PlaceholderEditor::~PlaceholderEditor() = default;

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1c1c));
    g.setColour (juce::Colour (0xfff2f0e9));
    g.setFont (jostFont (40.0f));
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred, false);
}

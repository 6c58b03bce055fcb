/*
 * Adds a middle button to the confirm dialog and spaces all three evenly along the bottom.
 */
#include "ui/foundation/dialogs/ThreeChoiceContent.h"

#include "ui/foundation/EmbeddedFonts.h"

namespace ZavDialog
{
ThreeChoiceContent::ThreeChoiceContent (const juce::String& title, const juce::String& message,
                                        const juce::String& textA, const juce::String& textB, const juce::String& textC)
    : ConfirmContent (title, message, textA, textC),
      middleButton (textB, montserratFont (15.0f))
{
    addAndMakeVisible (middleButton);
    middleButton.setOutline (false);
    middleButton.setBrightText (true);
    middleButton.setFilledStyle (true);
    middleButton.setDangerOnHover (true);

    // Virtual calls made while the base is constructed do not reach this class, so the middle
    // button needs this layout pass.
    resized();
}

ThreeChoiceContent::~ThreeChoiceContent() = default;

void ThreeChoiceContent::resized()
{
    // The base lays out the rest first; its button positions are then overwritten.
    ConfirmContent::resized();

    const auto x0 = (getWidth() - 424) / 2;
    const auto y = getHeight() - 54;

    okButton.setBounds (x0, y, 128, 32);
    middleButton.setBounds (x0 + 148, y, 128, 32);
    cancelButton.setBounds (x0 + 296, y, 128, 32);
}
}

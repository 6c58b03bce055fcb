/*
 * Builds a dialog body from header labels, a message and two buttons, and takes its height from
 * the wrapped message. The second button exists even without a cancel text, but is then hidden and
 * the first one centred.
 */
#include "ui/foundation/dialogs/ConfirmContent.h"

#include "ui/foundation/EmbeddedFonts.h"

namespace ZavDialog
{
ConfirmContent::ConfirmContent (const juce::String& title, const juce::String& message,
                                const juce::String& okText, const juce::String& cancelText)
    : okButton (okText.isEmpty() ? juce::String ("OK") : okText, montserratFont (15.0f)),
      cancelButton (cancelText.isEmpty() ? juce::String ("CANCEL") : cancelText, montserratFont (15.0f))
{
    setOpaque (false);

    addAndMakeVisible (brandLabel);
    addAndMakeVisible (titleLabel);
    styleHeaderLabels (brandLabel, titleLabel, title);

    addAndMakeVisible (messageLabel);
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (montserratFont (15.0f));
    // Label::setFont does not report a text change, so the cached layout is rebuilt here.
    messageLabel.resized();
    messageLabel.repaint();
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (okButton);
    okButton.setButtonText (okButton.getName().toUpperCase());
    applyDialogButtonStyle (okButton);

    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText (cancelButton.getName().toUpperCase());
    applyDialogButtonStyle (cancelButton);

    // Has to come before setSize, because resized chooses the button layout by this visibility.
    if (cancelText.isEmpty())
        cancelButton.setVisible (false);

    // 452 is the width of 480 less the 28 that resized leaves beside the message. A text height of
    // 50 gives 180, 100 gives 212, and 300 is capped at 248 and gives 360.
    const auto textH = messageLabel.getTextHeightForWidth (452);
    setSize (480, textH < 68 ? 180 : juce::jmin (textH, 248) + 112);
}

ConfirmContent::~ConfirmContent() = default;

void ConfirmContent::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    const auto titleH = juce::jmin (H, 40);
    placeHeaderLabels (brandLabel, titleLabel, W, titleH);
    messageLabel.setBounds (14, titleH + 6, juce::jmax (W - 28, 0),
                            juce::jmax (juce::jmin (H - titleH, juce::jmax (H - 100, 0)) - 12, 0));

    const auto y = H - 54;

    if (cancelButton.isVisible())
    {
        // 276 is two buttons of 128 and a gap of 20; at width 480 they start at 102 and 250.
        const auto x0 = (W - 276) / 2;
        okButton.setBounds (x0, y, 128, 32);
        cancelButton.setBounds (x0 + 148, y, 128, 32);
    }
    else
    {
        okButton.setBounds ((W - 128) / 2, y, 128, 32);
    }
}
}

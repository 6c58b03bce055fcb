/*
 * Builds and lays out a dialog that asks for text, in a single-line form where Return calls
 * onReturn or a multi-line form with a paste button. The constructor prepares all the children
 * before it sets the size, since that triggers the layout. enterBusyState() goes one way: no
 * method here enables the buttons again. The read-only flag it sets on the field also tells
 * fieldForTyping() and the stillWanted callback that typing is over.
 */
#include "ui/foundation/dialogs/TextInputContent.h"

#include "ui/foundation/EmbeddedFonts.h"
#include "ui/foundation/dialogs/ModalTransitionHost.h"

namespace ZavDialog
{
// One reader shared by all dialogs. While it is empty, pasteFromClipboard() uses the system
// clipboard.
std::function<juce::String()>& TextInputContent::clipboardReader()
{
    static std::function<juce::String()> reader;
    return reader;
}

TextInputContent::TextInputContent (const juce::String& title, const juce::String& message,
                                    const juce::String& initialText, bool singleLineToUse)
    : textField (juce::String()),
      pasteButton ("PASTE", montserratFont (15.0f)),
      confirmButton (defaultConfirmText, montserratFont (15.0f)),
      cancelButton ("CANCEL", montserratFont (15.0f)),
      singleLine (singleLineToUse)
{
    setOpaque (false);

    addAndMakeVisible (brandLabel);
    addAndMakeVisible (titleLabel);
    styleHeaderLabels (brandLabel, titleLabel, title);

    addAndMakeVisible (messageLabel);
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (montserratFont (16.0f));
    // ModalMessageLabel needs this call after a font change.
    messageLabel.resized();
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (textField);
    textField.setMultiLine (! singleLine, ! singleLine);
    textField.setReturnKeyStartsNewLine (! singleLine);
    // TextEditor applies a new font only to text added later, so this comes before setText().
    textField.setFont (montserratFont (16.0f));
    textField.setText (initialText, true);
    // The field's text value echoes that text back on a later message, which would undo
    // whatever was typed before it runs: the echo goes out now.
    textField.getTextValue().getValueSource().sendChangeMessage (true);
    textField.setColour (juce::TextEditor::backgroundColourId, juce::Colour::fromString ("FF2d2d2d"));
    textField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    textField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    textField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x42d368ac));
    textField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    textField.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffd368ac));

    // The scroll bars belong to the field's viewport, and a scroll bar looks up its colours
    // on itself, never on its parents: they are set on the bars.
    for (auto* child : textField.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            for (auto* bar : { &viewport->getVerticalScrollBar(), &viewport->getHorizontalScrollBar() })
            {
                bar->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80ffffff));
                bar->setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));
            }

    textField.setJustification (juce::Justification::centred);
    textField.setPopupMenuEnabled (true);

    // Until the dialog is busy or fading out.
    textField.stillWanted = [this]
    {
        // The parent is looked up at each call because the content has none yet during
        // construction. Outside a transition host, only the read-only state counts.
        auto* host = dynamic_cast<nalvex::ui::ModalTransitionHost*> (getParentComponent());
        return ! textField.isReadOnly() && (host == nullptr || ! host->isClosing());
    };

    addAndMakeVisible (pasteButton);
    pasteButton.setButtonText ("PASTE");
    applyDialogButtonStyle (pasteButton);
    // resized() reads this visibility to choose the three-button or the two-button row, so it must
    // be settled before setSize() below.
    pasteButton.setVisible (! singleLine);

    addAndMakeVisible (confirmButton);
    confirmButton.setButtonText (defaultConfirmText);
    applyDialogButtonStyle (confirmButton);

    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText ("CANCEL");
    applyDialogButtonStyle (cancelButton);

    if (singleLine)
    {
        textField.onReturnKey = [this]
        {
            if (onReturn)
            {
                // The copy keeps the callable alive if running it removes this dialog or assigns a
                // new onReturn.
                auto callback = onReturn;
                callback();
            }
        };
    }

    setSize (640, 384);
}

TextInputContent::~TextInputContent() = default;

// Stacks header, message, field and buttons. At 640 x 384 with a message 20 px high, the header
// takes 48 and the message 40, the field spans y = 94 to 306 and the buttons start at 330.
void TextInputContent::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    const auto titleH = juce::jmin (H, 48);
    placeHeaderLabels (brandLabel, titleLabel, W, titleH);

    // Measured at the same width the label gets below, so the wrapping matches.
    const auto m = messageLabel.getTextHeightForWidth (W - 24);
    // The band includes 12 px of spacing that setBounds() takes off again: a text of 50 px gives a
    // band of 62 and a label of 50. Above 68 px the label stops growing and its text scrolls.
    auto msgH = m < 28 ? 40 : juce::jmin (m, 68) + 12;
    // Keeps the remaining height R from going negative in a very short dialog.
    msgH = juce::jmin (msgH, H - titleH);
    messageLabel.setBounds (12, titleH + 6, juce::jmax (W - 24, 0), juce::jmax (msgH - 12, 0));

    const auto R = H - titleH - msgH;
    // The 84 px are the 6 px gap above the field, the 54 px button band and a 24 px gap between
    // them.
    textField.setBounds (24, titleH + msgH + 6, juce::jmax (W - 48, 0), juce::jmax (R - 84, 0));

    const auto y = H - 54;

    if (pasteButton.isVisible())
    {
        // 424 is three buttons of 128 plus two gaps of 20; at width 640 they start at x = 108, 256
        // and 404.
        const auto x0 = (W - 424) / 2;
        pasteButton.setBounds (x0, y, 128, 32);
        confirmButton.setBounds (x0 + 148, y, 128, 32);
        cancelButton.setBounds (x0 + 296, y, 128, 32);
    }
    else
    {
        // Two buttons and one gap make 276, so at width 640 the row starts at x = 182.
        const auto x0 = (W - 276) / 2;
        confirmButton.setBounds (x0, y, 128, 32);
        cancelButton.setBounds (x0 + 148, y, 128, 32);
    }
}

void TextInputContent::pasteFromClipboard()
{
    auto& reader = clipboardReader();
    const auto text = reader ? reader() : juce::SystemClipboard::getTextFromClipboard();

    if (text.isEmpty())
        return;

    // Replaces the whole text instead of inserting at the caret, and sends no change message.
    textField.setText (text, false);
    textField.setCaretPosition (text.length());
    // Returns the focus from the paste button, so typing goes on after the pasted text.
    textField.grabKeyboardFocus();
}

juce::TextEditor* TextInputContent::fieldForTyping()
{
    // Focus outside the content (on its host, the editor) leaves the keys to the field;
    // focus on another part of it (a button the user tabbed to) does not.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto elsewhereInside = focused != nullptr && (focused == this || isParentOf (focused))
                              && focused != &textField && ! textField.isParentOf (focused);

    // Either condition alone yields null; the read-only one covers the busy state.
    return elsewhereInside || textField.isReadOnly() ? nullptr : &textField;
}

bool TextInputContent::enterBusyState()
{
    // The confirm button doubles as the busy flag. A component also counts as disabled when its
    // parent is, so this stops a confirm after the transition host has disabled the content for
    // its fade-out.
    if (! confirmButton.isEnabled())
        return false;

    confirmButton.setButtonText (busyText);
    confirmButton.repaint();

    confirmButton.setEnabled (false);
    pasteButton.setEnabled (false);
    cancelButton.setEnabled (false);
    textField.setReadOnly (true);
    return true;
}
}

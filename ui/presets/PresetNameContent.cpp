/*
 * Asks the user for a preset name in a dialog over the editor. The content adapts the labels,
 * field and buttons of TextInputContent and lays them out itself, while showPresetNameDialog gives
 * Factory three callables: one creates the content, one connects buttons, Return key and focus to
 * the host, and one reports the closing code with the typed text.
 */
#include "ui/presets/PresetNameContent.h"

#include "ui/foundation/EmbeddedFonts.h"
#include "ui/foundation/dialogs/Factory.h"

namespace ZavDialog
{
PresetNameContent::PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText)
    : TextInputContent (title, message, initialText, true)
{
    messageLabel.setFont (montserratFont (15.0f));
    messageLabel.resized();
    messageLabel.repaint();
    confirmButton.setButtonText ("SAVE");
    // Comes last because a size change calls resized(), which measures the message in the font set
    // above.
    setSize (width, height);
}

PresetNameContent::~PresetNameContent() = default;

void PresetNameContent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto top = juce::jmin (h, 48);
    const auto inner = juce::jmax (w - 24, 0);
    placeHeaderLabels (brandLabel, titleLabel, w, top);

    const auto textHeight = messageLabel.getTextHeightForWidth (w - 24);
    const auto message = textHeight < 24 ? 24 : juce::jmin (textHeight, 36);
    // Centres message and field between the title row and the buttons. At height 224 with a 24
    // pixel message, pad is (224 - 48 - 36 - 94) / 2 = 23, which puts the field at y = 115.
    const auto pad = juce::jmax ((h - top - (message + 12) - 94) / 2, 0);

    messageLabel.setBounds (12, top + pad + 6, inner, message);
    textField.setBounds (24, top + pad + message + 20, juce::jmax (w - 48, 0), 32);

    // 276 is two 128 pixel buttons and a 20 pixel gap.
    const auto x = (w - 276) / 2;
    const auto y = h - 54;
    confirmButton.setBounds (x, y, 128, 32);
    cancelButton.setBounds (x + 148, y, 128, 32);
}

//==============================================================================
void showPresetNameDialog (VortaneAudioProcessorEditor* editor, const juce::String& title, const juce::String& message,
                           const juce::String& initialName, std::function<void (int, const juce::String&)> onResult)
{
    Factory::showOwnedContent<PresetNameContent> (
        editor,
        [=] { return new PresetNameContent (title, message, initialName); },
        [] (PresetNameContent* content, juce::Component* host, std::function<void (int)> close)
        {
            if (content == nullptr || host == nullptr)
                return;

            content->confirmButton.onClick = [close] { close (1); };
            content->cancelButton.onClick = [close] { close (0); };
            // The host does not own this look; it is a member of the content.
            host->setLookAndFeel (&content->dialogLook);

            // Typing replaces the suggested name.
            auto& field = content->textField;
            field.grabKeyboardFocus();
            field.setCaretPosition (field.getTotalNumChars());
            field.selectAll();

            content->onReturn = [close] { close (1); };
        },
        [onResult] (PresetNameContent* content, int code)
        {
            // CANCEL passes the text too, so the receiver has to check the code first.
            if (onResult)
                onResult (code, content != nullptr ? content->textField.getText() : juce::String());
        });
}
}

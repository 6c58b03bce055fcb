#pragma once

#include <functional>

#include "ui/controls/BarButton.h"
#include "ui/foundation/FieldMenuFocus.h"
#include "ui/foundation/WindowFocusField.h"
#include "ui/foundation/dialogs/ModalMessageLabel.h"
#include "ui/foundation/dialogs/ZavModalContent.h"

namespace ZavDialog
{
/** Asks for a line or a block of text. Its confirm step freezes the dialog in a busy
    state and hands the text on; the receiver removes the dialog when it is done. */
class TextInputContent : public ZavModalContent
{
public:
    TextInputContent (const juce::String& title, const juce::String& message,
                      const juce::String& initialText, bool singleLine);
    ~TextInputContent() override;

    void resized() override;
    bool confirmsOnReturnKey() const override { return singleLine; }

    /** The text field while it is editable, unless the focus is on another part of the
        dialog (a button the user tabbed to). */
    juce::TextEditor* fieldForTyping() override;

    /** Puts the plain text of the clipboard into the field; an empty clipboard changes nothing. */
    void pasteFromClipboard();

    /** Enters the busy state. Returns false when the dialog is already busy or closing. */
    bool enterBusyState();

    std::function<void()> onReturn;
    juce::Label brandLabel;
    juce::Label titleLabel;
    nalvex::ui::ModalMessageLabel messageLabel;
    nalvex::ui::WindowFocusField textField;
    BarButton pasteButton;
    BarButton confirmButton;
    BarButton cancelButton;
    bool singleLine = false;

    static constexpr const char* defaultConfirmText = "CONFIRM";
    static constexpr const char* busyText = "WAIT";

    /** Reads the clipboard's plain text; tests replace it. */
    static std::function<juce::String()>& clipboardReader();

private:
    nalvex::ui::FieldMenuFocus textFieldMenuFocus { textField };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputContent)
};
}

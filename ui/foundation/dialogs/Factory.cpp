/*
 * Supplies the ready-made dialogs and the calls into the editor that they share. Each show
 * function gives showOwnedContent a maker for the content and a wiring step that ties the buttons
 * to result codes. Confirm and three-choice dialogs answer through the shared close function and a
 * result handler. Text input reports from its own confirm step and uses the shared function just
 * for cancelling.
 */
#include "ui/foundation/dialogs/Factory.h"

#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/foundation/dialogs/ConfirmContent.h"
#include "ui/foundation/dialogs/TextInputContent.h"
#include "ui/foundation/dialogs/ThreeChoiceContent.h"

namespace ZavDialog
{
// The conversion to the base class needs the complete editor type, which the header only declares.
juce::Component* Factory::asComponent (VortaneAudioProcessorEditor* editor) noexcept
{
    return editor;
}

// The component must really be a VortaneAudioProcessorEditor, as the static_cast does not check
// it. showOwnedContent passes the one it got from asComponent.
void Factory::adopt (juce::Component& editor, std::unique_ptr<juce::Component>& host)
{
    static_cast<VortaneAudioProcessorEditor&> (editor).adoptDialogHost (host);
}

void Factory::dismissAndRelease (juce::Component& editor, EmbeddedDialogHost& host)
{
    // The callback may run after the editor or the host has been deleted, so it holds safe
    // pointers and does nothing when either is gone.
    juce::Component::SafePointer<juce::Component> editorRef (&editor);
    juce::Component::SafePointer<EmbeddedDialogHost> hostRef (&host);

    host.dismiss ([editorRef, hostRef]
    {
        if (editorRef != nullptr && hostRef != nullptr)
            static_cast<VortaneAudioProcessorEditor*> (editorRef.getComponent())->releaseDialogHost (hostRef.getComponent());
    });
}

void Factory::closeDialogOf (juce::Component* content)
{
    if (content == nullptr)
        return;

    // The content must be a direct child of its host and the host a direct child of the editor.
    // With any other nesting, or once the content has been detached, the call does nothing.
    auto* host = dynamic_cast<EmbeddedDialogHost*> (content->getParentComponent());

    if (host == nullptr)
        return;

    auto* editor = dynamic_cast<VortaneAudioProcessorEditor*> (host->getParentComponent());

    if (editor == nullptr)
        return;

    // No key or button may answer from here on.
    host->closeCallback = nullptr;
    dismissAndRelease (*editor, *host);
}

//==============================================================================
void Factory::showConfirm (VortaneAudioProcessorEditor* editor,
                           const juce::String& title, const juce::String& message,
                           const juce::String& okText, const juce::String& cancelText,
                           std::function<void (int)> onResult)
{
    showOwnedContent<ConfirmContent> (
        editor,
        [=] { return new ConfirmContent (title, message, okText, cancelText); },
        [] (ConfirmContent* content, juce::Component* host, std::function<void (int)> close)
        {
            if (content == nullptr || host == nullptr)
                return;

            // Both buttons hold copies of the same close function, so whichever answers first
            // settles the result.
            content->okButton.onClick = [close] { close (1); };
            content->cancelButton.onClick = [close] { close (0); };
            // The host borrows a look that belongs to the content, so the look lasts no longer
            // than the content does.
            host->setLookAndFeel (&content->dialogLook);
        },
        [onResult] (ConfirmContent*, int code)
        {
            if (onResult)
                onResult (code);
        });
}

void Factory::showThreeChoice (VortaneAudioProcessorEditor* editor,
                               const juce::String& title, const juce::String& message,
                               const juce::String& textA, const juce::String& textB, const juce::String& textC,
                               std::function<void (int)> onResult)
{
    showOwnedContent<ThreeChoiceContent> (
        editor,
        [=] { return new ThreeChoiceContent (title, message, textA, textB, textC); },
        [] (ThreeChoiceContent* content, juce::Component* host, std::function<void (int)> close)
        {
            if (content == nullptr || host == nullptr)
                return;

            content->okButton.onClick = [close] { close (1); };
            // The middle button gives 2, so 1 and 0 keep the meaning they have in the two-button
            // dialog.
            content->middleButton.onClick = [close] { close (2); };
            content->cancelButton.onClick = [close] { close (0); };
            host->setLookAndFeel (&content->dialogLook);
        },
        [onResult] (ThreeChoiceContent*, int code)
        {
            if (onResult)
                onResult (code);
        });
}

void Factory::showTextInput (VortaneAudioProcessorEditor* editor,
                             const juce::String& title, const juce::String& message,
                             const juce::String& initialText, bool singleLine,
                             std::function<void (int, const juce::String&)> onResult,
                             bool closeOnConfirm)
{
    juce::Component::SafePointer<juce::Component> editorRef (editor);

    showOwnedContent<TextInputContent> (
        editor,
        [=] { return new TextInputContent (title, message, initialText, singleLine); },
        [editorRef, onResult, closeOnConfirm] (TextInputContent* content, juce::Component* host, std::function<void (int)> close)
        {
            if (content == nullptr || host == nullptr)
                return;

            juce::Component::SafePointer<TextInputContent> contentRef (content);

            // One function serves both the confirm button and the Return key, so the two pass
            // through the same busy check and cannot both deliver the text.
            auto confirm = [editorRef, contentRef, onResult, closeOnConfirm]
            {
                if (editorRef == nullptr || contentRef == nullptr)
                    return;

                // The button is disabled by the first confirm and by the fade-out.
                if (! contentRef->enterBusyState())
                    return;

                // The text is read at the moment of confirming, so the receiver gets what the
                // field holds then and not the initial text.
                if (onResult)
                    onResult (1, contentRef->textField.getText());

                if (closeOnConfirm && contentRef != nullptr)
                    closeDialogOf (contentRef.getComponent());
            };

            content->pasteButton.onClick = [contentRef]
            {
                if (contentRef != nullptr)
                    contentRef->pasteFromClipboard();
            };
            content->confirmButton.onClick = confirm;
            // Cancelling goes through the shared close function, which has no result handler here
            // because the last argument below is null. The dialog fades out and onResult is not
            // called.
            content->cancelButton.onClick = [close] { close (0); };
            host->setLookAndFeel (&content->dialogLook);
            // Works here because wiring runs after the host has been presented; JUCE gives the
            // focus only to a component that is showing.
            content->textField.grabKeyboardFocus();
            content->onReturn = confirm;
        },
        nullptr);
}
}

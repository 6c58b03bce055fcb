/*
 * Creates dialogs, shows them inside the editor and delivers their answers. The template holds the
 * common sequence: make the content, wrap it in a host, hand the host to the editor, present it,
 * then wire the buttons. The close function it builds serves both the host's keys and the
 * content's buttons, and a shared flag lets just the first answer through. Safe pointers tell that
 * function whether the editor, host and content still exist.
 */
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "ui/foundation/dialogs/EmbeddedDialogHost.h"
#include "ui/foundation/dialogs/ZavModalContent.h"

class VortaneAudioProcessorEditor;

namespace ZavDialog
{
/** Shows dialogs inside the editor. A dialog's result is delivered once, when the user
    answers and before the fade-out; never after the editor has gone. */
class Factory
{
public:
    static void showConfirm (VortaneAudioProcessorEditor* editor,
                             const juce::String& title, const juce::String& message,
                             const juce::String& okText, const juce::String& cancelText,
                             std::function<void (int)> onResult);

    static void showThreeChoice (VortaneAudioProcessorEditor* editor,
                                 const juce::String& title, const juce::String& message,
                                 const juce::String& textA, const juce::String& textB, const juce::String& textC,
                                 std::function<void (int)> onResult);

    /** onResult gets 1 and the text on confirm; cancelling does not call it. The dialog
        then stays busy until its receiver removes it (closeDialogOf / the editor's
        releaseDialogHost), or closes by itself right after onResult when closeOnConfirm is set. */
    static void showTextInput (VortaneAudioProcessorEditor* editor,
                               const juce::String& title, const juce::String& message,
                               const juce::String& initialText, bool singleLine,
                               std::function<void (int, const juce::String&)> onResult,
                               bool closeOnConfirm = false);

    // make returns a new object, which this function then owns, or null to show nothing. wire
    // connects the content's controls to close, and onResult receives the code given to close;
    // both may be empty.
    template <typename T>
    static void showOwnedContent (VortaneAudioProcessorEditor* editor,
                                  std::function<T*()> make,
                                  std::function<void (T*, juce::Component* host, std::function<void (int)> close)> wire,
                                  std::function<void (T*, int)> onResult);

    /** Fades out and removes the dialog that shows this content, without a result. */
    static void closeDialogOf (juce::Component* content);

private:
    // These helpers let the template below be compiled where the editor class is only declared.
    static juce::Component* asComponent (VortaneAudioProcessorEditor*) noexcept;
    static void adopt (juce::Component& editor, std::unique_ptr<juce::Component>& host);
    static void dismissAndRelease (juce::Component& editor, EmbeddedDialogHost& host);
};

//==============================================================================
template <typename T>
void Factory::showOwnedContent (VortaneAudioProcessorEditor* editor,
                                std::function<T*()> make,
                                std::function<void (T*, juce::Component*, std::function<void (int)>)> wire,
                                std::function<void (T*, int)> onResult)
{
    static_assert (std::is_base_of<ZavModalContent, T>::value, "dialog contents derive from ZavModalContent");

    auto* editorComponent = asComponent (editor);

    if (editorComponent == nullptr || ! make)
        return;

    std::unique_ptr<T> content (make());

    if (content == nullptr)
        return;

    // Taken before the content moves into the host, since the unique_ptr is empty afterwards.
    auto* contentPtr = content.get();
    // The host starts without a callback, because close needs a pointer to the host and can be
    // built only once the host exists.
    auto host = std::make_unique<EmbeddedDialogHost> (std::move (content), nullptr);
    auto* hostPtr = host.get();

    juce::Component::SafePointer<juce::Component> editorRef (editorComponent);
    juce::Component::SafePointer<T> contentRef (contentPtr);
    juce::Component::SafePointer<EmbeddedDialogHost> hostRef (hostPtr);
    // std::function copies its captures, so a plain flag would be separate in each copy of close.
    // Through the shared one, an Escape followed by a click on OK gives false and then true from
    // exchange, and the second call returns.
    auto closed = std::make_shared<std::atomic<bool>> (false);

    std::function<void (int)> close = [editorRef, contentRef, hostRef, onResult, closed] (int code)
    {
        if (closed->exchange (true))
            return;

        if (hostRef == nullptr || editorRef == nullptr)
            return;

        dismissAndRelease (*editorRef.getComponent(), *hostRef.getComponent());

        // The fade-out has already been started here, so the handler runs with this dialog on its
        // way out. If the content is gone by now, no result is delivered.
        if (onResult && contentRef != nullptr)
            onResult (contentRef.getComponent(), code);
    };

    hostPtr->closeCallback = close;

    // adopt takes a reference to a unique_ptr of the base type, so the ownership is moved into one
    // first.
    std::unique_ptr<juce::Component> hostAsComponent (host.release());
    adopt (*editorComponent, hostAsComponent);

    // The host may have been destroyed during adoption, and hostPtr would then dangle.
    if (hostRef == nullptr)
        return;

    hostPtr->present();

    if (wire)
        wire (contentPtr, hostPtr, close);
}
}

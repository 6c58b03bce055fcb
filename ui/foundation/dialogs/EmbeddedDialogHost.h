#pragma once

#include "ui/foundation/dialogs/ModalTransitionHost.h"

namespace ZavDialog
{
/** A dialog host: centres its content and turns Return and Escape into dialog results. */
class EmbeddedDialogHost : public nalvex::ui::ModalTransitionHost
{
public:
    EmbeddedDialogHost (std::unique_ptr<juce::Component> content, std::function<void (int)> closeCallbackToUse);
    ~EmbeddedDialogHost() override;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The content's field while the keys typed into the dialog belong to it, else null. */
    juce::TextEditor* typingField() const;

    /** Types a key into that field when the key went elsewhere (a focus step that ran late
        on a busy message thread, or a window that gave its focus back to another component),
        and gives the field the focus for the keys that follow. False when the key was not
        used, or came from the field itself. */
    bool passKeyToField (const juce::KeyPress&);

    juce::Component* dialogContent = nullptr;
    std::function<void (int)> closeCallback;

private:
    void close (int code);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedDialogHost)
};
}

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

    juce::Component* dialogContent = nullptr;
    std::function<void (int)> closeCallback;

private:
    void close (int code);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedDialogHost)
};
}

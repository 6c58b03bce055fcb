/*
 * Centres one dialog content and turns key presses into result codes, 1 for Return and 0 for
 * Escape. A key is offered to the content's text field first, and results leave through
 * closeCallback, which may be empty.
 */
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"

#include "ui/foundation/dialogs/ZavModalContent.h"

namespace ZavDialog
{
EmbeddedDialogHost::EmbeddedDialogHost (std::unique_ptr<juce::Component> content,
                                        std::function<void (int)> closeCallbackToUse)
    : nalvex::ui::ModalTransitionHost (std::move (content)),
      closeCallback (std::move (closeCallbackToUse))
{
    // The base class owns the content; this is a plain pointer to it and may be null.
    dialogContent = ownedContent.get();

    setOpaque (false);
    setInterceptsMouseClicks (true, false);
    setMouseClickGrabsKeyboardFocus (false);

    if (dialogContent != nullptr)
        addAndMakeVisible (*dialogContent);

    setWantsKeyboardFocus (true);
}

EmbeddedDialogHost::~EmbeddedDialogHost()
{
    closeCallback = nullptr;
}

void EmbeddedDialogHost::close (int code)
{
    if (closeCallback)
    {
        // A copy, so the call survives the callback being cleared while it runs.
        auto callback = closeCallback;
        callback (code);
    }
}

juce::TextEditor* EmbeddedDialogHost::typingField() const
{
    auto* modal = dynamic_cast<ZavModalContent*> (dialogContent);
    auto* field = modal != nullptr && ! closing ? modal->fieldForTyping() : nullptr;
    return field != nullptr && field->isShowing() && field->isEnabled() ? field : nullptr;
}

bool EmbeddedDialogHost::passKeyToField (const juce::KeyPress& key)
{
    auto* field = typingField();

    // A field with the focus had the key first.
    if (field == nullptr || field->hasKeyboardFocus (false))
        return false;

    field->grabKeyboardFocus();
    // A key the field does not use gives false, so Return and Escape can still act on the dialog,
    // although the focus has moved by then.
    return field->keyPressed (key);
}

bool EmbeddedDialogHost::keyPressed (const juce::KeyPress& key)
{
    // While the dialog is closing, keys are swallowed so that they neither answer again nor travel
    // on to another component.
    if (closing)
        return true;

    if (passKeyToField (key))
        return true;

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        if (dialogContent == nullptr)
            return false;

        const auto* modal = dynamic_cast<ZavModalContent*> (dialogContent);
        const auto confirms = modal != nullptr && modal->confirmsOnReturnKey();
        const auto mods = key.getModifiers();

        // Ctrl or Command with Return confirms even where plain Return does not, as when the
        // content declines it or is not a ZavModalContent.
        if (confirms || mods.isCtrlDown() || mods.isCommandDown())
        {
            close (1);
            return true;
        }

        return false;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        close (0);
        return true;
    }

    return false;
}

void EmbeddedDialogHost::resized()
{
    if (dialogContent == nullptr)
        return;

    auto w = dialogContent->getWidth();
    auto h = dialogContent->getHeight();

    if (w < 1)
        w = 480;

    if (h < 1)
        h = 180;

    // A content of 480 by 180 in a host of 800 by 600 lands at 160, 210. One larger than the host
    // gets a negative origin and overhangs on both sides.
    dialogContent->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
}
}

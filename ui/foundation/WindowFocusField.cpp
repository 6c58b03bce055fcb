#include "ui/foundation/WindowFocusField.h"

namespace nalvex::ui
{
WindowFocusField::WindowFocusField (const juce::String& name)
    : juce::TextEditor (name)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

WindowFocusField::~WindowFocusField()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool WindowFocusField::windowHasFocus() const
{
    auto* peer = getPeer();
    return peer != nullptr && peer->isFocused();
}

void WindowFocusField::focusGained (FocusChangeType cause)
{
    holder = Holder::field;
    juce::TextEditor::focusGained (cause);
}

void WindowFocusField::focusLost (FocusChangeType cause)
{
    // The framework clears the focused component before telling the field only when the
    // window itself lost the focus.
    holder = juce::Component::getCurrentlyFocusedComponent() == nullptr && ! windowHasFocus() ? Holder::window
                                                                                                : Holder::other;
    juce::TextEditor::focusLost (cause);
}

void WindowFocusField::returnPressed()
{
    if (! onReturnKey)
    {
        juce::TextEditor::returnPressed();
        return;
    }

    auto callback = onReturnKey;
    callback();
}

void WindowFocusField::escapePressed()
{
    if (! onEscapeKey)
    {
        juce::TextEditor::escapePressed();
        return;
    }

    auto callback = onEscapeKey;
    callback();
}

void WindowFocusField::globalFocusChanged (juce::Component* focused)
{
    if (holder == Holder::other || focused == nullptr || focused == this || isParentOf (focused))
        return;

    // Only the focus coming back to this field's own window.
    if (focused->getTopLevelComponent() != getTopLevelComponent() || ! isShowing() || ! isEnabled())
        return;

    if (stillWanted && ! stillWanted())
        return;

    grabKeyboardFocus();
}
}

#include "ui/foundation/WindowFocusField.h"

namespace nalvex::ui
{
namespace
{
/** Runs a key callback of the field (a copy: it may replace itself); false without one. */
bool runAtOnce (const std::function<void()>& callback)
{
    if (! callback)
        return false;

    auto copy = callback;
    copy();
    return true;
}
}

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
    if (! runAtOnce (onReturnKey))
        juce::TextEditor::returnPressed();
}

void WindowFocusField::escapePressed()
{
    if (! runAtOnce (onEscapeKey))
        juce::TextEditor::escapePressed();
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

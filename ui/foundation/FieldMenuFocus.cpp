/*
 * Listens for presses on the field and, when one has opened a menu, attaches a callback to that
 * menu which calls menuClosed(). The focus is handed back there, after the conditions are checked
 * again.
 */
#include "ui/foundation/FieldMenuFocus.h"

namespace nalvex::ui
{
FieldMenuFocus::FieldMenuFocus (juce::TextEditor& fieldToWatch)
    : field (fieldToWatch)
{
    field.addMouseListener (this, false);
}

FieldMenuFocus::~FieldMenuFocus()
{
    field.removeMouseListener (this);
}

void FieldMenuFocus::mouseDown (const juce::MouseEvent& e)
{
    // Heard after the field's own handling of the press, which has opened its menu in a
    // window of its own.
    auto* menu = juce::Component::getCurrentlyModalComponent();

    // A modal component in the field's own window, such as a dialog holding the field, is not its
    // menu.
    if (! e.mods.isPopupMenu() || menu == nullptr || menu->getTopLevelComponent() == field.getTopLevelComponent())
        return;

    // The menu can outlive this object, hence the weak reference.
    juce::ModalComponentManager::getInstance()->attachCallback (menu, juce::ModalCallbackFunction::create (
        [self = juce::WeakReference<FieldMenuFocus> (this)] (int)
        {
            if (self != nullptr)
                self->menuClosed();
        }));
}

void FieldMenuFocus::menuClosed()
{
    if (field.isShowing() && juce::Component::getCurrentlyFocusedComponent() == nullptr
        && juce::Process::isForegroundProcess() && (! stillWanted || stillWanted()))
        field.grabKeyboardFocus();
}
}

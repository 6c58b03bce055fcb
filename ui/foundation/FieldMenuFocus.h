#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace nalvex::ui
{
/** Gives a text field the keyboard focus back when its own right-click menu closes. On
    Linux a click in the menu takes the window's focus and nothing gives it back, so the
    keys typed next would reach nobody. The focus stays where it is when another component
    has taken it meanwhile, the user went to another application, the field no longer
    shows, or stillWanted says no. Lives no longer than the field. */
class FieldMenuFocus : private juce::MouseListener
{
public:
    explicit FieldMenuFocus (juce::TextEditor& field);
    ~FieldMenuFocus() override;

    /** Asked when the menu closes; empty means yes. */
    std::function<bool()> stillWanted;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void menuClosed();

    juce::TextEditor& field;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FieldMenuFocus)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldMenuFocus)
};
}

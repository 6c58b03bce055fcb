#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace nalvex::ui
{
/** A text field that stays the keyboard focus of its window while it is open, whoever
    takes the window's focus for a while.

    In a host under a window manager a click in the plug-in's window moves the X focus
    back and forth between the host, the window manager and the plug-in, so JUCE 7 sees
    its window lose and regain the focus around the click. When the window regains it,
    JUCE gives it to the component that had it when the window lost it, without telling
    a field that took it in between: the field looks focused but the keys reach the
    editor. When the window loses it, the field is told it lost the focus as if another
    component had taken it.

    So the field tells apart the window losing the focus (lostWithWindow) from another
    component taking it, and when the focus comes back to its window on another component
    without the field ever having lost it to one, the field takes it back. */
class WindowFocusField : public juce::TextEditor,
                         private juce::FocusChangeListener
{
public:
    explicit WindowFocusField (const juce::String& name = {});
    ~WindowFocusField() override;

    /** True after the field lost the focus because its window did, until it gets it back
        or another component of the application takes it. */
    bool lostWithWindow() const noexcept { return holder == Holder::window; }

    /** Asked before the field takes the focus back; empty means yes. Says no once the
        entry it belongs to has ended. */
    std::function<bool()> stillWanted;

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Run onReturnKey and onEscapeKey at once, not from a later message as the framework
        does: on a busy message thread the keys typed after Return would reach the text
        before Return is acted on. */
    void returnPressed() override;
    void escapePressed() override;

private:
    enum class Holder { other, field, window };

    void globalFocusChanged (juce::Component* focused) override;
    bool windowHasFocus() const;

    Holder holder = Holder::other;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowFocusField)
};
}

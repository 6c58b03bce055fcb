#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/FieldMenuFocus.h"
#include "ui/foundation/WindowFocusField.h"

/** A small transparent text entry laid over a caption label: it fades in, takes the typed
    value, and fades out and deletes itself. Return, a press anywhere outside it and loss of
    focus apply the entry; Escape cancels it. Owned by nobody but itself; its parent only
    shows it. */
class InlineInputCapsule : public juce::Component,
                           public juce::Timer
{
public:
    enum Phase
    {
        fadingIn = 0,
        shown,
        fadingOut
    };

    InlineInputCapsule();
    ~InlineInputCapsule() override;

    /** Shows the capsule centred on the area of the target and gives its field the focus. */
    void begin (juce::Component* target, const juce::Rectangle<int>& area, juce::Colour colour, const juce::Font& font);

    /** Ends the entry with the trimmed text; only the first commit or cancel counts. */
    void commit();

    /** Ends the entry without a value; only the first commit or cancel counts. */
    void cancel();

    /** Removes the capsule without running any callback and deletes it: at once, or from
        the message loop when its own entry is still ending (its field's key handler may be
        on the stack). */
    void dismiss();

    /** When the keyboard focus is inside the entry, hands it to the nearest showing
        component above the entry that takes the focus (the editor), so that its keys work
        again at once. Focus that has moved elsewhere stays where it is. */
    static void passFocusUpFrom (juce::Component& entry);

    /** Heard for every press in the application: a press outside the capsule applies the
        entry, unless it lands in a modal window over it (the field's own popup menu). */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    std::function<void (const juce::String&)> onCommit;
    std::function<void()> onCancel;
    std::function<void()> onClosed;
    nalvex::ui::WindowFocusField editor;
    int phase = shown;
    juce::uint32 phaseStart = 0;
    int fadeInMs = 50;
    int fadeOutMs = 50;

    /** Millisecond clock of the fades; tests replace it. */
    std::function<juce::uint32()> clock;

    static constexpr int capsuleWidth = 64;
    static constexpr int capsuleHeight = 32;

private:
    juce::uint32 now() const;
    void startFadeOut (int timerIntervalMs);

    bool runEndCallback (const std::function<void()>& call);

    /** A window other than the capsule's own that is modal now: opened over the entry, as
        the field's right-click menu is. Presses in it and the focus it takes while open
        belong to the entry. */
    bool isOverEntry (juce::Component& window) const;
    bool isUnderModalWindow() const;

    /** The field's own menu gives the focus back to it while the entry lasts. */
    nalvex::ui::FieldMenuFocus menuFocus { editor };

    int endingDepth = 0;
    bool dismissed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineInputCapsule)
};

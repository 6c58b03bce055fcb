#pragma once

#include "tests/ui/UiTestSupport.h"

namespace controls_test
{
/** A real top-level window on the test display that holds the controls under test, with
    mouse and key events delivered through its peer as the window system would. */
struct ControlWindow
{
    ControlWindow()
    {
        window.setBounds (60, 60, 480, 320);
        window.addToDesktop (0);
        window.setVisible (true);

        // Focus needs the window mapped, which may take a moment under load.
        for (int i = 0; i < 200 && ! isFocused(); ++i)
        {
            window.toFront (true);
            uitest::pumpMessages (10);
        }
    }

    ~ControlWindow()
    {
        juce::ModifierKeys::currentModifiers = {};
        window.removeFromDesktop();
    }

    bool isFocused() const
    {
        auto* peer = window.getPeer();
        return peer != nullptr && peer->isFocused();
    }

    /** A mouse event at a point of the window; buttons and keys come from the flags. Events
        are spaced apart in time unless asked, so that presses are not double clicks.
        The real pointer is moved there first: the framework asks the window system where
        the mouse is (hover, clicks outside a component). */
    void mouse (juce::Point<float> position, int flags, int millisecondsAfterPrevious = 400)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return;

        if (position != lastPointer)
        {
            lastPointer = position;
            juce::Desktop::setMousePosition (window.localPointToGlobal (position).roundToInt());
            uitest::pumpMessages (10);
        }

        time += millisecondsAfterPrevious;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (flags),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    /** Press and release of the left button at a point, the first one well after any earlier click. */
    void click (juce::Point<float> position)
    {
        mouse (position, 0);
        mouse (position, juce::ModifierKeys::leftButtonModifier, 20);
        mouse (position, 0, 20);
    }

    /** Two clicks close enough together to count as a double click. */
    void doubleClick (juce::Point<float> position)
    {
        click (position);
        mouse (position, juce::ModifierKeys::leftButtonModifier, 60);
        mouse (position, 0, 20);
    }

    void key (const juce::KeyPress& k)
    {
        if (auto* peer = window.getPeer())
            peer->handleKeyPress (k);
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress ((int) c, {}, c));
    }

    /** A point of a child component, in window coordinates. */
    juce::Point<float> pointIn (juce::Component& c, juce::Point<int> local) const
    {
        return window.getLocalPoint (&c, local).toFloat();
    }

    juce::Component window;
    juce::Point<float> lastPointer { -1.0f, -1.0f };
    juce::int64 time = juce::Time::currentTimeMillis();
};

inline const juce::KeyPress returnKey (juce::KeyPress::returnKey, {}, '\r');
inline const juce::KeyPress escapeKey (juce::KeyPress::escapeKey, {}, 27);
}

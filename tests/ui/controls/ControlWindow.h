#pragma once

#include "tests/ui/DesktopEnvironment.h"
#include "tests/ui/UiTestSupport.h"

namespace controls_test
{
/** A real window on the test display that holds the controls under test, with mouse and
    key events delivered through its peer as the window system would: a top-level window,
    or in a test that runs on each desktop (uitest::OnEachDesktop), a window inside a host
    window, as a plug-in's editor is. Only one window at a time sits in a host window (JUCE 7
    keeps one parent position for all the embedded windows of a process); a second window
    that such a test opens, for another editor, is a top-level window. */
struct ControlWindow : private juce::ComponentListener
{
    ControlWindow()
    {
        if (uitest::currentDesktop().has_value() && ! hostInUse())
        {
            hostInUse() = true;
            host = std::make_unique<uitest::HostWindow> (480, 320);
            window.setBounds (0, 0, 480, 320);
            window.addToDesktop (0, reinterpret_cast<void*> (host->nativeHandle()));
            window.addComponentListener (this);
        }
        else
        {
            window.setBounds (60, 60, 480, 320);
            window.addToDesktop (0);
        }

        window.setVisible (true);

        if (host != nullptr)
            learnHostPosition();

        // Focus needs the window mapped, which may take a moment under load.
        for (int i = 0; i < 200 && ! isFocused(); ++i)
        {
            window.toFront (true);
            uitest::pumpMessages (10);
        }
    }

    ~ControlWindow() override
    {
        juce::ModifierKeys::currentModifiers = {};
        window.removeComponentListener (this);
        window.removeFromDesktop();

        if (host != nullptr)
            hostInUse() = false;
    }

    static bool& hostInUse()
    {
        static bool inUse = false;
        return inUse;
    }

    /** JUCE 7 learns where an embedded window's parent lies on the screen only when the
        window itself is moved or resized (or released a click): until then every screen
        position it gives (where the tests click) is off by the host's. It reads its X events
        only when more arrive on its connection, so the event that would teach it can wait
        unread in Xlib's queue, put there by a round trip of JUCE's own (a repaint looking for
        its completion events), until something else comes. So the window is nudged and its
        connection woken until JUCE places it where the X server has it. */
    void learnHostPosition()
    {
        const auto handle = (unsigned long) (juce::pointer_sized_int) window.getPeer()->getNativeHandle();
        const auto onScreen = [this, handle]
        {
            const auto [x, y] = host->screenPositionOf (handle);
            return juce::Point<int> (x, y);
        };

        for (int i = 0; i < 300 && window.getScreenPosition() != onScreen(); ++i)
        {
            if (i % 50 == 0)
            {
                window.setSize (window.getWidth() + 1, window.getHeight());
                window.setSize (window.getWidth() - 1, window.getHeight());
            }

            host->wake (handle);
            uitest::pumpMessages (10);
        }

        if (window.getScreenPosition() != onScreen())
            ADD_FAILURE() << "the test window is at " << onScreen().toString() << " on the screen, JUCE has it at "
                          << window.getScreenPosition().toString();
    }

    /** The host window follows the size of the window it holds, which fills it. */
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (host == nullptr)
            return;

        if (window.getPosition() != juce::Point<int>())
            window.setTopLeftPosition (0, 0);

        if (wasResized && ! relearning)
        {
            host->setSize (window.getWidth(), window.getHeight());

            // A window manager may move the host to keep it on the screen.
            relearning = true;
            learnHostPosition();
            relearning = false;
        }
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

    std::unique_ptr<uitest::HostWindow> host;
    bool relearning = false;
    juce::Component window;
    juce::Point<float> lastPointer { -1.0f, -1.0f };
    juce::int64 time = juce::Time::currentTimeMillis();
};

inline const juce::KeyPress returnKey (juce::KeyPress::returnKey, {}, '\r');
inline const juce::KeyPress escapeKey (juce::KeyPress::escapeKey, {}, 27);
}

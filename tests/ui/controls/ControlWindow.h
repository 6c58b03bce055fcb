#pragma once

#include "tests/support/MessageLoop.h"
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

        focus();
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

    /** True when the X server has the keyboard focus in this window. */
    bool isFocused() const
    {
        auto* peer = window.getPeer();
        return peer != nullptr && peer->isFocused();
    }

    /** Gives this window the keyboard focus and returns once everyone agrees on it: the X
        server has the focus here, the window manager has acted on every request sent to it so
        far (a late one to activate another window would take the focus there), and JUCE has
        handled the focus events, so that the keys typed next reach a component of this window.
        Focus needs the window mapped, which may take a moment under load. */
    bool focus()
    {
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            if (! isFocused())
            {
                window.toFront (true);
                uitest::pumpMessages (10);
                continue;
            }

            // JUCE learns of a focus change from its FocusIn event, which one of its own round
            // trips can leave in Xlib's queue until the next event: then the first key typed
            // would hand the window's focus to the component that had it before, not reach it.
            if (uitest::waitForWindowManager() && isFocused() && waitUntilEventsHandled() && isFocused()
                && ! focusIsInAnotherWindow())
                return true;
        }

        return false;
    }

    /** True when JUCE's focused component lies in another window of the program. */
    bool focusIsInAnotherWindow() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && focused != &window && ! window.isParentOf (focused);
    }

    /** Returns once JUCE has handled every X event sent to this window so far. */
    bool waitUntilEventsHandled()
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return false;

        uitest::EventEcho echo ((unsigned long) (juce::pointer_sized_int) peer->getNativeHandle());
        int polls = 0;

        return testing_support::pumpUntil ([&]
        {
            if (echo.answered())
                return true;

            if (++polls % 10 == 0)
                echo.ask();

            return false;
        });
    }

    /** Moves this top-level window beside another window of the test, where neither covers any
        of the other on the screen (window manager frames included), so that a click meant for
        one never lands in the other: under a window manager the host window is placed by the
        manager, not where the test would put it. False when the screen has no room. */
    bool placeBeside (const ControlWindow& other)
    {
        const auto handleOf = [] (const juce::Component& c)
        {
            return (unsigned long) (juce::pointer_sized_int) c.getPeer()->getNativeHandle();
        };

        const auto screen = uitest::screenArea();
        const auto theirs = uitest::frameOf (handleOf (other.window));
        const auto ours = uitest::frameOf (handleOf (window));
        const auto frameLeft = window.getScreenX() - ours.x, frameTop = window.getScreenY() - ours.y;
        const int gap = 20;

        const auto fits = [&screen] (const uitest::ScreenArea& a)
        {
            return a.x >= 0 && a.y >= 0 && a.x + a.width <= screen.width && a.y + a.height <= screen.height;
        };

        for (const auto& spot : { uitest::ScreenArea { theirs.x + theirs.width + gap, theirs.y, ours.width, ours.height },
                                  uitest::ScreenArea { theirs.x - gap - ours.width, theirs.y, ours.width, ours.height },
                                  uitest::ScreenArea { theirs.x, theirs.y + theirs.height + gap, ours.width, ours.height },
                                  uitest::ScreenArea { theirs.x, theirs.y - gap - ours.height, ours.width, ours.height } })
        {
            if (! fits (spot))
                continue;

            window.setTopLeftPosition (spot.x + frameLeft, spot.y + frameTop);

            // Moved once the manager has granted it and JUCE has heard where it went.
            uitest::waitForWindowManager();
            waitUntilEventsHandled();
            const auto placed = uitest::frameOf (handleOf (window));
            return ! placed.intersects (uitest::frameOf (handleOf (other.window)));
        }

        return false;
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

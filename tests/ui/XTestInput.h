#pragma once

// Real pointer and key events for window tests: they go through the X server of the test
// display (its XTEST extension), so the window system, not the test, decides which window
// and component receive them and how a key with Ctrl or Shift is translated.

#include <dlfcn.h>
#include <unistd.h>

#include <initializer_list>

#include "tests/ui/DesktopEnvironment.h"
#include "tests/ui/UiTestSupport.h"

namespace uitest
{
class XTestInput
{
public:
    enum class Display { any, onlyPrivate };

    /** With Display::onlyPrivate the input stays unavailable unless this process runs its
        own X server (uitest::prepareDisplay), so it never reaches a display others use. */
    explicit XTestInput (Display where = Display::any)
    {
        if (where == Display::onlyPrivate && ! runsPrivateDisplay())
            return;

        x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr || xtst == nullptr)
            return;

        openDisplay = (OpenFn) dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseFn) dlsym (x11, "XCloseDisplay");
        flush = (SyncFn) dlsym (x11, "XSync");
        keysymToKeycode = (KeysymToKeycodeFn) dlsym (x11, "XKeysymToKeycode");
        keycodeToKeysym = (KeycodeToKeysymFn) dlsym (x11, "XkbKeycodeToKeysym");
        fakeKey = (FakeKeyFn) dlsym (xtst, "XTestFakeKeyEvent");
        fakeButton = (FakeButtonFn) dlsym (xtst, "XTestFakeButtonEvent");
        fakeMotion = (FakeMotionFn) dlsym (xtst, "XTestFakeMotionEvent");

        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && keysymToKeycode != nullptr
            && keycodeToKeysym != nullptr && fakeKey != nullptr && fakeButton != nullptr && fakeMotion != nullptr)
            display = openDisplay (nullptr);
    }

    ~XTestInput()
    {
        if (display != nullptr)
            closeDisplay (display);

        if (xtst != nullptr)
            dlclose (xtst);

        if (x11 != nullptr)
            dlclose (x11);
    }

    bool isAvailable() const noexcept { return display != nullptr; }

    // Key symbols used by the tests.
    static constexpr unsigned long shiftKey = 0xffe1, controlKey = 0xffe3, altKey = 0xffe9;
    static constexpr unsigned long leftKey = 0xff51, rightKey = 0xff53, returnKey = 0xff0d, escapeKey = 0xff1b;
    static constexpr unsigned long spaceKey = 0x20, tabKey = 0xff09, backspaceKey = 0xff08;

    /** Presses and releases a key with the modifiers held, then lets the window handle it.
        Letters are their lower-case symbols ('a' is 0x61). */
    void key (unsigned long keysym, std::initializer_list<unsigned long> modifiers = {})
    {
        if (display == nullptr)
            return;

        for (auto m : modifiers)
            fakeKey (display, keysymToKeycode (display, m), 1, 0);

        const auto code = keysymToKeycode (display, keysym);
        fakeKey (display, code, 1, 0);
        fakeKey (display, code, 0, 0);

        for (auto m : modifiers)
            fakeKey (display, keysymToKeycode (display, m), 0, 0);

        settle();
    }

    /** Presses and releases the key of a symbol (a printable ASCII character or one of the
        above), with Shift held where the keyboard needs it for that symbol. */
    void press (unsigned long keysym)
    {
        if (display == nullptr)
            return;

        const auto code = keysymToKeycode (display, keysym);

        if (code == 0)
            return;

        if (keycodeToKeysym (display, code, 0, 0) != keysym)
            key (keysym, { shiftKey });
        else
            key (keysym);
    }

    /** Types printable ASCII text; other characters are left out. */
    void type (const juce::String& text)
    {
        for (auto c : text)
            if (c >= 0x20 && c < 0x7f)
                press ((unsigned long) c);
    }

    /** Moves the pointer to a point on the screen. */
    void moveTo (juce::Point<int> screen)
    {
        if (display == nullptr)
            return;

        fakeMotion (display, -1, screen.x, screen.y, 0);
        settle();
    }

    /** Clicks a button (1 left, 3 right) at a point on the screen with the modifier keys held. */
    void click (juce::Point<int> screen, unsigned int button = 1, std::initializer_list<unsigned long> modifiers = {})
    {
        drag (screen, screen, button, modifiers);
    }

    /** Presses a button at one point, moves to another one pixel step at a time while it is
        held, and releases it there; the modifier keys are held throughout. Without a move the
        release goes out with the press, as in a quick click. */
    void drag (juce::Point<int> from, juce::Point<int> to, unsigned int button = 1,
               std::initializer_list<unsigned long> modifiers = {})
    {
        if (display == nullptr)
            return;

        moveTo (from);
        ReleaseWatch watch;

        for (auto m : modifiers)
            fakeKey (display, keysymToKeycode (display, m), 1, 0);

        fakeButton (display, button, 1, 0);
        const auto steps = juce::jmax (std::abs (to.x - from.x), std::abs (to.y - from.y));

        // A click is as quick as a hand's (and xdotool's): the release follows the press
        // before the window has answered it, as it does whatever the focus does meanwhile.
        if (steps > 0)
            settle();

        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);

        fakeButton (display, button, 0, 0);

        for (auto m : modifiers)
            fakeKey (display, keysymToKeycode (display, m), 0, 0);

        // Under a window manager the press waits for the manager, however busy the machine:
        // the window has the release (when it lands in one) before anything looks at it.
        flush (display, 0);

        if (holding)
        {
            waitForWindowManager();
            return;
        }

        watch.waitForIt();
        settle();
    }

    /** Clicks at the centre of a showing component. */
    void click (juce::Component& c, unsigned int button = 1, std::initializer_list<unsigned long> modifiers = {})
    {
        click (c.getScreenBounds().getCentre(), button, modifiers);
    }

    /** Sends what was queued and lets the message loop handle it (not while held). */
    void settle()
    {
        flush (display, 0);

        if (! holding)
            pumpMessages (30);
    }

    /** From hold() to release() the events only go to the X server, and this program reads
        none of them, as when its message thread is busy (a loaded machine, a stalled host):
        release() then lets it handle them all at once. Under a window manager each press is
        let through the manager before the next event goes out, as it is while a program
        hangs. */
    void hold() { holding = true; }

    void release()
    {
        holding = false;
        settle();
    }

    /** True when an X server started by this process (the private display) is running. */
    static bool runsPrivateDisplay()
    {
        const auto self = juce::String (::getpid());

        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "*"))
        {
            if (! entry.getFileName().containsOnly ("0123456789"))
                continue;

            // "pid (comm) state ppid ..."
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

            if (stat.contains ("(Xvfb)") && fields.size() > 1 && fields[1] == self)
                return true;
        }

        return false;
    }

private:
    /** Hears the next release of a mouse button in any window of this program. */
    struct ReleaseWatch : juce::MouseListener
    {
        ReleaseWatch()  { juce::Desktop::getInstance().addGlobalMouseListener (this); }
        ~ReleaseWatch() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

        void mouseUp (const juce::MouseEvent&) override { released = true; }

        /** Up to three seconds: a window manager on a loaded machine can hold a release that long.
            A release already read into Xlib's queue is only handled once the windows wake. */
        void waitForIt()
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 3000;

            for (int step = 1; ! released && juce::Time::getMillisecondCounter() < deadline; ++step)
            {
                pumpMessages (10);

                if (step % 5 == 0 && ! released)
                    wakeWindows (windowsOfThisProgram());
            }
        }

        static std::vector<unsigned long> windowsOfThisProgram()
        {
            std::vector<unsigned long> windows;

            for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
                windows.push_back ((unsigned long) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (i)->getNativeHandle());

            return windows;
        }

        bool released = false;
    };

    using OpenFn = void* (*) (const char*);
    using CloseFn = int (*) (void*);
    using SyncFn = int (*) (void*, int);
    using KeysymToKeycodeFn = unsigned char (*) (void*, unsigned long);
    using KeycodeToKeysymFn = unsigned long (*) (void*, unsigned char, int, int);
    using FakeKeyFn = int (*) (void*, unsigned int, int, unsigned long);
    using FakeButtonFn = int (*) (void*, unsigned int, int, unsigned long);
    using FakeMotionFn = int (*) (void*, int, int, int, unsigned long);

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    OpenFn openDisplay = nullptr;
    CloseFn closeDisplay = nullptr;
    SyncFn flush = nullptr;
    KeysymToKeycodeFn keysymToKeycode = nullptr;
    KeycodeToKeysymFn keycodeToKeysym = nullptr;
    FakeKeyFn fakeKey = nullptr;
    FakeButtonFn fakeButton = nullptr;
    FakeMotionFn fakeMotion = nullptr;
    bool holding = false;

    JUCE_DECLARE_NON_COPYABLE (XTestInput)
};
}

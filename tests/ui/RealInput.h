#pragma once

// Keys and clicks sent through the X server with its XTEST extension, the way a keyboard and
// a mouse send them: they reach the focused window through the window system's own event
// queue, key codes, modifier state and text lookup included. Only on the private display of
// this test process (uitest::prepareDisplay), never on a display others use.

#include <dlfcn.h>
#include <unistd.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/ui/UiTestSupport.h"

namespace uitest
{
class RealInput
{
public:
    RealInput()
    {
        if (! runsPrivateDisplay())
            return;

        x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr || xtst == nullptr)
            return;

        openDisplay = (OpenFn) dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseFn) dlsym (x11, "XCloseDisplay");
        sync = (SyncFn) dlsym (x11, "XSync");
        keysymToKeycode = (KeysymToKeycodeFn) dlsym (x11, "XKeysymToKeycode");
        keycodeToKeysym = (KeycodeToKeysymFn) dlsym (x11, "XkbKeycodeToKeysym");
        fakeKey = (FakeKeyFn) dlsym (xtst, "XTestFakeKeyEvent");
        fakeButton = (FakeButtonFn) dlsym (xtst, "XTestFakeButtonEvent");
        fakeMotion = (FakeMotionFn) dlsym (xtst, "XTestFakeMotionEvent");

        if (openDisplay != nullptr && closeDisplay != nullptr && sync != nullptr && keysymToKeycode != nullptr
            && keycodeToKeysym != nullptr && fakeKey != nullptr && fakeButton != nullptr && fakeMotion != nullptr)
            display = openDisplay (nullptr);
    }

    ~RealInput()
    {
        if (display != nullptr)
            closeDisplay (display);

        for (auto* library : { xtst, x11 })
            if (library != nullptr)
                dlclose (library);
    }

    bool isAvailable() const { return display != nullptr; }

    static constexpr unsigned long returnKey = 0xff0d, escapeKey = 0xff1b, tabKey = 0xff09, backspaceKey = 0xff08;

    /** Types printable ASCII text, with Shift where the keyboard needs it. */
    void type (const juce::String& text)
    {
        for (auto c : text)
            if (c >= 0x20 && c < 0x7f)
                press ((unsigned long) c);
    }

    /** Presses and releases the key of a key symbol (an ASCII character or one of the above). */
    void press (unsigned long keysym)
    {
        if (display == nullptr)
            return;

        const auto code = keysymToKeycode (display, keysym);

        if (code == 0)
            return;

        const auto shift = keycodeToKeysym (display, code, 0, 0) != keysym;
        const auto shiftCode = keysymToKeycode (display, 0xffe1);

        if (shift)
            fakeKey (display, shiftCode, 1, 0);

        fakeKey (display, code, 1, 0);
        fakeKey (display, code, 0, 0);

        if (shift)
            fakeKey (display, shiftCode, 0, 0);

        sync (display, 0);
        pumpMessages (15);
    }

    /** Moves the pointer to a point of the screen and clicks the left button there. */
    void click (juce::Point<int> screenPosition)
    {
        if (display == nullptr)
            return;

        fakeMotion (display, -1, screenPosition.x, screenPosition.y, 0);
        sync (display, 0);
        pumpMessages (30);
        fakeButton (display, 1, 1, 0);
        sync (display, 0);
        pumpMessages (30);
        fakeButton (display, 1, 0, 0);
        sync (display, 0);
        pumpMessages (30);
    }

    /** Clicks the middle of a component that is showing on the screen. */
    void click (juce::Component& component)
    {
        click (component.localPointToGlobal (component.getLocalBounds().getCentre()));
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
    SyncFn sync = nullptr;
    KeysymToKeycodeFn keysymToKeycode = nullptr;
    KeycodeToKeysymFn keycodeToKeysym = nullptr;
    FakeKeyFn fakeKey = nullptr;
    FakeButtonFn fakeButton = nullptr;
    FakeMotionFn fakeMotion = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RealInput)
};
}

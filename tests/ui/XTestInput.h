#pragma once

// Real pointer and key events for window tests: they go through the X server of the test
// display (its XTEST extension), so the window system, not the test, decides which window
// and component receive them and how a key with Ctrl or Shift is translated.

#include <dlfcn.h>

#include <initializer_list>

#include "tests/ui/UiTestSupport.h"

namespace uitest
{
class XTestInput
{
public:
    XTestInput()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr || xtst == nullptr)
            return;

        openDisplay = (OpenFn) dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseFn) dlsym (x11, "XCloseDisplay");
        flush = (SyncFn) dlsym (x11, "XSync");
        keysymToKeycode = (KeysymToKeycodeFn) dlsym (x11, "XKeysymToKeycode");
        fakeKey = (FakeKeyFn) dlsym (xtst, "XTestFakeKeyEvent");
        fakeButton = (FakeButtonFn) dlsym (xtst, "XTestFakeButtonEvent");
        fakeMotion = (FakeMotionFn) dlsym (xtst, "XTestFakeMotionEvent");

        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && keysymToKeycode != nullptr
            && fakeKey != nullptr && fakeButton != nullptr && fakeMotion != nullptr)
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
    static constexpr unsigned long spaceKey = 0x20;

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

    /** Types plain text of lower-case letters, digits and spaces. */
    void type (const char* text)
    {
        for (auto* c = text; *c != 0; ++c)
            key ((unsigned long) (unsigned char) *c);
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
        if (display == nullptr)
            return;

        moveTo (screen);

        for (auto m : modifiers)
            fakeKey (display, keysymToKeycode (display, m), 1, 0);

        fakeButton (display, button, 1, 0);
        settle();
        fakeButton (display, button, 0, 0);

        for (auto m : modifiers)
            fakeKey (display, keysymToKeycode (display, m), 0, 0);

        settle();
    }

    /** Clicks at the centre of a showing component. */
    void click (juce::Component& c, unsigned int button = 1, std::initializer_list<unsigned long> modifiers = {})
    {
        click (c.getScreenBounds().getCentre(), button, modifiers);
    }

    /** Sends what was queued and lets the message loop handle it. */
    void settle()
    {
        flush (display, 0);
        pumpMessages (30);
    }

private:
    using OpenFn = void* (*) (const char*);
    using CloseFn = int (*) (void*);
    using SyncFn = int (*) (void*, int);
    using KeysymToKeycodeFn = unsigned char (*) (void*, unsigned long);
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
    FakeKeyFn fakeKey = nullptr;
    FakeButtonFn fakeButton = nullptr;
    FakeMotionFn fakeMotion = nullptr;
};
}

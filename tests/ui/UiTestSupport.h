#pragma once

#include <dlfcn.h>
#include <cstdlib>

#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/foundation/dialogs/ModalTransitionHost.h"

namespace uitest
{
/** Drives the dialog fades by hand: every host reads this clock. */
struct ManualFadeClock
{
    double now = 100000.0;

    ManualFadeClock()  { nalvex::ui::ModalTransitionHost::clock() = [this] { return now; }; }
    ~ManualFadeClock() { nalvex::ui::ModalTransitionHost::clock() = nullptr; }

    void advance (double ms) { now += ms; }
};

/** Forces the wrapper type of the processors made while it lives. */
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    }

    ~ScopedWrapperType()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }
};

/** Starts a virtual X server of this process's own and points DISPLAY at it, so that
    window tests running side by side never fight over the keyboard focus. The server
    ends when this process's last connection to it closes (-terminate). Returns false
    when no server could be started. */
inline bool startPrivateDisplay()
{
    static juce::ChildProcess server;
    const juce::File xvfb ("/usr/bin/Xvfb");

    if (! xvfb.existsAsFile())
        return false;

    if (! server.start (juce::StringArray { xvfb.getFullPathName(), "-displayfd", "1", "-terminate",
                                            "-nolisten", "tcp", "-screen", "0", "2560x1600x24" },
                        juce::ChildProcess::wantStdOut))
        return false;

    juce::String number;
    char c = 0;

    while (server.readProcessOutput (&c, 1) == 1 && c != '\n')
        number += c;

    if (! number.trim().containsOnly ("0123456789") || number.trim().isEmpty())
    {
        server.kill();
        return false;
    }

    setenv ("DISPLAY", (":" + number.trim()).toRawUTF8(), 1);
    std::atexit ([] { server.kill(); });
    return true;
}

/** Gets a display ready for a window test; call it before the test's JUCE initialiser.
    Prefers a private server (see above), else the DISPLAY given.
    JUCE 7 also reads a few window-manager atoms only if they already exist and then sets
    properties with them; on a bare X server (no window manager) they do not, and the
    first window fails with BadAtom. Interning them first, from a connection kept open
    (a bare server drops its atoms when its last client leaves), avoids that.
    Returns false when there is no display. */
inline bool prepareDisplay()
{
    static const bool ready = []
    {
        startPrivateDisplay();

        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return false;

        using OpenFn = void* (*) (const char*);
        using InternFn = unsigned long (*) (void*, const char*, int);

        auto openDisplay = (OpenFn) dlsym (x11, "XOpenDisplay");
        auto internAtom = (InternFn) dlsym (x11, "XInternAtom");

        if (openDisplay == nullptr || internAtom == nullptr)
            return false;

        auto* display = openDisplay (nullptr);

        if (display == nullptr)
            return false;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);

        return true;
    }();

    return ready;
}

/** True when a display is available for tests that need a window peer or focus. */
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Runs the message loop briefly so that posted messages are delivered. */
inline void pumpMessages (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
}

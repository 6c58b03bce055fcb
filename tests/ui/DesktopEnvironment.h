#pragma once

// The two desktops a window test runs on: the bare X server of the test (no window
// manager) and the same server under openbox, as on a user's desktop. On both the window
// under test sits inside a host's own top-level window, as a plug-in's editor does, and
// that host takes the keyboard focus the way a GTK host does when the window manager
// offers it (WM_TAKE_FOCUS). Xlib stays inside DesktopEnvironment.cpp: its macros clash
// with JUCE's names.

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace uitest
{
enum class Desktop
{
    bareServer,
    openbox
};

inline const char* nameOf (Desktop d) { return d == Desktop::openbox ? "openbox" : "bareServer"; }
inline void PrintTo (Desktop d, std::ostream* os) { *os << nameOf (d); }

/** Makes the program owning these X windows read its connection: an event that one of JUCE's
    own round trips pulled into Xlib's queue waits there, unread, until more data arrives. */
void wakeWindows (const std::vector<unsigned long>& windows);

/** Returns once the window manager of the display, when one runs, has handled everything sent
    to it before the call (requests to activate a window included, which it may answer by
    giving that window the focus): it answers a request for frame extents in turn. False when
    it did not answer within five seconds. */
bool waitForWindowManager();

/** Where a window's top-level frame lies on the screen, as the X server has it: the window
    manager's frame around it, or the host window it sits in. */
struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;

    bool intersects (const ScreenArea& o) const
    {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

ScreenArea frameOf (unsigned long window);

/** The size of the screen. */
ScreenArea screenArea();

/** A question to the program that owns an X window, answered from that program's event loop
    (a selection request, refused at once), so that once the answer is in, the program has
    handled every X event sent to the window before the question: the focus events after a
    focus change, for instance. JUCE 7 reads its connection only when data arrives, so a
    question that one of its own round trips pulled into Xlib's queue waits there: ask again. */
class EventEcho
{
public:
    explicit EventEcho (unsigned long window);
    ~EventEcho();

    /** Sends the question (again). */
    void ask();

    /** True once an answer has come. */
    bool answered();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    EventEcho (const EventEcho&) = delete;
    EventEcho& operator= (const EventEcho&) = delete;
};

/** A window manager running on the display of DISPLAY while this lives. */
class WindowManager
{
public:
    /** Starts openbox and waits until it manages the screen. */
    WindowManager();

    /** Stops it and waits until it has left the screen. */
    ~WindowManager();

    /** False when openbox is missing or did not take the screen. */
    bool isRunning() const noexcept { return pid > 0; }

    /** Why it is not running. */
    const std::string& problem() const noexcept { return failure; }

private:
    int pid = -1;
    std::string failure;

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;
};

/** A host application's top-level window on the display of DISPLAY, with its own X
    connection and a thread answering its events: it asks the window manager for the
    keyboard focus by WM_TAKE_FOCUS and, offered it, puts it on its own focus window, as
    GTK does. A window embedded in it (JUCE's addToDesktop with this as the parent) then
    sees the focus taken away and given back around every click under a window manager. */
class HostWindow
{
public:
    HostWindow (int width, int height);
    ~HostWindow();

    /** False when the display could not be opened or the window never showed. */
    bool isShowing() const noexcept;

    /** The X window to embed into. */
    unsigned long nativeHandle() const noexcept;

    void setSize (int width, int height);

    /** Where the window's top-left corner is on the screen. */
    std::pair<int, int> screenPosition() const;

    /** Where another window's top-left corner is on the screen, as the X server has it. */
    std::pair<int, int> screenPositionOf (unsigned long otherWindow) const;

    /** Sends a window an event that means nothing to it, so that its program reads what its
        X connection has queued (see ControlWindow::learnHostPosition). */
    void wake (unsigned long otherWindow);

    /** How often the window manager offered this host the focus. */
    int focusOffers() const noexcept;

    /** While the lock lives the host answers nothing, as a host whose own thread is busy
        (the plug-in's window usually shares that thread). */
    std::unique_lock<std::mutex> pause();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;
};
}

namespace uitest
{
/** The desktop of the window test running now; empty outside the tests that run on each
    desktop (their windows are plain top-level windows on the bare server). */
inline std::optional<Desktop>& currentDesktop()
{
    static std::optional<Desktop> desktop;
    return desktop;
}
}

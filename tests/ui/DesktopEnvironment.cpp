/*
 * Starts and stops a window manager, opens a stand-alone host window and asks the X server where
 * windows are and whether programs have handled their events. Most steps are asynchronous in X, so
 * the code sends a request and then polls through waitFor until the server shows the result. A
 * HostWindow keeps one connection that its event thread and its callers share under a mutex; the
 * free functions and EventEcho open connections of their own. A WindowManager has to exist before
 * the HostWindow it should manage, because the host's constructor looks for a manager and waits
 * for its focus offer. The Xlib error handler is shared by the whole process and is replaced just
 * around requests to windows that may be gone.
 */
#include "tests/ui/DesktopEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace uitest
{
namespace
{
using Clock = std::chrono::steady_clock;

/** Polls the condition every 20 ms until it holds or the seconds have passed. */
bool waitFor (double seconds, const std::function<bool()>& condition)
{
    // The steady clock keeps the limit right when the system time is changed during a test.
    const auto deadline = Clock::now() + std::chrono::duration<double> (seconds);

    while (! condition())
    {
        // Tested after the condition, so even a wait of 0 seconds checks the condition once.
        if (Clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}

/** The window a running window manager names on the root window (_NET_SUPPORTING_WM_CHECK),
    or 0. */
Window supportingWindow (Display* display)
{
    const auto atom = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = 0;

    // Reads one 32-bit item. A property of another type still returns Success, with the real type
    // and no value, so type, format and count are checked before the data is used.
    if (XGetWindowProperty (display, DefaultRootWindow (display), atom, 0, 1, False, XA_WINDOW, &type, &format,
                            &count, &after, &data) == Success
        && data != nullptr)
    {
        // Xlib hands over format 32 data as an array of long, which is 8 bytes wide on 64-bit
        // Linux, so reading it as a Window fits.
        if (type == XA_WINDOW && format == 32 && count == 1)
            result = *reinterpret_cast<Window*> (data);

        XFree (data);
    }

    if (result == 0)
        return 0;

    // The property outlives the manager; its window does not.
    XWindowAttributes attributes;
    // Xlib's default handler ends the process on BadWindow, the very error a stale window id
    // causes here.
    auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const auto exists = XGetWindowAttributes (display, result, &attributes) != 0;
    XSync (display, False);
    XSetErrorHandler (previous);
    return exists ? result : 0;
}

// Opens a fresh connection on each call, so it needs no lock and can be polled while a
// HostWindow's thread uses its own. A display that cannot be opened counts as no manager.
bool windowManagerRuns()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto runs = supportingWindow (display) != 0;
    XCloseDisplay (display);
    return runs;
}
}

//==============================================================================
WindowManager::WindowManager()
{
    if (access ("/usr/bin/openbox", X_OK) != 0)
    {
        failure = "openbox is missing: run scripts/install-deps";
        return;
    }

    // The wait further down accepts whichever manager it finds, so one that already runs would
    // pass for the openbox started here.
    if (windowManagerRuns())
    {
        failure = "another window manager runs on this display";
        return;
    }

    const auto child = fork();

    if (child < 0)
    {
        failure = "cannot start openbox";
        return;
    }

    if (child == 0)
    {
        // Quiet, and gone with the test.
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        // If /dev/null cannot be opened, the child keeps the test's output streams and starts all
        // the same.
        if (const auto null = open ("/dev/null", O_WRONLY); null >= 0)
        {
            dup2 (null, STDOUT_FILENO);
            dup2 (null, STDERR_FILENO);
        }

        // The argument list is variadic, so its end must be a null of pointer type, hence the
        // cast.
        execl ("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*> (nullptr));
        // Reached when execl fails. _exit skips the exit handlers inherited from the test process,
        // one of which kills the private X server (startPrivateDisplay).
        _exit (127);
    }

    pid = child;

    if (! waitFor (15.0, [] { return windowManagerRuns(); }))
    {
        failure = "openbox did not take the screen";
        // A child that has already exited stays a zombie until waitpid, so its pid cannot have
        // passed to another process. Setting pid to -1 afterwards makes isRunning() false and the
        // destructor idle.
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = -1;
    }
}

WindowManager::~WindowManager()
{
    // Also keeps -1 away from kill(), which would signal every process the user may signal.
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);

    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended. That call
    // also reaps it, so the second waitpid is needed just after SIGKILL.
    const auto ended = waitFor (5.0, [this] { return waitpid (pid, nullptr, WNOHANG) == pid; });

    if (! ended)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }

    // Its windows go back to the root window when its connection closes.
    waitFor (5.0, [] { return ! windowManagerRuns(); });
}

//==============================================================================
struct HostWindow::Impl
{
    Display* display = nullptr;
    // The top-level window, and the tiny child inside it that receives the keyboard focus.
    Window window = 0, focusWindow = 0;
    Atom protocols = 0, takeFocus = 0, deleteWindow = 0;
    bool shown = false;
    // Raised by the event thread and read without the mutex by focusOffers() and the constructor.
    std::atomic<int> offers { 0 };

    std::mutex lock; // every use of the display
    std::atomic<bool> running { false };
    std::thread thread;

    // Works on the display without the lock until the thread starts, since nobody else can reach
    // it before then. Width and height must be above 0, or the server refuses the window.
    Impl (int width, int height)
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        const auto screen = DefaultScreen (display);
        const auto root = RootWindow (display, screen);

        XSetWindowAttributes attributes {};
        attributes.background_pixel = BlackPixel (display, screen);
        attributes.event_mask = StructureNotifyMask | FocusChangeMask;
        window = XCreateWindow (display, root, 0, 0, (unsigned) width, (unsigned) height, 0, CopyFromParent, InputOutput,
                                nullptr, CWBackPixel | CWEventMask, &attributes);
        XStoreName (display, window, "vortane test host");

        protocols = XInternAtom (display, "WM_PROTOCOLS", False);
        takeFocus = XInternAtom (display, "WM_TAKE_FOCUS", False);
        deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
        // Listing WM_TAKE_FOCUS is what makes a manager send focus offers. With WM_DELETE_WINDOW
        // listed, a close request arrives as a message too, which run() reads and drops.
        Atom offered[] { takeFocus, deleteWindow };
        XSetWMProtocols (display, window, offered, 2);

        XWMHints hints {};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints (display, window, &hints);

        // GTK keeps the focus of a top-level window on a hidden child of its own.
        XSetWindowAttributes focusAttributes {};
        focusAttributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask;
        // At -1, -1 with a size of 1 by 1 it lies just outside the visible area of its parent. An
        // InputOnly window draws nothing but can hold the focus.
        focusWindow = XCreateWindow (display, window, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, nullptr,
                                     CWEventMask, &focusAttributes);
        // Mapped before its parent so that both become viewable together; the server refuses the
        // focus to a window that is not viewable.
        XMapWindow (display, focusWindow);
        XMapWindow (display, window);
        XSync (display, False);

        // Shown once mapped (under a window manager, after it has placed the window). A
        // window manager that has only just started may leave the request unanswered until
        // more comes from the display: asking again wakes it.
        shown = waitFor (10.0, [this]
        {
            XWindowAttributes current;

            if (XGetWindowAttributes (display, window, &current) != 0 && current.map_state == IsViewable)
                return true;

            XMapWindow (display, window);
            XSync (display, False);
            return false;
        });

        // Set before the thread starts, or run() could find it false and return at once. From here
        // on each use of the display takes the lock.
        running = true;
        thread = std::thread ([this] { run(); });

        // A window manager is done with a new window once it has offered it the focus.
        if (shown && windowManagerRuns())
            waitFor (5.0, [this] { return offers > 0; });
    }

    ~Impl()
    {
        // The thread must be joined before the display closes. It sees the flag within about 20
        // ms, the poll timeout in run(), but never if a lock from pause() is still held.
        running = false;

        if (thread.joinable())
            thread.join();

        if (display != nullptr)
        {
            // The server destroys child windows along with it: the focus window and whatever is
            // still embedded.
            if (window != 0)
                XDestroyWindow (display, window);

            XCloseDisplay (display);
        }
    }

    // Event loop of the host's thread; it drains the connection and answers focus offers.
    void run()
    {
        pollfd connection { ConnectionNumber (display), POLLIN, 0 };

        while (running)
        {
            // Waits without the lock so callers can use the display meanwhile. The timeout also
            // covers events that a caller's round trip has already moved into Xlib's queue, for
            // which the socket no longer signals.
            poll (&connection, 1, 20);
            const std::scoped_lock scope (lock);

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                // In a WM_PROTOCOLS message, the first data item names the protocol and the second
                // carries the time stamp.
                if (event.type == ClientMessage && event.xclient.message_type == protocols
                    && (Atom) event.xclient.data.l[0] == takeFocus)
                {
                    ++offers;
                    // Passing on the offer's own time lets the server ignore a late answer once
                    // the focus has changed again. The count rises before this request, so a new
                    // offer count does not prove that the focus has moved yet.
                    XSetInputFocus (display, focusWindow, RevertToParent, (Time) event.xclient.data.l[1]);
                    XFlush (display);
                }
            }
        }
    }
};

HostWindow::HostWindow (int width, int height)
    : impl (std::make_unique<Impl> (width, height))
{
}

HostWindow::~HostWindow() = default;

bool HostWindow::isShowing() const noexcept { return impl->display != nullptr && impl->shown; }

// 0 when the display could not be opened.
unsigned long HostWindow::nativeHandle() const noexcept { return impl->window; }

int HostWindow::focusOffers() const noexcept { return impl->offers; }

// The mutex is not recursive: calling setSize, wake or screenPosition from the thread that holds
// this lock would hang, and so would destroying the host.
std::unique_lock<std::mutex> HostWindow::pause() { return std::unique_lock<std::mutex> (impl->lock); }

std::pair<int, int> HostWindow::screenPosition() const
{
    // Takes no lock here, because screenPositionOf does.
    return screenPositionOf (impl->window);
}

std::pair<int, int> HostWindow::screenPositionOf (unsigned long otherWindow) const
{
    if (impl->display == nullptr)
        return {};

    const std::scoped_lock scope (impl->lock);
    int x = 0, y = 0;
    Window child = 0;
    // Translates the window's own 0, 0 into root coordinates, so any frame or parent offsets are
    // included.
    XTranslateCoordinates (impl->display, (Window) otherWindow, DefaultRootWindow (impl->display), 0, 0, &x, &y, &child);
    return { x, y };
}

void wakeWindows (const std::vector<unsigned long>& windows)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const auto wakeAtom = XInternAtom (display, "VORTANE_TEST_WAKE", False);

    for (const auto window : windows)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) window;
        event.xclient.message_type = wakeAtom;
        event.xclient.format = 32;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever that client has selected.
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    }

    // Closing also sends what is still buffered, so no flush is needed before it.
    XCloseDisplay (display);
}

bool waitForWindowManager()
{
    // Without a manager there is nothing to wait for, which counts as success.
    if (! windowManagerRuns())
        return true;

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // An unmapped window of this connection's own asks; the manager answers by setting the
    // property on it.
    XSetWindowAttributes attributes {};
    // Selected at creation, before the request goes out, so the answer cannot slip by unnoticed.
    attributes.event_mask = PropertyChangeMask;
    const auto asking = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                       nullptr, CWEventMask, &attributes);
    const auto extents = XInternAtom (display, "_NET_FRAME_EXTENTS", False);

    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = asking;
    request.xclient.message_type = XInternAtom (display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // Sent to the root window with the substructure masks, the route by which a manager receives
    // client requests.
    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush (display);

    const auto answered = waitFor (5.0, [display, asking, extents]
    {
        XEvent event;

        // Does not block; notices about other properties are taken out and skipped.
        while (XCheckTypedWindowEvent (display, asking, PropertyNotify, &event))
            if (event.xproperty.atom == extents)
                return true;

        return false;
    });

    XDestroyWindow (display, asking);
    XCloseDisplay (display);
    return answered;
}

// Climbs from the window to its outermost ancestor below the root and measures that. With root >
// frame > host > editor, asking for the editor gives the frame. Stays all zero when the display or
// the window is missing.
ScreenArea frameOf (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Window top = (Window) window;

    // Up to the child of the root window that holds it.
    for (;;)
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, top, &rootReturn, &parent, &children, &count) == 0)
            break;

        // The list is not used, but Xlib allocates it on each step.
        if (children != nullptr)
            XFree (children);

        // A parent of 0 means that top is the root window itself.
        if (parent == root || parent == 0)
            break;

        top = parent;
    }

    ScreenArea area;
    Window rootReturn = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;

    if (XGetGeometry (display, top, &rootReturn, &area.x, &area.y, &width, &height, &border, &depth) != 0)
    {
        // X leaves the border out of the size, while x and y name its outer corner. A width of 300
        // with a border of 2 covers 304 pixels.
        area.width = (int) (width + 2 * border);
        area.height = (int) (height + 2 * border);
    }

    XSync (display, False);
    XSetErrorHandler (previous);
    XCloseDisplay (display);
    return area;
}

ScreenArea screenArea()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    // Xlib stores these sizes when it connects, so the new connection gives the size as of this
    // call.
    const ScreenArea area { 0, 0, DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
    XCloseDisplay (display);
    return area;
}

//==============================================================================
struct EventEcho::Impl
{
    Display* display = nullptr;
    Window target = 0, answerTo = 0;
    // One private atom serves as selection, target and property of the request.
    Atom question = 0;
};

EventEcho::EventEcho (unsigned long window)
    : impl (std::make_unique<Impl>())
{
    impl->display = XOpenDisplay (nullptr);

    if (impl->display == nullptr)
        return;

    impl->target = (Window) window;
    // Never mapped; it is an address for the answer. It selects no events because a selection
    // notice is sent straight to the window's creator.
    impl->answerTo = XCreateWindow (impl->display, DefaultRootWindow (impl->display), 0, 0, 1, 1, 0, CopyFromParent,
                                    InputOnly, nullptr, 0, nullptr);
    impl->question = XInternAtom (impl->display, "VORTANE_TEST_ECHO", False);
    // The first question goes out at once, so callers need ask() just to repeat it.
    ask();
}

EventEcho::~EventEcho()
{
    if (impl->display != nullptr)
    {
        XDestroyWindow (impl->display, impl->answerTo);
        XCloseDisplay (impl->display);
    }
}

void EventEcho::ask()
{
    if (impl->display == nullptr)
        return;

    // JUCE answers a selection request to one of its windows with a selection notice to the
    // requestor, from its event loop: no selection, no target it offers, so nothing changes.
    XEvent event {};
    event.xselectionrequest.type = SelectionRequest;
    event.xselectionrequest.owner = impl->target;
    event.xselectionrequest.requestor = impl->answerTo;
    event.xselectionrequest.selection = impl->question;
    event.xselectionrequest.target = impl->question;
    event.xselectionrequest.property = impl->question;
    event.xselectionrequest.time = CurrentTime;

    auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    XSendEvent (impl->display, impl->target, False, NoEventMask, &event);
    // The round trip brings in an error about a window that has gone while the ignoring handler is
    // still in place.
    XSync (impl->display, False);
    XSetErrorHandler (previous);
}

bool EventEcho::answered()
{
    // Without a display no answer can come, so true keeps a waiting caller from running into its
    // time limit.
    if (impl->display == nullptr)
        return true;

    XEvent event;
    // Takes one answer out of the queue per call. After repeated questions, a later call may
    // therefore return true for an earlier one.
    return XCheckTypedWindowEvent (impl->display, impl->answerTo, SelectionNotify, &event) != 0;
}

void HostWindow::wake (unsigned long otherWindow)
{
    if (impl->display == nullptr)
        return;

    // Waits here for as long as a lock from pause() is held.
    const std::scoped_lock scope (impl->lock);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) otherWindow;
    event.xclient.message_type = XInternAtom (impl->display, "VORTANE_TEST_WAKE", False);
    event.xclient.format = 32;
    XSendEvent (impl->display, (Window) otherWindow, False, NoEventMask, &event);
    XFlush (impl->display);
}

void HostWindow::setSize (int width, int height)
{
    if (impl->display == nullptr)
        return;

    {
        // This block ends before the wait below, whose condition takes the same lock again on each
        // poll. In between, the event thread can answer the manager.
        const std::scoped_lock scope (impl->lock);
        XResizeWindow (impl->display, impl->window, (unsigned) width, (unsigned) height);
        XSync (impl->display, False);
    }

    // Under a window manager the request takes effect once the manager has granted it.
    waitFor (2.0, [this, width, height]
    {
        const std::scoped_lock scope (impl->lock);
        XWindowAttributes current;
        // Compares with the server's current size. If it does not match within two seconds,
        // setSize returns without reporting that.
        return XGetWindowAttributes (impl->display, impl->window, &current) != 0 && current.width == width
               && current.height == height;
    });
}
}

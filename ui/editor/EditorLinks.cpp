#include "ui/editor/EditorLinks.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX
 #include <spawn.h>
 #include <sys/wait.h>

extern char** environ;
#endif

namespace EditorLinks
{
#if JUCE_LINUX
namespace
{
/** Waits for an exited child on the message thread without blocking: polls it until it is
    gone (or someone else, such as a host's SIGCHLD handler, has reaped it), then deletes itself. */
class ExitedChildReaper : private juce::Timer
{
public:
    static void reap (pid_t pid)
    {
        if (! reaped (pid))
            (new ExitedChildReaper (pid))->startTimer (10);
    }

private:
    explicit ExitedChildReaper (pid_t p) : pid (p) {}

    static bool reaped (pid_t pid) { return ::waitpid (pid, nullptr, WNOHANG) != 0; }

    void timerCallback() override
    {
        if (! reaped (pid))
            return;

        stopTimer();
        delete this;
    }

    const pid_t pid;
};

/** posix_spawn's settings, freed with it. */
struct SpawnSettings
{
    SpawnSettings()
    {
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);
    }

    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};
}

bool launchDetached (const juce::String& address)
{
    // A shell that starts the launcher in the background and exits at once: the launcher
    // (and the browser it may stay in charge of) is then the system's to wait for.
    juce::StringArray arguments { "/bin/sh", "-c", "\"$@\" </dev/null >/dev/null 2>&1 &", "sh" };
    arguments.addArray (launcherCommand());
    arguments.add (address);

    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));

    argv.push_back (nullptr);

    SpawnSettings settings;
    posix_spawn_file_actions_addclosefrom_np (&settings.actions, 3);
    posix_spawnattr_setflags (&settings.attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;

    if (posix_spawn (&pid, argv[0], &settings.actions, &settings.attributes, argv.data(), environ) != 0)
        return false;

    ExitedChildReaper::reap (pid);
    return true;
}

juce::StringArray& launcherCommand()
{
    static juce::StringArray command { "/bin/sh", "-c",
                                       "for b in xdg-open /etc/alternatives/x-www-browser firefox mozilla google-chrome "
                                       "chromium-browser opera konqueror; do \"$b\" \"$1\" && exit 0; done; exit 1",
                                       "sh" };
    return command;
}
#else
bool launchDetached (const juce::String&)
{
    return false;
}

juce::StringArray& launcherCommand()
{
    static juce::StringArray command;
    return command;
}
#endif

void openInBrowser (const juce::URL& url)
{
   #if JUCE_LINUX
    launchDetached (url.toString (true));
   #else
    url.launchInDefaultBrowser();
   #endif
}

std::function<void (const juce::URL&)>& opener()
{
    static std::function<void (const juce::URL&)> function = openInBrowser;
    return function;
}

void open (const char* address)
{
    if (auto& function = opener())
        function (juce::URL (address));
}
}

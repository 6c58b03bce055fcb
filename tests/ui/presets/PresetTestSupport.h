#pragma once

#include <csignal>
#include <functional>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "tests/processor/ProcessorTestSupport.h"

namespace presettest
{
/** How a child process runs the code under test. */
struct ChildLimits
{
    /** Run as the unprivileged user 65534 when this process is root (root may write anywhere). */
    bool unprivileged = false;

    /** Largest file the child may write, in bytes; 0 for no limit. Writing past it fails
        with EFBIG (SIGXFSZ is ignored) after a short write. */
    rlim_t fileSizeLimit = 0;
};

/** Runs body in a forked child and returns what it returned (0..255), or -1 when the child
    could not drop its rights or died. Used for conditions a root test process cannot make
    for itself. */
inline int runInChild (const ChildLimits& limits, const std::function<int()>& body)
{
    const auto pid = ::fork();

    if (pid < 0)
        return -1;

    if (pid == 0)
    {
        if (limits.fileSizeLimit > 0)
        {
            std::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit { limits.fileSizeLimit, limits.fileSizeLimit };

            if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                ::_exit (255);
        }

        if (limits.unprivileged && ::geteuid() == 0)
            if (::setgroups (0, nullptr) != 0 || ::setresgid (65534, 65534, 65534) != 0 || ::setresuid (65534, 65534, 65534) != 0)
                ::_exit (255);

        ::_exit (body() & 0xff);
    }

    int status = 0;

    if (::waitpid (pid, &status, 0) != pid || ! WIFEXITED (status) || WEXITSTATUS (status) == 255)
        return -1;

    return WEXITSTATUS (status);
}

/** Every file below a folder whose name marks it as a temporary file of a save. */
inline juce::StringArray leftoverTemporaryFiles (const juce::File& folder)
{
    juce::StringArray found;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (f.getFileName().endsWith (".tmp") || f.getFileName().containsIgnoreCase ("temp"))
            found.add (f.getRelativePathFrom (folder));

    return found;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
}

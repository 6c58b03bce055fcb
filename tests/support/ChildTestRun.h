#pragma once

// Runs the current test once more in a new process of this same test program, for
// conditions a test cannot make inside its own process: the rights of an ordinary user when
// the tests run as root (root writes into read-only folders), or a file size limit.
// The child starts from a fresh program image (nothing of this process's windows, threads
// or X connection), without a display, and runs only this test; in it childRunCase() names
// the case it was started for.

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testing_support
{
inline constexpr const char* childCaseVariable = "VORTANE_CHILD_TEST_CASE";

/** In a child started by runCurrentTestInChild: the case it was given; elsewhere empty. */
inline std::string childRunCase()
{
    const auto* value = std::getenv (childCaseVariable);
    return value != nullptr ? value : "";
}

/** Runs the current test in a child process with childRunCase() == caseName, as the user
    nobody (65534) when unprivileged is set and this process is root. Returns the child's
    exit status (0 when the test passed in it), or -1 when it could not be started. */
inline int runCurrentTestInChild (const std::string& caseName, bool unprivileged)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();

    // Executed through a descriptor: the user nobody may lack search rights on the folders
    // above the program (a build below /root).
    const auto program = ::open ("/proc/self/exe", O_RDONLY | O_CLOEXEC);

    if (program < 0)
        return -1;

    const auto pid = ::fork();

    if (pid < 0)
    {
        ::close (program);
        return -1;
    }

    if (pid == 0)
    {
        if (unprivileged && ::geteuid() == 0)
            if (::setgroups (0, nullptr) != 0 || ::setresgid (65534, 65534, 65534) != 0 || ::setresuid (65534, 65534, 65534) != 0)
                ::_exit (126);

        ::setenv (childCaseVariable, caseName.c_str(), 1);
        ::setenv ("DISPLAY", ":59999", 1); // no server: the framework would try :0 without one

        char* const argv[] = { const_cast<char*> ("vortane_tests"), const_cast<char*> (filter.c_str()), nullptr };
        ::fexecve (program, argv, environ);
        ::_exit (127);
    }

    ::close (program);
    int status = 0;

    if (::waitpid (pid, &status, 0) != pid || ! WIFEXITED (status) || WEXITSTATUS (status) >= 126)
        return -1;

    return WEXITSTATUS (status);
}
}

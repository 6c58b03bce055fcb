// Opening the links panel's addresses on Linux: the launcher gets the address and no defunct
// child of the editor's process is left behind, whether the launcher ends at once (no browser
// on the machine) or keeps running.

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/MessageLoop.h"
#include "ui/editor/EditorLinks.h"

namespace
{
/** The children that this process's main thread started, by pid, with their state letter
    ('Z' for a defunct one). */
std::map<int, char> childrenOfThisProcess()
{
    std::map<int, char> children;
    const auto self = juce::String (::getpid());
    auto pids = juce::StringArray::fromTokens (juce::File ("/proc/self/task/" + self + "/children").loadFileAsString(), false);
    pids.removeEmptyStrings();

    for (const auto& pid : pids)
    {
        // "pid (comm) state ..."
        const auto stat = juce::File ("/proc/" + pid + "/stat").loadFileAsString();

        if (stat.contains (")"))
            children[pid.getIntValue()] = (char) stat.fromLastOccurrenceOf (")", false, false).trim()[0];
    }

    return children;
}

/** Children that appeared since the given list was taken. */
std::map<int, char> newChildren (const std::map<int, char>& before)
{
    auto now = childrenOfThisProcess();

    for (const auto& [pid, state] : before)
        now.erase (pid);

    return now;
}

struct LauncherSeam
{
    explicit LauncherSeam (const juce::StringArray& command) : saved (EditorLinks::launcherCommand())
    {
        EditorLinks::launcherCommand() = command;
        EditorLinks::opener() = EditorLinks::openInBrowser;
    }

    ~LauncherSeam() { EditorLinks::launcherCommand() = saved; }

    const juce::StringArray saved;
};
}

#if JUCE_LINUX
TEST (EditorLinks, OpeningAnAddressLeavesNoDefunctChild)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile recordFile;
    const auto record = recordFile.getFile();

    struct Case { const char* what; const char* afterRecording; };
    const Case cases[] { { "a launcher that ends at once", "" }, { "a launcher that keeps running", "; sleep 5" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        record.deleteFile();
        const LauncherSeam seam ({ "/bin/sh", "-c", juce::String ("printf %s \"$1\" > \"$0\"") + c.afterRecording, record.getFullPathName() });
        const auto before = childrenOfThisProcess();

        EditorLinks::open (EditorLinks::manualAddress);

        EXPECT_TRUE (testing_support::pumpUntil ([&] { return record.loadFileAsString() == EditorLinks::manualAddress; }))
            << "the launcher got: " << record.loadFileAsString();
        std::map<int, char> left;
        EXPECT_TRUE (testing_support::pumpUntil ([&] { left = newChildren (before); return left.empty(); }))
            << left.size() << " child process(es) left, the first in state " << left.begin()->second;
    }
}
#endif

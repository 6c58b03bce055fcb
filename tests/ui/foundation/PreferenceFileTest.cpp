// The maker's preference files: where they live on Linux, and files that are no regular
// file (a FIFO, a device) in their place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ui/foundation/PreferenceFile.h"
#include "ui/foundation/rescale/ScalePreference.h"

namespace
{
using namespace nalvex::ui;

// Checks where preference files live and how PreferenceFile and ScalePreference treat whatever
// stands at their path. The fixture gives its tests a fresh temporary folder and one path inside
// it; the tests then put digit files, a directory, a FIFO or a link to a device there and look at
// what reading and writing return. Calls that could block on the FIFO run on a worker thread with
// a deadline, so a blocking call is reported instead of hanging the run. The location test has no
// fixture: it works in the real home folder and deletes its own file at the end.
juce::PropertiesFile::Options optionsFor (const juce::String& applicationName, const juce::String& suffix)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = suffix;
    options.folderName = "nalvex";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

struct PreferenceFileTest : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File file;

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        file = folder.getFile().getChildFile ("Rescale-vortane-Shortcuts.pref");
    }

    // TemporaryFile's own clean-up does not remove a folder that still has contents, so the tree
    // is deleted here.
    void TearDown() override { folder.getFile().deleteRecursively(); }

    /** Runs the call on another thread; a call that waits on the FIFO for longer than two
        seconds fails, and is then released by opening the FIFO's other end. */
    template <typename Fn>
    ::testing::AssertionResult returnsWithoutWaiting (Fn&& call)
    {
        std::atomic<bool> done { false };
        std::thread worker ([&] { call(); done = true; });
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;

        while (! done.load() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);

        // Sampled before the release loop below, because that loop ends with done set in either
        // case.
        const auto waited = ! done.load();

        while (! done.load())
        {
            // With O_NONBLOCK this open fails while nobody reads the FIFO, so the helper itself
            // cannot hang. Once it succeeds the waiting reader gets past its open, and closing the
            // descriptor gives it end of file. The loop repeats in case the call opens the path
            // more than once.
            const auto writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (writer >= 0)
                ::close (writer);

            juce::Thread::sleep (5);
        }

        // The worker refers to done and call on this stack frame, so it must end before the
        // function returns.
        worker.join();
        return waited ? ::testing::AssertionFailure() << "it waited for a writer" : ::testing::AssertionSuccess();
    }
};
}

TEST (PreferenceFileLocation, LinuxKeepsPreferencesBesideThePresetsUnderConfig)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto config = home.getChildFile (".config/nalvex");

    EXPECT_EQ (PreferenceFile::locationFor (optionsFor ("Rescale-vortane", "settings")),
               config.getChildFile ("Rescale-vortane.settings"));
    EXPECT_EQ (PreferenceFile::locationFor (optionsFor ("Rescale-vortane-Shortcuts", "pref")),
               config.getChildFile ("Rescale-vortane-Shortcuts.pref"));

    // The scale preference is written there, and no visible folder appears in the home.
    const zavRescale::ScalePreference preference (optionsFor ("Rescale-locationtest", "settings"));
    ASSERT_TRUE (preference.writePercent (150));
    EXPECT_TRUE (config.getChildFile ("Rescale-locationtest.settings").existsAsFile());
    EXPECT_EQ (preference.readPercent(), 150);
    EXPECT_FALSE (home.getChildFile ("nalvex").exists());
    config.getChildFile ("Rescale-locationtest.settings").deleteFile();
}

TEST_F (PreferenceFileTest, SwitchFilesHoldExactlyADigitAndANewline)
{
    struct Case { const char* content; int expected; };
    // Only the exact two bytes count. "1" lacks the newline, "1\r\n" and "11\n" have a byte too
    // many, and each reads as -1, the same answer as for a missing file.
    const Case cases[] {
        { "1\n", 1 }, { "0\n", 0 }, { "1", -1 }, { "1\r\n", -1 }, { "11\n", -1 }, { "x\n", -1 }, { "", -1 }, { "\n1", -1 },
    };

    for (const auto& c : cases)
    {
        // The null line ending keeps the text as written, so "1\r\n" reaches the file with its
        // carriage return.
        ASSERT_TRUE (file.replaceWithText (c.content, false, false, nullptr));
        EXPECT_EQ (PreferenceFile::readSwitch (file), c.expected) << juce::String (c.content).quoted();
    }

    file.deleteFile();
    EXPECT_EQ (PreferenceFile::readSwitch (file), -1) << "missing";

    ASSERT_TRUE (PreferenceFile::writeSwitch (file, false));
    EXPECT_EQ (file.loadFileAsString(), "0\n");
    ASSERT_TRUE (PreferenceFile::writeSwitch (file, true));
    EXPECT_EQ (PreferenceFile::readSwitch (file), 1);

    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (PreferenceFile::readSwitch (file), -1) << "a folder";
    EXPECT_FALSE (PreferenceFile::writeSwitch (file, true));
    EXPECT_TRUE (file.isDirectory()) << "a folder in the way is left alone";
}

TEST_F (PreferenceFileTest, AFifoInPlaceIsNeitherWaitedForNorReadAndAWriteReplacesIt)
{
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    juce::PropertiesFile::Options options = optionsFor ("Rescale-test", "settings");
    const zavRescale::ScalePreference scale (options, file);

    // Each start value differs from the result expected below (0 against -1, 1 against 0, true
    // against false), so a call that never assigned its result would fail.
    auto switchState = 0, percent = 1;
    auto read = true;
    juce::MemoryBlock bytes;
    EXPECT_TRUE (returnsWithoutWaiting ([&] { switchState = PreferenceFile::readSwitch (file); }));
    EXPECT_TRUE (returnsWithoutWaiting ([&] { percent = scale.readPercent(); }));
    EXPECT_TRUE (returnsWithoutWaiting ([&] { read = PreferenceFile::readRegularFile (file, 64, bytes); }));
    EXPECT_EQ (switchState, -1);
    EXPECT_EQ (percent, 0);
    EXPECT_FALSE (read) << "a FIFO is no regular file";

    auto written = false;
    EXPECT_TRUE (returnsWithoutWaiting ([&] { written = scale.writePercent (200); }));
    EXPECT_TRUE (written);
    // Read directly, without the worker: the write has put a regular file where the FIFO was.
    EXPECT_EQ (scale.readPercent(), 200);
}

TEST_F (PreferenceFileTest, ADeviceInPlaceReadsAsNothing)
{
    // An endless device, and one that reads as empty like a file of no bytes.
    for (const auto* device : { "/dev/zero", "/dev/null" })
    {
        SCOPED_TRACE (device);
        // The second argument lets the link of the second pass replace the one from the first.
        ASSERT_TRUE (juce::File (device).createSymbolicLink (file, true));
        juce::MemoryBlock bytes;

        // The limit of 64 bytes must not turn /dev/zero into a successful read of 64 zero bytes.
        EXPECT_FALSE (PreferenceFile::readRegularFile (file, 64, bytes));
        EXPECT_EQ (PreferenceFile::readSwitch (file), -1);
        EXPECT_EQ (zavRescale::ScalePreference (optionsFor ("Rescale-test", "settings"), file).readPercent(), 0);
    }
}

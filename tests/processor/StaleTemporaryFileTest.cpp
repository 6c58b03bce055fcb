// A preset save killed midway (here by the file size limit) leaves its hidden temporary file
// behind; the next preset library removes it, and nothing that is not such a file.

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "processor/FactoryPresetInstaller.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "ui/presets/PresetFileWriter.h"

using namespace testsupport;

namespace
{
juce::Array<juce::File> hiddenFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, ".*", juce::File::FollowSymlinks::no);
}
}

TEST_F (ProcessorTest, ATemporaryFileOfASaveThatWasKilledIsRemovedByTheNextLibrary)
{
    auto processor = makeProcessor();
    const auto user = processor->presetLibrary->userDir;

    // The save dies at its first write: files may not grow at all, and SIGXFSZ ends the process.
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_DFL);
        const rlimit none { 0, 0 };
        ::setrlimit (RLIMIT_FSIZE, &none);
        PresetFileWriter (*processor->presetLibrary).save ("Killed");
        ::_exit (0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << "the save was killed by the limit";

    const auto left = hiddenFilesIn (user);
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (left[0].getSize(), 0);
    EXPECT_TRUE (left[0].getFileName().startsWith (".Killed.zav."));

    // Files that are no such leftover stay: a live save of this process, older names, the
    // marker, and hidden files of the user's own.
    const juce::File kept[] {
        user.getSiblingFile ("User").getChildFile (PresetLibrary::temporaryNameFor (user.getChildFile ("Live.zav"), 7)),
        user.getChildFile (".notes.tmp"),
        user.getChildFile (".Mine.zav.tmp"),
        user.getChildFile (".Mine.zav.zz-1.tmp"),
        user.getChildFile ("Mine.tmp"),
        processor->presetLibrary->rootDir.getChildFile (FactoryPresetInstaller::markerFileName),
    };

    for (const auto& file : kept)
        ASSERT_TRUE (file.existsAsFile() || file.replaceWithText ("x")) << file.getFileName();

    PresetLibrary next (processor->parameters, processor->presetLibrary->rootDir);

    EXPECT_FALSE (left[0].exists());

    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();

    // An old leftover of a process that still runs (its ID taken again) goes as well.
    const auto old = kept[0];
    ASSERT_TRUE (old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2.0)));
    PresetLibrary later (processor->parameters, processor->presetLibrary->rootDir);
    EXPECT_FALSE (old.exists());
}

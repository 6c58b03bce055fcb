// Saving user presets: the file written, names that round-trip, and every way a save can
// fail without losing or leaving anything.

#include <thread>

#include "processor/UntrustedXml.h"
#include "tests/ui/presets/PresetTestSupport.h"
#include "ui/presets/PresetDeletion.h"
#include "ui/presets/PresetFileWriter.h"

using namespace testsupport;
using namespace presettest;

namespace
{
// Gives each test a fresh processor and its preset library, with a save helper that takes the
// state lock and a way to name the expected file.
class PresetFileWriterTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        library = processor->presetLibrary.get();
        ASSERT_NE (library, nullptr);
    }

    // Holds the processor's state lock for the whole save, and hands back the result unchecked so
    // that tests can look at failures too.
    PresetSaveResult save (const juce::String& name) const
    {
        const std::scoped_lock lock (processor->stateMutex);
        return PresetFileWriter (*library).save (name);
    }

    // Joins the path as text, because getChildFile would take a name starting with "~" for an
    // absolute path.
    juce::File userFile (const juce::String& name) const
    {
        return juce::File (library->userDir.getFullPathName() + "/" + name + ".zav");
    }

    std::unique_ptr<VortaneAudioProcessor> processor;
    // Owned by the processor above and valid only while that lives.
    PresetLibrary* library = nullptr;
};
}

TEST_F (PresetFileWriterTest, SavedPresetIsCompleteAndComesBackUnderItsName)
{
    setPlain (*processor, "spaceOne", 123.0f);
    setPlain (*processor, "bypassOn", 1.0f);
    // A property of the live state that must not end up in the saved file; the text check below
    // looks for its name.
    processor->parameters.state.setProperty ("isStateA", 1, nullptr);

    // The typed name is tidied before use: outer spaces go, the double space inside becomes one,
    // and the ".zav" ending is dropped, which leaves "My Preset".
    const auto result = save ("  My  Preset.zav ");
    ASSERT_TRUE (result.succeeded()) << result.detail;
    EXPECT_EQ (result.relativePath, "User/My Preset");
    EXPECT_EQ (result.detail, "");

    const auto file = userFile ("My Preset");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.contains ("isStateA"));

    const auto xml = UntrustedXml::parseFile (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VortaneParams"));
    juce::StringArray ids;

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ids.add (param->getStringAttribute ("id"));

        // This check runs only if the entry turns up, so the contains() test after the loop is
        // what catches a file without "bypassOn".
        if (param->getStringAttribute ("id") == "bypassOn")
        {
            EXPECT_EQ (param->getDoubleAttribute ("value"), 1.0);
        }
    }

    EXPECT_TRUE (ids.contains ("bypassOn"));

    for (auto* id : slotParameterIds)
        EXPECT_TRUE (ids.contains (id)) << id;

    EXPECT_TRUE (library->getAllPresetPaths().contains ("User/My Preset"));
    EXPECT_TRUE (leftoverTemporaryFiles (library->rootDir).isEmpty());

    // It loads back with the saved values.
    setPlain (*processor, "spaceOne", 10.0f);
    {
        const std::scoped_lock lock (processor->stateMutex);
        ASSERT_TRUE (library->loadPresetFile (library->resolvePresetFile (result.relativePath)));
    }
    // The parameter was moved to 10 after the save, so 123 can only have come from the file.
    EXPECT_NEAR (plain (*processor, "spaceOne"), 123.0f, 1.0e-3f);
}

TEST_F (PresetFileWriterTest, EveryAcceptedNameSavesListsLoadsAndDeletes)
{
    // Names that look risky but must work: a leading dot or tilde, dots inside, XML and shell
    // characters, quotes, non-ASCII text, an ending that merely begins like ".zav", and a name of
    // 40 characters.
    for (const auto* typed : { ".hidden", "~tilde", "v1.2", "a.b.c", "CON .x", "$HOME 100% & (x)", "'quoted' name",
                               "Ch\xc3\xb6r \xe2\x9c\x93 \xf0\x9f\x8e\x9b", "e\xcc\x81t\xc3\xa9", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
                               "Pad.Zavx", "0123456789012345678901234567890123456789" })
    {
        const auto input = juce::String::fromUTF8 (typed);
        SCOPED_TRACE (input);

        const auto result = save (input);
        ASSERT_TRUE (result.succeeded()) << result.detail;
        // The checks use result.relativePath and not the typed text, so they follow the name the
        // writer settled on.
        EXPECT_TRUE (library->getAllPresetPaths().contains (result.relativePath));
        EXPECT_TRUE (library->resolvePresetFile (result.relativePath).existsAsFile());

        // Taken only now because save() locks the same mutex itself.
        const std::scoped_lock lock (processor->stateMutex);
        EXPECT_TRUE (library->loadPresetFile (library->resolvePresetFile (result.relativePath)));
        // The same path is passed as confirmed and as current, since a delete is ignored when the
        // two differ.
        EXPECT_EQ (deleteConfirmedUserPreset (library, result.relativePath, result.relativePath), PresetDeleteOutcome::deleted);
        EXPECT_FALSE (library->getAllPresetPaths().contains (result.relativePath));
    }

    // Counts folders as well as files, so a stray temporary file or directory from one of the
    // rounds would also show up here.
    EXPECT_EQ (library->userDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetFileWriterTest, RejectedNamesWriteNothing)
{
    struct Case { const char* name; const char* detail; };
    // All of these give code 1, but an empty name has a detail text of its own. "Pad.zav.zav" is
    // refused, whereas "Pad.zav" at the end of the test maps to "Pad": a single ending is
    // forgiven, a double one is not.
    const std::vector<Case> cases {
        { "", "Preset name cannot be empty." },
        { "***", "This preset name can't be used. Please choose another name." },
        { "nul", "This preset name can't be used. Please choose another name." },
        { "a..b", "This preset name can't be used. Please choose another name." },
        { "Pad.zav.zav", "This preset name can't be used. Please choose another name." },
    };

    for (const auto& c : cases)
    {
        const auto result = save (c.name);
        EXPECT_EQ (result.code, 1) << c.name;
        EXPECT_EQ (result.detail, c.detail) << c.name;
        EXPECT_EQ (result.relativePath, "") << c.name;
        // For a refused name the target is an empty File, so no path exists that a caller could
        // write to.
        EXPECT_EQ (PresetFileWriter (*library).targetFor (c.name), juce::File()) << c.name;
    }

    EXPECT_EQ (library->userDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (PresetFileWriter (*library).targetFor ("Pad.zav"), userFile ("Pad"));
}

TEST_F (PresetFileWriterTest, NoticeForEachCode)
{
    struct Case { int code; const char* title; const char* message; };
    // Success has no notice. Codes 2 to 6 share one text although they stand for different
    // failures, and 7 differs in its title only. The notice depends on the code alone, so an empty
    // name gets the general wording for code 1 here.
    const std::vector<Case> cases {
        { 0, "", "" },
        { 1, "Invalid Name", "This preset name can't be used. Please choose another name." },
        { 2, "Preset not saved", "We couldn't save your preset. Please try again." },
        { 3, "Preset not saved", "We couldn't save your preset. Please try again." },
        { 4, "Preset not saved", "We couldn't save your preset. Please try again." },
        { 5, "Preset not saved", "We couldn't save your preset. Please try again." },
        { 6, "Preset not saved", "We couldn't save your preset. Please try again." },
        { 7, "Save Failed", "We couldn't save your preset. Please try again." },
    };

    for (const auto& c : cases)
    {
        const auto notice = PresetFileWriter::noticeFor (c.code);
        EXPECT_EQ (notice.title, c.title) << c.code;
        EXPECT_EQ (notice.message, c.message) << c.code;
    }
}

TEST_F (PresetFileWriterTest, FolderConditions)
{
    // A missing User folder is made.
    ASSERT_TRUE (library->userDir.deleteRecursively());
    // The folder was just deleted, so this save has to create it before it can write.
    ASSERT_TRUE (save ("First").succeeded());
    EXPECT_TRUE (userFile ("First").existsAsFile());

    // A folder where the preset should be stays as it is.
    ASSERT_TRUE (userFile ("Folder").createDirectory());
    // The file inside makes the folder non-empty and would reveal a replacement or a delete.
    ASSERT_TRUE (userFile ("Folder").getChildFile ("inside.txt").replaceWithText ("keep"));
    const auto folderResult = save ("Folder");
    // The failure comes at the last step, when the temporary file should take the target's place,
    // so that temporary file has to be cleaned up as well.
    EXPECT_EQ (folderResult.code, 6);
    EXPECT_EQ (folderResult.detail, "Failed to replace preset target with temporary file.");
    EXPECT_EQ (userFile ("Folder").getChildFile ("inside.txt").loadFileAsString(), "keep");

    // A plain file where the User folder should be is never replaced.
    ASSERT_TRUE (library->userDir.deleteRecursively());
    ASSERT_TRUE (library->userDir.replaceWithText ("not a folder"));
    const auto fileResult = save ("Second");
    EXPECT_EQ (fileResult.code, 2);
    EXPECT_EQ (fileResult.detail, "Failed to create preset parent directory.");
    EXPECT_EQ (library->userDir.loadFileAsString(), "not a folder");

    // Searches from the root, because the User folder is a plain text file at this point.
    EXPECT_TRUE (leftoverTemporaryFiles (library->rootDir).isEmpty());
}

TEST_F (PresetFileWriterTest, SavingOverAPresetReplacesItWhole)
{
    const auto file = userFile ("Same");
    // The padding adds 500 lines of 17 characters, 8500 in all, so that writing over the old file
    // without truncating it could leave old lines behind the new text.
    writeFile (file, presetText ({ { "spaceOne", "400" } }) + juce::String::repeatedString ("<!-- padding -->\n", 500));

    setPlain (*processor, "spaceOne", 42.0f);
    ASSERT_TRUE (save ("Same").succeeded());

    const auto xml = UntrustedXml::parseFile (file);
    ASSERT_NE (xml, nullptr) << "the new preset must be complete, with nothing of the old one after it";
    // Comments after the root element are legal XML, so parsing alone might not notice leftovers
    // of the old file.
    EXPECT_FALSE (file.loadFileAsString().contains ("padding"));
    EXPECT_TRUE (leftoverTemporaryFiles (library->rootDir).isEmpty());
}

TEST_F (PresetFileWriterTest, FailedSavesKeepTheOldPresetAndLeaveNoTemporaryFile)
{
    const auto existing = userFile ("Keep");
    writeFile (existing, presetText ({ { "spaceOne", "400" } }));
    // Compared byte for byte after every failed save; equal parameter values would not be enough
    // to prove that the file was left alone.
    const auto before = bytesOf (existing);

    struct Case
    {
        const char* what;
        const char* name;
        ChildLimits limits;
        int folderMode, fileMode;
        int code;
    };

    // Each row makes the save stop at a different point. Cases two and three differ only in the
    // file's mode: for a process that is not the owner, 0644 is read-only and 0666 is writable,
    // which moves the result from code 3 to code 4. The last row leaves the permissions open and
    // limits the file size to 256 instead.
    const std::vector<Case> cases {
        { "new preset in a read-only User folder", "Fresh", { true, 0 }, 0555, 0644, 3 },
        { "read-only preset in a read-only User folder", "Keep", { true, 0 }, 0555, 0644, 3 },
        { "writable preset in a read-only folder", "Keep", { true, 0 }, 0555, 0666, 4 },
        { "write cut short by the file size limit", "Keep", { false, 256 }, 0755, 0644, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (::chmod (library->userDir.getFullPathName().toRawUTF8(), (mode_t) c.folderMode), 0);
        ASSERT_EQ (::chmod (existing.getFullPathName().toRawUTF8(), (mode_t) c.fileMode), 0);

        // The save runs in a child process so that the limits do not stay with the test itself;
        // only the result code comes back.
        const auto code = runInChild (c.limits, [this, &c] { return save (c.name).code; });

        // The folder is made writable again before the checks, and a failure here ends the test,
        // because the next case relies on setting its own modes from a known state.
        ASSERT_EQ (::chmod (library->userDir.getFullPathName().toRawUTF8(), 0755), 0);
        EXPECT_EQ (code, c.code);
        EXPECT_EQ (bytesOf (existing), before);
        EXPECT_TRUE (leftoverTemporaryFiles (library->rootDir).isEmpty()) << leftoverTemporaryFiles (library->rootDir).joinIntoString (", ");
        EXPECT_FALSE (userFile ("Fresh").exists());
    }

    // The same saves go through once the conditions are gone.
    EXPECT_EQ (runInChild ({ false, 0 }, [this] { return save ("Keep").code; }), 0);
    // With the limits lifted the file does change, which shows that the comparison in the loop can
    // detect a write.
    EXPECT_NE (bytesOf (existing), before);
}

// Each thread locks only its own processor's mutex, so the two locks do not exclude each other and
// the saves can overlap on disk.
TEST_F (PresetFileWriterTest, TwoWritersOfOneNameLeaveOneCompletePreset)
{
    auto other = makeProcessor();
    setPlain (*processor, "spaceOne", 111.0f);
    setPlain (*other, "spaceOne", 222.0f);

    const auto run = [] (VortaneAudioProcessor& p, int& failures)
    {
        for (int i = 0; i < 40; ++i)
        {
            const std::scoped_lock lock (p.stateMutex);
            // Failures are counted and not asserted in the thread. Each thread has its own
            // counter, read only after both joins, so no atomic is needed.
            failures += PresetFileWriter (*p.presetLibrary).save ("Shared").succeeded() ? 0 : 1;
        }
    };

    int failuresA = 0, failuresB = 0;
    std::thread a ([&] { run (*processor, failuresA); });
    std::thread b ([&] { run (*other, failuresB); });
    a.join();
    b.join();

    EXPECT_EQ (failuresA + failuresB, 0);
    EXPECT_TRUE (leftoverTemporaryFiles (library->rootDir).isEmpty());

    {
        const std::scoped_lock lock (processor->stateMutex);
        ASSERT_TRUE (library->loadPresetFile (userFile ("Shared")));
    }

    const auto space = plain (*processor, "spaceOne");
    // Either writer may finish last, so both values are accepted; anything else would mean a mixed
    // or damaged file.
    EXPECT_TRUE (std::abs (space - 111.0f) < 1.0e-3f || std::abs (space - 222.0f) < 1.0e-3f) << space;
}

/*
 * Tests how the presets carried in the binary reach the user's preset folder. An install writes
 * the carried files that are missing or differ, removes retired ones that the old marker lists,
 * and then records the installed paths in a new marker. Most tests build a fixture with its own
 * root, put files, links or a marker there, run an install and compare bytes, inodes and the
 * marker. Two process-wide flags, the claim of the first instance and the failure report, carry
 * over from test to test, so the fixture sets the claim before each of its installs.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/FactoryPresetInstaller.h"
#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"

namespace
{
    /** A processor for its parameter tree, and a fresh preset root that the test installs into. */
    struct InstallFixture
    {
        // The members, and with them the processor, exist before this body runs, so the folder may
        // be there already; creating it again does no harm.
        InstallFixture()
        {
            folder.getFile().createDirectory();
        }

        // Only names the path. Tests may still put a plain file there before anything is
        // installed.
        juce::File root() const { return folder.getFile().getChildFile ("Presets"); }

        std::unique_ptr<PresetLibrary> makeLibrary (const juce::File& presetRoot)
        {
            // Tests declare the library after the fixture, so it is destroyed before the processor
            // whose parameter tree it was given.
            return std::make_unique<PresetLibrary> (processor.parameters, presetRoot);
        }

        /** Installs as a later instance of the process, or as the first one. */
        bool install (PresetLibrary& library, std::vector<FactoryPresetEntry> table = { factoryPresetTable.begin(), factoryPresetTable.end() },
                      bool firstInProcess = false)
        {
            // The flag belongs to the process, and constructing a processor runs an install too,
            // so its value is set afresh for each call. Stored as false, it lets this install make
            // the claim and rewrite every preset; stored as true, it makes the install leave
            // matching files alone.
            factoryInstallClaimed.store (! firstInProcess);
            return FactoryPresetInstaller (std::move (table)).install (library);
        }

        // The order of these members matters: JUCE has to be running and the folder named before
        // the processor is built, and destruction runs the other way round. The processor gets a
        // preset folder of its own, so that its install leaves root() untouched.
        juce::ScopedJuceInitialiser_GUI juceInit;
        juce::TemporaryFile folder;
        VortaneAudioProcessor processor { folder.getFile().getChildFile ("ProcessorPresets") };
    };

    // Looks up the exact resource name only and copies the bytes, so that tests can alter them. An
    // unknown name gives an empty block.
    juce::MemoryBlock carriedBytes (const char* resourceName)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
    }

    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        // The result is not checked: a file that cannot be read gives an empty block.
        file.loadFileAsData (block);
        return block;
    }

    juce::String expectedMarkerText()
    {
        juce::StringArray paths;
        for (const auto& entry : factoryPresetTable)
            paths.add (entry.relativePath);

        // The marker is sorted and does not follow the order of the table, so the expected text
        // needs the same natural sort. Each path, the last one included, ends with a newline.
        paths.sortNatural();
        return paths.joinIntoString ("\n") + "\n";
    }

    // Shows whether a file was written again even when its bytes are the same. A file replaced by
    // renaming a finished temporary over it gets another inode, because both exist at the same
    // moment, while an untouched file keeps its own. The result is 0 when the file cannot be
    // examined; links are followed.
    ino_t inodeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    }

    void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        // Writes UTF-8 without a byte order mark and with plain newlines, so that markers can be
        // compared byte for byte. A failed assertion leaves only this helper, and the calling test
        // goes on.
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    }
}

//==============================================================================
TEST (FactoryPresetPaths, NormalisingSeparatorsGivesTheCleanPath)
{
    // Backslashes count as slashes, runs of separators shrink to one, and leading separators and
    // surrounding blanks, tabs included, are dropped.
    for (const char* path : { "Factory/Default.zav", "  Factory/Default.zav  ", "Factory\\Default.zav", "/Factory/Default.zav",
                              "\\\\Factory\\Default.zav", "Factory//Default.zav", " //Factory\\\\Default.zav\t" })
        EXPECT_EQ (PresetLibrary::normaliseSeparators (path), "Factory/Default.zav") << path;
}

TEST (FactoryPresetPaths, SafeFactoryPathsAndDeletablePaths)
{
    struct Case
    {
        const char* path;
        bool safe;
        bool deletable;
    };

    // Deleting asks for more than being safe. Both refuse the user folder in any case, "..", a
    // colon and a path without a folder. Deletion also wants the preset extension, in any case,
    // and refuses "." parts and parts that start with "~".
    const Case cases[] {
        { "Bass/Old Preset.zav", true, true },
        { "\\Bass\\Old Preset.zav", true, true },
        { "Keys & Synths/Old.ZAV", true, true },
        { "User/Mine.zav", false, false },
        { "user/Mine.zav", false, false },
        { "USER/Mine.zav", false, false },
        { "Bass/../User/Mine.zav", false, false },
        { "../outside.zav", false, false },
        { "C:/Windows/x.zav", false, false },
        { "Bass/a:b.zav", false, false },
        { "NoSlash.zav", false, false },
        { "Bass/notes.txt", true, false },
        { "./Bass/x.zav", true, false },
        { "Bass/./x.zav", true, false },
        { "~/Bass/x.zav", true, false },
        { "Bass/~x.zav", true, false },
        { "Bass/", true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetLibrary::isSafeFactoryPath (c.path), c.safe) << c.path;
        EXPECT_EQ (FactoryPresetInstaller::isDeletableFactoryPath (c.path), c.deletable) << c.path;
    }
}

//==============================================================================
TEST (FactoryPresetWrites, TemporaryFilesNeverEndInThePresetExtension)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (const char* name : { "Default.zav", "Loud.ZAV", "x.Zav" })
    {
        const auto target = folder.getChildFile (name);
        const auto temporary = FactoryPresetInstaller::temporaryFileFor (target);

        // A rename works only within one file system, so the temporary file has to sit beside its
        // target.
        EXPECT_EQ (temporary.getParentDirectory(), folder);
        // A temporary file left behind by a crash must not look like a preset.
        EXPECT_FALSE (temporary.getFileName().endsWithIgnoreCase (".zav")) << temporary.getFileName();
        EXPECT_TRUE (temporary.getFileName().startsWithChar ('.'));
    }
}

TEST (FactoryPresetWrites, TemporaryNamesStayUniqueAcrossThreads)
{
    // Two instances may install at once; each write needs a name of its own.
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Default.zav");
    constexpr int threads = 4, namesPerThread = 20000;
    // The outer vector has its full size before the threads start, and each worker appends to its
    // own inner list, so no lock is needed. Only the name generator is shared.
    std::vector<std::vector<juce::String>> names (threads);
    std::vector<std::thread> workers;

    // The index is captured by value, because the loop goes on changing it while the workers run.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            for (int i = 0; i < namesPerThread; ++i)
                names[(size_t) t].push_back (FactoryPresetInstaller::temporaryFileFor (target).getFileName());
        });

    for (auto& worker : workers)
        worker.join();

    std::set<juce::String> distinct;

    for (const auto& list : names)
        distinct.insert (list.begin(), list.end());

    // Each of the 4 * 20000 = 80000 names has to survive in the set; one duplicate would make it
    // smaller.
    EXPECT_EQ (distinct.size(), (size_t) (threads * namesPerThread));
}

TEST (FactoryPresetWrites, WriteLeavesOnlyTheTargetBehind)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // The folder "Bass" does not exist yet, so the write has to create it.
    const auto target = folder.getChildFile ("Bass/Written.zav");
    const juce::String text ("<VortaneParams/>\n");
    ASSERT_TRUE (FactoryPresetInstaller::writeTextFile (target, text.toRawUTF8(), text.getNumBytesAsUTF8()));
    EXPECT_EQ (target.loadFileAsString(), text);

    // A target that is a folder cannot be replaced: the write fails and leaves no temporary file.
    const auto blocked = folder.getChildFile ("Bass/Blocked.zav");
    ASSERT_TRUE (blocked.createDirectory());
    // With a file inside, the folder can be neither removed by a plain delete nor replaced by a
    // rename.
    blocked.getChildFile ("inside").create();
    EXPECT_FALSE (FactoryPresetInstaller::writeTextFile (blocked, text.toRawUTF8(), text.getNumBytesAsUTF8()));

    // No bytes or no data pointer counts as a failed write, not as a request for an empty file.
    EXPECT_FALSE (FactoryPresetInstaller::writeTextFile (target, text.toRawUTF8(), 0));
    EXPECT_FALSE (FactoryPresetInstaller::writeTextFile (target, nullptr, 4));

    // The search includes hidden files, so a temporary file with its leading dot would be counted.
    const auto left = folder.getChildFile ("Bass").findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    EXPECT_EQ (left.size(), 2) << "only the written preset and the blocking folder";
}

//==============================================================================
TEST (FactoryPresetInstall, IntoAnEmptyFolderWritesEveryPresetAndTheMarker)
{
    InstallFixture fixture;
    auto library = fixture.makeLibrary (fixture.root());

    EXPECT_TRUE (fixture.install (*library));
    // The flag outlives single tests, so a failure reported earlier has to be cleared by the time
    // a good install returns.
    EXPECT_FALSE (factoryPresetInstallFailed.load());

    for (const auto& entry : factoryPresetTable)
    {
        const auto file = fixture.root().getChildFile (entry.relativePath);
        // A missing file would read as an empty block, so its existence is settled before the
        // bytes are compared.
        ASSERT_TRUE (file.existsAsFile()) << entry.relativePath;
        EXPECT_EQ (fileBytes (file), carriedBytes (entry.resourceName)) << entry.relativePath;
    }

    const auto marker = fixture.root().getChildFile (FactoryPresetInstaller::markerFileName);
    EXPECT_EQ (marker.loadFileAsString(), expectedMarkerText());

    // Nothing else: no temporary file survives and the library lists exactly the carried presets.
    int others = 0;
    for (const auto& file : fixture.root().findChildFiles (juce::File::findFiles, true, "*"))
        if (! file.hasFileExtension ("zav") && file != marker)
            ++others;

    EXPECT_EQ (others, 0);
    EXPECT_EQ (library->getAllPresetPaths().size(), numFactoryPresets);
}

TEST (FactoryPresetInstall, RewritesWhatDiffersAndLeavesEveryRightFileAsItIs)
{
    InstallFixture fixture;
    const auto root = fixture.root();
    auto library = fixture.makeLibrary (root);
    ASSERT_TRUE (fixture.install (*library));

    const auto replaceWith = [] (const juce::MemoryBlock& bytes)
    {
        // The returned function holds its own copy of the bytes, so it does not depend on the
        // argument that was passed in.
        return [bytes] (const juce::File& file) { ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())); };
    };

    auto oneByteOff = carriedBytes (factoryPresetTable[0].resourceName);
    // Flipping one bit in the middle keeps the size the same, so only a comparison of the contents
    // can notice it.
    oneByteOff[oneByteOff.getSize() / 2] ^= 1;
    auto truncated = carriedBytes (factoryPresetTable[1].resourceName);
    truncated.setSize (truncated.getSize() - 1);
    auto longer = carriedBytes (factoryPresetTable[2].resourceName);
    longer.append ("\n", 1);

    // What the user (or a crash) left where a preset belongs; each must get the carried bytes back.
    const std::pair<const char*, std::function<void (const juce::File&)>> spoilt[] {
        { "the same size, one byte changed", replaceWith (oneByteOff) },
        { "one byte short", replaceWith (truncated) },
        { "one byte more", replaceWith (longer) },
        { "edited", [] (const juce::File& file) { writeText (file, "<VortaneParams><PARAM id=\"mix\" value=\"0.1\"/></VortaneParams>\n"); } },
        { "deleted", [] (const juce::File& file) { ASSERT_TRUE (file.deleteFile()); } },
        { "a FIFO in its place", [] (const juce::File& file)
          {
              ASSERT_TRUE (file.deleteFile());
              // Opening a FIFO for reading blocks until a writer appears, so an installer that
              // simply opened it to compare bytes would hang here.
              ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
          } },
    };

    // Damage number i goes to preset number i of the table, which therefore needs at least six
    // entries; the later ones stay as installed.
    for (size_t i = 0; i < std::size (spoilt); ++i)
        spoilt[i].second (root.getChildFile (factoryPresetTable[i].relativePath));

    const auto marker = root.getChildFile (FactoryPresetInstaller::markerFileName);
    std::map<juce::String, ino_t> before;

    // Taken after the damage and before the install, so any change of inode comes from the install
    // itself.
    for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*"))
        before[file.getFullPathName()] = inodeOf (file);

    EXPECT_TRUE (fixture.install (*library));
    EXPECT_FALSE (factoryPresetInstallFailed.load());

    for (size_t i = 0; i < factoryPresetTable.size(); ++i)
    {
        const auto& entry = factoryPresetTable[i];
        const auto file = root.getChildFile (entry.relativePath);
        const auto why = i < std::size (spoilt) ? juce::String (spoilt[i].first) : juce::String ("left as it was");

        EXPECT_EQ (fileBytes (file), carriedBytes (entry.resourceName)) << entry.relativePath << ": " << why;

        // Only presets that were not damaged have to keep their inode; the damaged ones were
        // rewritten.
        if (i >= std::size (spoilt))
        {
            EXPECT_EQ (inodeOf (file), before[file.getFullPathName()]) << entry.relativePath << " was written again";
        }
    }

    EXPECT_EQ (inodeOf (marker), before[marker.getFullPathName()]) << "a right marker was written again";

    // A marker listing one path more (a preset retired since, already gone), or a FIFO in its
    // place, is rewritten.
    writeText (marker, expectedMarkerText() + "Bass/Retired Long Ago.zav\n");
    EXPECT_TRUE (fixture.install (*library));
    EXPECT_EQ (marker.loadFileAsString(), expectedMarkerText());

    ASSERT_TRUE (marker.deleteFile());
    // The old marker is read during an install, so a FIFO in its place could block it in the same
    // way.
    ASSERT_EQ (::mkfifo (marker.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_TRUE (fixture.install (*library));
    EXPECT_EQ (marker.loadFileAsString(), expectedMarkerText());

    // The first instance of a process rewrites every carried preset, right or not.
    for (const auto& entry : factoryPresetTable)
        before[root.getChildFile (entry.relativePath).getFullPathName()] = inodeOf (root.getChildFile (entry.relativePath));

    // Passing true opens the claim again, and the next check shows that the install takes it by
    // itself.
    EXPECT_TRUE (fixture.install (*library, { factoryPresetTable.begin(), factoryPresetTable.end() }, true));
    EXPECT_TRUE (factoryInstallClaimed.load());

    for (const auto& entry : factoryPresetTable)
    {
        const auto file = root.getChildFile (entry.relativePath);
        // The bytes were right already, so only the new inode proves that the file was rewritten.
        // The comparison is made path by path, since an inode freed by one preset may be reused by
        // another.
        EXPECT_NE (inodeOf (file), before[file.getFullPathName()]) << entry.relativePath << " was not rewritten by the first instance";
        EXPECT_EQ (fileBytes (file), carriedBytes (entry.resourceName)) << entry.relativePath;
    }
}

TEST (FactoryPresetInstall, DeletesARetiredPresetListedInTheMarker)
{
    // An earlier version installed every preset; this one retires "Bass/Mono Moon.zav" (and
    // knows its bytes) and installs the rest.
    InstallFixture fixture;
    auto library = fixture.makeLibrary (fixture.root());
    ASSERT_TRUE (fixture.install (*library));

    std::vector<FactoryPresetEntry> carried, retired;

    // Splits the table in two, so the retired entry still names the resource whose bytes the
    // installed file holds.
    for (const auto& entry : factoryPresetTable)
        (juce::String (entry.relativePath) == "Bass/Mono Moon.zav" ? retired : carried).push_back (entry);

    const auto retiredFile = fixture.root().getChildFile ("Bass/Mono Moon.zav");
    const auto userCopy = fixture.root().getChildFile ("User/Mono Moon.zav");
    // Same name and same bytes as the retired preset, but in the user folder, where it has to
    // stay.
    ASSERT_TRUE (retiredFile.copyFileTo (userCopy));

    // Calls the installer directly, because the fixture's helper passes no retired table. The
    // claim is still taken from the install above, and the marker written then still lists the
    // retired path.
    EXPECT_TRUE (FactoryPresetInstaller (carried, retired).install (*library));
    EXPECT_FALSE (retiredFile.exists());
    EXPECT_TRUE (userCopy.existsAsFile());

    juce::StringArray paths;
    for (const auto& entry : carried)
        paths.add (entry.relativePath);
    paths.sortNatural();
    // The new marker lists the carried presets only, so the retired path is not looked at again by
    // a later install.
    EXPECT_EQ (fixture.root().getChildFile (FactoryPresetInstaller::markerFileName).loadFileAsString(), paths.joinIntoString ("\n") + "\n");
}

TEST (FactoryPresetInstall, AMarkerListingFilesAUserWroteDeletesNone)
{
    // The user's own folder beside User, a preset of their own among the factory ones, an
    // edited copy of a retired preset and a factory preset copied into their own folder,
    // all listed in a marker that was tampered with. Only a file that holds a carried
    // preset's bytes where factory presets live goes: nothing of the user's is lost.
    InstallFixture fixture;
    const auto root = fixture.root();
    auto library = fixture.makeLibrary (root);
    ASSERT_TRUE (fixture.install (*library));

    const auto factoryBytes = fileBytes (root.getChildFile ("Guitar/Indie Warble.zav"));
    const auto usersOwn = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VortaneParams>\n  <PARAM id=\"mix\" value=\"0.3\"/>\n</VortaneParams>\n");

    // Each entry lacks one condition for deletion. The user's own texts and the edited copy do not
    // hold a carried preset's bytes, even inside "Guitar"; the exact copies lie in "Mine" and
    // "User", which are not factory folders.
    const std::pair<const char*, juce::MemoryBlock> kept[] {
        { "Mine/my own.zav", juce::MemoryBlock (usersOwn.toRawUTF8(), usersOwn.getNumBytesAsUTF8()) },
        { "Guitar/My Guitar.zav", juce::MemoryBlock (usersOwn.toRawUTF8(), usersOwn.getNumBytesAsUTF8()) },
        { "Mine/Indie Warble.zav", factoryBytes },
        { "Guitar/Indie Warble edited.zav", juce::MemoryBlock ("<VortaneParams/>", 16) },
        { "User/Indie Warble.zav", factoryBytes },
    };

    for (const auto& [path, bytes] : kept)
    {
        const auto file = root.getChildFile (path);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << path;
    }

    const auto leftBehind = root.getChildFile ("Guitar/Old Copy.zav");
    // The counterpart that meets all conditions: listed in the marker, in a factory folder, and
    // with a carried preset's bytes. Without it the test would also pass if nothing were ever
    // deleted.
    ASSERT_TRUE (leftBehind.replaceWithData (factoryBytes.getData(), factoryBytes.getSize()));

    // A link among the factory presets to a user's file with a carried preset's bytes.
    const auto linked = root.getChildFile ("Bass/Linked.zav");
    // Reading through the link yields matching bytes, so the link has to be recognised as one
    // before the contents are compared.
    ASSERT_TRUE (root.getChildFile ("Mine/Indie Warble.zav").createSymbolicLink (linked, true));

    juce::String markerText;
    for (const auto& [path, bytes] : kept)
        markerText << path << "\n";
    markerText << "Guitar/Old Copy.zav\nBass/Linked.zav\n";
    writeText (root.getChildFile (FactoryPresetInstaller::markerFileName), markerText);

    // The edited marker has replaced the one from the first install, so this run takes its
    // candidates for deletion from it.
    EXPECT_TRUE (fixture.install (*library));

    for (const auto& [path, bytes] : kept)
    {
        EXPECT_TRUE (root.getChildFile (path).existsAsFile()) << path;
        EXPECT_EQ (fileBytes (root.getChildFile (path)), bytes) << path;
    }

    // Checks the link itself, since its target could survive while the link was removed.
    EXPECT_TRUE (linked.isSymbolicLink());
    EXPECT_FALSE (leftBehind.exists()) << "a carried preset's bytes in a factory folder are a factory file";
    EXPECT_EQ (root.getChildFile (FactoryPresetInstaller::markerFileName).loadFileAsString(), expectedMarkerText());
}

TEST (FactoryPresetInstall, UnsafeMarkerLinesDeleteNothing)
{
    InstallFixture fixture;
    const auto root = fixture.root();
    auto library = fixture.makeLibrary (root);

    // Lies beside the preset root, so "../Outside/outside.zav" in the marker would reach it from
    // there.
    const auto outsideFolder = fixture.folder.getFile().getChildFile ("Outside");
    const auto outside = outsideFolder.getChildFile ("outside.zav");
    const auto victim = outsideFolder.getChildFile ("victim.zav");
    writeText (outside, "keep");
    writeText (victim, "keep");

    const juce::File kept[] {
        root.getChildFile ("User/Mine.zav"),
        root.getChildFile ("NoSlash.zav"),
        root.getChildFile ("Bass/notes.txt"),
        root.getChildFile ("Bass/Dotted.zav"),
        root.getChildFile ("Bass/~Tilde.zav"),
        root.getChildFile ("Bass/Folder.zav/inside.zav"),
    };

    for (const auto& file : kept)
        writeText (file, "keep");

    // Links that lead into the user folder or out of the root.
    const auto linkToUser = root.getChildFile ("Bass/Link.zav");
    const auto linkedFolder = root.getChildFile ("Elsewhere");
    ASSERT_TRUE (kept[0].createSymbolicLink (linkToUser, true));
    // "Elsewhere/victim.zav" looks like an ordinary preset path as text; only following the linked
    // folder shows that it leaves the root.
    ASSERT_TRUE (outsideFolder.createSymbolicLink (linkedFolder, true));

    // Covers the user folder in several spellings, steps upwards, a drive letter, "." and "~"
    // parts, a wrong extension, folders in place of files, and the two links made above.
    const char* lines[] {
        "User/Mine.zav", "user/Mine.zav", " \\User\\Mine.zav", "Bass/../User/Mine.zav", "../Outside/outside.zav",
        "NoSlash.zav", "C:/Bass/Dotted.zav", "Bass/notes.txt", "./Bass/Dotted.zav", "Bass/./Dotted.zav",
        "Bass/~Tilde.zav", "Bass/Folder.zav", "Bass", "Bass/Link.zav", "Elsewhere/victim.zav",
    };

    juce::String markerText;
    for (auto* line : lines)
        markerText << line << "\n";
    writeText (root.getChildFile (FactoryPresetInstaller::markerFileName), markerText);

    // Refused lines are skipped and do not turn the install into a failure.
    EXPECT_TRUE (fixture.install (*library));

    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_TRUE (linkToUser.isSymbolicLink());
    EXPECT_TRUE (root.getChildFile ("Bass/Folder.zav").isDirectory());
}

TEST (FactoryPresetInstall, FindsAResourceByItsFileNameInAnotherCase)
{
    InstallFixture fixture;
    auto library = fixture.makeLibrary (fixture.root());

    // The exact lookup knows only "Default_zav", so this entry is found by the fallback that
    // compares original file names without regard to case.
    EXPECT_TRUE (fixture.install (*library, { { "dEFAULT.ZAV", "Factory/Default.zav" } }));
    EXPECT_EQ (fileBytes (fixture.root().getChildFile ("Factory/Default.zav")), carriedBytes ("Default_zav"));
    // The marker records the path of the entry and not the spelling of its resource name.
    EXPECT_EQ (fixture.root().getChildFile (FactoryPresetInstaller::markerFileName).loadFileAsString(), "Factory/Default.zav\n");
}

TEST (FactoryPresetInstall, AMissingResourceFailsAndKeepsTheMarkerAndRetiredFiles)
{
    InstallFixture fixture;
    auto library = fixture.makeLibrary (fixture.root());

    const auto retired = fixture.root().getChildFile ("Bass/Old Retired.zav");
    const auto marker = fixture.root().getChildFile (FactoryPresetInstaller::markerFileName);
    writeText (retired, "old");
    writeText (marker, "Bass/Old Retired.zav\n");

    // One entry exists and one does not, which shows what a partly failed install still does.
    EXPECT_FALSE (fixture.install (*library, { { "Default_zav", "Factory/Default.zav" },
                                                     { "No_Such_Preset_zav", "Bass/No Such Preset.zav" } }));
    EXPECT_TRUE (factoryPresetInstallFailed.load());
    // Retired files go only after every carried preset is in place. The old marker stays as well,
    // so a later install that succeeds still knows which files to remove.
    EXPECT_TRUE (retired.existsAsFile());
    EXPECT_EQ (marker.loadFileAsString(), "Bass/Old Retired.zav\n");
    EXPECT_TRUE (fixture.root().getChildFile ("Factory/Default.zav").existsAsFile());
}

TEST (FactoryPresetInstall, AnUnwritableCategoryFolderFailsButTheOthersInstall)
{
    InstallFixture fixture;
    auto library = fixture.makeLibrary (fixture.root());
    // A plain file under the category's name keeps the folder from being created, so every preset
    // below it fails.
    writeText (fixture.root().getChildFile ("Drums"), "a file where a folder should be");

    EXPECT_FALSE (fixture.install (*library));
    EXPECT_TRUE (factoryPresetInstallFailed.load());
    EXPECT_FALSE (fixture.root().getChildFile (FactoryPresetInstaller::markerFileName).exists());
    // One failed category does not end the run; presets in other folders are still written.
    EXPECT_TRUE (fixture.root().getChildFile ("Vocals/Whisper Doubler.zav").existsAsFile());
}

TEST (FactoryPresetInstall, ARootThatIsAFileWritesNothingAndFails)
{
    InstallFixture fixture;
    const auto root = fixture.root();
    writeText (root, "not a folder");
    auto library = fixture.makeLibrary (root);

    EXPECT_FALSE (fixture.install (*library));
    EXPECT_TRUE (factoryPresetInstallFailed.load());
    // The file standing in for the root must be neither replaced by a folder nor changed.
    EXPECT_EQ (root.loadFileAsString(), "not a folder");
}

TEST (FactoryPresetInstall, AReadOnlyRootWritesNothingAndFails)
{
    // Permissions do not bind root (CI runs as root): there this case runs in a child
    // process that drops to the unprivileged user "nobody" first.
    if (::geteuid() == 0)
    {
        // Starts this same test program again with a filter for this one case. In the child the
        // user is no longer root, so it skips this branch and runs the part below.
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
                                                      "--gtest_filter=FactoryPresetInstall.AReadOnlyRootWritesNothingAndFails" }))
            << "setpriv (util-linux) runs this case as an unprivileged user";

        // Reads until the child closes its output, and only then asks for the exit code.
        const auto output = child.readAllProcessOutput();
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        // The exit code alone is not enough: a run whose filter matches nothing, or whose test is
        // skipped, also ends with 0.
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.") && ! output.contains ("SKIPPED")) << output;
        return;
    }

    InstallFixture fixture;
    const auto root = fixture.root();
    auto library = fixture.makeLibrary (root);
    // Applies to everything below the root as well, so neither a new folder nor a new file can be
    // created there.
    ASSERT_TRUE (root.setReadOnly (true, true));

    EXPECT_FALSE (fixture.install (*library));
    EXPECT_TRUE (factoryPresetInstallFailed.load());
    EXPECT_FALSE (root.getChildFile ("Factory/Default.zav").exists());

    // Gives write permission back before the fixture goes, because entries of a read-only folder
    // cannot be removed.
    root.setReadOnly (false, true);
}

//==============================================================================
TEST (FactoryPresetInstall, AProcessorInAFreshHomeInstallsEveryPresetAndTheMarker)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    // Without an argument the processor installs into the default preset folder, so this test
    // writes below the home directory of whoever runs it.
    VortaneAudioProcessor processor;

    const auto root = PresetLibrary::getDefaultRootDirectory();
    ASSERT_TRUE (root.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    EXPECT_FALSE (factoryPresetInstallFailed.load());

    for (const auto& entry : factoryPresetTable)
        EXPECT_EQ (fileBytes (root.getChildFile (entry.relativePath)), carriedBytes (entry.resourceName)) << entry.relativePath;

    EXPECT_EQ (root.getChildFile (FactoryPresetInstaller::markerFileName).loadFileAsString(), expectedMarkerText());

    // Another instance finds everything in place and writes nothing.
    std::map<juce::String, ino_t> before;
    for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*"))
        before[file.getFullPathName()] = inodeOf (file);

    // Created while the first processor is still alive. The claim is taken by now, so this install
    // compares the files and has no reason to rewrite them.
    VortaneAudioProcessor another;
    EXPECT_FALSE (factoryPresetInstallFailed.load());

    for (const auto& [path, inode] : before)
        EXPECT_EQ (inodeOf (juce::File (path)), inode) << path << " was written again";
}

TEST (FactoryPresetInstall, AProcessorWithAnUnusablePresetFolderStillLoadsWithDefaults)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::TemporaryFile notAFolder;
    writeText (notAFolder.getFile(), "not a folder");

    // The preset root is a plain file, so the install in the constructor fails; this is reported
    // through the flag, and construction still completes.
    VortaneAudioProcessor processor (notAFolder.getFile());
    EXPECT_TRUE (factoryPresetInstallFailed.load());

    // Both values are normalised and no preset or state was loaded, so they can be compared
    // exactly, without a tolerance.
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);
}

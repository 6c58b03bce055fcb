// Listing a preset folder that holds what users' folders hold: things that are not presets,
// names in any script, links that loop or fan out, folders that cannot be read, and many
// presets. The listing always ends, lists what can be loaded and skips what cannot.

#include <sys/stat.h>
#include <unistd.h>

#include "tests/ui/presets/PresetTestSupport.h"

using namespace testsupport;

namespace
{
class PresetListingTest : public OwnLibraryTest
{
protected:
    // Takes the full name with its extension, so tests can also make files that are not presets.
    juce::File at (const juce::String& relative) const { return libraryRoot.folder.getChildFile (relative); }

    void addPreset (const juce::String& relativeWithoutExtension) const
    {
        writeFile (at (relativeWithoutExtension + ".zav"), presetText ({ { "spaceOne", "200" } }));
    }

    // The target is stored as written and read relative to the folder that holds the link:
    // "../Bass/Real.zav" in User leads to Bass/Real.zav. It does not have to exist.
    void link (const juce::String& relative, const char* target) const
    {
        at (relative).getParentDirectory().createDirectory();
        ASSERT_EQ (::symlink (target, at (relative).getFullPathName().toRawUTF8()), 0) << relative;
    }

    // This is a real load, so it changes the processor's parameters as well as giving an answer.
    // It holds stateMutex throughout. A path the resolver refuses becomes an empty File, which
    // does not load.
    bool loads (const juce::String& path) const
    {
        const std::scoped_lock lock (processor->stateMutex);
        return library->loadPresetFile (library->resolvePresetFile (path));
    }
};
}

TEST_F (PresetListingTest, ListsWhatLoadsAndSkipsWhatCannot)
{
    const juce::StringArray oddNames {
        juce::String::fromUTF8 ("Cafe\xcc\x81 Cre\xcc\x80me"),              // decomposed accents
        juce::String::fromUTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 2"),     // right-to-left
        juce::String::fromUTF8 ("\xf0\x9f\x8e\x9b\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5"), // emoji with joiner
        juce::String::fromUTF8 ("\xe5\xa3\xb0\xe9\x9f\xb3"),                // CJK
        ".hidden", "new\nline", "tab\there", " leading",
    };

    // Names the resolver refuses or reads as another file: never listed, as they never load.
    const juce::StringArray unresolvable { "back\\slash", "dots..twice", "trailing ", "co:lon", "..", "a..", "\\" };

    // The files do exist, but the resolver would look elsewhere: it takes the backslash in
    // "back\slash" for a folder separator and trims "trailing " to "trailing".
    for (const auto& name : unresolvable)
        addPreset ("User/" + name);

    for (const auto& name : oddNames)
        addPreset ("User/" + name);

    addPreset ("Bass/Real");
    // A folder whose name ends like a preset's must not be listed itself, yet its contents must
    // be.
    addPreset ("User/Folder.zav/Inner");
    writeFile (at ("User/Garbage.zav"), "\x01\x02 not a preset");
    writeFile (at ("User/Locked.zav"), presetText ({}));
    ASSERT_EQ (::chmod (at ("User/Locked.zav").getFullPathName().toRawUTF8(), 0), 0);
    // Opening a named pipe for reading can block until something writes to it, so a listing has to
    // pass it over by its type.
    ASSERT_EQ (::mkfifo (at ("User/Pipe.zav").getFullPathName().toRawUTF8(), 0644), 0);
    link ("User/Dangling.zav", "nowhere.zav");
    link ("User/Alias.zav", "../Bass/Real.zav");
    link ("User/Loop.zav", "Loop.zav");
    // Resolved paths end in lower-case ".zav", so on a case-sensitive disk this file could be
    // listed but not found again.
    writeFile (at (juce::String::fromUTF8 ("User/caps.ZAV")), presetText ({}));

    {
        // The bytes ff and fe do not occur in UTF-8, so the name is built as a std::string and the
        // file is made with fopen instead of juce::File.
        const std::string badName = at ("User").getFullPathName().toStdString() + "/bad\xff\xfe.zav";
        auto* f = std::fopen (badName.c_str(), "w");
        ASSERT_NE (f, nullptr);
        std::fclose (f);
    }

    const auto paths = library->getAllPresetPaths();

    for (const auto& name : oddNames)
    {
        const auto path = "User/" + name;
        EXPECT_TRUE (paths.contains (path)) << path;
        EXPECT_TRUE (loads (path)) << path;
    }

    for (const auto& name : unresolvable)
    {
        EXPECT_FALSE (paths.contains ("User/" + name)) << name;
        EXPECT_FALSE (loads ("User/" + name)) << name;
    }

    // The rule that ties listing to loading: resolving a listed path must lead back to the very
    // file it was listed for.
    for (const auto& path : paths)
        EXPECT_EQ (library->resolvePresetFile (path), at (path + ".zav")) << path;

    // This listing does not judge contents, so the garbage file and the one without read
    // permission appear, as does a link to a real preset.
    for (const auto* listed : { "Bass/Real", "User/Folder.zav/Inner", "User/Garbage", "User/Locked", "User/Alias" })
        EXPECT_TRUE (paths.contains (listed)) << listed;

    for (const auto* skipped : { "User/Folder", "User/Pipe", "User/Dangling", "User/Loop", "User/caps" })
        EXPECT_FALSE (paths.contains (skipped)) << skipped;

    for (const auto& p : paths)
        EXPECT_FALSE (p.startsWith ("User/bad")) << "a name that is not UTF-8 cannot be loaded back";

    EXPECT_FALSE (loads ("User/Garbage"));
    EXPECT_TRUE (loads ("User/Alias"));
}

TEST_F (PresetListingTest, TheListOfPresetsThatLoadLeavesOutDamagedFiles)
{
    addPreset ("Bass/Real");
    addPreset ("User/Good");
    writeFile (at ("User/Empty.zav"), "");
    writeFile (at ("User/Garbage.zav"), "\x01\x02 not a preset");
    writeFile (at ("User/Cut.zav"), presetText ({ { "mix", "0.5" } }).dropLastCharacters (12));
    writeFile (at ("User/Other Root.zav"), "<VortaneState/>");
    writeFile (at ("User/Lower Root.zav"), "<vortaneparams/>");
    writeFile (at ("User/Twice.zav"), presetText ({ { "mix", "0.5" }, { "mix", "0.6" } }));
    // An unknown id here and an unreadable number in the next file do not stop a preset from
    // loading, so both must stay in the list.
    writeFile (at ("User/Later.zav"), presetText ({ { "mix", "0.5" }, { "shimmer", "1" } }));
    writeFile (at ("User/Odd Value.zav"), presetText ({ { "mix", "1,5" } }));
    addPreset ("User/back\\slash");

    const auto all = library->getAllPresetPaths();
    const auto loadable = library->listLoadablePresetPaths ({});
    ASSERT_TRUE (loadable.has_value());

    // For each listed path, the filtered list must agree with an actual load, so the two cannot
    // drift apart in what they accept.
    for (const auto& path : all)
    {
        EXPECT_EQ (loadable->contains (path), loads (path)) << path;
    }

    for (const auto* listed : { "Bass/Real", "User/Good", "User/Later", "User/Odd Value" })
        EXPECT_TRUE (loadable->contains (listed)) << listed;

    // The loop above only asks about paths in the full list; the count also rules out extra
    // entries.
    EXPECT_EQ (loadable->size(), 4);

    // Limits: a walk past them, or one that is stopped, lists nothing.
    EXPECT_FALSE (library->listLoadablePresetPaths ({ 2, 1000, nullptr }).has_value());
    EXPECT_FALSE (library->listLoadablePresetPaths ({ 1000, 5, nullptr }).has_value());
    // The flag is set before the walk begins. The result is an empty optional, which a caller can
    // tell apart from a list with no presets in it.
    const std::atomic<bool> stop { true };
    EXPECT_FALSE (library->listLoadablePresetPaths ({ 1000, 1000, &stop }).has_value());
    // The same folders pass with 12 where 5 was too few, so the earlier refusal came from the
    // limit and not from the files.
    EXPECT_TRUE (library->listLoadablePresetPaths ({ 1000, 12, nullptr }).has_value());
}

TEST_F (PresetListingTest, LinkCyclesFanOutsAndDepthEnd)
{
    addPreset ("A/InA");
    addPreset ("B/InB");
    // A and B link to each other. Each must be listed once through the other, as A/toB/InB and
    // B/toA/InA, without going round again.
    link ("A/toB", "../B");
    link ("B/toA", "../A");
    link ("User/self", ".");
    link ("User/up", "..");
    link ("User/root", libraryRoot.folder.getFullPathName().toRawUTF8());

    // Two links per level to the next level, twenty levels down: 2^20 paths if followed naively.
    for (int level = 0; level < 20; ++level)
    {
        const auto folder = "Fan/L" + juce::String (level);
        at (folder).createDirectory();
        addPreset (folder + "/P");

        if (level > 0)
        {
            // The target folder was made just above, and the path is relative to the folder above
            // it: Fan/L0/x leads to Fan/L1.
            const auto target = "../L" + juce::String (level);
            link ("Fan/L" + juce::String (level - 1) + "/x", target.toRawUTF8());
            link ("Fan/L" + juce::String (level - 1) + "/y", target.toRawUTF8());
        }
    }

    // Real folders deeper than the listing goes.
    juce::String deep ("Deep");

    for (int level = 0; level < 20; ++level)
        deep << "/D";

    // Lies 21 folders below the root, counting Deep itself, while Top, only two down, must still
    // be found.
    addPreset (deep + "/Bottom");
    addPreset ("Deep/D/Top");

    const auto paths = library->getAllPresetPaths();

    for (const auto* listed : { "A/InA", "B/InB", "A/toB/InB", "B/toA/InA", "Fan/L0/P", "Fan/L19/P", "Deep/D/Top" })
        EXPECT_TRUE (paths.contains (listed)) << listed;

    EXPECT_FALSE (paths.contains (deep + "/Bottom"));
    // The test makes 24 presets, so 100 leaves room for some to appear again through links but not
    // for the doubling at each level.
    EXPECT_LT (paths.size(), 100);

    // User holds nothing but links to itself or the root, so any path below it would come from
    // following one of them.
    for (const auto& p : paths)
        EXPECT_FALSE (p.startsWith ("User/")) << p << ": a link back into the listed folders is not followed";
}

TEST_F (PresetListingTest, UnreadableFolderIsSkipped)
{
    addPreset ("Open/Visible");
    addPreset ("Closed/Hidden");
    // Mode 0700 leaves the folder open to its owner only; the listing is then made in a child
    // process.
    ASSERT_EQ (::chmod (at ("Closed").getFullPathName().toRawUTF8(), 0700), 0);

    const auto seen = presettest::runInChild ({ true, 0 }, [this]
    {
        const auto paths = library->getAllPresetPaths();
        // The child answers with one number, so each folder gets a bit: 1 means only Open was
        // listed, 3 would mean both.
        return (paths.contains ("Open/Visible") ? 1 : 0) | (paths.contains ("Closed/Hidden") ? 2 : 0);
    });

    ASSERT_EQ (::chmod (at ("Closed").getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ (seen, 1);
}

TEST_F (PresetListingTest, FiveThousandUserPresets)
{
    const auto text = presetText ({ { "spaceOne", "200" } });

    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE (at ("User/Preset " + juce::String (i) + ".zav").replaceWithText (text, false, false, "\n"));

    const auto paths = library->getAllPresetPaths();
    // The exact count shows that the listing neither stops early nor adds presets the test did not
    // write.
    EXPECT_EQ (paths.size(), 5000);
    EXPECT_TRUE (paths.contains ("User/Preset 4999"));
}

/*
 * Checks how preset names become files, how presets are listed, and what loading one does to the
 * processor's parameters. A name first goes through resolvePresetFile, which returns an empty File
 * for anything it refuses; loadPresetFile then either applies the preset or returns false and
 * leaves each parameter as it was. What a successful load replaces depends on controlsLocked,
 * which protects level, mix, depth and tilt, while bypass keeps its live value in both modes. A
 * parameter the preset lacks goes to its default unless it is protected.
 */
#include "processor/UntrustedXml.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
class PresetLibraryTest : public OwnLibraryTest
{
protected:
    // Paths are given without the extension, as the resolver takes them; ".zav" is added. Calling
    // createDirectory on the result therefore makes a folder whose name ends in ".zav".
    juce::File presetFile (const juce::String& relativePath) const
    {
        return libraryFile (relativePath);
    }

    /** Moves every parameter away from its default, so a load visibly changes or keeps it. */
    void setLiveValues()
    {
        // The first four are the ones the lock protects. spaceOne stands for what a load replaces,
        // and bypassOn for what it keeps with or without the lock.
        setPlain (*processor, "level", -6.0f);
        setPlain (*processor, "mix", 0.25f);
        setPlain (*processor, "depth", 3.0f);
        setPlain (*processor, "tilt", -2.0f);
        setPlain (*processor, "spaceOne", 120.0f);
        setPlain (*processor, "bypassOn", 1.0f);
    }
};

TEST_F (PresetLibraryTest, CreatesItsFoldersUnderTheRoot)
{
    EXPECT_EQ (library->rootDir, libraryRoot.folder);
    EXPECT_EQ (processor->presetLibrary->rootDir, root.folder);
    EXPECT_TRUE (library->factoryDir.isDirectory());
    EXPECT_TRUE (library->userDir.isDirectory());
    EXPECT_EQ (library->factoryDir, libraryRoot.folder.getChildFile ("Factory"));
    EXPECT_EQ (library->userDir, libraryRoot.folder.getChildFile ("User"));
    // The lock is on from the start, so tests of an unlocked load have to clear it first.
    EXPECT_TRUE (library->controlsLocked.load());
}

TEST (PresetLibraryFolder, LivesInTheApplicationDataFolder)
{
    // The function is static, so this test needs neither a processor nor a library.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("nalvex/vortane/Presets");
    EXPECT_EQ (PresetLibrary::getDefaultRootDirectory(), expected);
}

TEST_F (PresetLibraryTest, ResolverNormalisesPathsInsideTheRoot)
{
    const auto defaultFile = presetFile ("Factory/Default");

    // These spellings all name one file: outer blanks are trimmed, backslashes count as slashes,
    // leading and doubled slashes vanish, and an extension in any case is replaced by ".zav".
    for (auto* path : { "Factory/Default", "/Factory/Default", "///Factory/Default", "Factory//Default",
                        "Factory\\Default", "  Factory/Default \t", "Factory/Default.ZAV", "Factory/Default.zav ",
                        "\\Factory\\Default.Zav" })
        EXPECT_EQ (library->resolvePresetFile (path), defaultFile) << path;

    // Not a home folder: "~" is an ordinary name inside the root.
    EXPECT_EQ (library->resolvePresetFile ("~/x"), juce::File (libraryRoot.folder.getFullPathName() + "/~/x.zav"));
    // The expected file is built from a full path because on POSIX systems getChildFile takes a
    // name starting with "~" as absolute and would leave the root.
    EXPECT_EQ (library->resolvePresetFile ("~root/x"), juce::File (libraryRoot.folder.getFullPathName() + "/~root/x.zav"));
}

TEST_F (PresetLibraryTest, ResolverRefusesPathsThatCouldLeaveTheRoot)
{
    // Two dots in a row are refused even inside a name such as "a..b", and so is a colon anywhere.
    // "~" and "Nowhere" fail for a different reason: they are bare names, and neither User nor
    // Factory holds such a preset.
    for (auto* path : { "", "   ", ".zav", "..", "../x", "Factory/../../etc/passwd", "a..b/c", "User/x..",
                        "C:/x", "Factory/a:b", "User\\..\\..\\x", "/..", "~", "Nowhere" })
        EXPECT_EQ (library->resolvePresetFile (path), juce::File()) << path;
}

TEST_F (PresetLibraryTest, BareNamesPreferUserPresetsAndStayInTheirFolders)
{
    writeFile (presetFile ("User/Both"), presetText ({}));
    writeFile (presetFile ("Factory/Both"), presetText ({}));
    writeFile (presetFile ("Factory/OnlyFactory"), presetText ({}));
    writeFile (presetFile ("User/~"), presetText ({}));
    // This makes a folder called "Folder.zav" in User. It is not a file, so the lookup must pass
    // over it and go on to Factory.
    presetFile ("User/Folder").createDirectory();
    writeFile (presetFile ("Factory/Folder"), presetText ({}));

    EXPECT_EQ (library->resolvePresetFile ("Both"), presetFile ("User/Both"));
    EXPECT_EQ (library->resolvePresetFile ("OnlyFactory"), presetFile ("Factory/OnlyFactory"));
    EXPECT_EQ (library->resolvePresetFile ("~"), presetFile ("User/~"));
    EXPECT_EQ (library->resolvePresetFile ("Folder"), presetFile ("Factory/Folder"));
    // A bare name needs an existing file, whereas a path with a folder, such as "~/x" in the test
    // above, resolves without one.
    EXPECT_EQ (library->resolvePresetFile ("Missing"), juce::File());
}

TEST_F (PresetLibraryTest, ListsPresetsBelowTheRootSortedIgnoringCase)
{
    // Lies directly in the root, outside any folder, and so is not listed.
    writeFile (presetFile ("Loose"), presetText ({}));
    writeFile (presetFile ("Factory/Default"), presetText ({}));
    writeFile (presetFile ("Bass/Deep"), presetText ({}));
    writeFile (presetFile ("User/abc"), presetText ({}));
    writeFile (presetFile ("User/ABC"), presetText ({}));
    writeFile (libraryRoot.folder.getChildFile ("User/notes.txt"), "x");
    // The link User/cycle points back at the root, so a walk that followed it without a check
    // would not end.
    libraryRoot.folder.createSymbolicLink (libraryRoot.folder.getChildFile ("User/cycle"), true);

    const auto paths = library->getAllPresetPaths();

    EXPECT_FALSE (paths.contains ("Loose"));
    EXPECT_TRUE (paths.contains ("Factory/Default"));
    EXPECT_TRUE (paths.contains ("Bass/Deep"));
    EXPECT_TRUE (paths.contains ("User/abc"));
    EXPECT_TRUE (paths.contains ("User/ABC"));
    EXPECT_EQ (paths.indexOf ("Bass/Deep"), 0);
    // The two names are equal when case is ignored, so their order is open, but nothing may sort
    // between them.
    EXPECT_EQ (std::abs (paths.indexOf ("User/abc") - paths.indexOf ("User/ABC")), 1);

    for (int i = 1; i < paths.size(); ++i)
        EXPECT_LE (paths[i - 1].compareIgnoreCase (paths[i]), 0);
}

TEST_F (PresetLibraryTest, LockedLoadKeepsLevelMixDepthTiltAndBypass)
{
    // The file gives a different value for each of the six parameters set live, so a kept value
    // cannot be mistaken for a loaded one.
    writeFile (presetFile ("Factory/Warm"), presetText ({ { "level", "3" }, { "mix", "0.75" }, { "depth", "-1" },
                                                          { "tilt", "1" }, { "spaceOne", "42" }, { "bypassOn", "0" } }));
    setLiveValues();

    ASSERT_TRUE (library->loadPresetFile (library->resolvePresetFile ("Factory/Warm")));

    EXPECT_FLOAT_EQ (plain (*processor, "level"), -6.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "mix"), 0.25f);
    EXPECT_FLOAT_EQ (plain (*processor, "depth"), 3.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "tilt"), -2.0f);
    EXPECT_NEAR (plain (*processor, "spaceOne"), 42.0f, 0.05f);
    EXPECT_FLOAT_EQ (plain (*processor, "bypassOn"), 1.0f);
}

TEST_F (PresetLibraryTest, UnlockedLoadTakesThePresetsValuesAndDefaults)
{
    writeFile (presetFile ("User/MixOnly"), presetText ({ { "mix", "0.5" } }));
    setLiveValues();
    library->controlsLocked = false;

    ASSERT_TRUE (library->loadPresetFile (library->resolvePresetFile ("MixOnly")));

    // Parameters missing from the file go to their defaults and do not keep their live values.
    // Bypass is the exception and stays on although the lock is off.
    for (const auto& [id, value] : allValues (*processor))
    {
        if (id == "mix")
            EXPECT_FLOAT_EQ (value, 0.5f);
        else if (id == "bypassOn")
            EXPECT_FLOAT_EQ (value, 1.0f);
        else
            EXPECT_FLOAT_EQ (value, defaultPlain (*processor, id)) << id;
    }
}

TEST_F (PresetLibraryTest, LockedLoadOfAPartialPresetResetsEverythingElse)
{
    writeFile (presetFile ("User/MixOnly"), presetText ({ { "mix", "0.5" } }));
    setLiveValues();
    const auto before = allValues (*processor);

    ASSERT_TRUE (library->loadPresetFile (library->resolvePresetFile ("MixOnly")));

    for (const auto& [id, value] : allValues (*processor))
    {
        // With the lock on, even the mix of 0.5 in the file is ignored and the live 0.25 stays,
        // while spaceOne falls from 120 back to its default.
        if (id == "mix" || id == "level" || id == "depth" || id == "tilt" || id == "bypassOn")
            EXPECT_FLOAT_EQ (value, before.at (id)) << id;
        else
            EXPECT_FLOAT_EQ (value, defaultPlain (*processor, id)) << id;
    }
}

TEST_F (PresetLibraryTest, OutOfRangeValuesAreClampedNotRefused)
{
    // Each value stops at the nearest end of its range: 700 becomes 500, -3 becomes the first
    // waveform, and 99999 becomes 20001, the low-pass's off position.
    writeFile (presetFile ("User/Wide"), presetText ({ { "spaceOne", "700" }, { "waveformTwo", "-3" }, { "lpf", "99999" } }));

    ASSERT_TRUE (library->loadPresetFile (presetFile ("User/Wide")));
    EXPECT_FLOAT_EQ (plain (*processor, "spaceOne"), 500.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "waveformTwo"), 0.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "lpf"), 20001.0f);
}

TEST_F (PresetLibraryTest, RefusedFilesChangeNothing)
{
    const auto valid = presetText ({ { "mix", "0.5" } });
    // Blanks after the root tag leave the XML well formed, so size is the only ground for refusal:
    // the blanks alone take up maxBytes.
    const auto big = valid.replace ("<VortaneParams>", "<VortaneParams>" + juce::String::repeatedString (" ", (int) UntrustedXml::maxBytes));
    const auto deep = "<VortaneParams>" + juce::String::repeatedString ("<a>", 600) + "</VortaneParams>";

    // Most rows start from the valid text and spoil one thing: an id given twice, a DOCTYPE, a
    // lost closing tag, or a root name that differs, if only in case. JUCE's ValueTree reads an
    // attribute starting with "base64:" as a memory block whose size stands before the dot, here
    // 2,000,000,000 bytes.
    const std::pair<const char*, juce::String> files[] {
        { "User/Twice", presetText ({ { "mix", "0.5" }, { "mix", "0.6" } }) },
        { "User/Doctype", "<?xml version=\"1.0\"?>\n<!DOCTYPE VortaneParams SYSTEM \"/etc/passwd\">\n" + valid.fromFirstOccurrenceOf ("\n", false, false) },
        { "User/Big", big },
        { "User/Deep", deep },
        { "User/NotXml", "mix = 0.5" },
        { "User/Empty", "" },
        { "User/Truncated", valid.dropLastCharacters (20) },
        { "User/WrongRoot", valid.replace ("VortaneParams", "VortaneState") },
        { "User/LowerRoot", valid.replace ("VortaneParams", "vortaneparams") },
        { "User/Base64", valid.replace ("<PARAM ", "<PARAM base64:x=\"2000000000.A\" ") }
    };

    setLiveValues();
    // With the lock on, mix would be kept in any event and a wrongly applied 0.5 would go
    // unnoticed.
    library->controlsLocked = false;
    const auto before = allValues (*processor);

    for (const auto& [name, text] : files)
    {
        const auto file = presetFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());

        EXPECT_FALSE (library->loadPresetFile (file)) << name;
        // Compares all parameters at once, so a file applied in part before being refused would
        // also show.
        EXPECT_EQ (allValues (*processor), before) << name;
    }

    juce::File badUtf8 = presetFile ("User/RawBytes");
    // The bytes c0 af are not valid UTF-8, though the XML around them is well formed.
    const char raw[] = "<VortaneParams><PARAM id=\"mix\" value=\"0.5\"/>\xc0\xaf</VortaneParams>";
    // The terminating null of the literal is left out, since it would be a second flaw in the
    // file.
    badUtf8.replaceWithData (raw, sizeof (raw) - 1);
    EXPECT_FALSE (library->loadPresetFile (badUtf8));

    // Missing, a folder, and a valid preset outside the root.
    TempFolder elsewhere;
    // Holds the same valid text that the other files were made from, so its place outside the root
    // is what gets it refused.
    const auto outside = elsewhere.folder.getChildFile ("Outside.zav");
    writeFile (outside, valid);

    EXPECT_FALSE (library->loadPresetFile (presetFile ("User/Missing")));
    EXPECT_FALSE (library->loadPresetFile (library->userDir));
    EXPECT_FALSE (library->loadPresetFile (outside));
    EXPECT_FALSE (library->loadPresetFile (juce::File()));
    EXPECT_EQ (allValues (*processor), before);
}

TEST_F (PresetLibraryTest, APresetOfALaterVersionOrWithAValueThatDoesNotReadLoadsTheRest)
{
    // Each file holds level -3 and spaceOne 123, which load; mix is the value in question.
    const auto withMix = [] (const juce::String& mixElement)
    {
        return "<VortaneParams><PARAM id=\"level\" value=\"-3\"/>" + mixElement + "<PARAM id=\"spaceOne\" value=\"123\"/></VortaneParams>";
    };

    struct Case { const char* name; juce::String text; bool mixRead; };
    // A number has to be readable as a whole: "2,5" must not count as 2, nor "5e" as 5. Unknown
    // ids, attributes and elements are passed over, and the mix beside them is still read.
    const Case cases[] {
        { "User/Comma", withMix ("<PARAM id=\"mix\" value=\"2,5\"/>"), false },
        { "User/Hex", withMix ("<PARAM id=\"mix\" value=\"0x10\"/>"), false },
        { "User/Letters", withMix ("<PARAM id=\"mix\" value=\"abc\"/>"), false },
        { "User/NoExponent", withMix ("<PARAM id=\"mix\" value=\"5e\"/>"), false },
        { "User/Huge", withMix ("<PARAM id=\"mix\" value=\"1e999\"/>"), false },
        { "User/NoValue", withMix ("<PARAM id=\"mix\"/>"), false },
        { "User/Unknown", withMix ("<PARAM id=\"mix\" value=\"0.6\"/><PARAM id=\"gain\" value=\"1\"/>"), true },
        { "User/Extra", withMix ("<PARAM id=\"mix\" value=\"0.6\" unit=\"%\"><MOD/></PARAM><PRESET author=\"x\"/>"), true },
    };

    for (const auto& c : cases)
    {
        setLiveValues();
        library->controlsLocked = false;
        writeFile (presetFile (c.name), c.text);

        ASSERT_TRUE (library->loadPresetFile (presetFile (c.name))) << c.name;
        EXPECT_FLOAT_EQ (plain (*processor, "level"), -3.0f) << c.name;
        EXPECT_FLOAT_EQ (plain (*processor, "spaceOne"), 123.0f) << c.name;
        // An unreadable mix ends at its default, not at the live 0.25 set before the load.
        EXPECT_FLOAT_EQ (plain (*processor, "mix"), c.mixRead ? 0.6f : defaultPlain (*processor, "mix")) << c.name;
    }
}

TEST_F (PresetLibraryTest, SavedFormatWithFrameworkTextLoads)
{
    auto tree = processor->parameters.copyState();
    library->ensureAllParams (tree);
    // Filling in missing entries must leave one per parameter, with none doubled.
    EXPECT_EQ (tree.getNumChildren(), numParameters);
    EXPECT_TRUE (PresetLibrary::hasParam (tree, "mix"));
    EXPECT_FALSE (PresetLibrary::hasParam (tree, "gain"));

    setPlain (*processor, "swirlTwo", 0.6f);
    const auto file = presetFile ("User/Saved");
    ASSERT_TRUE (processor->parameters.copyState().createXml()->writeTo (file));
    // Moves the live value away after saving, so 0.6 can only come back from the file.
    setPlain (*processor, "swirlTwo", 0.1f);

    ASSERT_TRUE (library->loadPresetFile (file));
    EXPECT_FLOAT_EQ (plain (*processor, "swirlTwo"), 0.6f);
}
}

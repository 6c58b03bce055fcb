/*
 * Checks how a scale percentage is parsed, where it is stored, when it is written, and how a
 * damaged file is recovered. The fixture gives each test its own path inside a temporary folder,
 * and the preference takes that path beside its options. Tests then read results back through the
 * preference and from the file itself, since the file shows whether a write really happened.
 */
#include <climits>

#include <gtest/gtest.h>

#include "ui/foundation/PreferenceFile.h"
#include "ui/foundation/rescale/ScalePreference.h"
#include "ui/foundation/rescale/Surface.h"

namespace
{
// The JUCE initialiser is declared first, so it is destroyed last, after the members that use
// JUCE.
struct ScalePreferenceTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile folder;
    juce::File file;
    juce::PropertiesFile::Options options;

    void SetUp() override
    {
        // TemporaryFile only picks an unused name; the directory has to be made before files can
        // go in it.
        ASSERT_TRUE (folder.getFile().createDirectory());
        file = folder.getFile().getChildFile ("scale.settings");
        options.applicationName = "Rescale-test";
        options.filenameSuffix = "settings";
        options.folderName = "nalvex";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }
};
} // namespace

// Parsing stops at the first character that cannot continue the number, so "100.9" gives 100, and
// text with no digits gives 0. Large values clamp: 4294967446 is 2^32 + 150, which a wrapping
// 32-bit conversion would turn into a plausible 150.
TEST (ScalePreferenceParse, ReadsLikeGetIntValueWithoutOverflow)
{
    struct Case { const char* text; int expected; };
    const Case cases[] = {
        { "150", 150 }, { "  75", 75 }, { "+200", 200 }, { "-100", -100 }, { "100.9", 100 }, { "150abc", 150 },
        { "", 0 }, { "abc", 0 }, { "-", 0 }, { "2147483647", INT_MAX }, { "2147483648", INT_MAX },
        { "4294967446", INT_MAX }, { "99999999999999999999999999999", INT_MAX }, { "-99999999999999999999", INT_MIN },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zavRescale::ScalePreference::parseInteger (c.text), c.expected) << c.text;
}

TEST_F (ScalePreferenceTest, TheSeamChoosesTheFileAndTheOptionsOtherwise)
{
    EXPECT_EQ (zavRescale::ScalePreference (options, file).getFile(), file);
    EXPECT_EQ (zavRescale::ScalePreference (options).getFile(), nalvex::ui::PreferenceFile::locationFor (options));
    EXPECT_EQ (zavRescale::ScalePreference (options).getFile().getFileName(), "Rescale-test.settings");
}

TEST_F (ScalePreferenceTest, WritesOnlyWhenTheTextDiffersAndKeepsOtherKeys)
{
    const zavRescale::ScalePreference preference (options, file);
    // No file exists yet, and that reads as 0.
    EXPECT_EQ (preference.readPercent(), 0);

    ASSERT_TRUE (preference.writePercent (150));
    EXPECT_EQ (preference.readPercent(), 150);

    // Another key, and a comment the properties writer would drop on any save.
    const auto original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->\n<PROPERTIES>\n"
                          "  <VALUE name=\"other\" val=\"x\"/>\n  <VALUE name=\"percent\" val=\"150\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (file.replaceWithText (original, false, false, "\n"));

    ASSERT_TRUE (preference.writePercent (150));
    EXPECT_EQ (file.loadFileAsString(), original) << "the same text is not saved again";

    ASSERT_TRUE (preference.writePercent (200));
    EXPECT_EQ (preference.readPercent(), 200);
    // A fresh PropertiesFile loads from disk, so this sees what was saved.
    juce::PropertiesFile written (file, options);
    EXPECT_EQ (written.getValue ("other"), "x");
}

TEST_F (ScalePreferenceTest, UnusableFilesReadAsNothingAndAreReplacedByAPick)
{
    // Well-formed XML with a usable 75, so only its length of over 70000 characters can make it
    // read as 0.
    const auto bigButValid = "<PROPERTIES><VALUE name=\"percent\" val=\"75\"/></PROPERTIES>"
                             + juce::String::repeatedString (" ", 70000);
    const juce::String contents[] = {
        bigButValid,
        "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY e SYSTEM \"/etc/hostname\">]>"
        "<PROPERTIES><VALUE name=\"percent\" val=\"&e;\"/></PROPERTIES>",
        "PROP\x01\x02\x03",
    };

    const zavRescale::ScalePreference preference (options, file);

    for (const auto& content : contents)
    {
        SCOPED_TRACE (content.substring (0, 40));
        ASSERT_TRUE (file.replaceWithText (content, false, false, "\n"));
        EXPECT_EQ (preference.readPercent(), 0);

        // The first entry already contains 75, yet the write must not be skipped as unchanged: the
        // size check below passes only once the padded file is replaced.
        ASSERT_TRUE (preference.writePercent (75));
        EXPECT_EQ (preference.readPercent(), 75);
        EXPECT_LT (file.getSize(), 1000);
    }

    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (preference.readPercent(), 0);
    EXPECT_FALSE (preference.writePercent (75));
    EXPECT_TRUE (file.isDirectory()) << "a folder in the way is left alone";
}

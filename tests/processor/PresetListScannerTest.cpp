// The list of presets that load, made without holding up the message thread: a small library
// at once, a large one on the scanner's thread, with the latest request winning and nothing
// arriving after the scanner is gone.

#include <optional>

#include "tests/processor/ProcessorTestSupport.h"
#include "ui/presets/PresetListScanner.h"

using namespace testsupport;

namespace
{
class PresetListScannerTest : public OwnLibraryTest
{
protected:
    void addPresets (const juce::String& folder, int count, int perFolder = 1) const
    {
        for (int i = 0; i < count; ++i)
            writeFile (libraryRoot.folder.getChildFile (folder + "/F" + juce::String (i / perFolder) + "/P" + juce::String (i) + ".zav"),
                       presetText ({ { "mix", "0.5" } }));
    }

    /** Pumps the message loop until a listing arrives (or a long while has passed). */
    bool waitForListing()
    {
        for (int turn = 0; turn < 3000 && ! arrived.has_value(); ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return arrived.has_value();
    }

    std::optional<PresetListing> arrived;
    int arrivals = 0;
    std::function<void (PresetListing)> keep = [this] (PresetListing l) { arrived = std::move (l); ++arrivals; };
};
}

TEST_F (PresetListScannerTest, ASmallLibraryIsListedAtOnceALargeOneArrivesLater)
{
    addPresets ("User/Small", 10);
    writeFile (libraryRoot.folder.getChildFile ("User/Broken.zav"), "not a preset");

    PresetListScanner scanner (keep);
    const auto now = scanner.refresh (*library);
    ASSERT_TRUE (now.has_value());
    EXPECT_EQ (now->cache.size(), 10u) << "the damaged file is not listed";
    EXPECT_EQ (now->order.size(), 10u);
    EXPECT_FALSE (scanner.isListing());

    // More folders than are listed at once.
    addPresets ("User/Large", PresetListScanner::inlineFolders + 10);
    EXPECT_FALSE (scanner.refresh (*library).has_value());
    EXPECT_TRUE (scanner.isListing());
    ASSERT_TRUE (waitForListing());
    EXPECT_EQ (arrived->cache.size(), 10u + PresetListScanner::inlineFolders + 10u);
    EXPECT_EQ (arrived->order, buildPresetBrowsingOrder (arrived->cache));
    EXPECT_FALSE (scanner.isListing());
}

TEST_F (PresetListScannerTest, TheLatestRequestWinsAndNothingArrivesAfterTheScanner)
{
    addPresets ("User/Large", 600, 2);

    {
        PresetListScanner scanner (keep);

        // Asked again while listing: one listing arrives, and it holds what the folder holds now.
        EXPECT_FALSE (scanner.refresh (*library).has_value());
        writeFile (libraryRoot.folder.getChildFile ("User/Added Later.zav"), presetText ({}));
        EXPECT_FALSE (scanner.refresh (*library).has_value());
        ASSERT_TRUE (waitForListing());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        EXPECT_EQ (arrivals, 1);
        EXPECT_EQ (arrived->cache.size(), 601u);

        // A small library asked for while a large one is listed: its listing is the one that counts.
        arrived.reset();
        EXPECT_FALSE (scanner.refresh (*library).has_value());
        PresetLibrary small (processor->parameters, libraryRoot.folder.getChildFile ("User/Large/F0"));
        ASSERT_TRUE (scanner.refresh (small).has_value());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_FALSE (arrived.has_value()) << "the overtaken listing is not handed over";
        EXPECT_FALSE (scanner.isListing());

        // Gone while listing: the walk stops and nothing arrives.
        EXPECT_FALSE (scanner.refresh (*library).has_value());
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE (arrived.has_value());
}

// The editor's preset list and '<' '>' with what users' folders hold: presets damaged after
// they were listed are passed over and leave the list, a large library is listed off the
// message thread and shows when it arrives, and a press never reads the folder again.

#include <set>

#include "processor/EmbeddedResources.h"
#include "tests/ui/editor/EditorPresetTestSupport.h"

namespace
{
using presetui::PresetEditorFixture;

struct PresetStepFixture : PresetEditorFixture
{
    bool listed (const juce::String& path) const
    {
        return std::any_of (editor->presetCache.begin(), editor->presetCache.end(), [&] (const PresetEntry& e) { return e.path == path; })
            || std::find (editor->presetOrder.begin(), editor->presetOrder.end(), path) != editor->presetOrder.end();
    }

    void damage (const juce::String& path) const { testsupport::writeFile (presetFile (path), "\x01 no longer a preset"); }

    bool waitForList()
    {
        for (int turn = 0; turn < 3000 && ! editor->presetCacheValid; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return editor->presetCacheValid;
    }
};
}

TEST_F (PresetStepFixture, ArrowsPassOverPresetsDamagedSinceTheyWereListed)
{
    clearPresets();

    for (auto* name : { "User/A", "User/B", "User/C", "User/D" })
        addPreset (name);

    openEditor();
    ASSERT_TRUE (editor->presetCacheValid);
    setRecordedPath ("User/A");

    // Damaged after the list was made, and a preset added since: a press reads no folder.
    damage ("User/B");
    damage ("User/C");
    addPreset ("User/AB");

    editor->stepPreset (1);
    EXPECT_EQ (recordedPath(), "User/D");
    EXPECT_EQ (topNotice(), nullptr);
    EXPECT_FALSE (listed ("User/B"));
    EXPECT_FALSE (listed ("User/C"));
    EXPECT_FALSE (listed ("User/AB"));

    editor->stepPreset (-1);
    EXPECT_EQ (recordedPath(), "User/A");
    editor->stepPreset (-1);
    EXPECT_EQ (recordedPath(), "User/D");

    // Nothing else left that loads: one notice, and the slot stays.
    damage ("User/A");
    editor->stepPreset (1);
    EXPECT_EQ (recordedPath(), "User/D");
    ASSERT_NE (topNotice(), nullptr);
    EXPECT_EQ (topNotice()->titleLabel.getText(), "Preset not loaded");
}

TEST_F (PresetStepFixture, ThreeHundredPressesVisitEveryPresetThatLoads)
{
    // The carried factory presets, two of the user's and a damaged one.
    addPreset ("User/Mine");
    addPreset ("User/Other");
    testsupport::writeFile (presetFile ("User/Broken"), "<VortaneParams><PARAM");
    testsupport::writeFile (presetFile ("User/back\\slash"), testsupport::presetText ({}));
    testsupport::writeFile (presetFile ("User/trailing "), testsupport::presetText ({}));

    openEditor();
    ASSERT_TRUE (editor->presetCacheValid);
    EXPECT_FALSE (listed ("User/Broken"));
    EXPECT_FALSE (listed ("User/back\\slash"));
    EXPECT_FALSE (listed ("User/trailing "));

    std::set<juce::String> visited;

    for (int press = 0; press < 300; ++press)
    {
        editor->stepPreset (1);
        visited.insert (recordedPath());
    }

    EXPECT_EQ (visited.size(), (size_t) numFactoryPresets + 2);
    EXPECT_EQ (visited.size(), editor->presetOrder.size());
    EXPECT_EQ (topNotice(), nullptr);
}

TEST_F (PresetStepFixture, ALargeLibraryIsListedOffTheMessageThreadAndShownWhenItArrives)
{
    for (int i = 0; i < PresetListScanner::inlineFolders + 40; ++i)
        addPreset ("User/Set " + juce::String (i) + "/P");

    openEditor();

    // The editor opened without the list; the list that is opened meanwhile fills on arrival.
    ASSERT_TRUE (openCallout());
    ASSERT_TRUE (waitForList());
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return callout() != nullptr && callout()->allRows.size() > 300u; }));
    EXPECT_TRUE (listed ("User/Set 7/P"));

    // A refresh (after a save, say) keeps the list shown until the new one arrives.
    addPreset ("User/Saved");
    editor->refreshPresetList();
    EXPECT_TRUE (editor->presetCacheValid);
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return listed ("User/Saved"); }));

    // Closed while it lists again: the scanner's thread stops and nothing arrives later.
    editor->refreshPresetList();
    closeEditor();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}

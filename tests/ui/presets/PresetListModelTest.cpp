// The preset list: which paths are factory presets, grouping, sort order, the section order,
// the browsing order with its step rule, and the rows of the callout.

#include "processor/EmbeddedResources.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "ui/presets/PresetListModel.h"

using namespace testsupport;

namespace
{
// Builds a cache from path strings alone, so that grouping and order can be tested without files.
std::vector<PresetEntry> cacheOf (std::initializer_list<const char*> paths)
{
    juce::StringArray list;

    for (auto* p : paths)
        list.add (juce::String::fromUTF8 (p));

    return buildPresetCache (list);
}

/** A row as text: H for a header, P for a preset (P* when current), then key|label. */
std::vector<juce::String> describe (const std::vector<PresetRow>& rows)
{
    std::vector<juce::String> text;

    for (const auto& r : rows)
    {
        switch (r.kind)
        {
            case PresetRowKind::sectionHeader: text.push_back ("H:" + r.key + "|" + r.label); break;
            case PresetRowKind::preset:        text.push_back (juce::String (r.isCurrent ? "P*:" : "P:") + r.key + "|" + r.label); break;
            case PresetRowKind::separator:     text.push_back ("---"); break;
            case PresetRowKind::savePreset:    text.push_back ("save"); break;
            case PresetRowKind::deleteCurrent: text.push_back ("delete"); break;
            // An unknown kind becomes a visible "?" and is not skipped, so a new row kind makes
            // the comparisons fail.
            default:                           text.push_back ("?"); break;
        }
    }

    return text;
}

std::vector<juce::String> paths (const std::vector<PresetEntry>& entries)
{
    std::vector<juce::String> result;

    for (const auto& e : entries)
        result.push_back (e.path);

    return result;
}

/** A preset root of its own, filled by each test. */
class PresetFolderFixture : public OwnLibraryTest
{
protected:
    // The presets hold no parameters, since listing and sorting depend on their paths.
    void addPresets (std::initializer_list<const char*> relativePaths)
    {
        for (auto* p : relativePaths)
            writeFile (libraryFile (juce::String::fromUTF8 (p)), presetText ({}));
    }
};
}

TEST (PresetListModel, FactoryPathsNamesAndRowOrder)
{
    // A path is a factory path when it has a folder other than "User". Outer spaces, letter case
    // and the kind of slash make no difference to that. "Users/Mine" counts as factory, which
    // shows that the whole folder name is compared and not just its beginning.
    const std::vector<std::pair<const char*, bool>> factoryCases {
        { "Factory/Default", true }, { "Bass/Dark BBD Bass", true }, { "  Bass/X  ", true }, { "Bass\\X", true },
        { "User/Mine", false }, { "user/Mine", false }, { "USER/Mine", false }, { "User\\Mine", false },
        { " User/Mine", false }, { "Bare", false }, { "", false }, { "Users/Mine", true },
    };

    for (const auto& [path, factory] : factoryCases)
        EXPECT_EQ (isFactoryPresetPath (path), factory) << path;

    struct SplitCase { const char* path; bool splits; const char* folder; const char* name; };
    // The folder is the part before the first slash and the name the part after the last, so
    // "Bass/Deep/X" gives "Bass" and "X". A path without a slash, or whose first slash is at
    // either end, does not split. "A//" does split, with an empty name.
    const std::vector<SplitCase> splitCases {
        { "Bass/Dark", true, "Bass", "Dark" }, { "Bass/Deep/X", true, "Bass", "X" }, { "NoFolder", false, "-", "-" },
        { "/Lead", false, "-", "-" }, { "Trail/", false, "-", "-" }, { "A//", false, "A", "" },
    };

    for (const auto& c : splitCases)
    {
        // Seeded with "-" to show that the outputs stay untouched when the path does not split.
        juce::String folder ("-"), name ("-");
        EXPECT_EQ (presetDisplayNameFromPath (c.path, folder, name), c.splits) << c.path;
        EXPECT_EQ (folder, c.folder) << c.path;
        EXPECT_EQ (name, c.name) << c.path;
    }

    const auto e = [] (const char* path, const char* label) { return PresetEntry { path, label, isFactoryPresetPath (path) }; };

    // Holds the expected answer for both directions, a before b and b before a; both false means
    // that the two rank as equal.
    struct OrderCase { PresetEntry a, b; bool pin; bool aFirst, bFirst; };
    // Numbers inside labels compare by value, so "Pad 2" comes before "Pad 10", and letter case is
    // ignored. With pin set, the factory default goes ahead of "Big Stereo Bloom" in either
    // spelling; without it, plain label order puts it behind. "Vintage/Default" gets no such
    // treatment even with pin set.
    const std::vector<OrderCase> orderCases {
        { e ("Bass/Pad 2", "Pad 2"), e ("Bass/Pad 10", "Pad 10"), false, true, false },
        { e ("Bass/pad", "pad"), e ("Bass/PAD", "PAD"), false, false, false },
        { e ("Factory/Default", "Default"), e ("Factory/Big Stereo Bloom", "Big Stereo Bloom"), true, true, false },
        { e ("factory/default", "default"), e ("Factory/Big Stereo Bloom", "Big Stereo Bloom"), true, true, false },
        { e ("Factory/Default", "Default"), e ("Factory/Big Stereo Bloom", "Big Stereo Bloom"), false, false, true },
        { e ("Vintage/Default", "Default"), e ("Vintage/Analog", "Analog"), true, false, true },
        { e ("Factory/Default", "Default"), e ("FACTORY/DEFAULT", "DEFAULT"), true, false, false },
    };

    for (const auto& c : orderCases)
    {
        EXPECT_EQ (presetRowLess (c.pin, c.a, c.b), c.aFirst) << c.a.path << " < " << c.b.path;
        // The reverse call catches a comparison that says "less" both ways, which std::sort does
        // not allow.
        EXPECT_EQ (presetRowLess (c.pin, c.b, c.a), c.bFirst) << c.b.path << " < " << c.a.path;
    }
}

TEST (PresetListModel, GroupingKeepsEveryEntryAndFallsBackToTheDefault)
{
    const auto groups = groupPresetsByCategory (cacheOf ({ "Bass/Deep/X", "Bass/A", "Loose", "Trail/", "/Lead", "b" }));

    ASSERT_EQ (groups.byCategory.size(), 1u);
    // A deeper path joins the group of its first folder and is labelled by its last part, so
    // "Bass/Deep/X" becomes "X" under "Bass".
    EXPECT_EQ (paths (groups.byCategory.at ("Bass")), (std::vector<juce::String> { "Bass/A", "Bass/Deep/X" }));
    EXPECT_EQ (groups.byCategory.at ("Bass")[1].label, "X");
    // Paths that do not split are kept whole and sorted without regard to case, so "b" comes
    // before "Loose". With no User folder present, they alone make up the User section.
    EXPECT_EQ (paths (groups.uncategorised), (std::vector<juce::String> { "/Lead", "b", "Loose", "Trail/" }));
    EXPECT_EQ (paths (presetUserSectionEntries (groups)), (std::vector<juce::String> { "/Lead", "b", "Loose", "Trail/" }));

    // Nothing on disk: the cache and the groups both hold the default preset alone.
    const auto empty = buildPresetCache ({});
    ASSERT_EQ (empty.size(), 1u);
    EXPECT_EQ (empty[0].path, "Factory/Default");
    EXPECT_EQ (empty[0].label, "Default");
    EXPECT_TRUE (empty[0].isFactory);

    // Passes an empty vector directly, so the fallback inside buildPresetCache cannot help:
    // grouping has to supply the default preset itself.
    const auto none = groupPresetsByCategory (std::vector<PresetEntry>());
    EXPECT_TRUE (none.byCategory.empty());
    ASSERT_EQ (none.uncategorised.size(), 1u);
    EXPECT_EQ (none.uncategorised[0].path, "Factory/Default");
}

TEST_F (PresetFolderFixture, BrowsingOrderAndRowsFollowTheSections)
{
    addPresets ({ "Factory/Big Stereo Bloom", "Factory/Clean Doubler", "Factory/Default",
                  "Bass/Sub 10", "Bass/Sub 2", "Bass/dark", "Bass/Deep/Y",
                  "Keys & Synths/Pad", "keys/Alpha", "Vintage/Default", "Vintage/Analog",
                  "User/b", "User/A 10", "User/a 2", "user/Lower" });
    // This file lies directly in the preset root with no folder, and it appears in neither of the
    // lists expected below.
    writeFile (libraryFile ("Loose"), presetText ({}));

    const auto cache = buildPresetCache (library->getAllPresetPaths());

    // Factory comes first and User last, although by name User would precede Vintage; the sections
    // between are sorted without regard to case. Only the factory default is pinned, so
    // "Vintage/Default" follows "Vintage/Analog". "user/Lower" joins the User section but keeps
    // its own spelling.
    EXPECT_EQ (buildPresetBrowsingOrder (cache), (std::vector<juce::String> {
        "Factory/Default", "Factory/Big Stereo Bloom", "Factory/Clean Doubler",
        "Bass/dark", "Bass/Sub 2", "Bass/Sub 10", "Bass/Deep/Y",
        "keys/Alpha", "Keys & Synths/Pad", "Vintage/Analog", "Vintage/Default",
        "User/a 2", "User/A 10", "User/b", "user/Lower" }));

    // The presets come in the same order as for browsing. A header's key keeps the folder's
    // spelling while its label is in capitals, and "user/Lower" adds no second User header.
    EXPECT_EQ (describe (buildPresetCalloutRows (cache, "User/A 10")), (std::vector<juce::String> {
        "H:Factory|FACTORY", "P:Factory/Default|Default", "P:Factory/Big Stereo Bloom|Big Stereo Bloom", "P:Factory/Clean Doubler|Clean Doubler",
        "H:Bass|BASS", "P:Bass/dark|dark", "P:Bass/Sub 2|Sub 2", "P:Bass/Sub 10|Sub 10", "P:Bass/Deep/Y|Y",
        "H:keys|KEYS", "P:keys/Alpha|Alpha",
        "H:Keys & Synths|KEYS & SYNTHS", "P:Keys & Synths/Pad|Pad",
        "H:Vintage|VINTAGE", "P:Vintage/Analog|Analog", "P:Vintage/Default|Default",
        "H:User|USER", "P:User/a 2|a 2", "P*:User/A 10|A 10", "P:User/b|b", "P:user/Lower|Lower",
        "---", "save", "delete" }));

    // The current mark compares the recorded path exactly: no trimming, no letter case.
    for (const auto* recorded : { "", " User/A 10", "User/a 10", "User/Gone" })
        for (const auto& row : buildPresetCalloutRows (cache, recorded))
            EXPECT_FALSE (row.isCurrent) << "recorded '" << recorded << "' marked " << row.key;
}

TEST (PresetListModel, StepRuleWrapsAndFindsTheCurrentPreset)
{
    const auto order = buildPresetBrowsingOrder (cacheOf ({ "Factory/Default", "Bass/A", "User/Mine", "User/mine" }));
    // The targets below depend on this exact order, so the test stops here if it differs. The last
    // two entries differ only in letter case.
    ASSERT_EQ (order, (std::vector<juce::String> { "Factory/Default", "Bass/A", "User/Mine", "User/mine" }));

    struct Case { const char* recorded; int step; const char* target; };
    // Steps count from the position of the recorded preset in this list of four. "Bass/A" is at 1,
    // so +1 leads to 2, "User/Mine"; "Factory/Default" is at 0, so -1 wraps to 3, "User/mine". An
    // unknown path counts as position 0, which is why "Gone/Preset" gives the same targets as the
    // default.
    const std::vector<Case> cases {
        { "Bass/A", +1, "User/Mine" },
        { "Bass/A", -1, "Factory/Default" },
        { "User/mine", +1, "Factory/Default" },      // the last wraps to the first
        { "Factory/Default", -1, "User/mine" },      // the first wraps to the last
        { "", +1, "Bass/A" },                        // empty stands for the default preset
        { "   ", -1, "User/mine" },
        { "Gone/Preset", +1, "Bass/A" },             // not in the list: as if on the first
        { "Gone/Preset", -1, "User/mine" },
        { " bass/a ", +1, "User/Mine" },             // no exact match: letter case is ignored
        { "User/Mine", +1, "User/mine" },            // an exact match wins over an earlier one in another case
        { "User/mine", -1, "User/Mine" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetStepTarget (order, c.recorded, c.step), c.target) << "'" << c.recorded << "' step " << c.step;

    // With a single entry, both directions wrap back to it.
    const auto single = buildPresetBrowsingOrder (cacheOf ({ "User/Only" }));
    EXPECT_EQ (presetStepTarget (single, "User/Only", +1), "User/Only");
    EXPECT_EQ (presetStepTarget (single, "User/Only", -1), "User/Only");

    const auto none = buildPresetBrowsingOrder (buildPresetCache ({}));
    EXPECT_EQ (presetStepTarget (none, "", +1), "Factory/Default");
    EXPECT_EQ (presetStepTarget (none, "", -1), "Factory/Default");
    // An order with no entries at all gives an empty path; there is no fallback to the default at
    // this level.
    EXPECT_EQ (presetStepTarget ({}, "x", +1), "");
}

TEST (PresetListModel, VisibleRowsAndHeightFollowTheSections)
{
    const auto rows = buildPresetCalloutRows (cacheOf ({ "Factory/Default", "Bass/A", "Bass/B", "Bass/C" }), "Bass/B");

    // No user presets: the USER header still stands, right before the closing rows.
    EXPECT_EQ (describe (rows), (std::vector<juce::String> {
        "H:Factory|FACTORY", "P:Factory/Default|Default", "H:Bass|BASS", "P:Bass/A|A", "P*:Bass/B|B", "P:Bass/C|C",
        "H:User|USER", "---", "save", "delete" }));

    std::map<juce::String, bool> expansion;
    // A section missing from the map counts as expanded, so an empty map hides nothing.
    EXPECT_EQ (visiblePresetRows (rows, expansion).size(), rows.size());
    // The figures fit 28 per row plus 8: 9 rows give 252 + 8 = 260, and 14 rows give 392 + 8 =
    // 400. The height stops there, so 157 rows also get 400.
    EXPECT_EQ (presetListHeightForRows (9), 260);
    EXPECT_EQ (presetListHeightForRows (14), 400);
    EXPECT_EQ (presetListHeightForRows (157), 400);

    // Collapsing "Bass" hides its three presets, the current one among them, but keeps the header,
    // so 10 rows become 7.
    expansion["Bass"] = false;
    EXPECT_EQ (describe (visiblePresetRows (rows, expansion)), (std::vector<juce::String> {
        "H:Factory|FACTORY", "P:Factory/Default|Default", "H:Bass|BASS", "H:User|USER", "---", "save", "delete" }));

    // Rows before the first header count as expanded.
    std::vector<PresetRow> headless { { PresetRowKind::preset, "X/Y", "Y", false, true } };
    EXPECT_EQ (visiblePresetRows (headless, expansion).size(), 1u);
}

TEST_F (ProcessorTest, FactoryContentGivesItsFifteenSections)
{
    const auto processor = makeProcessor(); // installs the carried presets into the root
    const auto cache = buildPresetCache (processor->presetLibrary->getAllPresetPaths());
    // Needs every carried preset to be installed and listed, with nothing else in the root.
    ASSERT_EQ (cache.size(), (size_t) numFactoryPresets);

    const auto groups = groupPresetsByCategory (cache);
    auto sections = presetSectionOrder (groups);
    // The section order leaves User out, so it is added here to complete the fifteen.
    sections.push_back ("User");
    EXPECT_EQ (sections, (std::vector<juce::String> {
        "Factory", "Bass", "Classic Chorus", "Creative FX", "Drums", "Feedbackers", "Guitar", "Keys & Synths",
        "Mix Tools", "Rhythmic BPM", "Space & Width", "Studio Doublers", "Vintage & LoFi", "Vocals", "User" }));

    const auto rows = buildPresetCalloutRows (cache, "Factory/Default");
    // One row for each factory preset, plus 15 headers and the 3 closing rows: 157 - 18 leaves 139
    // presets. The figure has to change along with the carried set.
    EXPECT_EQ (rows.size(), 157u);
    EXPECT_EQ (describe ({ rows.begin(), rows.begin() + 3 }),
               (std::vector<juce::String> { "H:Factory|FACTORY", "P*:Factory/Default|Default", "P:Factory/Big Stereo Bloom|Big Stereo Bloom" }));
    EXPECT_EQ (presetListHeightForRows (visiblePresetRows (rows, {}).size()), 400);

    const auto order = buildPresetBrowsingOrder (cache);
    EXPECT_EQ (order.size(), (size_t) numFactoryPresets);
    EXPECT_EQ (order.front(), "Factory/Default");
    // A step back from the first entry wraps to the last one, whichever preset that is.
    EXPECT_EQ (presetStepTarget (order, "Factory/Default", -1), order.back());
}

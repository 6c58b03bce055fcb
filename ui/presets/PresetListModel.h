#pragma once

#include <map>
#include <vector>

#include <juce_core/juce_core.h>

/** One preset known to the browser. In the editor's cache the label is the whole path; in
    the groups it is the preset's name. */
struct PresetEntry
{
    juce::String path;
    juce::String label;
    bool isFactory = false;
};

/** The kinds of row in the preset list; PresetRow::kind holds one of these values. */
struct PresetRowKind
{
    enum : int
    {
        sectionHeader = 0,
        preset = 1,
        separator = 2,
        savePreset = 3,
        deleteCurrent = 4
    };
};

/** One row of the preset list. A header's key is its section (folder) name and its label
    that name upper-cased; a preset row's key is the preset path. The flags are set on
    preset rows only. */
struct PresetRow
{
    int kind = PresetRowKind::sectionHeader;
    juce::String key;
    juce::String label;
    bool isCurrent = false;
    bool isFactory = false;
};

/** Presets grouped by their first folder, plus those whose path has no folder part. */
struct PresetGroups
{
    std::map<juce::String, std::vector<PresetEntry>> byCategory;
    std::vector<PresetEntry> uncategorised;
};

inline constexpr const char* defaultPresetPath = "Factory/Default";

/** True for a path with a folder that is not "User" in any letter case; backslashes count
    as separators and surrounding white space is ignored. */
bool isFactoryPresetPath (const juce::String& path);

/** Splits a preset path into the text before its first '/' and the text after its last '/'.
    Returns false, leaving the outputs untouched, when there is no '/', the first '/' is the
    first or the last character; otherwise writes both and returns true when neither is empty. */
bool presetDisplayNameFromPath (const juce::String& path, juce::String& folder, juce::String& name);

/** The name shown for a path: its name part when the path splits, else the whole path. */
juce::String presetNameOfPath (const juce::String& path);

/** Order within a section: with pinDefault, "Factory/Default" (any letter case) comes first;
    otherwise the labels in natural order, ignoring case. */
bool presetRowLess (bool pinDefault, const PresetEntry& a, const PresetEntry& b);

/** Groups entries by first folder (labelled with their last path part), sorts each group
    with presetRowLess (pinning the default in the "Factory" group only) and the
    uncategorised entries by natural order of their paths. Never returns two empty parts:
    with no entries at all, the default preset is the one uncategorised entry. */
PresetGroups groupPresetsByCategory (const PresetEntry* first, const PresetEntry* last);

template <typename Iterator>
PresetGroups groupPresetsByCategory (Iterator first, Iterator last)
{
    const std::vector<PresetEntry> entries (first, last);
    return groupPresetsByCategory (entries.data(), entries.data() + entries.size());
}

inline PresetGroups groupPresetsByCategory (const std::vector<PresetEntry>& entries)
{
    return groupPresetsByCategory (entries.data(), entries.data() + entries.size());
}

/** The section keys in list order: natural order ignoring case, the first "Factory" (any
    case) moved to the front, every "User" (any case) left out. */
std::vector<juce::String> presetSectionOrder (const PresetGroups& groups);

/** What the list shows under its "User" header, in order: the entries of every group whose
    key is "User" in any letter case (keys in map order), then the uncategorised entries in
    natural order of their lower-cased paths. */
std::vector<PresetEntry> presetUserSectionEntries (const PresetGroups& groups);

/** The editor's preset cache from the library's listing: one entry per path (label = path),
    in natural order of the paths; the default preset alone when the listing is empty. */
std::vector<PresetEntry> buildPresetCache (const juce::StringArray& paths);

/** Every path of the cache in browsing order: the sections in presetSectionOrder, then the
    User section; the order of the list's preset rows with every section expanded. */
std::vector<juce::String> buildPresetBrowsingOrder (const std::vector<PresetEntry>& cache);

/** Index in the browsing order of the slot's recorded path (trimmed; empty stands for the
    default preset): the first exact match, else the first match ignoring case, else 0. */
int findPresetInBrowsingOrder (const std::vector<juce::String>& order, const juce::String& recordedPath);

/** The path that '<' (step -1) or '>' (step +1) loads, wrapping around; empty when the order
    is empty. */
juce::String presetStepTarget (const std::vector<juce::String>& order, const juce::String& recordedPath, int step);

/** The rows of the preset callout: each section's header and presets, the "User" header
    (always present) with the user and uncategorised presets, then the separator and the
    save and delete rows. A preset row is current when its path equals recordedPath exactly. */
std::vector<PresetRow> buildPresetCalloutRows (const std::vector<PresetEntry>& cache, const juce::String& recordedPath);

/** The section name of a header row: its key, or its label when the key is empty. */
juce::String presetSectionNameOf (const PresetRow& header);

/** Whether a section is expanded; a section missing from the map is. */
bool isPresetSectionExpanded (const std::map<juce::String, bool>& expansion, const PresetRow& header);

/** The rows shown with the given expansion: headers, separator and action rows always; a
    preset row while its section is expanded (rows before the first header count as expanded). */
std::vector<PresetRow> visiblePresetRows (const std::vector<PresetRow>& allRows, const std::map<juce::String, bool>& expansion);

/** Height of the list panel for a number of visible rows: 28 pixels a row, at most 14 rows,
    plus 8. */
int presetListHeightForRows (size_t visibleRowCount);

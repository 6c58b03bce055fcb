/*
 * Turns the library's list of preset paths into what the browser shows and steps through. The
 * paths become a sorted flat cache, the cache is split into groups by first folder, and the groups
 * plus their section order yield both the browsing order and the callout rows, so stepping and the
 * visible list follow the same sequence. The functions share no state: the caller keeps the cache,
 * the order, the recorded path and the expansion map and passes them in. Collapsing a section
 * filters rows that are already built and leaves their order alone.
 */
#include "ui/presets/PresetListModel.h"

#include <algorithm>

// Every sort here is std::stable_sort: natural string order is not guaranteed to be a strict
// weak order for arbitrary file names, and std::sort may read past the range with such a
// comparison. Entries that compare equal keep no particular order either way.

namespace
{
constexpr int rowHeight = 28;
constexpr int maxVisibleRows = 14;
constexpr int panelInsets = 8;

// Runs of digits compare by their value, so "Pad 2" sorts before "Pad 10".
bool naturalLess (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b) < 0;
}

/** An entry with what presetRowLess compares, worked out once. */
struct KeyedEntry
{
    PresetEntry entry;
    juce::String lowerKey;
    bool isDefault = false;
};

bool isDefaultPath (const juce::String& path)
{
    return path.equalsIgnoreCase (defaultPresetPath);
}

/** Sorts by the natural order of a lower-cased text of each entry (its label or its path),
    worked out once per entry; with pinDefault the default preset comes first. The same
    order as presetRowLess for labels. */
void sortByLowerCased (std::vector<PresetEntry>& entries, juce::String PresetEntry::* text, bool pinDefault)
{
    std::vector<KeyedEntry> keyed;
    keyed.reserve (entries.size());

    for (auto& e : entries)
    {
        // The key and the default flag have to be read before the entry is moved from, because its
        // strings are unspecified afterwards.
        auto key = (e.*text).toLowerCase();
        const auto isDefault = pinDefault && isDefaultPath (e.path);
        keyed.push_back ({ std::move (e), std::move (key), isDefault });
    }

    std::stable_sort (keyed.begin(), keyed.end(), [] (const KeyedEntry& a, const KeyedEntry& b)
    {
        if (a.isDefault != b.isDefault)
            return a.isDefault;

        return naturalLess (a.lowerKey, b.lowerKey);
    });

    // The vector still has its full length of moved-from entries, so each slot is simply refilled
    // in sorted order.
    for (size_t i = 0; i < keyed.size(); ++i)
        entries[i] = std::move (keyed[i].entry);
}

bool isUserKey (const juce::String& key)
{
    return key.equalsIgnoreCase ("User");
}

bool isFactoryKey (const juce::String& key)
{
    return key.equalsIgnoreCase ("Factory");
}

// The label is the bare name even when this entry is the only one in the cache, where listed
// presets carry their whole path as label.
PresetEntry defaultEntry()
{
    return { defaultPresetPath, "Default", true };
}
}

//==============================================================================
bool isFactoryPresetPath (const juce::String& path)
{
    const auto p = path.trim().replaceCharacter ('\\', '/');

    if (! p.containsChar ('/'))
        return false;

    return ! p.startsWithIgnoreCase ("User/");
}

bool presetDisplayNameFromPath (const juce::String& path, juce::String& folder, juce::String& name)
{
    const auto first = path.indexOfChar ('/');

    // Rejects a missing '/' (-1) and a leading one (0), which leave no folder, and a '/' that ends
    // the path, which leaves no name.
    if (first <= 0 || first == path.length() - 1)
        return false;

    folder = path.substring (0, first);
    // Middle folders are dropped: "Bass/Sub/Deep" gives folder "Bass" and name "Deep", so presets
    // from different subfolders can carry the same label.
    name = path.substring (path.lastIndexOfChar ('/') + 1);
    // The name can still be empty here: in "Bass/Sub/" the first '/' is at 4, not at the end, but
    // nothing follows the last one.
    return folder.isNotEmpty() && name.isNotEmpty();
}

juce::String presetNameOfPath (const juce::String& path)
{
    juce::String folder, name;
    return presetDisplayNameFromPath (path, folder, name) ? name : path;
}

bool presetRowLess (bool pinDefault, const PresetEntry& a, const PresetEntry& b)
{
    if (pinDefault)
    {
        const auto aIsDefault = isDefaultPath (a.path);

        if (aIsDefault != isDefaultPath (b.path))
            return aIsDefault;
    }

    // sortByLowerCased applies the same rule with the lower-cased text worked out once per entry,
    // so a change to the order has to be made in both places.
    return naturalLess (a.label.toLowerCase(), b.label.toLowerCase());
}

PresetGroups groupPresetsByCategory (const PresetEntry* first, const PresetEntry* last)
{
    PresetGroups groups;

    for (auto* e = first; e != last; ++e)
    {
        juce::String folder, name;

        if (presetDisplayNameFromPath (e->path, folder, name))
            groups.byCategory[folder].push_back ({ e->path, name, e->isFactory });
        else
            groups.uncategorised.push_back (*e);
    }

    // Map keys are case-sensitive, so "Bass" and "bass" form two groups, each sorted on its own.
    for (auto& [key, entries] : groups.byCategory)
        sortByLowerCased (entries, &PresetEntry::label, isFactoryKey (key));

    std::stable_sort (groups.uncategorised.begin(), groups.uncategorised.end(),
                      [] (const PresetEntry& a, const PresetEntry& b) { return naturalLess (a.path, b.path); });

    // A cache from buildPresetCache is never empty, and its default entry splits into the
    // "Factory" group, so this covers callers that pass an empty range themselves.
    if (groups.byCategory.empty() && groups.uncategorised.empty())
        groups.uncategorised.push_back (defaultEntry());

    return groups;
}

std::vector<juce::String> presetSectionOrder (const PresetGroups& groups)
{
    std::vector<std::pair<juce::String, juce::String>> keys; // (lower-cased, key)

    // User groups are skipped because presetUserSectionEntries supplies them; listing them here
    // too would show their presets twice.
    for (const auto& [key, entries] : groups.byCategory)
        if (! entries.empty() && ! isUserKey (key))
            keys.emplace_back (key.toLowerCase(), key);

    std::stable_sort (keys.begin(), keys.end(), [] (const auto& a, const auto& b) { return naturalLess (a.first, b.first); });

    std::vector<juce::String> order;
    order.reserve (keys.size());

    for (auto& k : keys)
        order.push_back (k.second);

    // The rotation moves one key and keeps the others in sequence: {bass, Factory, pads} becomes
    // {Factory, bass, pads}.
    const auto factory = std::find_if (order.begin(), order.end(), isFactoryKey);

    if (factory != order.end())
        std::rotate (order.begin(), factory, factory + 1);

    return order;
}

std::vector<PresetEntry> presetUserSectionEntries (const PresetGroups& groups)
{
    std::vector<PresetEntry> entries;

    // Groups spelled "USER" and "User" are appended one after the other, each in its own sorted
    // run, not merged into one.
    for (const auto& [key, group] : groups.byCategory)
        if (isUserKey (key))
            entries.insert (entries.end(), group.begin(), group.end());

    // Sorting works in place and groups is const, hence the copy.
    auto uncategorised = groups.uncategorised;
    sortByLowerCased (uncategorised, &PresetEntry::path, false);
    entries.insert (entries.end(), uncategorised.begin(), uncategorised.end());
    return entries;
}

std::vector<PresetEntry> buildPresetCache (const juce::StringArray& paths)
{
    std::vector<PresetEntry> cache;
    cache.reserve ((size_t) paths.size());

    for (const auto& path : paths)
        cache.push_back ({ path, path, isFactoryPresetPath (path) });

    std::stable_sort (cache.begin(), cache.end(), [] (const PresetEntry& a, const PresetEntry& b) { return naturalLess (a.path, b.path); });

    if (cache.empty())
        cache.push_back (defaultEntry());

    return cache;
}

std::vector<juce::String> buildPresetBrowsingOrder (const std::vector<PresetEntry>& cache)
{
    const auto groups = groupPresetsByCategory (cache);
    std::vector<juce::String> order;
    // The extra slot is for an empty cache, where grouping adds the default preset.
    order.reserve (cache.size() + 1);

    // The keys were read from these same groups, so at() finds each of them.
    for (const auto& key : presetSectionOrder (groups))
        for (const auto& e : groups.byCategory.at (key))
            order.push_back (e.path);

    for (const auto& e : presetUserSectionEntries (groups))
        order.push_back (e.path);

    return order;
}

int findPresetInBrowsingOrder (const std::vector<juce::String>& order, const juce::String& recordedPath)
{
    auto current = recordedPath.trim();

    if (current.isEmpty())
        current = defaultPresetPath;

    // The exact search runs first so that, of two paths differing only in letter case, the
    // recorded one is chosen.
    const auto exact = std::find (order.begin(), order.end(), current);

    if (exact != order.end())
        return (int) std::distance (order.begin(), exact);

    const auto similar = std::find_if (order.begin(), order.end(), [&] (const juce::String& p) { return p.equalsIgnoreCase (current); });
    // 0 also comes back for an empty order, so a caller must rule that out before indexing, as
    // presetStepTarget does.
    return similar != order.end() ? (int) std::distance (order.begin(), similar) : 0;
}

juce::String presetStepTarget (const std::vector<juce::String>& order, const juce::String& recordedPath, int step)
{
    if (order.empty())
        return {};

    const auto n = (int) order.size();
    const auto i = findPresetInBrowsingOrder (order, recordedPath);
    // Only the sign of step counts, and 0 moves forward. Adding n before the second remainder
    // repairs a negative first one: with n = 5, i = 0 and step -1, -1 % 5 is -1, then (-1 + 5) % 5
    // is 4, the last entry.
    return order[(size_t) (((i + (step < 0 ? -1 : 1)) % n + n) % n)];
}

std::vector<PresetRow> buildPresetCalloutRows (const std::vector<PresetEntry>& cache, const juce::String& recordedPath)
{
    const auto groups = groupPresetsByCategory (cache);
    std::vector<PresetRow> rows;
    // One row per preset, one header per group, and 4 for the "User" header, the separator and the
    // two action rows.
    rows.reserve (juce::jmax ((size_t) 256, cache.size() + groups.byCategory.size() + 4));

    const auto addHeader = [&rows] (const juce::String& name)
    {
        rows.push_back ({ PresetRowKind::sectionHeader, name, name.toUpperCase(), false, false });
    };

    const auto addPreset = [&rows, &recordedPath] (const PresetEntry& e)
    {
        // The comparison neither trims nor ignores case, unlike findPresetInBrowsingOrder, so
        // stepping can find a place for a recorded path that marks no row as current.
        rows.push_back ({ PresetRowKind::preset, e.path, e.label, recordedPath.isNotEmpty() && e.path == recordedPath,
                          isFactoryPresetPath (e.path) });
    };

    for (const auto& key : presetSectionOrder (groups))
    {
        addHeader (key);

        for (const auto& e : groups.byCategory.at (key))
            addPreset (e);
    }

    addHeader ("User");

    for (const auto& e : presetUserSectionEntries (groups))
        addPreset (e);

    rows.push_back ({ PresetRowKind::separator, {}, {}, false, false });
    rows.push_back ({ PresetRowKind::savePreset, {}, {}, false, false });
    rows.push_back ({ PresetRowKind::deleteCurrent, {}, {}, false, false });
    return rows;
}

juce::String presetSectionNameOf (const PresetRow& header)
{
    return header.key.isNotEmpty() ? header.key : header.label;
}

bool isPresetSectionExpanded (const std::map<juce::String, bool>& expansion, const PresetRow& header)
{
    // Uses find because operator[] would insert a missing section as false, that is, collapsed.
    const auto found = expansion.find (presetSectionNameOf (header));
    return found == expansion.end() || found->second;
}

std::vector<PresetRow> visiblePresetRows (const std::vector<PresetRow>& allRows, const std::map<juce::String, bool>& expansion)
{
    std::vector<PresetRow> rows;
    rows.reserve (allRows.size());
    // Holds the state of the latest header for the preset rows after it, so allRows must keep each
    // header directly ahead of its presets. The rows after the "User" presets ignore it and stay
    // visible when that section is collapsed.
    auto expanded = true;

    for (const auto& row : allRows)
    {
        if (row.kind == PresetRowKind::sectionHeader)
            expanded = isPresetSectionExpanded (expansion, row);
        else if (row.kind == PresetRowKind::preset && ! expanded)
            continue;

        rows.push_back (row);
    }

    return rows;
}

int presetListHeightForRows (size_t visibleRowCount)
{
    // 5 rows give 28 * 5 + 8 = 148 and 20 rows give 28 * 14 + 8 = 400. The count is capped as
    // size_t, before the cast to int.
    return rowHeight * (int) juce::jmin (visibleRowCount, (size_t) maxVisibleRows) + panelInsets;
}

/*
 * Turns the embedded factory table plus chosen user paths into a preset cache, and finds callout
 * rows by kind and key, so tests can work on real list contents built from path strings alone.
 */
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/EmbeddedResources.h"
#include "ui/presets/PresetListModel.h"

namespace presettest
{
/** The preset cache of the carried factory presets plus the given user presets. */
inline std::vector<PresetEntry> factoryCacheWith (std::initializer_list<const char*> userPaths)
{
    juce::StringArray paths;

    /* The table names files; list paths carry no ending, so ".zav" is cut off. */
    for (const auto& entry : factoryPresetTable)
        paths.add (juce::String::fromUTF8 (entry.relativePath).upToLastOccurrenceOf (".zav", false, false));

    for (auto* p : userPaths)
        paths.add (juce::String::fromUTF8 (p));

    return buildPresetCache (paths);
}

/* Gives the first match, or -1 when no row has both this kind and this key. */
inline int indexOfRow (const std::vector<PresetRow>& rows, int kind, const juce::String& key)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == kind && rows[i].key == key)
            return (int) i;

    return -1;
}
}

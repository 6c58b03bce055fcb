#pragma once

#include <juce_core/juce_core.h>

/** The message for a name that is empty or white space only. */
inline constexpr const char* presetNameEmptyMessage = "Preset name cannot be empty.";

/** The message for every other name that cannot be used. */
inline constexpr const char* presetNameUnusableMessage = "This preset name can't be used. Please choose another name.";

/** Longest preset name, in code points. */
inline constexpr int maxPresetNameLength = 36;

/** Turns typed text into a name that can serve as a preset file name: trims it, drops one
    ".zav" ending (any letter case), turns path separators, characters that file systems
    refuse and control characters into spaces, collapses doubled spaces, drops trailing dots,
    refuses device names and cuts it to 36 code points.
    Both outputs are cleared first. On true, outName holds the cleaned name; on false,
    outError holds presetNameEmptyMessage or presetNameUnusableMessage. Touches no file. */
bool sanitisePresetName (const juce::String& input, juce::String& outName, juce::String& outError);

/** True for "CON", "PRN", "AUX", "NUL" and "COM1".."COM9", "LPT1".."LPT9"; the name is
    expected upper-cased and without extension. */
bool isReservedDeviceName (const juce::String& name);

/** True when a name that sanitisePresetName accepted also comes back under that name: its
    file "User/<name>.zav" is the one the preset resolver gives for "User/<name>" and the one
    the preset list shows as "User/<name>". Names with ".." (which the resolver refuses) and
    names that still end in ".zav" in any letter case (which the resolver would cut) fail. */
bool presetNameRoundTrips (const juce::String& cleanedName);

/*
 * Turns typed text into a preset file name or an error message, and tests finished names. The
 * cleaning steps run in a fixed order because earlier ones can leave spaces or dots for later ones
 * to remove; presetNameRoundTrips is a separate test for the cleaned result.
 */
#include "ui/presets/PresetNameRules.h"

namespace
{
bool isForbidden (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f || juce::String ("\"*/:<>?\\|").containsChar (c);
}

/** Removes trailing white space and dots, then trims. */
juce::String withoutTrailingDots (juce::String s)
{
    // Loops because removing a dot can expose a space and then another dot, as in "Pad . .".
    for (;;)
    {
        s = s.trimEnd();

        if (! s.endsWithChar ('.'))
            break;

        s = s.dropLastCharacters (1);
    }

    return s.trim();
}

bool isReservedName (const juce::String& name)
{
    // Only the part before the first dot counts, so "con.bass" is refused as "CON".
    return isReservedDeviceName (name.toUpperCase().upToFirstOccurrenceOf (".", false, false));
}
}

bool isReservedDeviceName (const juce::String& name)
{
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL")
        return true;

    if (name.length() != 4 || ! (name.startsWith ("COM") || name.startsWith ("LPT")))
        return false;

    const auto digit = name[3];
    return digit >= '1' && digit <= '9';
}

bool sanitisePresetName (const juce::String& input, juce::String& outName, juce::String& outError)
{
    outName.clear();
    outError.clear();

    auto t = input.trim();

    if (t.isEmpty())
    {
        outError = presetNameEmptyMessage;
        return false;
    }

    // Only one ending goes: "Pad.zav.zav" becomes "Pad.zav", which presetNameRoundTrips then
    // rejects.
    if (t.endsWithIgnoreCase (".zav"))
        t = t.dropLastCharacters (4).trimEnd();

    juce::String cleaned;
    cleaned.preallocateBytes (t.getNumBytesAsUTF8());

    for (auto p = t.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        cleaned += isForbidden (c) ? juce::juce_wchar (' ') : c;
    }

    // One pass only halves a run of spaces, four becoming two, so it repeats.
    while (cleaned.contains ("  "))
        cleaned = cleaned.replace ("  ", " ");

    auto result = withoutTrailingDots (cleaned.trim());

    const auto reject = [&outError]
    {
        outError = presetNameUnusableMessage;
        return false;
    };

    if (result.isEmpty() || isReservedName (result))
        return reject();

    if (result.length() > maxPresetNameLength)
    {
        // The cut can leave a new space or dot at the end, so the name is cleaned and checked
        // again.
        result = withoutTrailingDots (result.substring (0, maxPresetNameLength));

        if (result.isEmpty() || isReservedName (result))
            return reject();
    }

    outName = result;
    return true;
}

bool presetNameRoundTrips (const juce::String& cleanedName)
{
    return cleanedName.isNotEmpty()
        && ! cleanedName.contains ("..")
        && ! cleanedName.endsWithIgnoreCase (".zav");
}

// The rules that turn a typed preset name into a file name, as one table.

#include <gtest/gtest.h>

#include "ui/presets/PresetNameRules.h"

namespace
{
// Both texts are compared in full, so rewording a message in the rules means changing it here too.
// The first belongs to input that is blank, the second to input that has characters but yields no
// usable name.
constexpr const char* empty = "Preset name cannot be empty.";
constexpr const char* unusable = "This preset name can't be used. Please choose another name.";

// Decoding as UTF-8 makes a multi-byte sequence count as one character: "\xc3\xa9" forty times is
// 40 code points in 80 bytes.
juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (juce::String::fromUTF8 (text), times);
}
}

TEST (PresetNameRules, CleansOrRejectsTypedNames)
{
    struct Case
    {
        juce::String input;
        juce::String name;   // empty when rejected
        const char* error;   // nullptr when accepted
    };

    // The rows also pin the order of the steps. "Pad.zav.zav" loses one extension only, and "Pad
    // .zav" loses the space that removing the extension leaves at the end. "CON" plus twenty " ."
    // and "x" is 44 code points; cut to 36 it ends in dots and spaces, and trimming those leaves
    // the reserved "CON".
    const std::vector<Case> cases {
        { "  My  Preset  ", "My Preset", nullptr },
        { "Lead: Vox/Dry?", "Lead Vox Dry", nullptr },
        { "a*b\"c<d>e|f\\g", "a b c d e f g", nullptr },
        { "A\tB", "A B", nullptr },
        { "A\nB\r\nC", "A B C", nullptr },
        { juce::String ("A") + juce::String::charToString (0x7f) + "B", "A B", nullptr },
        { "Pad.zav", "Pad", nullptr },
        { "Pad.ZAV", "Pad", nullptr },
        { "Pad .zav", "Pad", nullptr },
        { "Pad.zav.zav", "Pad.zav", nullptr },
        { ".zav", "", unusable },
        { "Pad...", "Pad", nullptr },
        { "Pad. . .", "Pad", nullptr },
        { "v1.2", "v1.2", nullptr },
        { ".hidden", ".hidden", nullptr },
        { juce::String::fromUTF8 ("Ch\xc3\xb6r \xe2\x9c\x93"), juce::String::fromUTF8 ("Ch\xc3\xb6r \xe2\x9c\x93"), nullptr },
        { "", "", empty },
        { "   ", "", empty },
        { "\t\n", "", empty },
        { "...", "", unusable },
        { "***", "", unusable },
        { " / ", "", unusable },
        { "con", "", unusable },
        { "Com1", "", unusable },
        { "lpt9.backup", "", unusable },
        { "Nul.x", "", unusable },
        { "AUX", "", unusable },
        { "prn.zav", "", unusable },
        { "COM0", "COM0", nullptr },
        { "COM10", "COM10", nullptr },
        { "CON1", "CON1", nullptr },
        { "Console", "Console", nullptr },
        { "CON .x", "CON .x", nullptr },
        // Length: 36 code points stay, more are cut; a cut ending in dots or spaces loses them.
        { repeated ("a", 36), repeated ("a", 36), nullptr },
        { repeated ("a", 40), repeated ("a", 36), nullptr },
        { repeated ("a", 35) + ".bcde", repeated ("a", 35), nullptr },
        { repeated ("a", 35) + " bcde", repeated ("a", 35), nullptr },
        { repeated ("\xc3\xa9", 40), repeated ("\xc3\xa9", 36), nullptr },
        { repeated ("\xf0\x9f\x8e\x9b", 37), repeated ("\xf0\x9f\x8e\x9b", 36), nullptr },
        // Only the cut reveals a device name, or leaves nothing.
        { "CON" + repeated (" .", 20) + "x", "", unusable },
        { repeated (". ", 20) + "x", "", unusable },
    };

    for (const auto& c : cases)
    {
        // Both outputs start with text, so a row fails unless the call overwrites them: the error
        // has to be cleared on success and the name on rejection.
        juce::String name ("stale"), error ("stale");
        const auto ok = sanitisePresetName (c.input, name, error);

        EXPECT_EQ (ok, c.error == nullptr) << "input '" << c.input << "'";
        EXPECT_EQ (name, c.name) << "input '" << c.input << "'";
        EXPECT_EQ (error, juce::String (c.error != nullptr ? c.error : "")) << "input '" << c.input << "'";
        // length() counts code points, not bytes, so 36 four-byte characters pass although they
        // take 144 bytes.
        EXPECT_LE (name.length(), 36);
    }
}

TEST (PresetNameRules, DeviceNamesAndRoundTrips)
{
    // The check expects upper case: "con" is not reserved here, though the table above rejects it
    // as a typed name, so folding the case is not this function's job.
    const std::vector<std::pair<const char*, bool>> devices {
        { "CON", true }, { "PRN", true }, { "AUX", true }, { "NUL", true }, { "COM1", true }, { "LPT9", true },
        { "con", false }, { "COM0", false }, { "COM10", false }, { "LPT", false }, { "COMX", false }, { "", false },
    };

    for (const auto& [name, reserved] : devices)
        EXPECT_EQ (isReservedDeviceName (name), reserved) << name;

    // Names the rules accept but that would not come back under the same name.
    const std::vector<std::pair<const char*, bool>> roundTrips {
        { "My Preset", true }, { ".hidden", true }, { "v1.2", true }, { "~home", true }, { "Pad.zavx", true },
        { "a..b", false }, { "..x", false }, { "Pad.zav", false }, { "Pad.ZAV", false }, { "Pad.Zav", false },
    };

    // A name fails when saving and reading it back would change it, as with a .zav ending in any
    // case. "Pad.zavx" passes because the ending must match exactly.
    for (const auto& [name, ok] : roundTrips)
        EXPECT_EQ (presetNameRoundTrips (name), ok) << name;
}

/*
 * Pins down what a host sees of the plugin's parameters, by comparing a newly built processor with
 * one hand-written table. A row's position is the parameter's host index, and the group test and
 * the slot test both address parameters through these positions. Adding, removing or moving a row
 * therefore also means adjusting the group bounds and the fixed indices further down. Further
 * tests check the choice names, the subdivision names and the lookup from ID to slot.
 */
#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"

namespace
{
// Decides which JUCE class a row must have and how much of its range is compared. Filter and
// number are both AudioParameterFloat, but the interval and skew are checked only for number.
enum class Kind { toggle, choice, number, filter };

struct ParameterCase
{
    const char* id;
    const char* name;
    Kind kind;
    // In real units, not normalised to 0..1. A skew of 1 is linear. An interval of 0 means no
    // grid, and then the default has to match almost exactly.
    float start, end, interval, skew;
    // Also in real units: 1 is on for a toggle, and for a choice it is the index, so 1 is
    // "Triangle" for waveformTwo.
    float defaultValue;
    const char* label;
    // The version hint given to JUCE. It is 0 for bypassOn and safeLimiterMode and 1 for the rest.
    int version;
};

// The host's view of every parameter, in host order. Filter ranges are custom (start and end only).
const ParameterCase parameterTable[] = {
    { "powerOne",        "One Power",           Kind::toggle, 0, 1, 0, 1, 1.0f,        "",   1 },
    { "phaseOne",        "One Phase",           Kind::toggle, 0, 1, 0, 1, 0.0f,        "",   1 },
    { "timeOne",         "One BPM",             Kind::toggle, 0, 1, 0, 1, 0.0f,        "",   1 },
    { "waveformOne",     "One Waveform",        Kind::choice, 0, 4, 0, 1, 0.0f,        "",   1 },
    { "orvelOne",        "One Orvel",           Kind::toggle, 0, 1, 0, 1, 1.0f,        "",   1 },
    { "rateOne",         "One Rate",            Kind::number, 0, 1, 0.0001f, 1, 0.1f,  "Hz", 1 },
    { "rateBpmOne",      "One BPM Subdivision", Kind::number, 0, 1, 0.0001f, 1, 0.6666667f, "", 1 },
    { "depthOne",        "One Depth",           Kind::number, 0, 1, 0.001f, 1, 1.0f,   "%",  1 },
    { "detuneOne",       "One Detune",          Kind::number, 0, 1, 0.001f, 1, 0.5f,   "%",  1 },
    { "reactOne",        "One Weave",           Kind::number, 0, 1, 0.001f, 1, 0.0f,   "%",  1 },
    { "spaceOne",        "One Space",           Kind::number, 0, 500, 0.1f, 0.35f, 5.0f, "ms", 1 },
    { "swirlOne",        "One Swirl",           Kind::number, 0, 1, 0.001f, 1, 0.1f,   "%",  1 },
    { "panOne",          "One Pan",             Kind::number, -1, 1, 0.001f, 1, 0.0f,  "%",  1 },
    { "levelOne",        "One Level",           Kind::number, -24, 24, 0.01f, 1, 0.0f, "dB", 1 },
    { "powerTwo",        "Two Power",           Kind::toggle, 0, 1, 0, 1, 1.0f,        "",   1 },
    { "phaseTwo",        "Two Phase",           Kind::toggle, 0, 1, 0, 1, 0.0f,        "",   1 },
    { "timeTwo",         "Two BPM",             Kind::toggle, 0, 1, 0, 1, 0.0f,        "",   1 },
    { "waveformTwo",     "Two Waveform",        Kind::choice, 0, 4, 0, 1, 1.0f,        "",   1 },
    { "orvelTwo",        "Two Orvel",           Kind::toggle, 0, 1, 0, 1, 0.0f,        "",   1 },
    { "rateTwo",         "Two Rate",            Kind::number, 0, 1, 0.0001f, 1, 0.46093976f, "Hz", 1 },
    { "rateBpmTwo",      "Two BPM Subdivision", Kind::number, 0, 1, 0.0001f, 1, 0.6666667f, "", 1 },
    { "depthTwo",        "Two Depth",           Kind::number, 0, 1, 0.001f, 1, 1.0f,   "%",  1 },
    { "detuneTwo",       "Two Detune",          Kind::number, 0, 1, 0.001f, 1, 0.5f,   "%",  1 },
    { "reactTwo",        "Two Weave",           Kind::number, 0, 1, 0.001f, 1, 0.0f,   "%",  1 },
    { "spaceTwo",        "Two Space",           Kind::number, 0, 500, 0.1f, 0.35f, 16.0f, "ms", 1 },
    { "swirlTwo",        "Two Swirl",           Kind::number, 0, 1, 0.001f, 1, 0.23f,  "%",  1 },
    { "panTwo",          "Two Pan",             Kind::number, -1, 1, 0.001f, 1, 0.0f,  "%",  1 },
    { "levelTwo",        "Two Level",           Kind::number, -24, 24, 0.01f, 1, 0.0f, "dB", 1 },
    { "bypassOn",        "Bypass",              Kind::toggle, 0, 1, 0, 1, 0.0f,        "",   0 },
    { "level",           "Level",               Kind::number, -24, 24, 0.01f, 1, 0.0f, "dB", 1 },
    { "mix",             "Mix",                 Kind::number, 0, 1, 0.001f, 1, 1.0f,   "%",  1 },
    { "depth",           "Depth",               Kind::number, -12, 12, 0.01f, 1, 0.0f, "dB", 1 },
    { "tilt",            "Tilt",                Kind::number, -12, 12, 0.01f, 1, 0.0f, "dB", 1 },
    { "sat",             "Saturation",          Kind::number, 0, 1, 0.001f, 1, 0.0f,   "%",  1 },
    { "width",           "Width",               Kind::number, 0, 2, 0.001f, 1, 1.0f,   "%",  1 },
    { "hpf",             "HPF",                 Kind::filter, 0, 20000, 0, 1, 0.0f,    "Hz", 1 },
    { "lpf",             "LPF",                 Kind::filter, 10, 20001, 0, 1, 20001.0f, "Hz", 1 },
    { "vintage",         "Vintage",             Kind::toggle, 0, 1, 0, 1, 0.0f,        "",   1 },
    { "safeLimiterMode", "Limiter Mode",        Kind::choice, 0, 2, 0, 1, 1.0f,        "",   0 },
};

// Members are built in order and destroyed in reverse, so JUCE is initialised before the processor
// exists and shut down after it has gone.
struct ParameterLayoutTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VortaneAudioProcessor processor;
};

// A parameter without an ID is left out, so the list comes out shorter and the comparison with the
// expected IDs fails.
juce::StringArray idsOf (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray ids;

    for (auto* parameter : parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    return ids;
}
}

TEST_F (ParameterLayoutTest, HostSeesTheParametersInOrder)
{
    const auto& parameters = processor.getParameters();
    // ASSERT stops the test here, because the loop below indexes both lists by the same position.
    // There are 39 rows.
    ASSERT_EQ (parameters.size(), (int) std::size (parameterTable));

    for (size_t i = 0; i < std::size (parameterTable); ++i)
    {
        const auto& expected = parameterTable[i];
        // The cast gives access to the ID and the range. A null result ends the test before it is
        // used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr) << expected.id;

        EXPECT_EQ (parameter->getParameterID(), expected.id) << "position " << i;
        EXPECT_EQ (parameter->getParameterIndex(), (int) i) << expected.id;
        // 100 characters is longer than each name in the table, so the full name is compared, not
        // a shortened one.
        EXPECT_EQ (parameter->getName (100), expected.name) << expected.id;
        EXPECT_EQ (parameter->getLabel(), expected.label) << expected.id;
        EXPECT_EQ (parameter->getVersionHint(), expected.version) << expected.id;
        EXPECT_TRUE (parameter->isAutomatable()) << expected.id;
        EXPECT_FALSE (parameter->isMetaParameter()) << expected.id;

        // The default is converted from normalised back to real units, which can round it to the
        // grid. For rateBpmOne, 0.6666667 on a grid of 0.0001 comes back as 0.6667, about 0.00003
        // away and within the half interval of 0.00005. Where the interval is 0, the tolerance
        // falls back to 0.000001.
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start) << expected.id;
        EXPECT_FLOAT_EQ (range.end, expected.end) << expected.id;
        // A host's reset to default lands on the range's interval grid.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue,
                     juce::jmax (expected.interval * 0.5f, 1.0e-6f)) << expected.id;

        switch (expected.kind)
        {
            case Kind::toggle: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr) << expected.id; break;
            case Kind::choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (parameter), nullptr) << expected.id; break;
            // The interval and skew in filter rows are placeholders, as the mapping belongs to the
            // custom range.
            case Kind::filter: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr) << expected.id; break;
            case Kind::number:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr) << expected.id;
                EXPECT_FLOAT_EQ (range.interval, expected.interval) << expected.id;
                // A skew below 1 gives more of the control's travel to low values. With 0.35, the
                // middle of the 0 to 500 ms space range is 500 * 0.5^(1 / 0.35), about 69 ms.
                EXPECT_FLOAT_EQ (range.skew, expected.skew) << expected.id;
                // A symmetric skew would bend the range outwards from its centre instead of
                // upwards from its start.
                EXPECT_FALSE (range.symmetricSkew) << expected.id;
                break;
        }
    }
}

TEST_F (ParameterLayoutTest, ChoicesAreNamedInIndexOrder)
{
    // A choice parameter's value is an index into its list, so reordering these names would change
    // what an existing value selects. The limiter's default of 1, for example, is "Safe".
    const juce::StringArray waveforms { "Sine", "Triangle", "Saw", "Square", "Random" };
    const juce::StringArray limiterModes { "Off", "Safe", "Aggro" };

    for (const auto* id : { "waveformOne", "waveformTwo" })
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, waveforms) << id;
    }

    auto* limiter = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("safeLimiterMode"));
    ASSERT_NE (limiter, nullptr);
    EXPECT_EQ (limiter->choices, limiterModes);
}

TEST_F (ParameterLayoutTest, GroupsHoldTheVoicesAndTheGlobalSection)
{
    // Each group is a run of rows in parameterTable: 0 to 13, 14 to 27 and 28 to 38. Together they
    // cover the table with no gap or overlap, so a new row shifts the bounds of its own group and
    // of those after it.
    struct GroupCase { const char* id; const char* name; int first, count; };
    const GroupCase groups[] = { { "one", "One", 0, 14 }, { "two", "Two", 14, 14 }, { "global", "Global", 28, 11 } };

    // False asks for direct children only, so a nested group would not be counted here.
    const auto subgroups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ (subgroups.size(), 3);
    EXPECT_TRUE (idsOf (processor.getParameterTree().getParameters (false)).isEmpty()) << "no parameter outside a group";

    for (int g = 0; g < 3; ++g)
    {
        const auto& expected = groups[g];
        const auto* group = subgroups[g];

        EXPECT_EQ (group->getID(), expected.id);
        EXPECT_EQ (group->getName(), expected.name);
        EXPECT_EQ (group->getSeparator(), "/");

        juce::StringArray expectedIds;

        for (int i = expected.first; i < expected.first + expected.count; ++i)
            expectedIds.add (parameterTable[i].id);

        // True includes parameters of nested groups. The order counts too, since the lists are
        // compared element by element.
        EXPECT_EQ (idsOf (group->getParameters (true)), expectedIds) << expected.id;
    }
}

TEST_F (ParameterLayoutTest, SlotTableIsTheLayoutWithoutBypass)
{
    // The 39 rows less bypassOn.
    ASSERT_EQ (slotParameterIds.size(), 38u);
    EXPECT_STREQ (slotParameterIds[4], "orvelOne");
    // bypassOn is row 28 of the layout, so slots before it keep their row number and later ones
    // move down by one: level goes from row 29 to slot 28, and safeLimiterMode from row 38 to slot
    // 37.
    EXPECT_STREQ (slotParameterIds[28], "level");
    EXPECT_STREQ (slotParameterIds[37], "safeLimiterMode");

    juce::StringArray layoutWithoutBypass;

    for (const auto& row : parameterTable)
        if (juce::String (row.id) != "bypassOn")
            layoutWithoutBypass.add (row.id);

    // Checks both directions, from slot to ID and from the ID back to the same slot.
    for (int i = 0; i < numSlotParameters; ++i)
    {
        EXPECT_EQ (juce::String (slotParameterIds[(size_t) i]), layoutWithoutBypass[i]) << i;
        EXPECT_EQ (indexOfSlotParameter (slotParameterIds[(size_t) i]), i);
    }

    // -1 means that the ID has no slot. The lookup is case sensitive, so "LEVEL" does not find
    // level.
    EXPECT_EQ (indexOfSlotParameter ("bypassOn"), -1);
    EXPECT_EQ (indexOfSlotParameter ("LEVEL"), -1);
    EXPECT_EQ (indexOfSlotParameter (""), -1);
}

TEST_F (ParameterLayoutTest, SubdivisionNamesMatchTheirIndices)
{
    // The 19 names have indices 0 to 18, so index 12 sits at 12 / 18 = 0.6666667, the default that
    // the table gives for both rateBpm parameters. Adding or removing a name would shift which
    // subdivision that value stands for.
    ASSERT_EQ (bpmSubdivisionNames.size(), 19u);
    EXPECT_STREQ (bpmSubdivisionNames.front(), "1/64");
    EXPECT_STREQ (bpmSubdivisionNames[9], "1/8");
    EXPECT_STREQ (bpmSubdivisionNames[12], "1/4");
    EXPECT_STREQ (bpmSubdivisionNames.back(), "2 Bars");

    // The default of both rateBpm parameters is index 12, "1/4".
    auto* rateBpm = processor.parameters.getParameter ("rateBpmOne");
    EXPECT_EQ (rateBpm->getText (rateBpm->getDefaultValue(), 0), "1/4");
}

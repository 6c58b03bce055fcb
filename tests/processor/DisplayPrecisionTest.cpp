/*
 * Checks that values count as equal when they would be displayed alike. The key tests convert
 * plain values directly, while the fixture tests build a processor, because quantising and
 * comparing normalised values need its parameter tree. Values are first moved to their display
 * step and then compared.
 */
#include "processor/DisplayPrecision.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
class DisplayPrecisionTest : public ProcessorTest {};

TEST (DisplayValueKey, FollowsEachKindsTextForm)
{
    struct Case { const char* id; double plain; double key; };

    // The halves show that ties go to the even number: 0.5 gives 0 and 1.5 gives 2. Beyond one end
    // of its range a filter gets the key -1 (hpf under 9.5, lpf from 20000.5), and at the other
    // end it is clamped. The mix value is scaled by 100 first, so 0.1236 becomes 12.4.
    const Case cases[] {
        { "hpf", 9.4, -1.0 },  { "hpf", 0.0, -1.0 },  { "hpf", 9.5, 10.0 },  { "hpf", 25000.0, 20000.0 },
        { "lpf", 20000.4, 20000.0 }, { "lpf", 20000.5, -1.0 }, { "lpf", 5.0, 10.0 },
        { "powerOne", 0.5, 0.0 }, { "powerOne", 1.5, 2.0 }, { "waveformTwo", 2.4, 2.0 },
        { "rateOne", 0.123456, 0.1235 }, { "levelOne", -3.004, -3.0 }, { "levelOne", -3.006, -3.01 },
        { "tilt", 0.04, 0.0 }, { "tilt", 0.06, 0.1 }, { "mix", 0.1234, 12.3 }, { "mix", 0.1236, 12.4 },
        { "bypassOn", 0.333, 0.33 }
    };

    for (const auto& c : cases)
        EXPECT_NEAR (DisplayPrecision::displayValueKey (c.id, c.plain), c.key, 1.0e-9) << c.id << " " << c.plain;
}

TEST (DisplayValueKey, PercentParametersAreExactlyThirteen)
{
    int count = 0;

    for (auto* id : slotParameterIds)
        count += DisplayPrecision::isPercentParameter (id) ? 1 : 0;

    EXPECT_EQ (count, 13);
    EXPECT_TRUE (DisplayPrecision::isPercentParameter ("width"));
    EXPECT_FALSE (DisplayPrecision::isPercentParameter ("levelOne"));
    EXPECT_FALSE (DisplayPrecision::isPercentParameter ("bypassOn"));
}

TEST_F (DisplayPrecisionTest, QuantiseClampsAndPassesUnknownIds)
{
    auto p = makeProcessor();
    const auto& tree = p->parameters;

    EXPECT_EQ (DisplayPrecision::quantiseToDisplayStep (tree, "mix", -0.5f), 0.0f);
    EXPECT_EQ (DisplayPrecision::quantiseToDisplayStep (tree, "mix", 1.5f), 1.0f);
    // NaN fails every ordered comparison, so it has to be turned into 0 on purpose.
    EXPECT_EQ (DisplayPrecision::quantiseToDisplayStep (tree, "mix", std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (DisplayPrecision::quantiseToDisplayStep (tree, "noSuchParameter", 0.3f), 0.3f);
    EXPECT_EQ (DisplayPrecision::quantiseToDisplayStep (tree, "noSuchParameter", 7.0f), 1.0f);
    // An unknown parameter has no display step, so closeness decides: a gap of 0.0000005 is equal,
    // one of 0.00001 is not.
    EXPECT_TRUE (DisplayPrecision::isSameDisplayValue (tree, "noSuchParameter", 0.3f, 0.3000005f));
    EXPECT_FALSE (DisplayPrecision::isSameDisplayValue (tree, "noSuchParameter", 0.3f, 0.30001f));
}

TEST_F (DisplayPrecisionTest, GlobalDepthComparesAtOneDecimal)
{
    auto p = makeProcessor();
    auto* depth = p->parameters.getParameter ("depth");
    const auto baseline = DisplayPrecision::quantiseToDisplayStep (p->parameters, "depth", depth->convertTo0to1 (0.0f));

    auto compare = [&] (float db)
    {
        const auto q = DisplayPrecision::quantiseToDisplayStep (p->parameters, "depth", depth->convertTo0to1 (db));
        return DisplayPrecision::isSameDisplayValue (p->parameters, "depth", q, baseline);
    };

    // At one decimal 0.04 shows as 0.0, like the baseline, while 0.05 already counts as another
    // value.
    EXPECT_TRUE (compare (0.04f));
    EXPECT_FALSE (compare (0.05f));
}

TEST_F (DisplayPrecisionTest, NeighbouringTempoDivisionsAlwaysDiffer)
{
    auto p = makeProcessor();

    for (int i = 0; i < numBpmSubdivisions - 1; ++i)
    {
        // Index 3 becomes 3/18, about 0.167, and index 4 about 0.222.
        const auto a = DisplayPrecision::quantiseToDisplayStep (p->parameters, "rateBpmOne", (float) i / 18.0f);
        const auto b = DisplayPrecision::quantiseToDisplayStep (p->parameters, "rateBpmOne", (float) (i + 1) / 18.0f);
        EXPECT_FALSE (DisplayPrecision::isSameDisplayValue (p->parameters, "rateBpmOne", a, b)) << i;
    }
}
}

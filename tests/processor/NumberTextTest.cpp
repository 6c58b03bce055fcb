#include "processor/NumberText.h"
#include "processor/SlotTree.h"
#include "tests/processor/ProcessorTestSupport.h"

namespace
{
TEST (NumberText, ReadsTheLeadingNumberLikeTheFramework)
{
    struct Case { const char* text; double value; };

    const Case cases[] {
        { "6.0", 6.0 }, { "  -2.5e1xyz", -25.0 }, { "+.5", 0.5 }, { "7.", 7.0 }, { "1e", 1.0 }, { "1e+", 1.0 },
        { "0x10", 0.0 }, { "abc", 0.0 }, { "", 0.0 }, { "1,5", 1.0 }, { "12e-1", 1.2 }
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (NumberText::leadingDouble (c.text), c.value) << c.text;

    EXPECT_TRUE (std::isnan (NumberText::leadingDouble ("nan")));
    EXPECT_EQ (NumberText::leadingDouble ("-inf"), -std::numeric_limits<double>::infinity());
}

TEST (NumberText, HugeExponentsAndLongNumbersStayHuge)
{
    const auto inf = std::numeric_limits<double>::infinity();

    EXPECT_EQ (NumberText::leadingDouble ("1e8888888888"), inf);
    EXPECT_EQ (NumberText::leadingDouble ("1e4294967297"), inf);
    EXPECT_EQ (NumberText::leadingDouble ("-1e-8888888888"), 0.0);
    EXPECT_EQ (NumberText::leadingDouble ("1" + juce::String::repeatedString ("0", 5000)), inf);
    EXPECT_DOUBLE_EQ (NumberText::leadingDouble ("0." + juce::String::repeatedString ("0", 5000) + "1e5000"), 0.1);

    // Such numbers are not finite, so a preset or state value holding one is refused.
    double value = 0.0;
    EXPECT_FALSE (parseStrictFloat ("1e4294967297", value));
    EXPECT_FALSE (parseStrictFloat ("9" + juce::String::repeatedString ("9", 2000), value));
    EXPECT_TRUE (parseStrictFloat ("1e-4294967297", value));
    EXPECT_EQ (value, 0.0);
}

TEST (NumberText, IgnoresTheCurrentCLocale)
{
    const auto* previous = std::setlocale (LC_NUMERIC, nullptr);
    const juce::String saved (previous != nullptr ? previous : "C");

    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps generates it)";

    EXPECT_DOUBLE_EQ (NumberText::leadingDouble ("0.25"), 0.25);
    std::setlocale (LC_NUMERIC, saved.toRawUTF8());
}
}

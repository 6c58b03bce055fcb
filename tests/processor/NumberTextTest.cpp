/*
 * Checks the conversion of text to double in NumberText::leadingDouble, and the stricter
 * parseStrictFloat, which can refuse a text. Fixed cases cover syntax and extreme exponents, then
 * thousands of generated numbers are compared bit by bit with the C library. The last tests bound
 * the memory allocations for very long text and show that the current C locale has no influence.
 */
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "processor/NumberText.h"
#include "processor/SlotTree.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/processor/ProcessorTestSupport.h"

namespace
{
TEST (NumberText, ReadsTheLeadingNumberLikeTheFramework)
{
    struct Case { const char* text; double value; };

    // Leading spaces are skipped and reading stops at the first character that does not fit, so "
    // -2.5e1xyz" is -25. An exponent mark without digits is dropped, "0x10" ends at the x and
    // gives 0 rather than 16, a comma ends the number, and text without a number gives 0.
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
    // 4294967297 is 2^32 + 1, so an exponent kept in 32 bits would wrap round to 1 and read as 10.
    EXPECT_EQ (NumberText::leadingDouble ("1e4294967297"), inf);
    // Negative zero compares equal to 0.0, so the sign is not checked here.
    EXPECT_EQ (NumberText::leadingDouble ("-1e-8888888888"), 0.0);
    EXPECT_EQ (NumberText::leadingDouble ("1" + juce::String::repeatedString ("0", 5000)), inf);
    // The digits alone mean 1e-5001, which the exponent brings back to 0.1. Giving up on either
    // part too early would end in zero or infinity.
    EXPECT_DOUBLE_EQ (NumberText::leadingDouble ("0." + juce::String::repeatedString ("0", 5000) + "1e5000"), 0.1);

    // Such numbers are not finite, so a preset or state value holding one is refused.
    double value = 0.0;
    EXPECT_FALSE (parseStrictFloat ("1e4294967297", value));
    EXPECT_FALSE (parseStrictFloat ("9" + juce::String::repeatedString ("9", 2000), value));
    // Underflow is accepted where overflow is refused, because zero is finite.
    EXPECT_TRUE (parseStrictFloat ("1e-4294967297", value));
    EXPECT_EQ (value, 0.0);
}

TEST (NumberText, ReadsEveryNumberAsTheCLibraryReadsAllItsDigits)
{
    // However many digits: the same double, correctly rounded, including numbers whose
    // rounding is decided past the first 767 significant digits.
    static const locale_t c = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    juce::Random random (35);
    const auto halfway = "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125";

    // The first two texts differ only in 100 zeros and a 1 at the end, which a reader that cuts
    // off late digits would miss. The third is 1.7e-901 and underflows to zero; the last is 1200
    // nines scaled to just under 1e20 in size.
    std::vector<std::string> texts { std::string (halfway) + "e-324", std::string (halfway) + std::string (100, '0') + "1e-324",
                                     "0." + std::string (900, '0') + "17", "-" + std::string (1200, '9') + "e-1180" };

    for (int i = 0; i < 3000; ++i)
    {
        std::string text = random.nextBool() ? "-" : "";
        const auto digits = 1 + random.nextInt (random.nextBool() ? 20 : 1500);
        // A point drawn at 0 or at digits is never written, so no text begins or ends with one.
        const auto point = random.nextInt (digits + 1);

        for (int d = 0; d < digits; ++d)
        {
            if (d == point && d > 0)
                text += '.';

            // Long runs of zeros or nines, or any digit.
            const auto kind = random.nextInt (3);
            text += kind == 0 ? '0' : kind == 1 ? '9' : (char) ('0' + random.nextInt (10));
        }

        // The exponent lies between -400 and 399. Half the time the digit count is taken off as
        // well, which brings long numbers back into the range of a double instead of leaving them
        // infinite.
        if (random.nextBool())
            text += "e" + std::to_string (random.nextInt (800) - 400 - (random.nextBool() ? digits : 0));

        texts.push_back (text);
    }

    for (const auto& text : texts)
    {
        const auto expected = strtod_l (text.c_str(), nullptr, c);
        const auto got = NumberText::leadingDouble (juce::String (text));
        // Comparing the bytes also tells -0.0 from 0.0, which == would not.
        EXPECT_EQ (std::memcmp (&got, &expected, sizeof (double)), 0) << text.substr (0, 60) << "... (" << text.size() << " characters): "
                                                                     << got << " against " << expected;
    }
}

TEST (NumberText, ReadsLongNumbersInOnePass)
{
    // Text as long as a preset may be: a few allocations whatever its length (the reader
    // used to grow its copy of the text a character at a time, copying it each time).
    for (const auto* digits : { "7", "0", "31" })
    {
        // Built before counting starts, so its own allocations are left out. "31" gives 60000
        // digits, the others 30000.
        const auto text = "1." + juce::String::repeatedString (digits, 30000) + "e-5";
        RealtimeGuard::clear();

        {
            const RealtimeGuard::Scope counting;
            NumberText::leadingDouble (text);
        }

        EXPECT_LE (RealtimeGuard::counts().allocations, 16u) << digits;
    }
}

TEST (NumberText, IgnoresTheCurrentCLocale)
{
    const auto* previous = std::setlocale (LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the text that previous points to.
    const juce::String saved (previous != nullptr ? previous : "C");

    // German writes a decimal comma, so a reader that followed the locale would stop at the point
    // and return 0. A failed setlocale changes nothing, so skipping here needs no restore.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps generates it)";

    // EXPECT rather than ASSERT, so the locale is restored even if this fails.
    EXPECT_DOUBLE_EQ (NumberText::leadingDouble ("0.25"), 0.25);
    std::setlocale (LC_NUMERIC, saved.toRawUTF8());
}
}

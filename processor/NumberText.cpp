#include "processor/NumberText.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#if JUCE_MAC
 #include <xlocale.h>
#endif

namespace NumberText
{
namespace
{
    /** More significant digits than can decide the rounding of any double (767 at most), so
        the digits after them count only as "some are not zero". */
    constexpr int maxSignificantDigits = 800;

    /** Far beyond the exponent of any double, and of any digit count the reader is given. */
    constexpr long long maxExponent = 100000000;

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    bool startsWithWord (juce::String::CharPointerType p, const char* word) noexcept
    {
        for (; *word != 0; ++word, ++p)
            if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) *word)
                return false;

        return true;
    }

    /** The digits of a decimal number, without its leading zeros and with at most
        maxSignificantDigits of them (a last "1" standing for any further digits that are not
        zero), and where its point lies: the value is 0.digits x 10^point. */
    struct Mantissa
    {
        std::string digits;
        long long point = 0;
        bool droppedNonZero = false;
        int count = 0;          // digits read, zeros included

        void add (juce::juce_wchar c, bool beforePoint)
        {
            ++count;

            if (digits.empty() && c == '0')
            {
                point -= beforePoint ? 0 : 1;
                return;
            }

            if (beforePoint)
                ++point;

            if ((int) digits.size() < maxSignificantDigits)
                digits.push_back ((char) c);
            else
                droppedNonZero = droppedNonZero || c != '0';
        }
    };

    /** The exponent's digits, saturated far beyond any double's range. */
    long long readExponent (juce::String::CharPointerType& p) noexcept
    {
        long long value = 0;

        for (; isDigit (*p); ++p)
            value = std::min (maxExponent, value * 10 + (long long) (*p - '0'));

        return value;
    }

    double toDouble (const std::string& text)
    {
       #if JUCE_WINDOWS
        static _locale_t locale = _create_locale (LC_ALL, "C");
        return _strtod_l (text.c_str(), nullptr, locale);
       #else
        static const locale_t locale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
        return strtod_l (text.c_str(), nullptr, locale);
       #endif
    }
}

double leadingDouble (const juce::String& text)
{
    // One pass over the text; the C library then reads a number of bounded length.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    if (startsWithWord (p, "nan"))
        return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();

    if (startsWithWord (p, "inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    Mantissa mantissa;

    for (; isDigit (*p); ++p)
        mantissa.add (*p, true);

    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            mantissa.add (*p, false);

    if (mantissa.count == 0)
        return 0.0;

    long long exponent = 0;

    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        const auto negativeExponent = *q == '-';

        if (*q == '-' || *q == '+')
            ++q;

        exponent = (negativeExponent ? -1 : 1) * readExponent (q);
    }

    if (mantissa.digits.empty())
        return negative ? -0.0 : 0.0;

    if (mantissa.droppedNonZero)
        mantissa.digits.push_back ('1');

    const auto number = std::string (negative ? "-0." : "0.") + mantissa.digits + "e"
                      + std::to_string (mantissa.point + exponent);
    return toDouble (number);
}
}

#include "processor/NumberText.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

#if JUCE_MAC
 #include <xlocale.h>
#endif

namespace NumberText
{
namespace
{
    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    bool startsWithWord (juce::String::CharPointerType p, const char* word) noexcept
    {
        for (; *word != 0; ++word, ++p)
            if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) *word)
                return false;

        return true;
    }

    /** The leading token in the framework's number grammar, as plain ASCII. */
    juce::String leadingToken (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        juce::String token;

        if (*p == '-' || *p == '+')
            token << (juce::juce_wchar) p.getAndAdvance();

        if (startsWithWord (p, "nan") || startsWithWord (p, "inf"))
            return token + juce::String (p).substring (0, 3);

        auto digits = 0;

        while (isDigit (*p))
        {
            token << (juce::juce_wchar) p.getAndAdvance();
            ++digits;
        }

        if (*p == '.')
        {
            token << (juce::juce_wchar) p.getAndAdvance();

            while (isDigit (*p))
            {
                token << (juce::juce_wchar) p.getAndAdvance();
                ++digits;
            }
        }

        if (digits == 0)
            return {};

        if (*p == 'e' || *p == 'E')
        {
            auto q = p + 1;
            juce::String exponent ("e");

            if (*q == '-' || *q == '+')
                exponent << (juce::juce_wchar) q.getAndAdvance();

            if (isDigit (*q))
            {
                while (isDigit (*q))
                    exponent << (juce::juce_wchar) q.getAndAdvance();

                token << exponent;
            }
        }

        return token;
    }

    double toDouble (const juce::String& token)
    {
       #if JUCE_WINDOWS
        static _locale_t locale = _create_locale (LC_ALL, "C");
        return _strtod_l (token.toRawUTF8(), nullptr, locale);
       #else
        static const locale_t locale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
        return strtod_l (token.toRawUTF8(), nullptr, locale);
       #endif
    }
}

double leadingDouble (const juce::String& text)
{
    const auto token = leadingToken (text);
    return token.isEmpty() ? 0.0 : toDouble (token);
}
}

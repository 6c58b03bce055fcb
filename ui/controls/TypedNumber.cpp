#include "ui/controls/TypedNumber.h"

#include <cfloat>
#include <cmath>

#include "processor/NumberText.h"

namespace
{
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
}

bool parseTypedNumber (const juce::String& text, double& result)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    int digits = 0;
    bool nonZeroDigit = false;

    const auto readDigits = [&]
    {
        while (isDigit (*p))
        {
            nonZeroDigit = nonZeroDigit || *p != '0';
            ++digits;
            ++p;
        }
    };

    readDigits();

    if (*p == '.')
    {
        ++p;
        readDigits();
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        if (! isDigit (*p))
            return false;

        while (isDigit (*p))
            ++p;
    }

    if (! p.findEndOfWhitespace().isEmpty())
        return false;

    // The grammar above is a subset of the reader's, so the reader converts all of it.
    const auto value = NumberText::leadingDouble (text);

    if (! std::isfinite (value))
        return false;

    // Below the normal range the conversion is out of range too (underflow).
    if (nonZeroDigit && std::abs (value) < DBL_MIN)
        return false;

    result = value;
    return true;
}

#pragma once

#include <juce_core/juce_core.h>

/** Reads numbers from text that comes from outside (files, state blobs).

    It reads what the framework's String::getDoubleValue reads (blanks, an
    optional sign, then "nan", "inf" or digits with an optional fraction and exponent) but
    converts with the C library in the C locale: the framework's reader overflows a signed
    int on a long exponent and misreads numbers of more than about a thousand digits.
    It reads the text once and hands the C library at most about 800 digits, keeping the
    correctly rounded result, so its time grows with the length of the text and no faster. */
namespace NumberText
{
    /** The leading number of the text, 0 when there is none. */
    double leadingDouble (const juce::String& text);
}

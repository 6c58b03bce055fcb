#pragma once

#include <juce_core/juce_core.h>

/** Reads a number the user typed, the same under every C locale: an optional sign, digits
    with an optional '.' fraction and an optional exponent, then nothing but white space.
    Leading white space is skipped. Anything else (a comma decimal, trailing letters, "nan",
    "inf", a value too large or too small for a double) is no number: false, result untouched. */
bool parseTypedNumber (const juce::String& text, double& result);

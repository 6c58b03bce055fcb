/*
 * Carries the tuning values to and from attributes of an XML element. One table ties each float's
 * attribute name to its field and range, and writing, reading and comparing all walk it, so a new
 * float needs a row there to be saved, clamped and compared. The two silk fields that are not
 * floats are handled by hand in each of the three.
 */
#include "processor/DevTuning.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "processor/NumberText.h"

namespace
{
    struct FloatField
    {
        const char* name;
        float DevTuning::* member;
        float minimum, maximum;
    };

    constexpr FloatField floatFields[] {
        { "attackMs",       &DevTuning::attackMs,       0.05f, 50.0f },
        { "ratio",          &DevTuning::ratio,          1.0f,  30.0f },
        { "kneeDb",         &DevTuning::kneeDb,         0.0f,  30.0f },
        { "rmsBlend",       &DevTuning::rmsBlend,       0.0f,  1.0f },
        { "outputTrimDb",   &DevTuning::outputTrimDb,   -24.0f, 24.0f },
        { "tamerAmount",    &DevTuning::tamerAmount,    0.0f,  100.0f },
        { "tamerSpeed",     &DevTuning::tamerSpeed,     0.0f,  100.0f },
        { "tamerSharpness", &DevTuning::tamerSharpness, 0.0f,  100.0f },
        { "silkDriveDb",    &DevTuning::silkDriveDb,    0.0f,  24.0f },
        { "silkMix",        &DevTuning::silkMix,        0.0f,  100.0f }
    };

    /** The C library's atoi, without its undefined behaviour on overflow. */
    int integerAttribute (const juce::XmlElement& element, const char* name)
    {
        // Text without a leading number gives 0, and 99999999999 is clamped to 2147483647 rather
        // than wrapping in the cast.
        const auto value = std::strtoll (element.getStringAttribute (name).toRawUTF8(), nullptr, 10);
        return (int) juce::jlimit ((long long) std::numeric_limits<int>::min(), (long long) std::numeric_limits<int>::max(), value);
    }
}

void DevTuning::writeTo (juce::XmlElement& element) const
{
    for (const auto& field : floatFields)
        element.setAttribute (field.name, (double) (this->*field.member));

    element.setAttribute ("silkMode", silkMode);
    element.setAttribute ("silkContain", silkContain ? 1 : 0);
}

void DevTuning::readFrom (const juce::XmlElement& element)
{
    for (const auto& field : floatFields)
    {
        // An absent attribute leaves the current value, which still goes through the NaN test and
        // the clamp.
        auto value = (double) (this->*field.member);

        if (element.hasAttribute (field.name))
            value = NumberText::leadingDouble (element.getStringAttribute (field.name));

        // Must come before the clamp, whose comparisons are all false for NaN and would let it
        // through. A NaN attackMs becomes 0, then 0.05.
        if (std::isnan (value))
            value = 0.0;

        this->*field.member = (float) juce::jlimit ((double) field.minimum, (double) field.maximum, value);
    }

    // Any positive number means 1, so 7 reads as 1 and -3 as 0.
    if (element.hasAttribute ("silkMode"))
        silkMode = integerAttribute (element, "silkMode") > 0 ? 1 : 0;
    else
        silkMode = silkMode > 0 ? 1 : 0;

    if (element.hasAttribute ("silkContain"))
        silkContain = integerAttribute (element, "silkContain") != 0;
}

bool DevTuning::operator== (const DevTuning& other) const noexcept
{
    for (const auto& field : floatFields)
        if (this->*field.member != other.*field.member)
            return false;

    return silkMode == other.silkMode && silkContain == other.silkContain;
}

/*
 * Puts slot parameter values on the grid of their displayed text. kindOf turns a parameter's place
 * in the slot order into a Kind, and that picks the step. quantiseToDisplayStep moves a normalised
 * value onto the grid, while displayValueKey gives a plain value a number to compare, and
 * isSameDisplayValue compares two such keys. The steps appear in both snappedPlain and
 * displayValueKey, so a change to one must be matched in the other.
 */
#include "processor/DisplayPrecision.h"

#include <cmath>

#include "processor/ParameterIds.h"

namespace DisplayPrecision
{
namespace
{
    enum class Kind { switchOrChoice, rate, level, tenth, percent, highPass, lowPass, other };

    // Entries follow the slot parameter order: two runs of 14, then the 10 global ones. Index 21
    // is 21 % 14 = 7, a percent; index 30 is globalKinds[2], a tenth.
    constexpr Kind voiceKinds[] {
        Kind::switchOrChoice, Kind::switchOrChoice, Kind::switchOrChoice, Kind::switchOrChoice, Kind::switchOrChoice,
        Kind::rate, Kind::rate, Kind::percent, Kind::percent, Kind::percent, Kind::tenth, Kind::percent,
        Kind::percent, Kind::level
    };

    constexpr Kind globalKinds[] {
        Kind::level, Kind::percent, Kind::tenth, Kind::tenth, Kind::percent, Kind::percent,
        Kind::highPass, Kind::lowPass, Kind::switchOrChoice, Kind::switchOrChoice
    };

    static_assert (std::size (voiceKinds) == voiceParameterBaseNames.size());
    // The sizes must add up to 2 * 14 + 10 = 38. This catches a missing entry but not two in the
    // wrong order.
    static_assert (2 * std::size (voiceKinds) + std::size (globalKinds) == (size_t) numSlotParameters);

    Kind kindOf (const juce::String& parameterId) noexcept
    {
        constexpr auto perVoice = (int) std::size (voiceKinds);
        const auto index = indexOfSlotParameter (parameterId);

        if (index < 0)
            return Kind::other;

        if (index < 2 * perVoice)
            return voiceKinds[index % perVoice];

        return globalKinds[index - 2 * perVoice];
    }

    double roundHalfAway (double x) noexcept { return std::round (x); }
    double roundHalfEven (double x) noexcept { return std::nearbyint (x); }

    /** k = round (plain / step); key = (k * step * scale, halves to even) / scale. */
    double steppedKey (double plain, double step, double scale) noexcept
    {
        // The second rounding removes the binary error of k * step, so the key is the decimal on
        // show: 3.14159 with step 0.01 and scale 100 has k = 314 and key 3.14.
        const auto k = roundHalfAway (plain / step);
        return roundHalfEven (k * step * scale) / scale;
    }

    double highPassFrequency (double plain) noexcept
    {
        // Rounding comes before the test: 9.6 becomes 10 and is kept, while 9.4 becomes 9 and
        // falls to 0.
        const auto f = (double) std::round ((float) plain);
        return f < 10.0 ? 0.0 : juce::jmin (f, 20000.0);
    }

    double lowPassFrequency (double plain) noexcept
    {
        // 20000.4 rounds to 20000 and is kept, but 20000.6 rounds to 20001, the end position above
        // the frequencies.
        const auto f = (double) std::round ((float) plain);
        return f > 20000.0 ? 20001.0 : juce::jmax (f, 10.0);
    }

    double snappedPlain (Kind kind, double plain) noexcept
    {
        switch (kind)
        {
            case Kind::switchOrChoice: return roundHalfAway (plain);
            case Kind::rate:           return roundHalfAway (plain / 0.0001) * 0.0001;
            case Kind::level:          return roundHalfAway (plain / 0.01) * 0.01;
            case Kind::tenth:          return roundHalfAway (plain / 0.1) * 0.1;
            // The plain value is a fraction: 0.4567 snaps to 0.457, for which displayValueKey
            // gives 45.7.
            case Kind::percent:        return roundHalfAway (plain / 0.001) * 0.001;
            case Kind::highPass:       return highPassFrequency (plain);
            case Kind::lowPass:        return lowPassFrequency (plain);
            case Kind::other:          break;
        }

        return roundHalfAway (plain / 0.01) * 0.01;
    }

    float finiteUnit (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
    }
}

bool isPercentParameter (const juce::String& parameterId) noexcept
{
    return kindOf (parameterId) == Kind::percent;
}

double displayValueKey (const juce::String& parameterId, double plain) noexcept
{
    switch (kindOf (parameterId))
    {
        case Kind::switchOrChoice: return roundHalfEven (plain);
        case Kind::rate:           return steppedKey (plain, 0.0001, 10000.0);
        case Kind::level:          return steppedKey (plain, 0.01, 100.0);
        case Kind::tenth:          return steppedKey (plain, 0.1, 10.0);
        case Kind::percent:        return steppedKey (plain * 100.0, 0.1, 10.0);

        case Kind::highPass:
        {
            const auto f = highPassFrequency (plain);
            // The end position gets -1, which no frequency key can equal.
            return f <= 0.0 ? -1.0 : f;
        }

        case Kind::lowPass:
        {
            const auto f = lowPassFrequency (plain);
            return f >= 20001.0 ? -1.0 : f;
        }

        case Kind::other: break;
    }

    return roundHalfEven (plain * 100.0) / 100.0;
}

float quantiseToDisplayStep (const juce::AudioProcessorValueTreeState& parameters,
                             const juce::String& parameterId, float normalised) noexcept
{
    const auto v = finiteUnit (normalised);
    auto* parameter = parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return v;

    const auto& range = parameter->getNormalisableRange();
    const auto plain = (double) range.convertFrom0to1 (v);
    // The nearest step can lie outside a range whose end is not on the grid, so it is clamped
    // before mapping back.
    const auto snapped = juce::jlimit ((double) range.start, (double) range.end, snappedPlain (kindOf (parameterId), plain));

    return finiteUnit (range.convertTo0to1 ((float) snapped));
}

bool isSameDisplayValue (const juce::AudioProcessorValueTreeState& parameters,
                         const juce::String& parameterId, float a, float b) noexcept
{
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        return displayValueKey (parameterId, range.convertFrom0to1 (finiteUnit (a)))
            == displayValueKey (parameterId, range.convertFrom0to1 (finiteUnit (b)));
    }

    // An unknown ID has no step, so the two values are compared directly.
    return std::abs (a - b) <= 1.0e-6f;
}
}

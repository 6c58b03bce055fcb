/*
 * Computes the coefficients of second-order shelf and peak filters from an angle, a Q and an
 * amplitude. A caller gets the angle from omega and the amplitude from one of the amplitude
 * functions, then a design function works out six terms and assign scales them into an existing
 * object. Only makeUnity allocates.
 */
#include "tests/engine/globalreference/CookbookBiquad.h"
#include "engine/ExactMath.h"

#include <algorithm>
#include <cmath>

using namespace vortane::engine;

namespace globalreference
{
namespace CookbookBiquad
{
Coefficients::Ptr makeUnity()
{
    // The six-term constructor stores five values, the size that assign requires of its target.
    return new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

float limitCutoff (float frequency, float limit, float sampleRate) noexcept
{
    // At 44100 Hz a limit of 20000 becomes 19845; at 48000 Hz it stays 20000.
    return std::min (frequency, std::min (limit, 0.45f * std::max (1.0f, sampleRate)));
}

void assign (Coefficients& target, float b0, float b1, float b2, float a0, float a1, float a2) noexcept
{
    // On a wrong size or a zero a0 the target keeps its old design.
    if (target.coefficients.size() != 5 || a0 == 0.0f)
        return;

    const auto inv = 1.0f / a0;
    auto* c = target.getRawCoefficients();
    c[0] = b0 * inv;
    c[1] = b1 * inv;
    c[2] = b2 * inv;
    c[3] = a1 * inv;
    c[4] = a2 * inv;
}

// A is the square root of the gain: the shelf reaches A * A at 0 Hz and 1 at half the sample rate.
// With A = 1 both halves are equal and the filter is flat.
void lowShelf (Coefficients& target, float w, float q, float A) noexcept
{
    const auto cs = ExactMath::cos (w);
    const auto alpha = ExactMath::sin (w) / (2.0f * q);
    const auto twoRootAAlpha = 2.0f * std::sqrt (A) * alpha;

    assign (target,
            A * ((A + 1.0f) - (A - 1.0f) * cs + twoRootAAlpha),
            2.0f * A * ((A - 1.0f) - (A + 1.0f) * cs),
            A * ((A + 1.0f) - (A - 1.0f) * cs - twoRootAAlpha),
            (A + 1.0f) + (A - 1.0f) * cs + twoRootAAlpha,
            -2.0f * ((A - 1.0f) + (A + 1.0f) * cs),
            (A + 1.0f) + (A - 1.0f) * cs - twoRootAAlpha);
}

void highShelf (Coefficients& target, float w, float q, float A) noexcept
{
    const auto cs = ExactMath::cos (w);
    const auto alpha = ExactMath::sin (w) / (2.0f * q);
    const auto twoRootAAlpha = 2.0f * std::sqrt (A) * alpha;

    assign (target,
            A * ((A + 1.0f) + (A - 1.0f) * cs + twoRootAAlpha),
            -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs),
            A * ((A + 1.0f) + (A - 1.0f) * cs - twoRootAAlpha),
            (A + 1.0f) - (A - 1.0f) * cs + twoRootAAlpha,
            2.0f * ((A - 1.0f) - (A + 1.0f) * cs),
            (A + 1.0f) - (A - 1.0f) * cs - twoRootAAlpha);
}

// The gain at w is A * A. A divides here, so it may not be 0.
void peaking (Coefficients& target, float w, float q, float A) noexcept
{
    const auto cs = ExactMath::cos (w);
    const auto alpha = ExactMath::sin (w) / (2.0f * q);

    assign (target,
            1.0f + alpha * A,
            -2.0f * cs,
            1.0f - alpha * A,
            1.0f + alpha / A,
            -2.0f * cs,
            1.0f - alpha / A);
}

float amplitudeForDb (float gainDb) noexcept
{
    // 12 dB is a gain of about 3.98, so A is about 2; the floor keeps A above 0.
    return std::sqrt (std::max (1.0e-15f, ExactMath::decibelsToGain (gainDb)));
}

float amplitudeForGain (float gain) noexcept
{
    return std::sqrt (std::max (1.0e-15f, gain));
}

float omega (float frequency, float sampleRate) noexcept
{
    const auto fs = std::max (1.0f, sampleRate);
    // The frequency serves as its own limit, so only the 0.45 rule acts and the angle stays below
    // pi.
    return juce::MathConstants<float>::twoPi * limitCutoff (frequency, frequency, fs) / fs;
}
}
} // namespace globalreference

// Filter design for the tone stages (see the header). Design code only, no fast path.

#include "engine/CookbookBiquad.h"

#include <algorithm>
#include <cmath>
#include "engine/ExactMath.h"
#include "engine/EngineTarget.h"

// Turns a frequency, a Q and an amplitude into five biquad coefficients normalised to an a0 of 1.
// omega and the amplitude functions prepare the w and A that the shelves and the peaking filter
// take, and those designs pass six raw terms on to assign. The bilinear designs take the frequency
// itself and write their five values directly. No state is kept between calls.
VORTANE_TARGET_BEGIN

namespace CookbookBiquad
{
Coefficients::Ptr makeUnity()
{
    // The constructor divides by a0 and stores the other five, giving the size of 5 that the
    // overloads for Coefficients check.
    return new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

float limitCutoff (float frequency, float limit, float sampleRate) noexcept
{
    // With a limit of 20000, the limit decides at 48000 Hz (0.45 x rate is 21600), but at 44100 Hz
    // the cap of 19845 does.
    return std::min (frequency, std::min (limit, 0.45f * std::max (1.0f, sampleRate)));
}

void assign (Coefficients& target, float b0, float b1, float b2, float a0, float a1, float a2) noexcept
{
    if (target.coefficients.size() == 5)
        assign (target.getRawCoefficients(), b0, b1, b2, a0, a1, a2);
}

void assign (float* c, float b0, float b1, float b2, float a0, float a1, float a2) noexcept
{
    // An a0 of 0 leaves the previous coefficients in place instead of filling them with infinities
    // or NaN.
    if (a0 == 0.0f)
        return;

    const auto inv = 1.0f / a0;
    c[0] = b0 * inv;
    c[1] = b1 * inv;
    c[2] = b2 * inv;
    c[3] = a1 * inv;
    c[4] = a2 * inv;
}

void lowShelf (Coefficients& target, float w, float q, float A) noexcept
{
    if (target.coefficients.size() == 5)
        lowShelf (target.getRawCoefficients(), w, q, A);
}

void lowShelf (float* target, float w, float q, float A) noexcept
{
    const auto sc = ExactMath::sinCos (w);
    const auto cs = sc.cos;
    const auto alpha = sc.sin / (2.0f * q);
    // q must not be 0. With A at 1 the numerator equals the denominator, so the shelf passes the
    // signal unchanged.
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
    if (target.coefficients.size() == 5)
        highShelf (target.getRawCoefficients(), w, q, A);
}

void highShelf (float* target, float w, float q, float A) noexcept
{
    const auto sc = ExactMath::sinCos (w);
    const auto cs = sc.cos;
    const auto alpha = sc.sin / (2.0f * q);
    const auto twoRootAAlpha = 2.0f * std::sqrt (A) * alpha;

    // These are the low shelf's terms mirrored in frequency: cs changes sign throughout, and b1
    // and a1 are negated.
    assign (target,
            A * ((A + 1.0f) + (A - 1.0f) * cs + twoRootAAlpha),
            -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs),
            A * ((A + 1.0f) + (A - 1.0f) * cs - twoRootAAlpha),
            (A + 1.0f) - (A - 1.0f) * cs + twoRootAAlpha,
            2.0f * ((A - 1.0f) - (A + 1.0f) * cs),
            (A + 1.0f) - (A - 1.0f) * cs - twoRootAAlpha);
}

void peaking (Coefficients& target, float w, float q, float A) noexcept
{
    const auto sc = ExactMath::sinCos (w);
    const auto cs = sc.cos;
    const auto alpha = sc.sin / (2.0f * q);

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
    // 20 dB is a gain of 10, so A is about 3.162. The floor keeps A above 0, since peaking divides
    // by it.
    return std::sqrt (std::max (1.0e-15f, ExactMath::decibelsToGain (gainDb)));
}

float amplitudeForGain (float gain) noexcept
{
    return std::sqrt (std::max (1.0e-15f, gain));
}

float omega (float frequency, float sampleRate) noexcept
{
    const auto fs = std::max (1.0f, sampleRate);
    // Passing the frequency as its own limit leaves only the 0.45 cap: 30000 at 48000 Hz becomes
    // 21600, about 2.83 radians.
    return juce::MathConstants<float>::twoPi * limitCutoff (frequency, frequency, fs) / fs;
}

void bilinearHighPass (float* c, double sampleRate, float frequency, float q) noexcept
{
    // The frequency is not clamped here, so it must stay below half the rate. At a quarter of the
    // rate n is 1 and c[3] becomes 0.
    const auto n = ExactMath::tan (juce::MathConstants<float>::pi * frequency / (float) sampleRate);
    const auto nSquared = n * n;
    const auto c1 = 1.0f / (1.0f + (1.0f / q) * n + nSquared);
    c[0] = c1;
    c[1] = c1 * -2.0f;
    c[2] = c1;
    c[3] = c1 * 2.0f * (nSquared - 1.0f);
    c[4] = c1 * (1.0f - (1.0f / q) * n + nSquared);
}

void bilinearLowPass (float* c, double sampleRate, float frequency, float q) noexcept
{
    // The reciprocal tangent also needs a frequency above 0.
    const auto n = 1.0f / ExactMath::tan (juce::MathConstants<float>::pi * frequency / (float) sampleRate);
    const auto nSquared = n * n;
    const auto c1 = 1.0f / (1.0f + (1.0f / q) * n + nSquared);
    c[0] = c1;
    c[1] = c1 * 2.0f;
    c[2] = c1;
    c[3] = c1 * 2.0f * (1.0f - nSquared);
    c[4] = c1 * (1.0f - (1.0f / q) * n + nSquared);
}
}

VORTANE_TARGET_END

/*
 * Compares exactFloor with std::floor bit for bit, first on chosen edge values, then on 200000
 * pseudo-random floats whose mismatches are only counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <juce_core/juce_core.h>

#include "engine/ExactFloor.h"

using namespace vortane::engine;

namespace
{
bool sameBits (float a, float b)
{
    // Comparing bytes tells -0 from +0, which == would not; two NaNs match whatever their
    // payloads.
    return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b));
}
}

TEST (ExactFloor, GivesTheSameBitsAsTheLibraryFloor)
{
    // From 8388608 (2^23) up a float has no fraction bits; 3.0e9 is past the range of a 32-bit
    // int.
    const float edges[] = {
        0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.99999994f, -0.99999994f, 1.0e-30f, -1.0e-30f,
        2.5f, -2.5f, 8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f, 16777217.0f, 3.0e9f, -3.0e9f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
    };

    for (auto x : edges)
        EXPECT_TRUE (sameBits (std::floor (x), exactFloor (x))) << x;

    juce::Random random (9);
    int mismatches = 0;

    for (int i = 0; i < 200000; ++i)
    {
        // The exponent runs from -16 to 23, so small magnitudes are met as well as those up to
        // 2^23.
        const auto scale = std::pow (2.0f, (float) random.nextInt (40) - 16.0f);
        const auto x = (2.0f * random.nextFloat() - 1.0f) * scale;
        mismatches += sameBits (std::floor (x), exactFloor (x)) ? 0 : 1;
    }

    EXPECT_EQ (0, mismatches);
}

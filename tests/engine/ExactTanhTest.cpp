#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/ExactTanh.h"

namespace
{
using FloatBits::fromBits;
using FloatBits::sameBits;
}

// Every float was compared once by a separate exhaustive run; here a spread of bit patterns
// covers each range of the algorithm, both signs, NaN and the infinities.
TEST (ExactTanh, MatchesTheLibraryForSpreadBitPatterns)
{
    std::vector<float> in;
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 3001)
        in.push_back (fromBits ((uint32_t) bits));

    for (const auto x : { 0.0f, -0.0f, 1.0f, -1.0f, 22.0f, -22.0f, 0.34657359f, 1.03972077f, 8.8f, 9.0f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(), 1.0e-9f, -3.0e-8f })
        in.push_back (x);

    std::vector<float> out (in.size());
    ExactTanh::process (in.data(), out.data(), (int) in.size());

    int mismatches = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (! sameBits (out[i], std::tanh (in[i])))
            if (++mismatches < 5)
                ADD_FAILURE() << "tanh (" << in[i] << ") gives " << out[i] << ", not " << std::tanh (in[i]);

    EXPECT_EQ (0, mismatches);
}

TEST (ExactTanh, HandlesEveryLengthInPlace)
{
    for (int n = 0; n <= 9; ++n)
    {
        std::vector<float> v ((size_t) n + 1, 7.0f);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) i * 0.37f - 1.2f;

        if (n > 2)
            v[2] = std::numeric_limits<float>::quiet_NaN();

        const auto original = v;
        ExactTanh::process (v.data(), v.data(), n);

        for (int i = 0; i < n; ++i)
            EXPECT_TRUE (sameBits (v[(size_t) i], std::tanh (original[(size_t) i]))) << n << " " << i;

        EXPECT_EQ (7.0f, v[(size_t) n]) << "wrote past the end for length " << n;
    }
}

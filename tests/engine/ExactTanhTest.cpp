#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/EngineDispatch.h"
#include "engine/ExactTanh.h"

namespace
{
using FloatBits::fromBits;
using FloatBits::sameBits;

/** A copy of ExactTanh::process; it returns how many values went eight at a time. */
struct Copy
{
    const char* name;
    int (*process) (const float*, float*, int) noexcept;
    bool takesEights;

    /** How many values go eight at a time: the whole eights before the first non-finite value. */
    int expectedEights (const std::vector<float>& in, int n) const
    {
        int finite = 0;
        while (finite < n && std::isfinite (in[(size_t) finite]))
            ++finite;

        return takesEights ? (finite / 8) * 8 : 0;
    }
};

/** The copies this machine runs: four lanes plainly, eight (then four) in the AVX2 copy. */
std::vector<Copy> copies()
{
    const auto plain = [] (const float* in, float* out, int n) noexcept
    {
        ExactTanh::process (in, out, n);
        return 0;
    };

    std::vector<Copy> result { { "plain", plain, false } };

    if (EngineDispatch::avx2Available())
        result.push_back ({ "avx2", EngineDispatch::processTanhInAvx2Copy, true });

    return result;
}

uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** Finite floats: a spread over every bit pattern, and all patterns within 300 steps of each
    magnitude where the kernel changes steps, both signs. */
std::vector<float> finiteCases()
{
    std::vector<float> cases;

    for (uint64_t bits = 0; bits < (1ull << 32); bits += 3001)
        if (std::isfinite (fromBits ((uint32_t) bits)))
            cases.push_back (fromBits ((uint32_t) bits));

    const auto ln2 = 0.693147181f;

    // Zero, the smallest normal, x (1 + x) below 2^-55, expm1 (u) = u below |u| = 2^-25, its
    // reduction from 0.5 ln2 and k = +-1 up to 1.5 ln2 (|u| = 2|x|), k = -3 from 2.5 ln2, the
    // two ways below 1 and from 1, k = 23 and k = 57 (22.5 and 56.5 ln2), 1 from 22, the largest.
    for (const auto edge : { 0.0f, std::numeric_limits<float>::min(), 0x1p-55f, 0x1p-26f, 0.25f * ln2,
                             0.75f * ln2, 1.25f * ln2, 1.0f, 11.25f * ln2, 28.25f * ln2, 22.0f,
                             std::numeric_limits<float>::max() })
    {
        for (int64_t step = -300; step <= 300; ++step)
        {
            const auto bits = (int64_t) bitsOf (edge) + step;

            for (const uint32_t sign : { 0u, 0x80000000u })
                if (bits >= 0 && bits < 0x7f800000)
                    cases.push_back (fromBits ((uint32_t) bits | sign));
        }
    }

    return cases;
}

/** Runs copy over in (out of place) and reports the values that differ from std::tanh. */
void expectLibraryResults (const Copy& copy, const std::vector<float>& in, const char* layout)
{
    std::vector<float> out (in.size());
    EXPECT_EQ (copy.expectedEights (in, (int) in.size()), copy.process (in.data(), out.data(), (int) in.size()))
        << copy.name << ", " << layout << ": values taken eight at a time";

    int mismatches = 0;

    for (size_t i = 0; i < in.size(); ++i)
        if (! sameBits (out[i], std::tanh (in[i])))
            if (++mismatches <= 4)
                ADD_FAILURE() << copy.name << ", " << layout << ": tanh (" << in[i] << ", bits 0x" << std::hex
                              << bitsOf (in[i]) << std::dec << ") gives " << out[i] << ", not " << std::tanh (in[i]);

    EXPECT_EQ (0, mismatches) << copy.name << ", " << layout;
}
}

// Every float was compared once by a separate exhaustive run. Here each case runs in groups as
// listed (neighbours mostly on the same side of 1, so groups below 1 take the short way), each
// beside a 1.5 (every group the long way), and both again behind a NaN: the AVX2 copy's eights
// stop at the first group with a non-finite value and leave the rest to its fours.
TEST (ExactTanh, EveryPathMatchesTheLibrary)
{
    const auto cases = finiteCases();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto& copy : copies())
    {
        for (const bool afterNaN : { false, true })
        {
            std::vector<float> grouped, mixed;

            if (afterNaN)
            {
                grouped.push_back (nan);
                mixed.push_back (nan);
            }

            for (const auto x : cases)
            {
                grouped.push_back (x);
                mixed.push_back (x);
                mixed.push_back (1.5f);
            }

            expectLibraryResults (copy, grouped, afterNaN ? "grouped, after a NaN" : "grouped");
            expectLibraryResults (copy, mixed, afterNaN ? "beside 1.5, after a NaN" : "beside 1.5");
        }
    }
}

// Every length through the eights, the fours and the padded last group, in place, with a value
// left to the library nowhere, first, in the middle or last.
TEST (ExactTanh, HandlesEveryLengthInPlace)
{
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };

    for (const auto& copy : copies())
    {
        for (int n = 0; n <= 40; ++n)
        {
            for (const int special : { -1, 0, n / 2, n - 1 })
            {
                std::vector<float> v ((size_t) n + 1, 7.0f);
                for (int i = 0; i < n; ++i)
                    v[(size_t) i] = (float) i * 0.37f - 1.2f;

                if (special >= 0 && special < n)
                    v[(size_t) special] = specials[n % 3];

                const auto original = v;
                EXPECT_EQ (copy.expectedEights (original, n), copy.process (v.data(), v.data(), n))
                    << copy.name << ", length " << n << ", special at " << special << ": values taken eight at a time";

                for (int i = 0; i < n; ++i)
                    EXPECT_TRUE (sameBits (v[(size_t) i], std::tanh (original[(size_t) i])))
                        << copy.name << ", length " << n << ", special at " << special << ": value " << i;

                EXPECT_EQ (7.0f, v[(size_t) n]) << copy.name << " wrote past the end for length " << n;
            }
        }
    }
}

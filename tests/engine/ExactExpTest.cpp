#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/ExactExp.h"

namespace
{
using FloatBits::fromBits;
using FloatBits::sameBits;

/** The edges of the algorithm's range and of the float format. */
std::vector<float> edgeInputs()
{
    return { 0.0f, -0.0f, 0x1.04845ep+5f, -0x1.f8cbb2p+5f, 87.99999f, 88.0f, -88.0f, 88.7f, -103.9f, -104.0f,
             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
             std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() };
}

long long countMismatches (void (*function) (const float*, float*, int), const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    function (in.data(), out.data(), (int) in.size());

    long long mismatches = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (! sameBits (out[i], std::exp (in[i])))
            if (++mismatches < 5)
                ADD_FAILURE() << "exp (" << in[i] << ") gives " << out[i] << ", not " << std::exp (in[i]);

    return mismatches;
}

/** countMismatches over the floats with bit patterns first, first + step, ... up to last, both
    signs, a chunk at a time. */
long long countMismatchesOver (void (*function) (const float*, float*, int), uint32_t first, uint32_t last, uint32_t step)
{
    std::vector<float> chunk;
    long long mismatches = 0;

    for (uint64_t bits = first; bits <= last; bits += step)
    {
        chunk.push_back (fromBits ((uint32_t) bits));
        chunk.push_back (-fromBits ((uint32_t) bits));

        if (chunk.size() >= (1u << 20) || bits + step > last)
        {
            mismatches += countMismatches (function, chunk);
            chunk.clear();
        }
    }

    return mismatches;
}
}

// Every float was compared once by a separate exhaustive run, with each of the library's two
// builds (they differ at two arguments only, 0x1.04845ep+5 and -0x1.f8cbb2p+5). Here: every
// float of the weave network's range (|x| up to 2.8) from 2^-8 on, every 7th below, a spread
// of all other bit patterns and the edges.
TEST (ExactExp, MatchesTheLibraryOverTheNetworksRange)
{
   #if defined (__x86_64__) && defined (__GLIBC__)
    // The comparison must reach the kernels: a kernel the load-time check refused leaves the library.
    ASSERT_NE (ExactExp::Path::library, ExactExp::path());
   #endif

    EXPECT_EQ (0, countMismatchesOver (ExactExp::process, 0x3b800000, 0x40333333, 1));
    EXPECT_EQ (0, countMismatchesOver (ExactExp::process, 0, 0x3b800000, 7));
    EXPECT_EQ (0, countMismatchesOver (ExactExp::process, 0x40333333, 0xffffffff, 3001));
    EXPECT_EQ (0, countMismatches (ExactExp::process, edgeInputs()));
}

TEST (ExactExp, TakesThePathOfTheLibraryBuildInUse)
{
   #if defined (__x86_64__)
    if (! (__builtin_cpu_supports ("fma") && __builtin_cpu_supports ("avx2")))
    {
        EXPECT_NE (ExactExp::Path::fused, ExactExp::path());
    }
   #endif

    // Only the path in use agrees with the library at the two arguments that tell them apart.
    const std::vector<float> telling { 0x1.04845ep+5f, -0x1.f8cbb2p+5f };

    if (ExactExp::path() == ExactExp::Path::fused)
    {
        EXPECT_EQ (0, countMismatches (ExactExp::processFused, telling));
    }
    else if (ExactExp::path() == ExactExp::Path::plain)
    {
        EXPECT_EQ (0, countMismatches (ExactExp::processPlain, telling));
    }
}

TEST (ExactExp, HandlesEveryLengthInPlace)
{
    for (int n = 0; n <= 9; ++n)
    {
        std::vector<float> v ((size_t) n + 1, 7.0f);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) i * 0.61f - 2.7f;

        if (n > 2)
            v[2] = std::numeric_limits<float>::quiet_NaN();

        if (n > 6)
            v[6] = 100.0f;

        const auto original = v;
        ExactExp::process (v.data(), v.data(), n);

        for (int i = 0; i < n; ++i)
            EXPECT_TRUE (sameBits (v[(size_t) i], std::exp (original[(size_t) i]))) << n << " " << i;

        EXPECT_EQ (7.0f, v[(size_t) n]) << "wrote past the end for length " << n;
    }
}

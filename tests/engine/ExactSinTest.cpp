#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/ExactSin.h"

namespace
{
using FloatBits::fromBits;
using FloatBits::sameBits;

std::vector<float> spreadInputs()
{
    std::vector<float> in;
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 3001)
        in.push_back (fromBits ((uint32_t) bits));

    // Every float below 120 in magnitude is covered by the dense part: the four quadrants, tiny values.
    for (uint32_t bits = 0x39000000; bits < 0x42f10000; bits += 97)
    {
        in.push_back (fromBits (bits));
        in.push_back (-fromBits (bits));
    }

    for (const auto x : { 0.0f, -0.0f, 0.75f, -0.75f, 0x1p-12f, -0x1p-12f, 0x1.fffffep-13f, 119.99999f, 120.0f, -120.0f,
                          0x1.ab6152p+5f, -0x1.d0f4aap+6f, 3.14159274f, 1.57079637f, 4.71238899f, 6.28318548f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(), 1.0e5f, -3.0e-8f })
        in.push_back (x);

    return in;
}

int countMismatches (void (*function) (const float*, float*, int), const std::vector<float>& in)
{
    // In runs of 64, so that every part of the input meets the eight-wide steps too.
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); i += 64)
        function (in.data() + i, out.data() + i, (int) std::min<size_t> (64, in.size() - i));

    int mismatches = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (! sameBits (out[i], std::sin (in[i])))
            if (++mismatches < 5)
                ADD_FAILURE() << "sin (" << in[i] << ") gives " << out[i] << ", not " << std::sin (in[i]);

    return mismatches;
}
}

// Every float was compared once by a separate exhaustive run, with each of the library's two
// builds; here a spread of bit patterns covers each range of the algorithm, NaN and the infinities.
TEST (ExactSin, MatchesTheLibraryForSpreadBitPatterns)
{
    EXPECT_EQ (0, countMismatches (ExactSin::process, spreadInputs()));
}

TEST (ExactSin, TakesThePathOfTheLibraryBuildInUse)
{
   #if defined (__x86_64__)
    if (! (__builtin_cpu_supports ("fma") && __builtin_cpu_supports ("avx2")))
    {
        EXPECT_NE (ExactSin::Path::fused, ExactSin::path());
    }
   #endif

    const auto in = spreadInputs();

    if (ExactSin::path() == ExactSin::Path::fused)
    {
        EXPECT_EQ (0, countMismatches (ExactSin::processFused, in));
    }
    else if (ExactSin::path() == ExactSin::Path::plain)
    {
        EXPECT_EQ (0, countMismatches (ExactSin::processPlain, in));
    }
}

// The cross-fades' cosines and sines: every float of their range [0, pi/2] was compared once by
// a separate exhaustive run with both builds of the library; here every 61st, the ends, a spread
// of other arguments and lengths that leave a few for the library.
TEST (ExactSin, SinesAndCosinesMatchTheLibrary)
{
   #if defined (__x86_64__) && defined (__GLIBC__)
    // The comparison must reach the kernels: a kernel the load-time check refused leaves the library.
    ASSERT_NE (ExactSin::Path::library, ExactSin::path());
   #endif

    std::vector<float> in;
    for (uint32_t bits = 0; bits <= 0x3fc90fdb; bits += 61)
        in.push_back (fromBits (bits));

    for (const auto x : spreadInputs())
        in.push_back (x);

    in.push_back (1.57079637f);

    for (const auto length : { (int) in.size(), 7, 1 })
    {
        std::vector<float> sines ((size_t) length), cosines ((size_t) length);
        ExactSin::processSinCos (in.data(), sines.data(), cosines.data(), length);
        int mismatches = 0;

        for (size_t i = 0; i < (size_t) length; ++i)
            if (! sameBits (sines[i], std::sin (in[i])) || ! sameBits (cosines[i], std::cos (in[i])))
                if (++mismatches < 5)
                    ADD_FAILURE() << "sin, cos (" << in[i] << ") give " << sines[i] << ", " << cosines[i];

        EXPECT_EQ (mismatches, 0) << length << " values";
    }
}

TEST (ExactSin, HandlesEveryLengthInPlace)
{
    for (int n = 0; n <= 9; ++n)
    {
        std::vector<float> v ((size_t) n + 1, 7.0f);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) i * 0.93f - 2.2f;

        if (n > 2)
            v[2] = std::numeric_limits<float>::quiet_NaN();

        if (n > 6)
            v[6] = 300.0f;

        const auto original = v;
        ExactSin::process (v.data(), v.data(), n);

        for (int i = 0; i < n; ++i)
            EXPECT_TRUE (sameBits (v[(size_t) i], std::sin (original[(size_t) i]))) << n << " " << i;

        EXPECT_EQ (7.0f, v[(size_t) n]) << "wrote past the end for length " << n;
    }
}

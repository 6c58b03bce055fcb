#include <gtest/gtest.h>

#include "tests/engine/ExactPaths.h"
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

/** The spread, and every 61st float of the cross-fades' range [0, pi/2]. */
std::vector<float> sinCosInputs()
{
    auto in = spreadInputs();
    for (uint32_t bits = 0; bits <= 0x3fc90fdb; bits += 61)
        in.push_back (fromBits (bits));

    in.push_back (1.57079637f);
    return in;
}

using ExactPaths::Build;
using ExactPaths::Path;

/** One of the ways through ExactSin. */
struct Way
{
    const char* name;
    Path path;
    void (*sines) (const float*, float*, int);
    void (*sinesAndCosines) (const float*, float*, float*, int);
};

const Way selected { "selected", Path::selected, ExactSin::process, ExactSin::processSinCos };
const Way plain { "plain", Path::plain, ExactSin::processPlain, ExactSin::processSinCosPlain };
const Way fused { "fused", Path::fused, ExactSin::processFused, ExactSin::processSinCosFused };
const Way wide { "wide", Path::wide, ExactSin::processWide, ExactSin::processSinCosWide };

float sinOf (float x) { return std::sin (x); }

/** The C library's sinf build in use. */
Build libraryBuild()
{
    return ExactPaths::buildOf (sinOf, { 0x1.ab6152p+5f, -0x1.d0f4aap+6f }, { -0x1.fa1152p-7f, 0x1.a44af8p-20f },
                                { -0x1.fa115p-7f, 0x1.a44af6p-20f });
}

void expectSinesMatch (const Way& way, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    ExactPaths::inRuns (in.size(), [&] (size_t i, int n) { way.sines (in.data() + i, out.data() + i, n); });

    int mismatches = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (! sameBits (out[i], std::sin (in[i])) && ++mismatches < 5)
            ADD_FAILURE() << way.name << ": sin (" << in[i] << ") gives " << out[i] << ", not " << std::sin (in[i]);

    EXPECT_EQ (0, mismatches) << way.name;
}

void expectSinesAndCosinesMatch (const Way& way, const std::vector<float>& in)
{
    std::vector<float> sines (in.size()), cosines (in.size());
    ExactPaths::inRuns (in.size(), [&] (size_t i, int n) { way.sinesAndCosines (in.data() + i, sines.data() + i, cosines.data() + i, n); });

    int mismatches = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if ((! sameBits (sines[i], std::sin (in[i])) || ! sameBits (cosines[i], std::cos (in[i]))) && ++mismatches < 5)
            ADD_FAILURE() << way.name << ": sin, cos (" << in[i] << ") give " << sines[i] << ", " << cosines[i];

    EXPECT_EQ (0, mismatches) << way.name;
}

/** Every length up to 40 in place (sines over their input), with NaN and an argument past the
    kernels' range among in-range values; nothing written past the end. */
void expectEveryLengthInPlace (const Way& way)
{
    for (int n = 0; n <= 40; ++n)
    {
        std::vector<float> v ((size_t) n + 1, 7.0f), cosines ((size_t) n + 1, 7.0f);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) i * 0.93f - 17.2f;

        if (n > 2)
            v[2] = std::numeric_limits<float>::quiet_NaN();

        if (n > 13)
            v[13] = 300.0f;

        const auto original = v;
        auto sines = v;
        way.sines (v.data(), v.data(), n);
        way.sinesAndCosines (sines.data(), sines.data(), cosines.data(), n);

        for (size_t i = 0; i < (size_t) n; ++i)
        {
            EXPECT_TRUE (sameBits (v[i], std::sin (original[i]))) << way.name << ": length " << n << ", value " << i;
            EXPECT_TRUE (sameBits (sines[i], std::sin (original[i])) && sameBits (cosines[i], std::cos (original[i])))
                << way.name << ": sines and cosines, length " << n << ", value " << i;
        }

        EXPECT_TRUE (v[(size_t) n] == 7.0f && sines[(size_t) n] == 7.0f && cosines[(size_t) n] == 7.0f)
            << way.name << " wrote past the end for length " << n;
    }
}

void expectMatchesTheLibrary (const Way& way)
{
    if (const auto reason = ExactPaths::whyNot (way.path, libraryBuild()); ! reason.empty())
        GTEST_SKIP() << "the " << way.name << " path cannot be compared here: " << reason;

    expectSinesMatch (way, spreadInputs());
    expectSinesAndCosinesMatch (way, sinCosInputs());
    expectEveryLengthInPlace (way);
}
}

// Every float was compared once by a separate exhaustive run, with each of the library's two
// builds; here a spread of bit patterns covers each range of the algorithm, NaN and the infinities,
// and the cross-fades' range [0, pi/2] more densely.
TEST (ExactSin, MatchesTheLibrary)
{
   #if defined (__x86_64__) && defined (__GLIBC__)
    // The comparison must reach the kernels: a kernel the load-time check refused leaves the library.
    ASSERT_NE (ExactSin::Path::library, ExactSin::path());
   #endif

    expectMatchesTheLibrary (selected);
}

TEST (ExactSin, PlainPathMatchesTheLibrary) { expectMatchesTheLibrary (plain); }
TEST (ExactSin, FusedPathMatchesTheLibrary) { expectMatchesTheLibrary (fused); }
TEST (ExactSin, WidePathMatchesTheLibrary) { expectMatchesTheLibrary (wide); }

TEST (ExactSin, TakesTheWidestPathOfTheLibraryBuildInUse)
{
    ExactPaths::expectWidestPath (libraryBuild(), ExactSin::path());
}

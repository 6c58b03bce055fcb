#include <gtest/gtest.h>

#include "tests/engine/ExactPaths.h"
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

using ExactPaths::Build;
using ExactPaths::Path;

/** One of the ways through ExactExp. */
struct Way
{
    const char* name;
    Path path;
    void (*exponentials) (const float*, float*, int);
};

const Way selected { "selected", Path::selected, ExactExp::process };
const Way plain { "plain", Path::plain, ExactExp::processPlain };
const Way fused { "fused", Path::fused, ExactExp::processFused };
const Way wide { "wide", Path::wide, ExactExp::processWide };

float expOf (float x) { return std::exp (x); }

/** The C library's expf build in use (the builds differ at these two arguments only). */
Build libraryBuild()
{
    return ExactPaths::buildOf (expOf, { 0x1.04845ep+5f, -0x1.f8cbb2p+5f }, { 0x1.f93e38p+46f, 0x1.f45326p-92f },
                                { 0x1.f93e36p+46f, 0x1.f45324p-92f });
}

/** The edges of the algorithm's range and of the float format. */
std::vector<float> edgeInputs()
{
    return { 0.0f, -0.0f, 0x1.04845ep+5f, -0x1.f8cbb2p+5f, 87.99999f, 88.0f, -88.0f, 88.7f, -103.9f, -104.0f,
             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
             std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() };
}

/** Mismatches with std::exp over in, called in runs of 1 to 61 values so that every part of the
    input meets each group size and tail. */
long long countMismatches (const Way& way, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    ExactPaths::inRuns (in.size(), [&] (size_t i, int n) { way.exponentials (in.data() + i, out.data() + i, n); });

    long long mismatches = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (! sameBits (out[i], std::exp (in[i])) && ++mismatches < 5)
            ADD_FAILURE() << way.name << ": exp (" << in[i] << ") gives " << out[i] << ", not " << std::exp (in[i]);

    return mismatches;
}

/** countMismatches over the floats with bit patterns first, first + step, ... up to last, both
    signs, a chunk at a time. */
long long countMismatchesOver (const Way& way, uint32_t first, uint32_t last, uint32_t step)
{
    std::vector<float> chunk;
    long long mismatches = 0;

    for (uint64_t bits = first; bits <= last; bits += step)
    {
        chunk.push_back (fromBits ((uint32_t) bits));
        chunk.push_back (-fromBits ((uint32_t) bits));

        if (chunk.size() >= (1u << 20) || bits + step > last)
        {
            mismatches += countMismatches (way, chunk);
            chunk.clear();
        }
    }

    return mismatches;
}

/** Every length up to 40 in place, with NaN and an argument past the kernels' range among
    in-range values; nothing written past the end. */
void expectEveryLengthInPlace (const Way& way)
{
    for (int n = 0; n <= 40; ++n)
    {
        std::vector<float> v ((size_t) n + 1, 7.0f);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) i * 0.61f - 12.7f;

        if (n > 2)
            v[2] = std::numeric_limits<float>::quiet_NaN();

        if (n > 13)
            v[13] = 100.0f;

        const auto original = v;
        way.exponentials (v.data(), v.data(), n);

        for (size_t i = 0; i < (size_t) n; ++i)
            EXPECT_TRUE (sameBits (v[i], std::exp (original[i]))) << way.name << ": length " << n << ", value " << i;

        EXPECT_EQ (7.0f, v[(size_t) n]) << way.name << " wrote past the end for length " << n;
    }
}

/** Every 61st float up to the weave network's 2.8 in magnitude, a spread of all bit patterns
    above, the edges and every length in place. */
void expectMatchesTheLibrary (const Way& way)
{
    if (const auto reason = ExactPaths::whyNot (way.path, libraryBuild()); ! reason.empty())
        GTEST_SKIP() << "the " << way.name << " path cannot be compared here: " << reason;

    EXPECT_EQ (0, countMismatchesOver (way, 0, 0x40333333, 61));
    EXPECT_EQ (0, countMismatchesOver (way, 0x40333333, 0xffffffff, 3001));
    EXPECT_EQ (0, countMismatches (way, edgeInputs()));
    expectEveryLengthInPlace (way);
}
}

// Every float was compared once by a separate exhaustive run, with each of the library's two
// builds (they differ at two arguments only, 0x1.04845ep+5 and -0x1.f8cbb2p+5). The path in use
// also meets every float of the weave network's range from 2^-8 on.
TEST (ExactExp, MatchesTheLibrary)
{
   #if defined (__x86_64__) && defined (__GLIBC__)
    // The comparison must reach the kernels: a kernel the load-time check refused leaves the library.
    ASSERT_NE (ExactExp::Path::library, ExactExp::path());
   #endif

    EXPECT_EQ (0, countMismatchesOver (selected, 0x3b800000, 0x40333333, 1));
    expectMatchesTheLibrary (selected);
}

TEST (ExactExp, PlainPathMatchesTheLibrary) { expectMatchesTheLibrary (plain); }
TEST (ExactExp, FusedPathMatchesTheLibrary) { expectMatchesTheLibrary (fused); }
TEST (ExactExp, WidePathMatchesTheLibrary) { expectMatchesTheLibrary (wide); }

TEST (ExactExp, TakesTheWidestPathOfTheLibraryBuildInUse)
{
    ExactPaths::expectWidestPath (libraryBuild(), ExactExp::path());
}

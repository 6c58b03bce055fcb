#pragma once

#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"
#include "engine/ExactLanes.h"

#include <algorithm>
#include <cstddef>
#include <string>

/** What the tests of ExactSin and ExactExp share: which of their paths can run on this processor
    and copy the C library build in use, and calls in runs of many lengths. */
namespace ExactPaths
{
inline bool hasFused()
{
   #if defined (__x86_64__)
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
   #else
    return false;
   #endif
}

inline bool hasWide()
{
   #if defined (__x86_64__)
    return hasFused() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512vl");
   #else
    return false;
   #endif
}

/** The library builds a path can copy; the glibc function has one of each. */
enum class Build { fused, plain, unknown };

/** Which build of function is in use, told by its results at two arguments where the builds differ. */
inline Build buildOf (float (*function) (float), const float (&arguments)[2], const float (&fused)[2], const float (&plain)[2])
{
    float results[2];
    for (int i = 0; i < 2; ++i)
    {
        volatile float x = arguments[i];   // keeps the compiler from folding the call
        results[i] = function ((float) x);
    }

    const auto all = [&results] (const float (&expected)[2])
    {
        return FloatBits::sameBits (results[0], expected[0]) && FloatBits::sameBits (results[1], expected[1]);
    };

    return all (fused) ? Build::fused : all (plain) ? Build::plain : Build::unknown;
}

/** The ways through ExactSin or ExactExp: the one selected at load time, or one path directly. */
enum class Path { selected, plain, fused, wide };

/** Why path cannot be compared with the library here, or nothing. */
inline std::string whyNot (Path path, Build inUse)
{
    const auto copies = [inUse] (Build build)
    {
        return inUse == build ? std::string()
                              : std::string ("it copies the other build of the library than the one in use "
                                             "(EngineGolden.PlainLibm runs these tests on the plain build)");
    };

    switch (path)
    {
        case Path::selected: return {};
        case Path::plain: return copies (Build::plain);
        case Path::fused: return hasFused() ? copies (Build::fused) : "the processor has no AVX2 and FMA";
        case Path::wide: return hasWide() ? copies (Build::fused) : "the processor has no AVX-512 F, DQ and VL";
    }

    return {};
}

/** That the load-time selection, selected (an ExactSin::Path or ExactExp::Path), took the widest
    path copying the library build in use: with the plain build (as under
    GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA) the fused and wide kernels must have been refused. */
template <typename EnginePath>
void expectWidestPath (Build inUse, EnginePath selected)
{
    switch (inUse)
    {
        case Build::fused: EXPECT_EQ (hasWide() && ExactLanes::wideLanesAllowed() ? EnginePath::wide : EnginePath::fused, selected); break;
        case Build::plain: EXPECT_EQ (EnginePath::plain, selected); break;
        case Build::unknown: GTEST_SKIP() << "the library function is neither of the builds the paths copy";
    }
}

/** call (first, length) over [0, size) in runs of 1 to 61 values, so that every part of an
    input meets each group size and tail. */
template <typename Call>
void inRuns (size_t size, Call call)
{
    for (size_t i = 0, run = 1; i < size; i += run, run = run % 61 + 1)
        call (i, (int) std::min (run, size - i));
}
}

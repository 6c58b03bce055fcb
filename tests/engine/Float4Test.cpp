/*
 * Holds the four-lane Float4 operations to their single-float twins, bit for bit. firstDifference
 * pairs up the edge values, runs them through the lane operation four pairs at a time and compares
 * each lane with the float version; the tests pass both as lambdas and expect an empty string. The
 * transpose has no float twin, so its test checks lanes against known positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/ExactFloor.h"
#include "engine/Float4.h"

using namespace vortane::engine;

namespace
{
// Unlike ==, this tells 0.0f from -0.0f and lets a NaN match a NaN with the same bits.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Values where min, max, abs, comparisons and floors differ in their edge rules. */
std::vector<float> edgeValues()
{
    const auto inf = std::numeric_limits<float>::infinity();
    // 8388607.5f is the last float with a fraction to floor; from 8388608 (2^23) on, floats are
    // whole. 3.0e9f lies beyond a 32-bit int, which catches a floor that converts through one.
    return { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.99999994f, 1.0000001f, 2.5f, -2.5f, 8388607.5f, 8388608.0f,
             -8388609.0f, 3.0e9f, -3.0e9f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
             std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
             std::numeric_limits<float>::max(), 1.0e-30f };
}

/** Every pair of edge values, four pairs per register, through a lane operation and its float
    twin; returns the first pair whose bits differ, as text, or nothing. */
template <typename LaneOp, typename FloatOp>
std::string firstDifference (LaneOp laneOp, FloatOp floatOp)
{
    const auto values = edgeValues();
    std::vector<std::pair<float, float>> pairs;

    for (auto a : values)
        for (auto b : values)
            pairs.push_back ({ a, b });

    // The 22 values give 484 pairs, already a multiple of four; the padding keeps pairs[i + j] in
    // range if the list changes.
    while (pairs.size() % 4 != 0)
        pairs.push_back ({ 0.0f, 0.0f });

    for (size_t i = 0; i < pairs.size(); i += 4)
    {
        alignas (16) float a[4], b[4], out[4];

        for (size_t j = 0; j < 4; ++j)
        {
            a[j] = pairs[i + j].first;
            b[j] = pairs[i + j].second;
        }

        laneOp (Float4::loadAligned (a), Float4::loadAligned (b)).storeAligned (out);

        for (size_t j = 0; j < 4; ++j)
            if (! sameBits (out[j], floatOp (a[j], b[j])))
                return std::to_string (a[j]) + ", " + std::to_string (b[j]);
    }

    return {};
}
}

TEST (Float4, MinMaxAbsAndSelectGiveTheFloatResultsInEveryLane)
{
    // NaN and signed zeros included: std::max (a, b) is a < b ? b : a, and so on.
    EXPECT_EQ ("", firstDifference ([] (Float4 a, Float4 b) { return maxOf (a, b); }, [] (float a, float b) { return std::max (a, b); }));
    EXPECT_EQ ("", firstDifference ([] (Float4 a, Float4 b) { return minOf (a, b); }, [] (float a, float b) { return std::min (a, b); }));
    EXPECT_EQ ("", firstDifference ([] (Float4 a, Float4) { return absOf (a); }, [] (float a, float) { return std::abs (a); }));
    EXPECT_EQ ("", firstDifference ([] (Float4 a, Float4) { return -a; }, [] (float a, float) { return -a; }));
    // The upper limit takes the edge values too, so it may be NaN or below -1.0f, where the order
    // of applying the two limits shows.
    EXPECT_EQ ("", firstDifference ([] (Float4 a, Float4 b) { return clampTo (a, Float4 (-1.0f), b); },
                                    [] (float a, float b) { return clampTo (a, -1.0f, b); }));

    // One generic condition serves both Float4 and float. For 0.0f == -0.0f the operands compare
    // equal, yet the bits still show which one was selected.
    const auto selects = [] (auto condition)
    {
        return firstDifference ([&] (Float4 a, Float4 b) { return select (condition (a, b), a, b); },
                                [&] (float a, float b) { return select (condition (a, b), a, b); });
    };

    EXPECT_EQ ("", selects ([] (auto a, auto b) { return a < b; }));
    EXPECT_EQ ("", selects ([] (auto a, auto b) { return a > b; }));
    EXPECT_EQ ("", selects ([] (auto a, auto b) { return a <= b; }));
    EXPECT_EQ ("", selects ([] (auto a, auto b) { return a >= b; }));
    EXPECT_EQ ("", selects ([] (auto a, auto b) { return a == b; }));
}

TEST (Float4, FloorAndPhaseWrapGiveTheFloatResultsInEveryLane)
{
    // The second operand is ignored, so each value fills 22 pairs in a row and passes through all
    // four lanes.
    EXPECT_EQ ("", firstDifference ([] (Float4 a, Float4) { return exactFloor (a); }, [] (float a, float) { return exactFloor (a); }));
    EXPECT_EQ ("", firstDifference ([] (Float4 a, Float4) { return wrapPhase (a); }, [] (float a, float) { return wrapPhase (a); }));
}

TEST (Float4, TransposeTurnsRowsIntoColumns)
{
    Float4 r[4] { Float4 (_mm_setr_ps (0, 1, 2, 3)), Float4 (_mm_setr_ps (4, 5, 6, 7)),
                  Float4 (_mm_setr_ps (8, 9, 10, 11)), Float4 (_mm_setr_ps (12, 13, 14, 15)) };
    // Works in place: r[1] goes in as 4, 5, 6, 7 and must come out as 1, 5, 9, 13.
    transpose (r[0], r[1], r[2], r[3]);

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ ((float) (4 * j + i), laneOf (r[i], j)) << i << ", " << j;
}

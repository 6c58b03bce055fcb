#include <gtest/gtest.h>

#include "engine/LinearGlide.h"

using namespace vortane::engine;

TEST (LinearGlide, MovesInAStraightLineAndLandsExactly)
{
    // Steps that do not add up exactly in floats still end on the target.
    LinearGlide glide (0.1f);
    glide.start (0.7f, 7);

    auto previous = 0.1f;

    for (int i = 1; i < 7; ++i)
    {
        const auto v = glide.next();
        EXPECT_NEAR (v - previous, 0.6f / 7.0f, 1.0e-6f) << i;
        EXPECT_TRUE (glide.isMoving());
        previous = v;
    }

    EXPECT_EQ (glide.next(), 0.7f);
    EXPECT_FALSE (glide.isMoving());
    EXPECT_EQ (glide.next(), 0.7f);
}

TEST (LinearGlide, ANewTargetStartsFromWhereTheGlideHasGot)
{
    LinearGlide glide (0.0f);
    glide.start (1.0f, 4);
    glide.next();
    glide.next();   // 0.5

    glide.start (0.0f, 5);
    EXPECT_FLOAT_EQ (glide.next(), 0.4f);
    EXPECT_FLOAT_EQ (glide.getTarget(), 0.0f);
}

TEST (LinearGlide, NoSamplesOrNoChangeJumps)
{
    // A value that does not move must come out untouched, bit for bit.
    const float odd = 0.30000001f;
    LinearGlide glide (odd);
    glide.start (odd, 32);
    EXPECT_FALSE (glide.isMoving());
    EXPECT_EQ (glide.next(), odd);

    glide.start (2.0f, 0);
    EXPECT_FALSE (glide.isMoving());
    EXPECT_EQ (glide.next(), 2.0f);

    float run[3];
    glide.start (5.0f, 2);
    glide.next (run, 3);
    EXPECT_FLOAT_EQ (run[0], 3.5f);
    EXPECT_EQ (run[1], 5.0f);
    EXPECT_EQ (run[2], 5.0f);
}

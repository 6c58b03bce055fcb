#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/LagrangeDelayLine.h"

using namespace vortane::engine;

namespace
{
bool sameFloat (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

float laneAt (Float4 x, int lane) { return laneOf (x, lane); }
}

TEST (LagrangeDelayLine, FourReadsAndPushesAtOnceMatchOneAtATime)
{
    // Delays from below one sample to beyond the line, near the four pushes, and the write
    // position going round the end of short and long lines.
    for (auto capacity : { 6, 17, 480 })
    {
        SCOPED_TRACE (testing::Message() << "capacity " << capacity);
        juce::Random random (capacity);
        LagrangeDelayLine four, one;
        four.prepare (capacity);
        one.prepare (capacity);
        auto fourCursor = four.getCursor();
        auto oneCursor = one.getCursor();
        int clear = 0, total = 0;

        for (int k = 0; k < 6000; k += 4)
        {
            alignas (16) float delays[4], inputs[4];

            for (int j = 0; j < 4; ++j)
            {
                const auto near = random.nextInt (3) == 0;
                delays[j] = near ? 0.5f + 6.0f * random.nextFloat() : -1.0f + ((float) capacity + 3.0f) * random.nextFloat();
                inputs[j] = 2.0f * random.nextFloat() - 1.0f;
            }

            const auto points = LagrangeDelayLine::pointsAt (Float4::loadAligned (delays), four.getCapacity());
            ++total;

            if (LagrangeDelayLine::readsClearOfPushes (points))
            {
                ++clear;
                const auto reads = fourCursor.readFour (points);

                for (int j = 0; j < 4; ++j)
                {
                    ASSERT_TRUE (sameFloat (oneCursor.read (delays[j]), laneAt (reads, j))) << "sample " << k + j;
                    oneCursor.push (inputs[j]);
                }

                fourCursor.pushFour (Float4::loadAligned (inputs));
            }
            else
            {
                for (int j = 0; j < 4; ++j)
                {
                    ASSERT_TRUE (sameFloat (oneCursor.read (delays[j]), fourCursor.read (delays[j]))) << "sample " << k + j;
                    oneCursor.push (inputs[j]);
                    fourCursor.push (inputs[j]);
                }
            }
        }

        // Both lines hold the same samples.
        for (int d = 1; d <= capacity; ++d)
            ASSERT_TRUE (sameFloat (oneCursor.read ((float) d + 0.25f), fourCursor.read ((float) d + 0.25f))) << "delay " << d;

        // Both ways were taken often.
        EXPECT_GT (clear, 50);
        EXPECT_GT (total - clear, 50);
    }
}

TEST (LagrangeDelayLine, FourReadsAreClearOfTheirPushesOnlyWhenEachReachesBackFarEnough)
{
    // Sample k + j may read back j + 1 samples or more (after the reads' centring, whole - 1
    // from two samples on).
    struct Case { float delays[4]; bool clear; };
    const Case cases[] = {
        { { 5.0f, 5.0f, 5.0f, 5.0f }, true },
        { { 1.0f, 3.0f, 4.0f, 5.0f }, true },
        { { 1.0f, 2.0f, 4.0f, 5.0f }, false },     // a read two back from the second sample reaches the first push
        { { 5.0f, 5.0f, 5.0f, 4.9f }, false },
        { { 0.2f, 300.0f, 300.0f, 300.0f }, true },
        { { 300.0f, 300.0f, 300.0f, 1.5f }, false },
    };

    for (const auto& c : cases)
    {
        const auto points = LagrangeDelayLine::pointsAt (Float4::load (c.delays), 480);
        EXPECT_EQ (c.clear, LagrangeDelayLine::readsClearOfPushes (points)) << c.delays[0] << " " << c.delays[1] << " "
                                                                           << c.delays[2] << " " << c.delays[3];
    }
}

#include <gtest/gtest.h>

#include "engine/LinearRamp.h"

namespace
{
struct LengthCase { double sampleRate; double seconds; int samples; };
}

TEST (LinearRamp, LengthIsFloorOfSecondsTimesRate)
{
    const LengthCase cases[] = {
        { 48000.0, 0.023, 1104 }, { 48000.0, 0.065, 3120 }, { 44100.0, 0.023, 1014 },
        { 44100.0, 0.006, 264 },  { 48000.0, 0.02, 960 },   { 44100.0, 0.02, 882 },
        { 96000.0, 0.1, 9600 },   { 1.0, 0.02, 0 },
    };

    for (const auto& c : cases)
    {
        LinearRamp ramp;
        ramp.setLength (c.sampleRate, c.seconds);
        EXPECT_EQ (ramp.getLengthInSamples(), c.samples) << c.seconds << " s at " << c.sampleRate;
    }
}

TEST (LinearRamp, ReachesTargetExactlyAfterLengthSteps)
{
    LinearRamp ramp;
    ramp.setLength (1000.0, 0.01);   // 10 samples
    ramp.snap (0.0f);
    ramp.retarget (1.0f);

    for (int i = 1; i < 10; ++i)
    {
        EXPECT_NEAR (ramp.next(), 0.1f * (float) i, 1.0e-6f) << i;
        EXPECT_TRUE (ramp.isSmoothing());
    }

    EXPECT_EQ (ramp.next(), 1.0f);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.next(), 1.0f);
}

TEST (LinearRamp, RetargetRestartsFullLengthFromCurrentValue)
{
    LinearRamp ramp;
    ramp.setLength (1000.0, 0.01);
    ramp.snap (0.0f);
    ramp.retarget (1.0f);

    for (int i = 0; i < 5; ++i)
        ramp.next();

    ramp.retarget (0.0f);
    EXPECT_EQ (ramp.getStepsLeft(), 10);
    EXPECT_NEAR (ramp.next(), 0.45f, 1.0e-6f);
}

TEST (LinearRamp, RetargetWithinFloatToleranceIsIgnored)
{
    LinearRamp ramp;
    ramp.setLength (1000.0, 0.01);
    ramp.snap (1000.0f);

    ramp.retarget (1000.0f + 1.0e-5f);   // well within 1.19e-7 relative of 1000
    EXPECT_FALSE (ramp.isSmoothing());

    ramp.retarget (1000.5f);
    EXPECT_TRUE (ramp.isSmoothing());
}

TEST (LinearRamp, ZeroLengthSnaps)
{
    LinearRamp ramp;
    ramp.setLength (1.0, 0.02);
    ramp.retarget (3.0f);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getCurrentValue(), 3.0f);
}

TEST (LinearRamp, SkipAdvancesOrSettles)
{
    LinearRamp ramp;
    ramp.setLength (1000.0, 0.01);
    ramp.snap (0.0f);
    ramp.retarget (1.0f);

    ramp.skip (4);
    EXPECT_NEAR (ramp.getCurrentValue(), 0.4f, 1.0e-6f);
    EXPECT_EQ (ramp.getStepsLeft(), 6);

    ramp.skip (6);
    EXPECT_EQ (ramp.getCurrentValue(), 1.0f);
    EXPECT_FALSE (ramp.isSmoothing());
}

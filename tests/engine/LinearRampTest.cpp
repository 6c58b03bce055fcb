/*
 * Checks LinearRamp alone through its length, steps, retargeting and skipping, then uses it as the
 * reference for LinearRamp4, which advances four ramps together. The LinearRamp4 tests load it
 * from four LinearRamp objects in the constructor, advance it with follow and write the state back
 * with keepIn, so the lanes are compared only after keepIn. A second array, plain, receives the
 * same values one ramp at a time, and both sides must agree in current value, target and steps
 * left.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <juce_core/juce_core.h>

#include "engine/LinearRamp.h"

using namespace vortane::engine;

namespace
{
struct LengthCase { double sampleRate; double seconds; int samples; };
}

TEST (LinearRamp, LengthIsFloorOfSecondsTimesRate)
{
    // Some products are not whole: 44100 * 0.023 is 1014.3, and 44100 * 0.006 is 264.6, which
    // rounding to nearest would turn into 265. At 1 Hz, 0.02 s leaves no step at all.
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

    // Nine steps of 0.1 leave the ramp still moving. The tenth is checked after the loop because
    // it must land on 1.0 exactly, which adding 0.1f ten times does not promise.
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

    // Five steps have brought the value to about 0.5. The way back takes ten steps again, not the
    // five that were left, so each is -0.05 and the next value is 0.45.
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

    // A change of 0.5 is 5e-4 relative to 1000, far above the tolerance, so this one does start a
    // ramp.
    ramp.retarget (1000.5f);
    EXPECT_TRUE (ramp.isSmoothing());
}

TEST (LinearRamp, ZeroLengthSnaps)
{
    LinearRamp ramp;
    // 1 Hz times 0.02 s floors to zero samples, so retarget has no steps to spread the change over
    // and must take the new value at once.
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

    // Four steps of 0.1 give 0.4 with six left. Skipping exactly those six must land on the target
    // itself, as stepping there with next() does.
    ramp.skip (4);
    EXPECT_NEAR (ramp.getCurrentValue(), 0.4f, 1.0e-6f);
    EXPECT_EQ (ramp.getStepsLeft(), 6);

    ramp.skip (6);
    EXPECT_EQ (ramp.getCurrentValue(), 1.0f);
    EXPECT_FALSE (ramp.isSmoothing());
}

namespace
{
// Equal bits, or NaN on both sides whatever the payload, since the two ways of computing may pass
// on different payloads. +0 and -0 count as different.
bool sameFloat (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b));
}

/** The next value a follower is handed: mostly new, but also its last value again, one within
    the ramp's float tolerance of it, or (rarely) a non-finite one. */
float nextFollowerValue (juce::Random& random, float last)
{
    // Out of 100 draws about 55 are new values from -2 to 2, 20 repeat the last one, 15 lie within
    // 2.5e-8 relative of it, 8 lie up to 0.0005 away, and infinity and NaN get one each. After a
    // non-finite value only the first band leads back to a finite one, as the next three derive
    // from last.
    const auto kind = random.nextInt (100);

    if (kind < 55) return 4.0f * random.nextFloat() - 2.0f;
    if (kind < 75) return last;
    if (kind < 90) return last * (1.0f + 5.0e-8f * (random.nextFloat() - 0.5f));
    if (kind < 98) return last + 1.0e-3f * (random.nextFloat() - 0.5f);
    return kind == 98 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
}
}

TEST (LinearRamp4, EveryLaneFollowsAsItsLinearRampDoes)
{
    // Lengths of the four lanes: long ramps (the usual fast step), and lanes that jump or land at once.
    const std::array<int, 4> cases[] = { { 3, 3, 3, 3 }, { 2, 40, 5, 9 }, { 0, 1, 2, 7 }, { 1, 1, 1, 1 } };

    for (const auto& lengths : cases)
    {
        SCOPED_TRACE (testing::Message() << "lengths " << lengths[0] << " " << lengths[1] << " " << lengths[2] << " " << lengths[3]);
        juce::Random random (lengths[1] * 7 + lengths[2]);
        std::array<LinearRamp, 4> plain, lanes;

        for (size_t i = 0; i < 4; ++i)
        {
            // At a rate of 1 Hz the seconds equal the samples, so lengths[i] is the ramp length
            // itself.
            plain[i].setLength (1.0, (double) lengths[i]);
            plain[i].snap (random.nextFloat());
            lanes[i] = plain[i];
        }

        LinearRamp4 ramps ({ &lanes[0], &lanes[1], &lanes[2], &lanes[3] });
        std::array<float, 4> last {};

        for (int step = 0; step < 4000; ++step)
        {
            alignas (16) float values[4], out[4];
            std::array<bool, 4> active { true, true, true, true };
            // One step in seven goes through the masked follow, where each lane is active or idle
            // at random. A value is drawn for idle lanes too, and last moves on to it.
            const auto masked = step % 7 == 3;

            for (size_t i = 0; i < 4; ++i)
            {
                values[i] = last[i] = nextFollowerValue (random, last[i]);
                active[i] = ! masked || random.nextBool();
            }

            // Builds the lane mask by comparison: a lane holding 1.0 matches and is active, one
            // holding 0.0 does not and is idle.
            const auto activeLanes = Float4 (_mm_setr_ps (active[0] ? 1.0f : 0.0f, active[1] ? 1.0f : 0.0f,
                                                          active[2] ? 1.0f : 0.0f, active[3] ? 1.0f : 0.0f)) == Float4 (1.0f);
            (masked ? ramps.follow (Float4::loadAligned (values), activeLanes)
                    : ramps.follow (Float4::loadAligned (values))).storeAligned (out);

            for (size_t i = 0; i < 4; ++i)
            {
                // An idle lane's output is not compared and its plain ramp is not stepped. That
                // its state stood still shows in the comparison after keepIn.
                if (active[i])
                {
                    ASSERT_TRUE (sameFloat (plain[i].follow (values[i]), out[i])) << "step " << step << ", lane " << i;
                }
            }

            // The last multiple of 97 is 3977, so step 3999 is named as well to have the final 22
            // steps checked.
            if (step % 97 == 0 || step == 3999)
            {
                ramps.keepIn ({ &lanes[0], &lanes[1], &lanes[2], &lanes[3] });

                for (size_t i = 0; i < 4; ++i)
                {
                    ASSERT_TRUE (sameFloat (plain[i].getCurrentValue(), lanes[i].getCurrentValue())) << "step " << step;
                    ASSERT_TRUE (sameFloat (plain[i].getTargetValue(), lanes[i].getTargetValue())) << "step " << step;
                    ASSERT_EQ (plain[i].getStepsLeft(), lanes[i].getStepsLeft()) << "step " << step;
                }

                // Non-finite values stay in a ramp for good: start the lanes afresh now and then.
                for (size_t i = 0; i < 4; ++i)
                    if (! std::isfinite (plain[i].getCurrentValue()))
                        plain[i].snap (0.5f);

                // The fresh values must reach both sides: plain is copied over the lanes and ramps
                // is built again from them. Otherwise only plain would leave the non-finite state.
                lanes = plain;
                ramps = LinearRamp4 ({ &lanes[0], &lanes[1], &lanes[2], &lanes[3] });
            }
        }
    }
}

TEST (LinearRamp4, RestoreHalfPutsBackTheIdleLanesAndKeepsTheOthers)
{
    // A round of follows in all four lanes, then two lanes put back: the idle pair must hold
    // every field of its state as before the round, bit for bit; the other pair follows.
    for (const auto lowHalf : { true, false })
    {
        SCOPED_TRACE (lowHalf ? "lanes 0 and 1 put back" : "lanes 2 and 3 put back");
        juce::Random random (lowHalf ? 11 : 12);
        std::array<LinearRamp, 4> plain, lanes;

        for (size_t i = 0; i < 4; ++i)
        {
            // Lengths of 3 to 6 steps: a single follow of a new value leaves each lane in
            // mid-ramp, while the four follows of a round can bring the shorter ones to their end.
            plain[i].setLength (1.0, 3.0 + (double) i);
            plain[i].snap (random.nextFloat());
            lanes[i] = plain[i];
        }

        LinearRamp4 ramps ({ &lanes[0], &lanes[1], &lanes[2], &lanes[3] });

        for (int round = 0; round < 50; ++round)
        {
            // Every lane in the middle of a ramp, so that a lane put back has a step to keep.
            for (size_t i = 0; i < 4; ++i)
                plain[i].follow (random.nextFloat());

            lanes = plain;
            ramps = LinearRamp4 ({ &lanes[0], &lanes[1], &lanes[2], &lanes[3] });
            // The copy has to be taken before the four follows, as restoreHalf gets the state of
            // the idle pair from it.
            const auto earlier = ramps;
            alignas (16) float values[4];

            for (int step = 0; step < 4; ++step)
            {
                for (size_t i = 0; i < 4; ++i)
                    values[i] = nextFollowerValue (random, plain[i].getTargetValue());

                ramps.follow (Float4::loadAligned (values));

                // (i < 2) != lowHalf picks the pair that goes on following: lanes 2 and 3 when the
                // low half is put back, else lanes 0 and 1. The other pair of plain keeps its
                // state from before the round, which is what restoreHalf must bring back.
                for (size_t i = 0; i < 4; ++i)
                    if ((i < 2) != lowHalf)
                        plain[i].follow (values[i]);
            }

            // The half is a template argument and must be known at compile time, so both forms are
            // spelled out.
            lowHalf ? ramps.restoreHalf<true> (earlier) : ramps.restoreHalf<false> (earlier);
            ramps.keepIn ({ &lanes[0], &lanes[1], &lanes[2], &lanes[3] });

            for (size_t i = 0; i < 4; ++i)
            {
                ASSERT_TRUE (sameFloat (plain[i].getCurrentValue(), lanes[i].getCurrentValue())) << "round " << round << ", lane " << i;
                ASSERT_TRUE (sameFloat (plain[i].getTargetValue(), lanes[i].getTargetValue())) << "round " << round << ", lane " << i;
                ASSERT_EQ (plain[i].getStepsLeft(), lanes[i].getStepsLeft()) << "round " << round << ", lane " << i;
                auto plainNext = plain[i], laneNext = lanes[i];     // the step, through the next value
                ASSERT_TRUE (sameFloat (plainNext.next(), laneNext.next())) << "round " << round << ", lane " << i;
            }

            // Non-finite values stay in a ramp for good: start afresh from finite ones.
            for (size_t i = 0; i < 4; ++i)
                if (! std::isfinite (plain[i].getCurrentValue()) || ! std::isfinite (plain[i].getTargetValue()))
                    plain[i].snap (0.25f);
        }
    }
}

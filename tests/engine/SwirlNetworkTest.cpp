#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "engine/SwirlNetwork.h"

using namespace vortane::engine;

namespace
{
/** The smooth step, written out here rather than taken from the code under test. */
constexpr float ss (float x) { return (3.0f - 2.0f * x) * x * x; }
}

TEST (SwirlNetworkMacro, StagesStartAndFinishWhereTheyShould)
{
    // ss(x) = (3 - 2x) x^2: ss(0.5) = 0.5, ss(0.375) = 0.31640625, ss(0.1) = 0.028. E runs
    // over 0..0.55, C over 0.46..0.70, B over 0.68..0.88, A over 0.86..1.
    struct Case { float swirl; float e, c, b, a; };
    const Case cases[] = {
        { -1.0f,  0.0f,  0.0f,        0.0f,  0.0f },
        { 0.0f,   0.0f,  0.0f,        0.0f,  0.0f },
        { 0.275f, 0.5f,  0.0f,        0.0f,  0.0f },
        { 0.46f,  ss (0.46f / 0.55f), 0.0f, 0.0f, 0.0f },
        { 0.55f,  1.0f,  0.31640625f, 0.0f,  0.0f },
        { 0.58f,  1.0f,  0.5f,        0.0f,  0.0f },
        { 0.7f,   1.0f,  1.0f,        0.028f, 0.0f },
        { 0.78f,  1.0f,  1.0f,        0.5f,  0.0f },
        { 0.93f,  1.0f,  1.0f,        1.0f,  0.5f },
        { 1.0f,   1.0f,  1.0f,        1.0f,  1.0f },
        { 2.0f,   1.0f,  1.0f,        1.0f,  1.0f },
    };

    for (const auto& c : cases)
    {
        const auto st = SwirlNetwork::stagesOf (c.swirl);
        EXPECT_NEAR (c.e, st.e, 1e-5f) << c.swirl;
        EXPECT_NEAR (c.c, st.c, 1e-5f) << c.swirl;
        EXPECT_NEAR (c.b, st.b, 1e-5f) << c.swirl;
        EXPECT_NEAR (c.a, st.a, 1e-5f) << c.swirl;
    }
}

TEST (SwirlNetworkMacro, EndsOfTheMacro)
{
    const auto rest = SwirlNetwork::macroFor (0.0f);
    EXPECT_EQ (0.0f, rest.feedback);
    EXPECT_FLOAT_EQ (0.14f, rest.rateA);
    EXPECT_FLOAT_EQ (0.22f, rest.rateB);
    EXPECT_FLOAT_EQ (0.84f, rest.depthA);
    EXPECT_FLOAT_EQ (0.94f, rest.depthB);
    EXPECT_FLOAT_EQ (14.5f, rest.centreMsA);
    EXPECT_FLOAT_EQ (23.0f, rest.centreMsB);
    EXPECT_FLOAT_EQ (0.22f, rest.feedbackA);
    EXPECT_FLOAT_EQ (0.31f, rest.feedbackB);

    const auto full = SwirlNetwork::macroFor (1.0f);
    EXPECT_FLOAT_EQ (0.945f, full.feedback);
    EXPECT_FLOAT_EQ (1.0f, full.depthA);
    EXPECT_FLOAT_EQ (0.34f, full.feedbackA);
    EXPECT_FLOAT_EQ (0.35f, full.feedbackB);
    EXPECT_FLOAT_EQ (14.5f + 1.4f + 6.5f + 4.2f + 5.2f, full.centreMsA);
}

TEST (SwirlNetworkMacro, SoftClipFollowsTanhWithinItsRange)
{
    for (float x = -3.0f; x <= 3.0f; x += 0.01f)
        EXPECT_NEAR (std::tanh (x), softClip (x), 0.025f) << x;

    EXPECT_NEAR (1.0f, softClip (100.0f), 1e-6f);
    EXPECT_NEAR (-1.0f, softClip (-100.0f), 1e-6f);
}

TEST (SwirlNetworkFeedback, ClippedFeedbackNeverExceedsItsCeiling)
{
    juce::Random random (3);

    for (auto swirl : { 0.0f, 0.5f, 0.9f, 1.0f })
    {
        SwirlNetwork network;
        network.prepare (48000.0, 64, swirl);

        for (int i = 0; i < 10000; ++i)
        {
            const auto l = 40.0f * (random.nextFloat() - 0.5f);
            const auto r = 40.0f * (random.nextFloat() - 0.5f);
            float fl, fr;
            network.computeFeedback (l, r, swirl, 0.0f, 0.0f, false, fl, fr);

            ASSERT_LE (std::max (std::abs (fl), std::abs (fr)), 0.92f + 1e-6f);
            ASSERT_LE (network.getLastFeedback(), 0.985f);
        }
    }
}

TEST (SwirlNetworkFeedback, AtRestTheLoopIsOpen)
{
    SwirlNetwork network;
    network.prepare (48000.0, 64, 0.0f);

    float fl = 1.0f, fr = 1.0f;
    network.computeFeedback (0.5f, -0.5f, 0.0f, 0.3f, 0.0f, false, fl, fr);
    EXPECT_EQ (0.0f, fl);
    EXPECT_EQ (0.0f, fr);
}

TEST (SwirlNetworkFeedback, SpaceJumpAndLoadLowerTheFeedback)
{
    SwirlNetwork network;
    network.prepare (48000.0, 64, 1.0f);

    float fl, fr;
    network.computeFeedback (0.0f, 0.0f, 1.0f, 0.0f, 0.0f, false, fl, fr);
    EXPECT_FLOAT_EQ (0.945f, network.getLastFeedback());

    network.computeFeedback (0.0f, 0.0f, 1.0f, 1.0f, 1.0f, false, fl, fr);
    EXPECT_FLOAT_EQ (0.945f * 0.88f * 0.35f, network.getLastFeedback());

    // At swirl 0.99 or above a transport start does not hold the feedback down.
    network.computeFeedback (0.0f, 0.0f, 1.0f, 0.0f, 0.0f, true, fl, fr);
    EXPECT_FLOAT_EQ (0.945f, network.getLastFeedback());
}

TEST (SwirlNetworkFeedback, FourSamplesAtOnceShapeAsOneAtATime)
{
    // The main delay's four-wide pass shapes four samples' feedback in lanes, with each sample's
    // own stages: the same bits as the shaper one sample at a time, over the ceiling and under.
    juce::Random random (5);
    SwirlNetwork::FeedbackShape shaper;

    for (int i = 0; i < 20000; ++i)
    {
        alignas (16) float readL[4], readR[4], f[4], b[4], a[4], outL[4], outR[4], peak[4];

        for (int j = 0; j < 4; ++j)
        {
            const auto scale = random.nextBool() ? 0.5f : 6.0f;
            readL[j] = scale * (2.0f * random.nextFloat() - 1.0f);
            readR[j] = scale * (2.0f * random.nextFloat() - 1.0f);
            f[j] = SwirlNetwork::maxFeedback * random.nextFloat();
            const auto swirl = i % 3 == 0 ? 0.9f : random.nextFloat();
            b[j] = SwirlNetwork::stagesOf (swirl).b;
            a[j] = SwirlNetwork::stagesOf (swirl).a;
        }

        const auto drive = SwirlNetwork::feedbackDrive (Float4::loadAligned (b), Float4::loadAligned (a));
        const auto y = SwirlNetwork::shapedFeedback (Float4::loadAligned (readL), Float4::loadAligned (readR),
                                                     Float4::loadAligned (f), drive);
        y.left.storeAligned (outL);
        y.right.storeAligned (outR);
        y.peak.storeAligned (peak);

        for (int j = 0; j < 4; ++j)
        {
            float fl, fr;
            shaper.shape (readL[j], readR[j], f[j], b[j], a[j], fl, fr);
            ASSERT_EQ (0, std::memcmp (&fl, &outL[j], sizeof (float))) << i << ", " << j;
            ASSERT_EQ (0, std::memcmp (&fr, &outR[j], sizeof (float))) << i << ", " << j;
            ASSERT_EQ (0, std::memcmp (&shaper.peak, &peak[j], sizeof (float))) << i << ", " << j;
        }
    }
}

TEST (SwirlNetworkFollower, ASnapBetweenBlocksIsFollowedByTheSameParameterAgain)
{
    // A network resting at one swirl value, snapped elsewhere by a reset, then given its old
    // value again glides back: every sample's follower value is that of a linear ramp over
    // 85 ms, and each block retargets the feedback to the macro of the value it starts from.
    struct Case { float restAt, snapTo; bool crossfade; };
    const Case cases[] = {
        { 0.2f, 0.8f, true },      // far enough for a cross-fade of the delay sets
        { 0.5f, 0.52f, false },    // within the cross-fade threshold
        { 1.0f, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.restAt << " after a snap to " << c.snapTo);
        SwirlNetwork network;
        network.prepare (48000.0, 32, c.restAt);
        float values[32];

        for (int block = 0; block < 4; ++block)
        {
            network.beginBlock (c.restAt, false);
            network.nextSwirls (values, 32);
        }

        network.reset (c.snapTo);
        LinearRamp expected;
        expected.setLength (48000.0, 0.085);
        expected.snap (c.snapTo);
        expected.retarget (c.restAt);

        for (int block = 0; block < 200; ++block)
        {
            const auto start = expected.getCurrentValue();
            network.beginBlock (c.restAt, false);
            ASSERT_NEAR (SwirlNetwork::macroFor (start).feedback, network.getFeedbackTarget(), 1.0e-6f) << "block " << block;

            if (block == 0)
            {
                EXPECT_EQ (c.crossfade, network.isCrossfading());
            }

            network.nextSwirls (values, 32);

            for (int k = 0; k < 32; ++k)
            {
                const auto value = expected.next();
                ASSERT_EQ (0, std::memcmp (&value, values + k, sizeof (float))) << "block " << block << ", sample " << k;
                network.nextFadeWeight (false);

                if (network.crossfadeDone())
                    network.finishCrossfade();
            }
        }

        EXPECT_TRUE (network.isSwirlSettled());
        EXPECT_FALSE (network.isCrossfading());
        EXPECT_EQ (c.restAt, network.getSwirlValue());
    }
}

TEST (SwirlNetworkFeedback, AmountsForARunMatchOneAtATimeAndStayInTheirEights)
{
    // A run of held inputs gives each sample the amount nextFeedbackAmount gives, settled or
    // gliding, and writes nothing from the next whole eight on (the voice's lanes are padded to
    // whole eights, no further).
    struct Case { int numSamples; bool gliding; };
    const Case cases[] = { { 1, false }, { 7, false }, { 8, false }, { 13, false }, { 32, false }, { 37, false },
                           { 5, true }, { 32, true } };
    constexpr float sentinel = -7.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numSamples << (c.gliding ? " gliding" : " settled"));
        SwirlNetwork run, single;

        for (auto* network : { &run, &single })
        {
            // Gliding: the swirl follower has moved, so the next block retargets the feedback.
            network->prepare (48000.0, 64, 0.4f);
            network->beginBlock (c.gliding ? 0.6f : 0.4f, false);
            float swirls[64];
            network->nextSwirls (swirls, 64);
            network->beginBlock (c.gliding ? 0.6f : 0.4f, false);
        }

        ASSERT_EQ (c.gliding, run.getFeedbackTarget() != SwirlNetwork::macroFor (0.4f).feedback);

        std::array<float, 64> out;
        out.fill (sentinel);
        run.nextFeedbackAmounts (0.4f, 0.25f, 0.1f, true, out.data(), c.numSamples);
        const auto written = c.gliding ? c.numSamples : (c.numSamples + 7) / 8 * 8;

        for (int k = 0; k < c.numSamples; ++k)
        {
            const auto expected = single.nextFeedbackAmount (0.4f, 0.25f, 0.1f, true);
            ASSERT_EQ (0, std::memcmp (&expected, &out[(size_t) k], sizeof (float))) << k;
        }

        EXPECT_EQ (single.getLastFeedback(), run.getLastFeedback());

        for (int k = written; k < (int) out.size(); ++k)
            ASSERT_EQ (sentinel, out[(size_t) k]) << k;
    }
}

TEST (SwirlNetworkFollower, BeginBlockTellsWhetherTheNetworkRests)
{
    // beginBlock's answer is "no drag, follower settled, no cross-fade" after every block of a
    // session: holds, small and large moves, drags, resets and a preparation, each after rests.
    struct Step { float swirl; bool dragging; int blocks; int resetTo100 = -1; };
    const Step steps[] = {
        { 0.3f, false, 200 },
        { 0.32f, false, 200 },              // within the cross-fade threshold: the follower glides
        { 0.9f, false, 200 },               // a cross-fade of the delay sets
        { 0.9f, true, 3 },                  // dragging at the value it rests on
        { 0.9f, false, 50 },
        { 0.5f, true, 20 },                 // dragged elsewhere, then let go there
        { 0.5f, false, 100 },
        { 0.5f, false, 100, 10 },           // a reset to 0.1, then the old parameter again
        { 0.7f, false, 100, 70 },           // a reset to the new value itself
        { 0.2f, false, 1 },
        { 0.2f, false, 200, 100 },          // a reset in the middle of a cross-fade
    };

    SwirlNetwork network;
    network.prepare (48000.0, 32, 0.3f);
    float values[32];
    auto rests = 0, moves = 0;

    const auto runBlock = [&] (float swirl, bool dragging)
    {
        const auto answer = network.beginBlock (swirl, dragging);
        ASSERT_EQ (! dragging && network.isSwirlSettled() && ! network.isCrossfading(), answer);
        (answer ? rests : moves) += 1;
        network.nextSwirls (values, 32);

        for (int k = 0; k < 32; ++k)
        {
            network.nextFadeWeight (dragging);

            if (dragging)
                network.followLatest();
            else if (network.crossfadeDone())
                network.finishCrossfade();
        }
    };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "prepared" : "prepared again at 44.1 kHz");

        for (const auto& step : steps)
        {
            SCOPED_TRACE (testing::Message() << step.swirl << (step.dragging ? " dragging" : ""));

            if (step.resetTo100 >= 0)
                network.reset ((float) step.resetTo100 / 100.0f);

            for (int block = 0; block < step.blocks; ++block)
            {
                runBlock (step.swirl, step.dragging);

                if (HasFatalFailure())
                    return;
            }
        }

        network.prepare (44100.0, 32, 0.6f);
    }

    EXPECT_GT (rests, 0);
    EXPECT_GT (moves, 0);
}

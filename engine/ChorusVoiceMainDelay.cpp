// The chorus voice's main delay: reads (at two sets of read times during a swirl cross-fade),
// the duck, the swirl feedback and the writes (see ChorusVoice.cpp). Lanes: four consecutive
// samples of one channel, lane j on sample k + j, wherever their reads reach back past the four
// writes; left and right in two registers.

#include "engine/ChorusVoice.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
    /** What a main-delay line takes in: its channel's input, a share of the mono input
        (inL + inR) / 2 and the shaped feedback (a float or four samples). */
    template <typename V>
    V mainDelayInput (V input, V mono, V feedback) noexcept
    {
        return 0.85f * input + 0.15f * mono + feedback;
    }

    template <typename V>
    V monoOf (V left, V right) noexcept { return (left + right) * 0.5f; }
}

//==============================================================================
/** The last pass: reads the main delay (both read sets during a swirl cross-fade), ducks into
    mainOut, shapes the feedback and writes the input and feedback back, on local copies of the
    lines' write positions and of the feedback shaping state. Without a cross-fade it takes four
    samples at a time wherever their reads reach back past the four pushes. */
template <bool mayFade>
void VortaneAudioProcessor::ChorusVoice::readAndWriteMainDelay (const float* inputL, const float* inputR, int numSamples) noexcept
{
    MainDelayRun run { mainDelayL.getCursor(), mainDelayR.getCursor(), swirl.getFeedbackShape(),
                       inputL, inputR, mainOut.getWritePointer (0), mainOut.getWritePointer (1) };
    int k = 0;

    if (! mayFade)
    {
        k = readAndWriteFourWide (run, numSamples);
        prepareMainReads (k, numSamples - k);
    }

    for (; k < numSamples; ++k)
        readAndWriteSample<mayFade> (run, k);

    mainDelayL.moveTo (run.lineL);
    mainDelayR.moveTo (run.lineR);
    swirl.setFeedbackShape (run.shaper);
}

/** The Lagrange weights of the main-delay reads of samples from .. from + count - 1, for
    readAndWriteSample. */
void VortaneAudioProcessor::ChorusVoice::prepareMainReads (int from, int count) noexcept
{
    const auto at = [from] (const LagrangeDelayLine::Weights& w)
    {
        return LagrangeDelayLine::Weights { w.offset + from, w.frac + from, w.c1 + from, w.c2 + from, w.c3 + from, w.c4 + from };
    };

    mainDelayL.prepareReads (lanes.readLeft + from, count, at (lanes.weightsLeft));
    mainDelayR.prepareReads (lanes.readRight + from, count, at (lanes.weightsRight));
}

/** One sample of readAndWriteMainDelay. */
template <bool mayFade>
inline void VortaneAudioProcessor::ChorusVoice::readAndWriteSample (MainDelayRun& run, int k) noexcept
{
    const auto& weightsL = lanes.weightsLeft;
    const auto& weightsR = lanes.weightsRight;
    const auto inL = run.inputL[k];
    const auto inR = run.inputR[k];
    auto L = run.lineL.readWeighted (weightsL.offset[k], weightsL.frac[k], weightsL.c1[k], weightsL.c2[k], weightsL.c3[k], weightsL.c4[k]);
    auto R = run.lineR.readWeighted (weightsR.offset[k], weightsR.frac[k], weightsR.c1[k], weightsR.c2[k], weightsR.c3[k], weightsR.c4[k]);

    if (mayFade && lanes.fading[k] != 0.0f)
    {
        const auto sn = lanes.fadeIn[k];
        const auto cs = lanes.fadeOut[k];
        L = L * cs + run.lineL.read (lanes.newReadLeft[k]) * sn;
        R = R * cs + run.lineR.read (lanes.newReadRight[k]) * sn;
    }

    const auto duck = lanes.duck[k];
    run.outL[k] = L * duck;
    run.outR[k] = R * duck;

    float feedbackL, feedbackR;
    run.shaper.shape (L, R, lanes.feedback[k], lanes.stageB[k], lanes.stageA[k], feedbackL, feedbackR);
    const auto mono = monoOf (inL, inR);
    run.lineL.push (mainDelayInput (inL, mono, feedbackL));
    run.lineR.push (mainDelayInput (inR, mono, feedbackR));
}

/** readAndWriteMainDelay without a cross-fade, lane j on sample k + j, for the whole fours of the
    block; four whose reads would reach one of their own pushes take readAndWriteSample. Returns
    the number of samples done. */
int VortaneAudioProcessor::ChorusVoice::readAndWriteFourWide (MainDelayRun& run, int numSamples) noexcept
{
    const auto longestL = mainDelayL.getCapacity(), longestR = mainDelayR.getCapacity();
    LanesShape shape;
    auto shapePending = false;
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        const auto pointsL = LagrangeDelayLine::pointsAt (Float4::load (lanes.readLeft + k), longestL);
        const auto pointsR = LagrangeDelayLine::pointsAt (Float4::load (lanes.readRight + k), longestR);

        if (LagrangeDelayLine::readsClearOfPushes (pointsL) && LagrangeDelayLine::readsClearOfPushes (pointsR))
        {
            readAndWriteFour (run, shape, k, pointsL, pointsR);
            shapePending = true;
            continue;
        }

        if (std::exchange (shapePending, false))
            shape.keepLastLane (run.shaper);

        prepareMainReads (k, 4);

        for (int j = k; j < k + 4; ++j)
            readAndWriteSample<false> (run, j);
    }

    if (shapePending)
        shape.keepLastLane (run.shaper);

    return k;
}

/** Samples k .. k + 3 of readAndWriteFourWide, reading at the points given. */
forcedinline void VortaneAudioProcessor::ChorusVoice::readAndWriteFour (MainDelayRun& run, LanesShape& shape, int k,
                                                                       const LagrangeDelayLine::FourPoints& pointsL,
                                                                       const LagrangeDelayLine::FourPoints& pointsR) noexcept
{
    const auto L = run.lineL.readFour (pointsL);
    const auto R = run.lineR.readFour (pointsR);
    const auto duck = Float4::load (lanes.duck + k);
    (L * duck).store (run.outL + k);
    (R * duck).store (run.outR + k);

    shape.follow (Float4::load (lanes.stageB + k), Float4::load (lanes.stageA + k));
    const auto y = SwirlNetwork::shapedFeedback (L, R, Float4::load (lanes.feedback + k), shape.drive);
    shape.peak = y.peak;

    const auto inL = Float4::load (run.inputL + k), inR = Float4::load (run.inputR + k);
    const auto mono = monoOf (inL, inR);
    run.lineL.pushFour (mainDelayInput (inL, mono, y.left));
    run.lineR.pushFour (mainDelayInput (inR, mono, y.right));
}

/** The drive terms of four samples' stages, worked out again only when the stages move. */
void VortaneAudioProcessor::ChorusVoice::LanesShape::follow (Float4 newStageB, Float4 newStageA) noexcept
{
    if ((newStageB == stageB).all() && (newStageA == stageA).all())
        return;

    stageB = newStageB;
    stageA = newStageA;
    drive = SwirlNetwork::feedbackDrive (stageB, stageA);
}

/** The feedback shaping state a four-wide step leaves: that of its last lane. */
void VortaneAudioProcessor::ChorusVoice::LanesShape::keepLastLane (SwirlNetwork::FeedbackShape& shaper) const noexcept
{
    shaper.shapeB = laneOf (stageB, 3);
    shaper.shapeA = laneOf (stageA, 3);
    shaper.drive = laneOf (drive.drive, 3);
    shaper.cross = laneOf (drive.cross, 3);
    shaper.keep = laneOf (drive.keep, 3);
    shaper.peak = laneOf (peak, 3);
}

template void VortaneAudioProcessor::ChorusVoice::readAndWriteMainDelay<false> (const float*, const float*, int) noexcept;
template void VortaneAudioProcessor::ChorusVoice::readAndWriteMainDelay<true> (const float*, const float*, int) noexcept;

VORTANE_TARGET_END

// The chorus voice's main delay: reads (at two sets of read times during a swirl cross-fade),
// the duck, the swirl feedback and the writes (see ChorusVoice.cpp). Lanes: four consecutive
// samples of one channel, lane j on sample k + j, wherever their reads reach back past their
// writes (eight in ChorusVoiceMainDelay.h); left and right in two registers.

#include "engine/ChorusVoiceMainDelay.h"

#include <algorithm>
#include <utility>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

using namespace MainDelayLanes;

#if VORTANE_TARGET_AVX2
Float8 LagrangeEights::readApart (LagrangeDelayLine::Cursor line, EightPoints p) noexcept
{
    auto later = line;
    later.writePos = line.writePos + 4 < line.size ? line.writePos + 4 : line.writePos + 4 - line.size;
    return Float8 (_mm256_set_m128 (later.readFour (p.four (4)).v, line.readFour (p.four (0)).v));
}
#endif

/** Sizes both lines for reads of up to capacity samples, and their limits in lanes with them. */
void ChorusVoice::prepareMainDelay (int capacity)
{
    mainDelayL.prepare (capacity);
    mainDelayR.prepare (capacity);
    mainDelayLimitsL.prepare (mainDelayL);
    mainDelayLimitsR.prepare (mainDelayR);
}

/** readAndWriteMainDelay from sample k on, four or one at a time. Out of line, so that the eights
    before it keep their run in registers. */
template <bool mayFade>
#if defined (__GNUC__)
__attribute__ ((noinline))
#endif
void ChorusVoice::finishMainDelay (const float* inputL, const float* inputR, int k, int numSamples) noexcept
{
    auto run = startMainDelayRun (inputL, inputR);

    if (! mayFade)
    {
        if (numSamples - k >= 4)
            k = readAndWriteFourWide (run, k, numSamples);

        prepareMainReads (k, numSamples - k);
    }

    for (; k < numSamples; ++k)
        readAndWriteSample<mayFade> (run, k);

    keepMainDelayRun (run);
}

/** The Lagrange weights of the main-delay reads of samples from .. from + count - 1, for
    readAndWriteSample. */
void ChorusVoice::prepareMainReads (int from, int count) noexcept
{
    if (count < 1)
        return;

    const auto at = [from] (const LagrangeDelayLine::Weights& w)
    {
        return LagrangeDelayLine::Weights { w.offset + from, w.frac + from, w.c1 + from, w.c2 + from, w.c3 + from, w.c4 + from };
    };

    mainDelayL.prepareReads (lanes.readLeft + from, count, at (lanes.weightsLeft));
    mainDelayR.prepareReads (lanes.readRight + from, count, at (lanes.weightsRight));
}

/** One sample of readAndWriteMainDelay. */
template <bool mayFade>
inline void ChorusVoice::readAndWriteSample (MainDelayRun& run, int k) noexcept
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

/** readAndWriteMainDelay without a cross-fade, lane j on sample k + j, for the whole fours from
    sample from on; a four whose reads would reach one of its own pushes takes readAndWriteSample.
    Returns the number of samples done. */
int ChorusVoice::readAndWriteFourWide (MainDelayRun& run, int from, int numSamples) noexcept
{
    const auto longestL = mainDelayL.getCapacity(), longestR = mainDelayR.getCapacity();
    LanesShape<Float4> shape;
    auto shapePending = false;
    int k = from;

    for (; k + 4 <= numSamples; k += 4)
    {
        const auto pointsL = LagrangeDelayLine::pointsAt (Float4::load (lanes.readLeft + k), longestL);
        const auto pointsR = LagrangeDelayLine::pointsAt (Float4::load (lanes.readRight + k), longestR);

        if (LagrangeDelayLine::readsClearOfPushes (pointsL) && LagrangeDelayLine::readsClearOfPushes (pointsR))
        {
            shape.peak = writeMainDelayLanes (run, shape, k, run.lineL.readFour (pointsL), run.lineR.readFour (pointsR));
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

template void ChorusVoice::finishMainDelay<false> (const float*, const float*, int, int) noexcept;
template void ChorusVoice::finishMainDelay<true> (const float*, const float*, int, int) noexcept;

VORTANE_TARGET_END

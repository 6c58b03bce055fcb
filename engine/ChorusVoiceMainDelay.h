// The chorus voice's main delay, the part its usual block runs: eight (AVX2 copy) consecutive
// samples of one channel at a time, lane j on sample k + j, wherever their reads reach back past
// their writes; left and right in two registers. Inline, so that the voice's block runs it without
// a call; ChorusVoiceMainDelay.cpp holds the rest.

#pragma once

#include "engine/ChorusVoice.h"
#include "engine/Float8.h"
#include "engine/LagrangeDelayLineEights.h"
#include "engine/LaneLoops.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace MainDelayLanes
{
    /** What a main-delay line takes in: its channel's input, a share of the mono input
        (inL + inR) / 2 and the shaped feedback (a float or four samples). */
    template <typename V>
    inline V mainDelayInput (V input, V mono, V feedback) noexcept
    {
        return 0.85f * input + 0.15f * mono + feedback;
    }

    template <typename V>
    inline V monoOf (V left, V right) noexcept { return (left + right) * 0.5f; }

    inline float lastLane (Float4 x) noexcept { return laneOf (x, 3); }
    inline void pushLanes (LagrangeDelayLine::Cursor& line, Float4 x) noexcept { line.pushFour (x); }

   #if VORTANE_TARGET_AVX2
    inline float lastLane (Float8 x) noexcept
    {
        const auto high = _mm256_extractf128_ps (x.v, 1);
        return _mm_cvtss_f32 (_mm_shuffle_ps (high, high, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    inline void pushLanes (LagrangeDelayLine::Cursor& line, Float8 x) noexcept { LagrangeEights::push (line, x); }
   #endif
}

//==============================================================================
/** The last pass: reads the main delay (both read sets during a swirl cross-fade), ducks into
    mainOut, shapes the feedback and writes the input and feedback back, on local copies of the
    lines' write positions and of the feedback shaping state. Without a cross-fade it takes eight
    (AVX2 copy) or four samples at a time wherever their reads reach back past their pushes. */
template <bool mayFade>
forcedinline void ChorusVoice::readAndWriteMainDelay (const float* inputL, const float* inputR, int numSamples) noexcept
{
    const auto k = mayFade ? 0 : readAndWriteEightWide (inputL, inputR, numSamples);

    // A block of whole eights whose reads all reach back past their pushes ends here.
    if (k < numSamples)
        finishMainDelay<mayFade> (inputL, inputR, k, numSamples);
}

/** A run on local copies of the lines' cursors and of the feedback shaping state. */
inline ChorusVoice::MainDelayRun ChorusVoice::startMainDelayRun (const float* inputL,
                                                                                                    const float* inputR) noexcept
{
    return { mainDelayL.getCursor(), mainDelayR.getCursor(), swirl.getFeedbackShape(),
             inputL, inputR, mainOut.getWritePointer (0), mainOut.getWritePointer (1) };
}

/** Hands a run's write positions and feedback shaping state back. */
inline void ChorusVoice::keepMainDelayRun (const MainDelayRun& run) noexcept
{
    mainDelayL.moveTo (run.lineL);
    mainDelayR.moveTo (run.lineR);
    swirl.setFeedbackShape (run.shaper);
}

/** The samples k .. of one lane type after their reads: the duck into mainOut, the shaped
    feedback and the pushes. Returns the peaks the shaping leaves. */
template <typename V>
forcedinline V ChorusVoice::writeMainDelayLanes (MainDelayRun& run, LanesShape<V>& shape, int k,
                                                                          V readL, V readR) noexcept
{
    const auto duck = loadSamples<V> (lanes.duck + k);
    storeSamples (run.outL + k, readL * duck);
    storeSamples (run.outR + k, readR * duck);

    shape.follow (loadSamples<V> (lanes.stageB + k), loadSamples<V> (lanes.stageA + k));
    const auto y = SwirlNetwork::shapedFeedback (readL, readR, loadSamples<V> (lanes.feedback + k), shape.drive);

    const auto inL = loadSamples<V> (run.inputL + k), inR = loadSamples<V> (run.inputR + k);
    const auto mono = MainDelayLanes::monoOf (inL, inR);
    MainDelayLanes::pushLanes (run.lineL, MainDelayLanes::mainDelayInput (inL, mono, y.left));
    MainDelayLanes::pushLanes (run.lineR, MainDelayLanes::mainDelayInput (inR, mono, y.right));
    return y.peak;
}

/** The drive terms of the samples' stages, worked out again only when the stages move. */
template <typename V>
inline void ChorusVoice::LanesShape<V>::follow (V newStageB, V newStageA) noexcept
{
    if ((newStageB == stageB).all() && (newStageA == stageA).all())
        return;

    stageB = newStageB;
    stageA = newStageA;
    drive = SwirlNetwork::feedbackDrive (stageB, stageA);
    moved = true;
}

/** The feedback shaping state a lanes step leaves: that of its last lane (the stages and drive
    terms only where they moved in the step; where they did not, the shaper keeps its own, whose
    drive terms are those of its stages all the same). */
template <typename V>
inline void ChorusVoice::LanesShape<V>::keepLastLane (SwirlNetwork::FeedbackShape& shaper) const noexcept
{
    shaper.peak = MainDelayLanes::lastLane (peak);

    if (! moved)
        return;

    shaper.shapeB = MainDelayLanes::lastLane (stageB);
    shaper.shapeA = MainDelayLanes::lastLane (stageA);
    shaper.drive = MainDelayLanes::lastLane (drive.drive);
    shaper.cross = MainDelayLanes::lastLane (drive.cross);
    shaper.keep = MainDelayLanes::lastLane (drive.keep);
}

#if VORTANE_TARGET_AVX2
/** readAndWriteFourWide eight samples at a time, for the whole eights from the start while every
    read reaches back past the eight pushes. Returns the number of samples done. The stages and
    drive terms stay in mainDelayShape from block to block: the drive terms are worked out from
    the stages alone, so whatever stages it holds, its lanes are right for them. */
forcedinline int ChorusVoice::readAndWriteEightWide (const float* inputL, const float* inputR,
                                                                            int numSamples) noexcept
{
    auto run = startMainDelayRun (inputL, inputR);
    auto& shape = mainDelayShape;
    const auto& c = mainDelayConstants;
    shape.moved = false;
    auto peak = Float8 (0.0f);
    int k = 0;

    for (; k + 8 <= numSamples; k += 8)
    {
        const auto pointsL = LagrangeEights::pointsAt (Float8::load (lanes.readLeft + k), mainDelayLimitsL, c);
        const auto pointsR = LagrangeEights::pointsAt (Float8::load (lanes.readRight + k), mainDelayLimitsR, c);

        if (! (LagrangeEights::readsClearOfPushes (pointsL, c) && LagrangeEights::readsClearOfPushes (pointsR, c)))
            break;

        peak = writeMainDelayLanes (run, shape, k, LagrangeEights::read (run.lineL, pointsL, mainDelayLimitsL, c),
                                    LagrangeEights::read (run.lineR, pointsR, mainDelayLimitsR, c));
    }

    if (k > 0)
    {
        mainDelayL.moveTo (run.lineL);
        mainDelayR.moveTo (run.lineR);
        auto shaper = swirl.getFeedbackShape();
        shape.peak = peak;
        shape.keepLastLane (shaper);
        swirl.setFeedbackShape (shaper);
    }

    return k;
}
#else
inline int ChorusVoice::readAndWriteEightWide (const float*, const float*, int) noexcept
{
    return 0;
}
#endif

VORTANE_TARGET_END

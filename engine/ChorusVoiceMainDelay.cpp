// The chorus voice's main delay: reads (at two sets of read times during a swirl cross-fade),
// the duck, the swirl feedback and the writes (see ChorusVoice.cpp). Lanes: eight (AVX2 copy) or
// four consecutive samples of one channel, lane j on sample k + j, wherever their reads reach back
// past their writes; left and right in two registers.

#include "engine/ChorusVoice.h"
#include "engine/Float8.h"
#include "engine/LaneLoops.h"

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

    inline float lastLane (Float4 x) noexcept { return laneOf (x, 3); }
    inline void pushLanes (LagrangeDelayLine::Cursor& line, Float4 x) noexcept { line.pushFour (x); }

   #if VORTANE_TARGET_AVX2
    inline float lastLane (Float8 x) noexcept
    {
        const auto high = _mm256_extractf128_ps (x.v, 1);
        return _mm_cvtss_f32 (_mm_shuffle_ps (high, high, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    /** LagrangeDelayLine::pointsAt for eight delays, lane by lane. */
    struct EightPoints
    {
        __m256i whole;
        Float8 frac, c1, c2, c3, c4;

        /** The four points of lanes first .. first + 3. */
        LagrangeDelayLine::FourPoints four (int first) const noexcept
        {
            const auto half = [first] (Float8 x) { return Float4 (first == 0 ? _mm256_castps256_ps128 (x.v) : _mm256_extractf128_ps (x.v, 1)); };
            return { first == 0 ? _mm256_castsi256_si128 (whole) : _mm256_extracti128_si256 (whole, 1),
                     half (frac), half (c1), half (c2), half (c3), half (c4) };
        }
    };

    EightPoints eightPointsAt (Float8 delays, Float8 limit) noexcept
    {
        const auto one = Float8 (1.0f);
        auto d = select (delays < one, one, delays);
        d = select (d > limit, limit, d);

        auto whole = _mm256_cvttps_epi32 (d.v);
        auto frac = d - Float8 (_mm256_cvtepi32_ps (whole));
        const auto centre = _mm256_cmpgt_epi32 (whole, _mm256_set1_epi32 (1));
        whole = _mm256_add_epi32 (whole, centre);
        frac = select (Mask8 { _mm256_castsi256_ps (centre) }, frac + one, frac);

        const auto d1 = frac - one, d2 = frac - 2.0f, d3 = frac - 3.0f;
        const auto minusD1 = -d1;
        return { whole, frac, minusD1 * d2 * d3 / 6.0f, d2 * d3 * 0.5f, minusD1 * d3 * 0.5f, d1 * d2 / 6.0f };
    }

    /** Sample k + j reads j + 1 or more samples back, for every j of the eight. */
    bool readsClearOfEightPushes (const EightPoints& p) noexcept
    {
        return _mm256_movemask_epi8 (_mm256_cmpgt_epi32 (p.whole, _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7))) == -1;
    }

    /** LagrangeDelayLine's lagrangeSum in eight lanes (its operators there are the plain build's). */
    inline Float8 lagrangeSum (Float8 s1, Float8 s2, Float8 s3, Float8 s4, const EightPoints& p) noexcept
    {
        return s1 * p.c1 + p.frac * (s2 * p.c2 + s3 * p.c3 + s4 * p.c4);
    }

    /** Cursor::readFour for eight consecutive samples, all read before their pushes: lane j reads
        from write position writePos + j. Where a read's points wrap round the end of the line,
        each four as readFour reads them. */
    Float8 readEight (const LagrangeDelayLine::Cursor& line, const EightPoints& p) noexcept
    {
        const auto i1 = _mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 (line.writePos), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)), p.whole);
        const auto newestPoint = _mm256_add_epi32 (i1, _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), i1),
                                                                         _mm256_set1_epi32 (line.size)));

        if (_mm256_movemask_epi8 (_mm256_cmpgt_epi32 (newestPoint, _mm256_set1_epi32 (2))) != -1)
        {
            auto later = line;
            later.writePos = line.writePos + 4 < line.size ? line.writePos + 4 : line.writePos + 4 - line.size;
            return Float8 (_mm256_set_m128 (later.readFour (p.four (4)).v, line.readFour (p.four (0)).v));
        }

        alignas (32) int32_t newest[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (newest), newestPoint);

        // Row j holds the four points of lanes j and j + 4, oldest first; turned within each half,
        // row i holds every lane's point 4 - i (as fourPerSample turns them).
        const auto row = [&line, &newest] (int j) { return _mm256_loadu2_m128 (line.data + newest[j + 4] - 3, line.data + newest[j] - 3); };
        const auto t0 = _mm256_unpacklo_ps (row (0), row (1)), t1 = _mm256_unpacklo_ps (row (2), row (3));
        const auto t2 = _mm256_unpackhi_ps (row (0), row (1)), t3 = _mm256_unpackhi_ps (row (2), row (3));
        const auto oldest = Float8 (_mm256_shuffle_ps (t0, t1, 0x44)), third = Float8 (_mm256_shuffle_ps (t0, t1, 0xee));
        const auto second = Float8 (_mm256_shuffle_ps (t2, t3, 0x44)), newestValue = Float8 (_mm256_shuffle_ps (t2, t3, 0xee));
        return lagrangeSum (newestValue, second, third, oldest, p);
    }

    /** Cursor::pushFour for eight samples. */
    inline void pushLanes (LagrangeDelayLine::Cursor& line, Float8 x) noexcept
    {
        if (line.writePos + 8 > line.size)
        {
            line.pushFour (Float4 (_mm256_castps256_ps128 (x.v)));
            line.pushFour (Float4 (_mm256_extractf128_ps (x.v, 1)));
            return;
        }

        x.store (line.data + line.writePos);
        line.writePos += 8;

        if (line.writePos == line.size)
            line.writePos = 0;
    }
   #endif
}

//==============================================================================
/** The last pass: reads the main delay (both read sets during a swirl cross-fade), ducks into
    mainOut, shapes the feedback and writes the input and feedback back, on local copies of the
    lines' write positions and of the feedback shaping state. Without a cross-fade it takes eight
    (AVX2 copy) or four samples at a time wherever their reads reach back past their pushes. */
template <bool mayFade>
void VortaneAudioProcessor::ChorusVoice::readAndWriteMainDelay (const float* inputL, const float* inputR, int numSamples) noexcept
{
    MainDelayRun run { mainDelayL.getCursor(), mainDelayR.getCursor(), swirl.getFeedbackShape(),
                       inputL, inputR, mainOut.getWritePointer (0), mainOut.getWritePointer (1) };
    int k = 0;

    if (! mayFade)
    {
        k = readAndWriteEightWide (run, numSamples);

        // A block of whole eights whose reads all reach back past their pushes ends here.
        if (k < numSamples)
        {
            if (numSamples - k >= 4)
                k = readAndWriteFourWide (run, k, numSamples);

            prepareMainReads (k, numSamples - k);
        }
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

/** readAndWriteMainDelay without a cross-fade, lane j on sample k + j, for the whole fours from
    sample from on; a four whose reads would reach one of its own pushes takes readAndWriteSample.
    Returns the number of samples done. */
int VortaneAudioProcessor::ChorusVoice::readAndWriteFourWide (MainDelayRun& run, int from, int numSamples) noexcept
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
            writeMainDelayLanes (run, shape, k, run.lineL.readFour (pointsL), run.lineR.readFour (pointsR));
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

/** The samples k .. of one lane type after their reads: the duck into mainOut, the shaped
    feedback and the pushes. */
template <typename V>
forcedinline void VortaneAudioProcessor::ChorusVoice::writeMainDelayLanes (MainDelayRun& run, LanesShape<V>& shape, int k,
                                                                          V readL, V readR) noexcept
{
    const auto duck = loadSamples<V> (lanes.duck + k);
    storeSamples (run.outL + k, readL * duck);
    storeSamples (run.outR + k, readR * duck);

    shape.follow (loadSamples<V> (lanes.stageB + k), loadSamples<V> (lanes.stageA + k));
    const auto y = SwirlNetwork::shapedFeedback (readL, readR, loadSamples<V> (lanes.feedback + k), shape.drive);
    shape.peak = y.peak;

    const auto inL = loadSamples<V> (run.inputL + k), inR = loadSamples<V> (run.inputR + k);
    const auto mono = monoOf (inL, inR);
    pushLanes (run.lineL, mainDelayInput (inL, mono, y.left));
    pushLanes (run.lineR, mainDelayInput (inR, mono, y.right));
}

/** The drive terms of the samples' stages, worked out again only when the stages move. */
template <typename V>
void VortaneAudioProcessor::ChorusVoice::LanesShape<V>::follow (V newStageB, V newStageA) noexcept
{
    if ((newStageB == stageB).all() && (newStageA == stageA).all())
        return;

    stageB = newStageB;
    stageA = newStageA;
    drive = SwirlNetwork::feedbackDrive (stageB, stageA);
    moved = true;
}

/** Lanes that start from the shaping state of a float run: its stages and their drive terms in
    every lane (the drive terms are worked out from the stages alone, so they stay right). */
template <typename V>
VortaneAudioProcessor::ChorusVoice::LanesShape<V> VortaneAudioProcessor::ChorusVoice::LanesShape<V>::from (
    const SwirlNetwork::FeedbackShape& shaper) noexcept
{
    return { V (shaper.shapeB), V (shaper.shapeA), V (shaper.peak), { V (shaper.drive), V (shaper.cross), V (shaper.keep) } };
}

/** The feedback shaping state a lanes step leaves: that of its last lane (the stages and drive
    terms only where they moved: else every lane holds those of the shaper it came from). */
template <typename V>
void VortaneAudioProcessor::ChorusVoice::LanesShape<V>::keepLastLane (SwirlNetwork::FeedbackShape& shaper) const noexcept
{
    shaper.peak = lastLane (peak);

    if (! moved)
        return;

    shaper.shapeB = lastLane (stageB);
    shaper.shapeA = lastLane (stageA);
    shaper.drive = lastLane (drive.drive);
    shaper.cross = lastLane (drive.cross);
    shaper.keep = lastLane (drive.keep);
}

#if VORTANE_TARGET_AVX2
/** readAndWriteFourWide eight samples at a time, for the whole eights from the start while every
    read reaches back past the eight pushes. Returns the number of samples done. */
forcedinline int VortaneAudioProcessor::ChorusVoice::readAndWriteEightWide (MainDelayRun& run, int numSamples) noexcept
{
    auto shape = LanesShape<Float8>::from (run.shaper);
    int k = 0;

    for (; k + 8 <= numSamples; k += 8)
    {
        const auto pointsL = eightPointsAt (Float8::load (lanes.readLeft + k), mainDelayLongestL);
        const auto pointsR = eightPointsAt (Float8::load (lanes.readRight + k), mainDelayLongestR);

        if (! (readsClearOfEightPushes (pointsL) && readsClearOfEightPushes (pointsR)))
            break;

        writeMainDelayLanes (run, shape, k, readEight (run.lineL, pointsL), readEight (run.lineR, pointsR));
    }

    if (k > 0)
        shape.keepLastLane (run.shaper);

    return k;
}
#else
int VortaneAudioProcessor::ChorusVoice::readAndWriteEightWide (MainDelayRun&, int) noexcept
{
    return 0;
}
#endif

template void VortaneAudioProcessor::ChorusVoice::readAndWriteMainDelay<false> (const float*, const float*, int) noexcept;
template void VortaneAudioProcessor::ChorusVoice::readAndWriteMainDelay<true> (const float*, const float*, int) noexcept;

VORTANE_TARGET_END

// The voice's swirl macro: main-delay feedback, the two swirl choruses and the cross-fade on
// swirl jumps. The voice's first loop runs the feedback a block at a time (nextFeedbackAmounts,
// FeedbackShape) with the formulas of computeFeedback. Lanes: the feedback formulas are templates
// over a float (one sample) or a Float4 (four consecutive samples, lane j on sample k + j).

#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/FeedbackChorus.h"
#include "engine/LaneLoops.h"
#include "engine/LinearRamp.h"
#include "engine/SoftClip.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The swirl macro of one chorus voice: the follower of the swirl parameter, the feedback and
    soft clipper of the main delay, the settings of the two extra choruses, the choruses
    themselves, and the cross-fade between two sets of delay times on a swirl jump.
*/
class SwirlNetwork
{
public:
    /** The four overlapping stages of a swirl value. */
    struct Stages
    {
        float e = 0.0f, c = 0.0f, b = 0.0f, a = 0.0f;
    };

    /** The feedback amount and the two choruses' settings for one swirl value. */
    struct Macro
    {
        float feedback = 0.0f;
        float rateA = 0.0f, rateB = 0.0f;
        float depthA = 0.0f, depthB = 0.0f;
        float centreMsA = 0.0f, centreMsB = 0.0f;
        float feedbackA = 0.0f, feedbackB = 0.0f;
    };

    static float smoothstep (float x) noexcept;
    static Stages stagesOf (float swirl) noexcept;
    static Macro macroFor (float swirl) noexcept;

    static constexpr float maxFeedback = 0.985f;
    static constexpr float feedbackCeiling = 0.92f;

    SwirlNetwork() = default;

    //==============================================================================
    /** Prepares the choruses and buffers for stereo blocks and sets every follower to swirl. */
    void prepare (double sampleRate, int blockSize, float swirl);

    /** Clears the choruses and snaps every follower to swirl (clamped to 0..1). */
    void reset (float swirl) noexcept;

    //==============================================================================
    /** Block stage: follower, cross-fade control and macro targets. Returns whether the network
        rests: no drag, the follower settled and no cross-fade. */
    bool beginBlock (float swirlParameter, bool dragging) noexcept
    {
        // At rest, the parameter of the last block again changes nothing.
        if (swirlParameter == restingParameter && ! dragging)
            return true;

        retargetBlock (swirlParameter, dragging);
        return swirlParameter == restingParameter;
    }

    /** Per sample: the swirl follower's next value. */
    float nextSwirl() noexcept { return swirlRamp.next(); }

    bool isSwirlSettled() const noexcept { return ! swirlRamp.isSmoothing(); }

    /** The follower's next numSamples values, as from as many nextSwirl calls. */
    void nextSwirls (float* out, int numSamples) noexcept
    {
        if (! swirlRamp.isSmoothing())
        {
            std::fill (out, out + numSamples, swirlRamp.getTargetValue());
            return;
        }

        auto ramp = swirlRamp;

        for (int k = 0; k < numSamples; ++k)
            out[k] = ramp.next();

        swirlRamp = ramp;
    }

    /** Per sample: the cross-fade weight, 1 when no cross-fade runs. */
    float nextFadeWeight (bool dragging) noexcept;

    bool isCrossfading() const noexcept { return swirlFadeActive; }

    /** The cross-fade has reached its end at this sample. */
    bool crossfadeDone() const noexcept { return swirlFadeActive && ! swirlFade.isSmoothing(); }

    void finishCrossfade() noexcept;

    /** While dragging, the two ends follow the latest swirl value after each sample. */
    void followLatest() noexcept { swirlFrom = swirlTo = swirlLatest; }

    float getFrom() const noexcept { return swirlFrom; }
    float getTo() const noexcept { return swirlTo; }

    /** Per sample: the main delay's feedback pair from its read values (before the duck).
        swirl is this sample's follower value, load the voice's modulation load, jump the
        space-jump follower's value; transportHold is true while a transport start is held. */
    void computeFeedback (float readL, float readR, float swirl, float load, float jump,
                          bool transportHold, float& feedbackL, float& feedbackR) noexcept
    {
        computeFeedback (readL, readR, swirl, stagesOf (swirl), load, jump, transportHold, feedbackL, feedbackR);
    }

    /** The same with the stages of swirl already at hand. */
    void computeFeedback (float readL, float readR, float swirl, const Stages& stages, float load, float jump,
                          bool transportHold, float& feedbackL, float& feedbackR) noexcept
    {
        const auto f = nextFeedbackAmount (swirl, load, jump, transportHold);
        shapeFeedback (readL, readR, f, stages.b, stages.a, feedbackL, feedbackR);
    }

    /** The first half of computeFeedback, which does not depend on the reads: the feedback
        amount f for this sample. */
    float nextFeedbackAmount (float swirl, float load, float jump, bool transportHold) noexcept;

    /** The feedback amount f from the feedback follower's value, the swirl follower's, the
        modulation load and the space-jump follower's. */
    static float feedbackAmount (float feedbackFollower, float swirl, float load, float jump, bool transportHold) noexcept;

    /** nextFeedbackAmount for a run of samples. */
    void nextFeedbackAmounts (const float* swirl, const float* load, const float* jump, bool transportHold,
                              float* out, int numSamples) noexcept;

    /** The same where swirl, load and jump hold one value through the run: with the feedback
        follower at rest, every sample's amount is one value, worked out once and written in
        whole eights (out must be padded to the next eight, as the voice's lanes are). */
    void nextFeedbackAmounts (float swirl, float load, float jump, bool transportHold, float* out, int numSamples) noexcept;

    /** The second half of computeFeedback: the clipped and limited feedback pair for an amount
        f from nextFeedbackAmount and the b and a stages. */
    void shapeFeedback (float readL, float readR, float f, float stageB, float stageA,
                        float& feedbackL, float& feedbackR) noexcept;

    /** The feedback clipper's drive and cross-feed for the b and a stages (a float or lanes). */
    template <typename V>
    struct FeedbackDrive
    {
        V drive, cross, keep;
    };

    template <typename V>
    static FeedbackDrive<V> feedbackDrive (V stageB, V stageA) noexcept;

    /** The clipped and limited feedback pair for reads readL and readR and an amount f, and
        the peak it leaves (a float or lanes). */
    template <typename V>
    struct ShapedFeedback
    {
        V left, right, peak;
    };

    template <typename V>
    static ShapedFeedback<V> shapedFeedback (V readL, V readR, V f, const FeedbackDrive<V>& d) noexcept;

    /** The state of shapeFeedback: the last stage values seen with their drive and cross terms,
        and the last peak. A run of samples can shape on a local copy and hand it back. */
    struct FeedbackShape
    {
        float shapeB = -1.0f, shapeA = -1.0f, drive = 1.0f, cross = 0.12f, keep = 1.0f, peak = 0.0f;

        void shape (float readL, float readR, float f, float stageB, float stageA,
                    float& feedbackL, float& feedbackR) noexcept;
    };

    FeedbackShape getFeedbackShape() const noexcept             { return shaper; }
    void setFeedbackShape (const FeedbackShape& state) noexcept  { shaper = state; }

    /** After the voice's first loop: runs both choruses on the main output, side by side, into
        chorusSum (the sum of their outputs). swirlValues holds the block's swirl follower values
        (from nextSwirls); the choruses' settings follow them chunk by chunk. With sumsNeeded
        false (their gain is an exact zero) chorusSum is left alone, but the choruses' lines,
        oscillators and feedback move on exactly as they would. */
    forcedinline void processChoruses (const juce::AudioBuffer<float>& mainOut, int numSamples, const float* swirlValues,
                                       bool sumsNeeded = true) noexcept
    {
        const auto n = std::min (numSamples, chorusSum.getNumSamples());

        if (n < 1 || ! prepared)
            return;

        const auto* inL = mainOut.getReadPointer (0);
        const auto* inR = mainOut.getReadPointer (1);
        auto* sumL = chorusSum.getWritePointer (0);
        auto* sumR = chorusSum.getWritePointer (1);

        for (int start = 0; start < n; start += chorusChunk)
        {
            const auto len = std::min (chorusChunk, n - start);

            if (swirlValues != nullptr && ! (swirlValues[start + len - 1] == chorusTargetsSwirl))
                retargetChoruses (swirlValues[start + len - 1]);

            if (! chorusSettingsSettled)
                applyChorusSettings (len);

            if (! FeedbackChorus::processPair (chorusA, chorusB, inL + start, inR + start, sumL + start, sumR + start, len, sumsNeeded))
                processChorusesApart (inL + start, inR + start, sumL + start, sumR + start, len);
        }
    }

    float getFeedbackTarget() const noexcept { return swirlFeedback.getTargetValue(); }
    float getLastFeedback() const noexcept { return lastFeedback; }
    float getLastFeedbackPeak() const noexcept { return shaper.peak; }
    float getSwirlValue() const noexcept { return swirlRamp.getCurrentValue(); }

    juce::AudioBuffer<float> chorusSum;     // refers to the voice's scratch (ChorusVoice::useScratch)

private:
    static constexpr int chorusChunk = 32;     // the choruses' settings move on once a chunk

    void retargetBlock (float swirlParameter, bool dragging) noexcept;
    void processChorusesApart (const float* inL, const float* inR, float* sumL, float* sumR, int numSamples) noexcept;

    void snapFollowers (float swirl) noexcept;
    void retargetChoruses (float swirl) noexcept;
    void applyChorusSettings (int numSamples) noexcept;

    LinearRamp swirlRamp, swirlFeedback;
    LinearRamp chorusARate, chorusBRate, chorusADepth, chorusBDepth;
    LinearRamp chorusACentreMs, chorusBCentreMs, chorusAFeedback, chorusBFeedback;

    float chorusTargetsSwirl = 0.0f;    // the swirl value the chorus settings are heading for
    float feedbackTargetSwirl = 0.0f, feedbackTarget = 0.0f;   // the feedback follower's, and its target
    bool chorusSettingsSettled = false;     // the chorus followers rest and the choruses have their values
    float restingParameter = std::numeric_limits<float>::quiet_NaN();   // the swirl parameter that found it all at rest
    float swirlLatest = 0.0f, swirlFrom = 0.0f, swirlTo = 0.0f;
    bool swirlFadeActive = false;
    LinearRamp swirlFade { 1.0f };
    float lastFeedback = 0.0f;
    FeedbackShape shaper;

    FeedbackChorus chorusA, chorusB;
    juce::AudioBuffer<float> chorusABuffer, chorusBBuffer;     // one chunk each, where the two run apart
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (SwirlNetwork)
};

//==============================================================================
inline float SwirlNetwork::feedbackAmount (float feedbackFollower, float swirl, float load, float jump,
                                           bool transportHold) noexcept
{
    const auto hold = (transportHold && swirl < 0.99f) ? 0.35f : 1.0f;
    return std::clamp (feedbackFollower * (1.0f - 0.12f * load) * (1.0f - 0.65f * jump) * hold, 0.0f, maxFeedback);
}

inline float SwirlNetwork::nextFeedbackAmount (float swirl, float load, float jump, bool transportHold) noexcept
{
    lastFeedback = feedbackAmount (swirlFeedback.next(), swirl, load, jump, transportHold);
    return lastFeedback;
}

inline void SwirlNetwork::nextFeedbackAmounts (const float* swirl, const float* load, const float* jump,
                                               bool transportHold, float* out, int numSamples) noexcept
{
    auto ramp = swirlFeedback;
    auto f = lastFeedback;

    for (int k = 0; k < numSamples; ++k)
    {
        f = feedbackAmount (ramp.next(), swirl[k], load[k], jump[k], transportHold);
        out[k] = f;
    }

    swirlFeedback = ramp;
    lastFeedback = f;
}

inline void SwirlNetwork::nextFeedbackAmounts (float swirl, float load, float jump, bool transportHold,
                                               float* out, int numSamples) noexcept
{
    if (swirlFeedback.isSmoothing())
    {
        for (int k = 0; k < numSamples; ++k)
            out[k] = nextFeedbackAmount (swirl, load, jump, transportHold);

        return;
    }

    lastFeedback = feedbackAmount (swirlFeedback.getTargetValue(), swirl, load, jump, transportHold);
    fillInEights<1> (numSamples, { out }, { lastFeedback });
}

inline void SwirlNetwork::shapeFeedback (float readL, float readR, float f, float stageB, float stageA,
                                         float& feedbackL, float& feedbackR) noexcept
{
    shaper.shape (readL, readR, f, stageB, stageA, feedbackL, feedbackR);
}

template <typename V>
inline SwirlNetwork::FeedbackDrive<V> SwirlNetwork::feedbackDrive (V stageB, V stageA) noexcept
{
    using std::sqrt;
    const V cross = clampTo (0.12f + 0.04f * stageB + 0.06f * stageA, V (0.1f), V (0.22f));
    return { 1.0f + 1.25f * stageB + 2.75f * stageA, cross, sqrt (maxOf (V (0.0f), 1.0f - cross * cross)) };
}

template <typename V>
inline SwirlNetwork::ShapedFeedback<V> SwirlNetwork::shapedFeedback (V readL, V readR, V f, const FeedbackDrive<V>& d) noexcept
{
    auto yL = softClip ((d.keep * readL + d.cross * readR) * d.drive);
    auto yR = softClip ((d.keep * readR - d.cross * readL) * d.drive);

    // Above the ceiling both sides scale down to it.
    const V rawPeak = maxOf (absOf (yL), absOf (yR)) * f;
    const auto over = rawPeak > V (feedbackCeiling);
    const V g = feedbackCeiling / maxOf (rawPeak, V (0.000001f));
    yL = select (over, yL * g, yL);
    yR = select (over, yR * g, yR);

    return { f * yL, f * yR, maxOf (absOf (yL), absOf (yR)) * f };
}

inline void SwirlNetwork::FeedbackShape::shape (float readL, float readR, float f, float stageB, float stageA,
                                                float& feedbackL, float& feedbackR) noexcept
{
    if (stageB != shapeB || stageA != shapeA)
    {
        shapeB = stageB;
        shapeA = stageA;
        const auto d = feedbackDrive (stageB, stageA);
        drive = d.drive;
        cross = d.cross;
        keep = d.keep;
    }

    const auto y = shapedFeedback (readL, readR, f, FeedbackDrive<float> { drive, cross, keep });
    peak = y.peak;
    feedbackL = y.left;
    feedbackR = y.right;
}

VORTANE_TARGET_END

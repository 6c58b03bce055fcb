#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/FeedbackChorus.h"
#include "tests/engine/voicereference/LinearRamp.h"

using namespace vortane::engine;

namespace voicereference
{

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

    /** The rational soft clipper, x clamped to -3..3 first. */
    static float softClip (float x) noexcept;

    SwirlNetwork() = default;

    //==============================================================================
    /** Prepares the choruses and buffers for stereo blocks and sets every follower to swirl. */
    void prepare (double sampleRate, int blockSize, float swirl);

    /** Clears the choruses and snaps every follower to swirl (clamped to 0..1). */
    void reset (float swirl) noexcept;

    //==============================================================================
    /** Block stage: follower, cross-fade control and macro targets. */
    void beginBlock (float swirlParameter, bool dragging) noexcept;

    /** Per sample: the swirl follower's next value. */
    float nextSwirl() noexcept { return swirlRamp.next(); }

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
                          bool transportHold, float& feedbackL, float& feedbackR) noexcept;

    /** After the voice's first loop: copies the main output and runs both choruses on it. */
    void processChoruses (const juce::AudioBuffer<float>& mainOut, int numSamples, const float* swirlValues) noexcept;

    float getFeedbackTarget() const noexcept { return swirlFeedback.getTargetValue(); }
    float getLastFeedback() const noexcept { return lastFeedback; }
    float getLastFeedbackPeak() const noexcept { return lastFeedbackPeak; }
    float getSwirlValue() const noexcept { return swirlRamp.getCurrentValue(); }

    juce::AudioBuffer<float> chorusABuffer, chorusBBuffer;

private:
    /** The two choruses' followers head for the settings of m. */
    void retargetChoruses (const Macro& m) noexcept;

    void snapFollowers (float swirl) noexcept;
    void applyChorusSettings (int numSamples) noexcept;

    LinearRamp swirlRamp, swirlFeedback;
    LinearRamp chorusARate, chorusBRate, chorusADepth, chorusBDepth;
    LinearRamp chorusACentreMs, chorusBCentreMs, chorusAFeedback, chorusBFeedback;

    float swirlLatest = 0.0f, swirlFrom = 0.0f, swirlTo = 0.0f;
    bool swirlFadeActive = false;
    LinearRamp swirlFade { 1.0f };
    float lastFeedback = 0.0f, lastFeedbackPeak = 0.0f;

    // Feedback shaping for the last stage values seen.
    float shapeB = -1.0f, shapeA = -1.0f, drive = 1.0f, cross = 0.12f, keep = 1.0f;

    FeedbackChorus chorusA, chorusB;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (SwirlNetwork)
};
} // namespace voicereference

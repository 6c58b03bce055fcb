// The voice's swirl macro (see the header): block targets, the cross-fade control and the
// chorus stage. Lanes: none here; the two choruses run side by side in FeedbackChorus::processPair
// (left and right of chorus A, then of chorus B, in the four lanes of one register).

#include "engine/SwirlNetwork.h"
#include "engine/Smoothstep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "engine/EngineTarget.h"

// Turns one swirl value from 0 to 1 into a feedback amount and the settings of two choruses, and
// moves them there without jumps. macroFor computes the targets, retargetBlock hands them to
// followers for the block, and applyChorusSettings advances the chorus followers and passes their
// values on. Larger jumps of the parameter also start a cross-fade between two swirl values.
// Several members remember the swirl the current targets were made for, so that unchanged work is
// skipped; they must change together with the followers. prepare comes first, since the choruses
// are left alone until it has run.
VORTANE_TARGET_BEGIN

namespace
{
    // The change of swirl above which a cross-fade starts. From 0.40, a move to 0.45 is followed
    // directly, a move to 0.50 is faded.
    constexpr float crossfadeThreshold = 0.075f;

    // A guard on the delay a chorus is given. The macro itself stays inside it, with 14.5 to 31.8
    // ms for chorus A and 23 to 44.4 ms for chorus B.
    float chorusCentreMs (float ms) noexcept { return std::clamp (ms, 1.0f, 99.99f); }
}

float SwirlNetwork::smoothstep (float x) noexcept
{
    return Smoothstep::ss (x);
}

SwirlNetwork::Stages SwirlNetwork::stagesOf (float swirl) noexcept
{
    const auto s = std::clamp (swirl, 0.0f, 1.0f);
    // Four stages that come in one after another, each starting shortly before the previous one is
    // complete: 0 to 0.55, 0.46 to 0.70, 0.68 to 0.88 and 0.86 to 1. The arguments may fall
    // outside 0..1, and the clamp in the curve holds a stage at 0 before its range and at 1 after
    // it. At swirl 0.5, e is about 0.977, c about 0.074, and b and a are 0.
    return { smoothstep (s / 0.55f),
             smoothstep ((s - 0.46f) / 0.24f),
             smoothstep ((s - 0.68f) / 0.2f),
             smoothstep ((s - 0.86f) / 0.14f) };
}

SwirlNetwork::Macro SwirlNetwork::macroFor (float swirl) noexcept
{
    const auto st = stagesOf (swirl);
    const auto E = st.e, C = st.c, B = st.b, A = st.a;

    Macro m;
    m.feedback  = std::clamp (0.68f * E + 0.18f * C + 0.06f * B + 0.025f * A, 0.0f, maxFeedback);
    // The bracket scales a base rate: chorus A goes from 0.14 to 4.27 * 0.14, about 0.6, and B
    // from 0.22 to 3.6 * 0.22, about 0.79. The E term of B is negative, so B slows a little at
    // first while A speeds up.
    m.rateA     = (1.0f + 0.22f * E + 0.9f * C + 0.9f * B + 1.25f * A) * 0.14f;
    m.rateB     = (1.0f - 0.05f * E + 0.78f * C + 0.82f * B + 1.05f * A) * 0.22f;
    // The clamp is reached in normal use: with E complete, depthA is 1 from C = 2/3 on and depthB
    // from C = 0.25 on.
    m.depthA    = std::clamp (0.84f + 0.06f * E + 0.15f * C + 0.08f * B + 0.07f * A, 0.0f, 1.0f);
    m.depthB    = std::clamp (0.94f + 0.04f * E + 0.08f * C + 0.05f * B + 0.04f * A, 0.0f, 1.0f);
    m.centreMsA = 14.5f + 1.4f * E + 6.5f * C + 4.2f * B + 5.2f * A;
    m.centreMsB = 23.0f + 2.0f * E + 8.0f * C + 5.2f * B + 6.2f * A;
    m.feedbackA = std::clamp (0.22f + 0.05f * C + 0.04f * B + 0.03f * A, 0.2f, 0.35f);
    // Would add up to 0.37 at full swirl, so the upper limit of 0.35 takes effect there. feedbackA
    // ends at 0.34, below it.
    m.feedbackB = std::clamp (0.31f + 0.03f * C + 0.02f * B + 0.01f * A, 0.2f, 0.35f);
    return m;
}

//==============================================================================
void SwirlNetwork::prepare (double sampleRate, int blockSize, float swirl)
{
    const auto block = std::max (1, blockSize);
    const juce::dsp::ProcessSpec stereoSpec { sampleRate, (juce::uint32) block, 2 };

    chorusA.prepare (stereoSpec);
    chorusB.prepare (stereoSpec);
    chorusA.reset();
    chorusB.reset();

    // These fixed settings are the ones macroFor gives at swirl 0.
    chorusA.setRate (0.14f);
    chorusA.setDepth (0.84f);
    chorusA.setCentreDelay (14.5f);
    chorusA.setFeedback (0.22f);
    chorusA.setMix (1.0f);

    chorusB.setRate (0.22f);
    chorusB.setDepth (0.94f);
    chorusB.setCentreDelay (23.0f);
    chorusB.setFeedback (0.31f);
    chorusB.setMix (1.0f);

    // The settings take effect at once rather than gliding from the framework's defaults.
    chorusA.reset();
    chorusB.reset();
    // Set before snapFollowers runs below, which passes the centre delays to the choruses only
    // when this is true.
    prepared = true;

    // Sized for a chunk, not for the host's block, so processChorusesApart may be given at most
    // chorusChunk samples at a time.
    chorusABuffer.setSize (2, chorusChunk, false, false, true);
    chorusBBuffer.setSize (2, chorusChunk, false, false, true);

    swirlRamp.setLength (sampleRate, 0.085);
    swirlFeedback.setLength (sampleRate, 0.14);

    for (auto* ramp : { &chorusARate, &chorusBRate, &chorusADepth, &chorusBDepth,
                        &chorusACentreMs, &chorusBCentreMs, &chorusAFeedback, &chorusBFeedback })
        ramp->setLength (sampleRate, 0.08);

    swirlFade.setLength (sampleRate, 0.055);

    snapFollowers (swirl);
}

void SwirlNetwork::reset (float swirl) noexcept
{
    if (prepared)
    {
        chorusA.reset();
        chorusB.reset();
        // The feedback goes back to its starting value between two resets, so that the second one
        // makes it take effect at once.
        chorusA.setFeedback (0.22f);
        chorusB.setFeedback (0.31f);
        chorusA.reset();
        chorusB.reset();
    }

    chorusSum.clear();

    snapFollowers (std::clamp (swirl, 0.0f, 1.0f));
}

// Places every follower on its value for this swirl with no glide, and records the swirl those
// values belong to. If the records were left out, a later retarget could take old targets for
// current ones and skip them.
void SwirlNetwork::snapFollowers (float swirl) noexcept
{
    swirlRamp.snap (swirl);

    const auto m = macroFor (swirl);
    swirlFeedback.snap (m.feedback);
    feedbackTargetSwirl = swirl;
    feedbackTarget = m.feedback;
    chorusARate.snap (m.rateA);
    chorusBRate.snap (m.rateB);
    chorusADepth.snap (m.depthA);
    chorusBDepth.snap (m.depthB);
    chorusACentreMs.snap (m.centreMsA);
    chorusBCentreMs.snap (m.centreMsB);
    chorusAFeedback.snap (m.feedbackA);
    chorusBFeedback.snap (m.feedbackB);

    // The choruses start from these centre delays rather than gliding to them.
    if (prepared)
    {
        chorusA.setCentreDelay (chorusCentreMs (m.centreMsA));
        chorusB.setCentreDelay (chorusCentreMs (m.centreMsB));
    }

    chorusTargetsSwirl = swirl;
    // The followers stand still, but the choruses have not been given their rates, depths and
    // feedbacks yet. False makes the next applyChorusSettings pass them on.
    chorusSettingsSettled = false;
    swirlLatest = swirlFrom = swirlTo = std::clamp (swirl, 0.0f, 1.0f);
    swirlFadeActive = false;
    swirlFade.snap (1.0f);
    lastFeedback = shaper.peak = 0.0f;
    // NaN equals nothing, so no parameter value counts as resting until retargetBlock has found
    // everything settled.
    restingParameter = std::numeric_limits<float>::quiet_NaN();
}

//==============================================================================
/** beginBlock where the parameter or a drag may move something. */
void SwirlNetwork::retargetBlock (float swirlParameter, bool dragging) noexcept
{
    swirlRamp.retarget (swirlParameter);
    swirlLatest = std::clamp (swirlParameter, 0.0f, 1.0f);

    if (dragging)
    {
        // While dragging, both ends follow the parameter directly and a running fade is dropped,
        // so nextFadeWeight returns 1.
        swirlFrom = swirlTo = swirlLatest;
        swirlFadeActive = false;
        swirlFade.snap (1.0f);
    }
    else if (! swirlFadeActive && std::abs (swirlLatest - swirlFrom) > crossfadeThreshold)
    {
        // Both ends stay fixed while a fade runs. If the parameter goes from 0.2 to 0.6 and then
        // to 0.9 during the fade, this fade still ends at 0.6, and a retargetBlock after
        // finishCrossfade starts the next one towards 0.9.
        swirlTo = swirlLatest;
        swirlFade.snap (0.0f);
        swirlFade.retarget (1.0f);
        swirlFadeActive = true;
    }
    else if (! swirlFadeActive)
    {
        swirlFrom = swirlTo = swirlLatest;
    }

    // The targets come from the smoothed swirl, not the raw parameter, so a jump reaches the macro
    // settings gradually.
    const auto current = swirlRamp.getCurrentValue();

    if (! (current == feedbackTargetSwirl))
    {
        feedbackTargetSwirl = current;
        feedbackTarget = macroFor (current).feedback;
    }

    swirlFeedback.retarget (feedbackTarget);
    retargetChoruses (current);

    // The follower settled and no cross-fade: the ends sit at the latest value, and the same
    // parameter next time would retarget every follower to where it heads already.
    const auto atRest = ! dragging && ! swirlFadeActive && ! swirlRamp.isSmoothing();
    restingParameter = atRest ? swirlParameter : std::numeric_limits<float>::quiet_NaN();
}

void SwirlNetwork::retargetChoruses (float swirl) noexcept
{
    if (swirl == chorusTargetsSwirl)
        return;

    chorusTargetsSwirl = swirl;
    // Without this, applyChorusSettings would return early and the new targets would never reach
    // the choruses.
    chorusSettingsSettled = false;
    const auto m = macroFor (swirl);
    chorusARate.retarget (m.rateA);
    chorusBRate.retarget (m.rateB);
    chorusADepth.retarget (m.depthA);
    chorusBDepth.retarget (m.depthB);
    chorusACentreMs.retarget (m.centreMsA);
    chorusBCentreMs.retarget (m.centreMsB);
    chorusAFeedback.retarget (m.feedbackA);
    chorusBFeedback.retarget (m.feedbackB);
}

float SwirlNetwork::nextFadeWeight (bool dragging) noexcept
{
    if (! swirlFadeActive || dragging)
        return 1.0f;

    // The curve eases the fade at both ends: a quarter of the way gives 0.156, half way gives 0.5.
    return smoothstep (swirlFade.next());
}

void SwirlNetwork::finishCrossfade() noexcept
{
    // Takes the end of the fade, not swirlLatest, so that a parameter that moved on meanwhile is
    // measured from here and may start a new fade.
    swirlFrom = swirlTo;
    swirlFadeActive = false;
}

//==============================================================================
void SwirlNetwork::applyChorusSettings (int numSamples) noexcept
{
    // Settled followers whose values the choruses already have: nothing would change.
    if (chorusSettingsSettled)
        return;

    auto moving = false;

    for (auto* ramp : { &chorusARate, &chorusBRate, &chorusADepth, &chorusBDepth,
                        &chorusACentreMs, &chorusBCentreMs, &chorusAFeedback, &chorusBFeedback })
    {
        // Advances each follower by the whole chunk, so the choruses get the value for its end.
        // The loop must not stop at the first moving follower, or the rest would fall behind.
        ramp->skip (numSamples);
        moving = moving || ramp->isSmoothing();
    }

    // Set before the values are passed on, but the calls below still run this time, so the final
    // values arrive before later calls are skipped.
    chorusSettingsSettled = ! moving;

    chorusA.setRate (chorusARate.getCurrentValue());
    chorusB.setRate (chorusBRate.getCurrentValue());
    chorusA.setDepth (std::clamp (chorusADepth.getCurrentValue(), 0.0f, 1.0f));
    chorusB.setDepth (std::clamp (chorusBDepth.getCurrentValue(), 0.0f, 1.0f));
    // A centre delay that jumped would move the read position by several samples at once.
    chorusA.setCentreDelay (chorusCentreMs (chorusACentreMs.getCurrentValue()), numSamples);
    chorusB.setCentreDelay (chorusCentreMs (chorusBCentreMs.getCurrentValue()), numSamples);
    chorusA.setFeedback (chorusAFeedback.getCurrentValue());
    chorusB.setFeedback (chorusBFeedback.getCurrentValue());
}

/** Each chorus on its own copy of the input, then their sum. */
void SwirlNetwork::processChorusesApart (const float* inL, const float* inR, float* sumL, float* sumR, int numSamples) noexcept
{
    const float* inputs[] = { inL, inR };
    float* sums[] = { sumL, sumR };

    for (int ch = 0; ch < 2; ++ch)
    {
        // The choruses work in place, so each gets its own copy of the input. As the sums are
        // written after both have run, the output may be the same memory as the input.
        std::copy (inputs[ch], inputs[ch] + numSamples, chorusABuffer.getWritePointer (ch));
        std::copy (inputs[ch], inputs[ch] + numSamples, chorusBBuffer.getWritePointer (ch));
    }

    chorusA.process (chorusABuffer.getArrayOfWritePointers(), 2, numSamples);
    chorusB.process (chorusBBuffer.getArrayOfWritePointers(), 2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* a = chorusABuffer.getReadPointer (ch);
        const auto* b = chorusBBuffer.getReadPointer (ch);

        for (int k = 0; k < numSamples; ++k)
            sums[ch][k] = a[k] + b[k];
    }
}

VORTANE_TARGET_END

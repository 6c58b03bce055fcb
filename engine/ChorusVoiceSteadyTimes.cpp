// The chorus voice's steady pass: the modulation and main-delay read times of a usual block whose
// followers rest (see ChorusVoice.cpp). Lanes: eight consecutive samples (Float8, lane j on sample
// k + j) for the tap signals and every follower's target; the four followers retargeted each sample
// (spread, stereo offset, left and right read time) side by side in one LinearRamp4, the read
// times one four behind.

#include "engine/ChorusVoice.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include "engine/EngineTarget.h"
#include "engine/FloatBits.h"

VORTANE_TARGET_BEGIN

//==============================================================================
/** The usual block with its followers at rest (see steadyPassFits): the tap signals and the
    targets of the spread and offset followers eight samples at a time, then the followers with
    the read times (followSteadyTimes). Every value comes from the formulas runUsualLoop uses.
    Returns the modulation load, which holds through the block (the load and jump lanes are left
    alone: the feedback amounts take the held values). inputsHeld: a resting block, whose inputs
    of the kept terms are the last block's but for the waveform (the oscillator may have begun a
    cross-fade since). */
float ChorusVoice::computeSteadyReadTimes (float widthTerm, float orvel, float vintageTerm,
                                                                int numSamples, bool inputsHeld) noexcept
{
    // The steady pass keeps its terms from block to block: they are worked out again only when
    // their inputs move.
    if (! steadyTerms.has_value())
        steadyTerms.emplace (sampleRate, longDelaySize, 0.0f, 0.0f, 0.0f);

    // The same inputs as the last steady block's (bit for bit) leave every term as it is.
    const auto same = inputsHeld ? bitsOf (lanes.waveform[0]) == bitsOf (steadyInputs.waveform)
                                 : sameBits (steadyInputsOf (widthTerm, orvel, vintageTerm), steadyInputs);

    if (! (steadyInputsKept && same))
        refreshSteadyTerms (widthTerm, orvel, vintageTerm);

    const auto& terms = *steadyTerms;

    // No drag in the usual block: a duck follower resting at 1 stays there.
    if (! spaceDuck.isSmoothing() && spaceDuck.getTargetValue() == 1.0f)
    {
        computeBlockFollowerTargets<true> (numSamples);
    }
    else
    {
        computeBlockFollowerTargets<false> (numSamples);

        for (int k = 0; k < numSamples; ++k)
            lanes.duck[k] = spaceDuck.follow (1.0f);
    }

    followSteadyTimes (terms, terms.sets[0], numSamples);

    for (int k = numSamples; --k >= 0;)
        if (VoiceDelayTimes::setsDirection (lanes.spreadTarget[k]))
        {
            tapDirection = VoiceDelayTimes::directionOf (lanes.spreadTarget[k]);
            break;
        }

    const auto* lastTaps = tapScratch.getReadPointer (0) + 4 * (numSamples - 1);
    probe.taps = { lastTaps[0], lastTaps[1], lastTaps[2], lastTaps[3] };     // four moves, no call
    return terms.load;
}

/** The inputs of the steady pass's kept terms in this block. */
forcedinline ChorusVoice::SteadyInputs ChorusVoice::steadyInputsOf (
    float widthTerm, float orvel, float vintageTerm) const noexcept
{
    return { widthTerm, orvel, vintageTerm, lanes.detuneAmount[0], lanes.swirl[0], depthRamp.getTargetValue(), swirl.getFrom(),
             spaceRamp.getTargetValue(), lanes.waveform[0] };
}

/** Brings the steady pass's kept terms up to date with this block's inputs (out of line: the
    usual steady block keeps them). */
void ChorusVoice::refreshSteadyTerms (float widthTerm, float orvel, float vintageTerm) noexcept
{
    const auto inputs = steadyInputsOf (widthTerm, orvel, vintageTerm);
    auto& terms = *steadyTerms;
    terms.setLoadTerms (widthTerm, orvel, vintageTerm);
    terms.refresh (inputs.detuneAmount, inputs.swirl, inputs.depth);
    const auto& set = terms.delaySet (0, inputs.swirlFrom, inputs.spaceMs);
    terms.scales.set ((int) inputs.waveform, terms.stages, terms.detune.m, terms.orvelValue);
    steadyReadTerms = { set.termsOf<Float4> (terms.detune), terms.readRange.lowest, terms.readRange.highest };
    steadyTargetTerms = { VoiceDelayTimes::tapWeightsIn<Float8>(), terms.share, terms.scales.spread, terms.scales.offset,
                          terms.msToSamples, terms.stages.b, terms.stages.a };
    steadyInputs = inputs;
    steadyInputsKept = true;
}

/** Whether two sets of the steady pass's inputs are the same, bit for bit. */
forcedinline bool ChorusVoice::sameBits (const SteadyInputs& a, const SteadyInputs& b) noexcept
{
    return bitsOf (a.width) == bitsOf (b.width) && bitsOf (a.orvel) == bitsOf (b.orvel) && bitsOf (a.vintage) == bitsOf (b.vintage)
        && bitsOf (a.detuneAmount) == bitsOf (b.detuneAmount) && bitsOf (a.swirl) == bitsOf (b.swirl)
        && bitsOf (a.depth) == bitsOf (b.depth) && bitsOf (a.swirlFrom) == bitsOf (b.swirlFrom)
        && bitsOf (a.spaceMs) == bitsOf (b.spaceMs) && bitsOf (a.waveform) == bitsOf (b.waveform);
}

/** The tap signals and the spread and offset followers' targets of every sample, eight at a
    time (the lanes' padding takes the last eight's spare samples); with them the swirl stages of
    the feedback, and a duck resting at 1. */
template <bool duckResting>
forcedinline void ChorusVoice::computeBlockFollowerTargets (int numSamples) noexcept
{
    using namespace VoiceDelayTimes;
    const auto& c = steadyTargetTerms;

    for (int k = 0; k < numSamples; k += 8)
    {
        const auto t = fourPerSample<Float8> (tapScratch.getReadPointer (0) + 4 * k);
        const auto s = tapSignals (t[0], t[1], t[2], t[3], c.share, c.weights);
        s.mid.store (lanes.tapMid + k);
        s.offsetMixLeft.store (lanes.offsetMixLeft + k);
        s.offsetMixRight.store (lanes.offsetMixRight + k);
        s.difference.store (lanes.tapDifference + k);
        s.reversedDifference.store (lanes.tapDifferenceReversed + k);
        spreadTarget (c.spreadScale, s).store (lanes.spreadTarget + k);
        stereoOffsetTarget (c.offsetScale, s.difference, c.msToSamples).store (lanes.offsetTarget + k);
        c.stageB.store (lanes.stageB + k);
        c.stageA.store (lanes.stageA + k);

        if (duckResting)
            Float8 (1.0f).store (lanes.duck + k);
    }
}

/** The targets of the read-time followers for sample k (or four) from the spread and stereo offset
    followers' values: the delay times, each clamped, moved by the offset and clamped again. */
template <typename V>
forcedinline VoiceDelayTimes::PairOf<V> ChorusVoice::readTargets (const ReadTimeTerms<V>& t, int k, V spread,
                                                                          V offset) const noexcept
{
    using namespace VoiceDelayTimes;
    const auto clamp = [&t] (V x) { return clampTo (x, t.lowest, t.highest); };
    const auto mod = modulationPair (loadSamples<V> (lanes.tapMid + k), spread);
    const auto times = delayTimes (t.delay, DelayInputsOf<V> { mod.left, mod.right, loadSamples<V> (lanes.offsetMixLeft + k),
                                                               loadSamples<V> (lanes.offsetMixRight + k), loadSamples<V> (lanes.tapDifference + k),
                                                               loadSamples<V> (lanes.tapDifferenceReversed + k), loadSamples<V> (lanes.extraSine + k) });
    return { clamp (clamp (times.left) + offset), clamp (clamp (times.right) - offset) };
}

/** The spread, stereo offset and read-time followers of the steady pass. Whole fours run in the
    lanes of one LinearRamp4 (spread, offset, left and right read time), the read times one four
    behind, since their targets need the other two followers' values of the same samples; the
    lanes stay in steadyFollowers for the next steady block. The samples left over run one at a
    time on the followers themselves. */
forcedinline void ChorusVoice::followSteadyTimes (const VoiceDelayTimes::BlockTerms& terms,
                                                                        const VoiceDelayTimes::DelaySet& set, int numSamples) noexcept
{
    const auto& range = terms.readRange;
    const auto fours = numSamples / 4;

    if (fours > 0)
    {
        if (! steadyFollowers.has_value())
            steadyFollowers.emplace (std::array<const LinearRamp*, 4> { &stereoSpread, &stereoOffset, &delayFromL, &delayFromR });

        runSteadyRounds (*steadyFollowers, steadyReadTerms, fours);
    }

    if (4 * fours == numSamples)
        return;

    keepSteadyFollowers();
    const ReadTimeTerms<float> t { set.termsOf<float> (terms.detune), range.lowest, range.highest };

    for (int k = 4 * fours; k < numSamples; ++k)
    {
        const auto spread = stereoSpread.follow<true> (lanes.spreadTarget[k]);
        const auto offset = stereoOffset.follow<true> (lanes.offsetTarget[k]);
        const auto targets = readTargets (t, k, spread, offset);
        lanes.readLeft[k] = range.clamp (delayFromL.follow<true> (targets.left));
        lanes.readRight[k] = range.clamp (delayFromR.follow<true> (targets.right));
    }
}

/** The rounds of followSteadyTimes over the first fours of the block, on a copy of the lanes in
    registers. */
forcedinline void ChorusVoice::runSteadyRounds (LinearRamp4& lanesKept, const ReadTimeTerms<Float4>& t,
                                                                      int fours) noexcept
{
    auto ramps = lanesKept;
    const auto none = Float4 (VoiceDelayTimes::unset);
    auto targets = followFour (ramps, t, 0, true, false, { none, none });

    for (int four = 1; four < fours; ++four)
        targets = followFour (ramps, t, 4 * four, false, false, targets);

    followFour (ramps, t, 4 * fours, false, true, targets);
    lanesKept.takeStateOf (ramps);
}

/** Hands the steady pass's lanes back to the followers, if it holds them. */
void ChorusVoice::keepSteadyFollowers() noexcept
{
    if (! steadyFollowers.has_value())
        return;

    steadyFollowers->keepIn ({ &stereoSpread, &stereoOffset, &delayFromL, &delayFromR });
    steadyFollowers.reset();
}

/** One round of followSteadyTimes: the spread and offset followers of samples k .. k + 3 (none
    after the last four) and the read-time followers of the four before, whose targets came from
    the round before (none in the first round). The first and last rounds run all four lanes on
    a NaN where a follower has no target (never within a ramp's tolerance, so the usual step) and
    put those two lanes back afterwards. Returns this four's read-time targets. */
forcedinline VoiceDelayTimes::PairOf<Float4> ChorusVoice::followFour (
    LinearRamp4& ramps, const ReadTimeTerms<Float4>& t, int k, bool first, bool last,
    VoiceDelayTimes::PairOf<Float4> readTargetsBefore) noexcept
{
    // Rows of followers' targets, turned into one sample's four followers per row and back.
    const auto none = Float4 (VoiceDelayTimes::unset);
    auto r0 = last ? none : Float4::load (lanes.spreadTarget + k);
    auto r1 = last ? none : Float4::load (lanes.offsetTarget + k);
    auto r2 = first ? none : readTargetsBefore.left, r3 = first ? none : readTargetsBefore.right;
    const auto earlier = ramps;
    transpose (r0, r1, r2, r3);
    r0 = ramps.follow (r0);
    r1 = ramps.follow (r1);
    r2 = ramps.follow (r2);
    r3 = ramps.follow (r3);
    transpose (r0, r1, r2, r3);

    if (first)
        ramps.restoreHalf<false> (earlier);

    if (last)
        ramps.restoreHalf<true> (earlier);

    if (! first)
    {
        clampTo (r2, t.lowest, t.highest).store (lanes.readLeft + k - 4);
        clampTo (r3, t.lowest, t.highest).store (lanes.readRight + k - 4);
    }

    return last ? readTargetsBefore : readTargets (t, k, r0, r1);
}

template <typename V>
void ChorusVoice::storeTapSignals (int k, const VoiceDelayTimes::TapSignals<V>& signals) noexcept
{
    storeSamples (lanes.tapMid + k, signals.mid);
    storeSamples (lanes.offsetMixLeft + k, signals.offsetMixLeft);
    storeSamples (lanes.offsetMixRight + k, signals.offsetMixRight);
    storeSamples (lanes.tapDifference + k, signals.difference);
    storeSamples (lanes.tapDifferenceReversed + k, signals.reversedDifference);
}

// The plain passes in ChorusVoice.cpp store one sample's tap signals too.
template void ChorusVoice::storeTapSignals<float> (int, const VoiceDelayTimes::TapSignals<float>&) noexcept;

VORTANE_TARGET_END

// The chorus voice: its block stage, the first per-sample loop (oscillator taps, the modulated
// stereo main delay and its swirl feedback), the swirl choruses and the second loop (weave stage,
// power, polarity, level and pan into the engine's wet buffer).
//
// The first loop runs as passes over the block, each filling per-sample lanes that the next one
// reads: detune amounts, the oscillator, the swirl follower, the modulation signals and read
// times, the reads' Lagrange weights, the feedback amounts, then the reads and writes of the
// main delay. The usual block (stereo, no drag, no swirl cross-fade) computes modulation and
// read times in one pass on local copies of its followers, and when those followers rest it mixes
// the taps four samples at a time first; the other blocks take the plain per-sample passes. All
// paths compute every value with the formulas of VoiceDelayTimes.h, so they differ only in how
// they loop.

#include "engine/ChorusVoice.h"
#include "engine/ParameterRead.h"
#include "engine/ExactFloor.h"
#include "engine/ExactSin.h"
#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float twoPi = 6.283185307179586f;
    constexpr float duckGain = 0.707945764f;        // -3 dB
    constexpr float extraChorusGain = 1.41253757f;  // +3 dB
    constexpr float weaveGain = 3.10736108f;

    float reactGain (float react) noexcept
    {
        return std::pow (10.0f, -3.6f * clampTo (react, 0.0f, 1.0f) / 20.0f);
    }

    /** The equal-power pan law: cos and sin of (pan + 1) pi / 4 for the left and right channel. */
    struct PanGains
    {
        float left, right;
    };

    /** What a main-delay line takes in: its channel's input, a share of the mono input
        (inL + inR) / 2 and the shaped feedback (a float or four samples). */
    template <typename V>
    V mainDelayInput (V input, V mono, V feedback) noexcept
    {
        return 0.85f * input + 0.15f * mono + feedback;
    }

    template <typename V>
    V monoOf (V left, V right) noexcept { return (left + right) * 0.5f; }

    /** The main output with the orvel choruses' sum (chorus A + chorus B) at gain o (a float or
        four samples). */
    template <typename V>
    V withChoruses (V main, V o, V chorusSum) noexcept { return main + o * chorusSum; }

    PanGains panGains (float pan) noexcept
    {
        const auto angle = (pan + 1.0f) * pi * 0.25f;
        return { std::cos (angle), std::sin (angle) };
    }
}

//==============================================================================
VortaneAudioProcessor::ChorusVoice::ChorusVoice() = default;
VortaneAudioProcessor::ChorusVoice::~ChorusVoice() = default;

void VortaneAudioProcessor::ChorusVoice::setVoiceIndex (int index) noexcept
{
    voiceIndex = index != 0 ? 1 : 0;
}

void VortaneAudioProcessor::ChorusVoice::requestWaveform (float parameterValue) noexcept
{
    modulation.requestWaveform (parameterValue);
}

float VortaneAudioProcessor::ChorusVoice::parameter (Parameter index, float fallback) const noexcept
{
    return readParameter (parameterPointers[(size_t) index], fallback);
}

int VortaneAudioProcessor::ChorusVoice::waveformParameter() const noexcept
{
    auto* p = parameterPointers[(size_t) waveformParam];

    if (p == nullptr)
        return -1;

    const auto value = p->load (std::memory_order_relaxed);
    return value > 0.0f ? (int) std::min (4.0f, value) : 0;
}

float VortaneAudioProcessor::ChorusVoice::nominalRate (double hostBpm) const noexcept
{
    const auto synced = parameter (timeParam, 0.0f) > 0.5f;
    const auto value = synced ? parameter (rateBpmParam, 0.5f) : parameter (rateParam, 0.5f);
    return (float) VoiceModulation::nominalRate (synced, value, hostBpm);
}

//==============================================================================
void VortaneAudioProcessor::ChorusVoice::prepare (double fs, int blockSize, int longDelay, double hostBpm,
                                                  juce::Random& randomState)
{
    sampleRate = std::max (1.0f, (float) fs);
    longDelaySize = std::max (1, longDelay);
    const auto block = std::max (1, blockSize);

    const auto waveform = std::max (0, waveformParameter());
    modulation.prepare (fs, voiceIndex, waveform, randomState);

    mainDelayL.prepare (longDelaySize);
    mainDelayR.prepare (longDelaySize);

    weave.prepare (fs, voiceIndex);

    swirl.prepare (fs, block, parameter (swirlParam, 0.0f));

    mainOut.setSize (2, block, false, false, true);
    mainOut.clear();
    scratch.setSize (numLanes, block, false, false, true);
    scratch.clear();
    pointLanesAtScratch();
    tapScratch.setSize (1, 4 * block, false, false, true);
    tapScratch.clear();

    prepareFollowers (fs);
    loadGlidesPrimed = false;

    updateLfoRate (hostBpm, true);
    modulation.snapRate();
}

void VortaneAudioProcessor::ChorusVoice::reset (juce::Random& randomState) noexcept
{
    mainDelayL.clear();
    mainDelayR.clear();

    weave.reset();

    swirl.reset (parameter (swirlParam, swirl.getSwirlValue()));
    mainOut.clear();

    modulation.reset (waveformParameter(), randomState);
    snapMotionFollowers (parameter (spaceParam, lastSpace));
}

/** Sets every follower's ramp length and puts it at its parameter's value, no ramp running. */
void VortaneAudioProcessor::ChorusVoice::prepareFollowers (double fs) noexcept
{
    const std::pair<LinearRamp*, double> lengths[] = {
        { &depthRamp, 0.065 }, { &detuneRamp, 0.085 }, { &reactRamp, 0.06 }, { &reactSlowRamp, 0.14 },
        { &spaceRamp, 0.11 }, { &panRamp, 0.02 }, { &levelRamp, 0.02 }, { &powerRamp, 0.035 },
        { &polarityRamp, 0.035 }, { &orvelRamp, 0.08 }, { &spaceJumpRamp, 0.025 }, { &delayFromL, 0.025 },
        { &delayFromR, 0.025 }, { &delayToL, 0.025 }, { &delayToR, 0.025 }, { &stereoSpread, 0.015 },
        { &stereoOffset, 0.04 }, { &spaceDuck, 0.01 }
    };

    for (const auto& [ramp, seconds] : lengths)
        ramp->setLength (fs, seconds);

    depthRamp.snap (parameter (depthParam, 1.0f));
    panRamp.snap (parameter (panParam, 0.0f));
    levelRamp.snap (parameter (levelParam, 0.0f));
    powerRamp.snap (powerTarget());
    polarityRamp.snap (polarityTarget());
    orvelRamp.snap (orvelTarget());
    tapDirection = 1.0f;

    snapMotionFollowers (parameter (spaceParam, 5.0f));
}

/** The followers of the modulated delay at rest on the parameters' values, as after a reset. */
void VortaneAudioProcessor::ChorusVoice::snapMotionFollowers (float space) noexcept
{
    detuneRamp.snap (parameter (detuneParam, 0.0f));
    reactRamp.snap (parameter (reactParam, 0.0f));
    reactSlowRamp.snap (parameter (reactParam, 0.0f));
    spaceRamp.snap (space);
    lastSpace = space;

    snapDelayFollowers (space * sampleRate / 1000.0f);
    spaceJumpRamp.snap (0.0f);
    spaceDuck.snap (1.0f);
    dragHold = 0;

    stereoOffset.snap (0.0f);
    stereoSpread.snap (VoiceDelayTimes::restingSpread (modulation.getSettledWaveform()));
    probe = {};
}

float VortaneAudioProcessor::ChorusVoice::powerTarget() const noexcept
{
    return parameter (powerParam, 1.0f) < 0.5f ? 0.0f : 1.0f;
}

float VortaneAudioProcessor::ChorusVoice::polarityTarget() const noexcept
{
    return parameter (phaseParam, 0.0f) > 0.5f ? -1.0f : 1.0f;
}

float VortaneAudioProcessor::ChorusVoice::orvelTarget() const noexcept
{
    return parameter (orvelParam, 0.0f) > 0.5f ? 1.0f : 0.0f;
}

void VortaneAudioProcessor::ChorusVoice::pointLanesAtScratch() noexcept
{
    auto& l = lanes;
    float** const named[] = { &l.detuneAmount, &l.tapSpread, &l.tapZeroPhase, &l.waveform, &l.extraSine, &l.swirl,
                              &l.tapMid, &l.tapHalfDifference, &l.offsetMixLeft, &l.offsetMixRight, &l.tapDifference,
                              &l.tapDifferenceReversed, &l.modulationLeft, &l.modulationRight, &l.stereoOffset,
                              &l.spreadTarget, &l.offsetTarget,
                              &l.readLeft, &l.readRight, &l.fading, &l.newReadLeft, &l.newReadRight, &l.fadeIn, &l.fadeOut,
                              &l.duck, &l.stageB, &l.stageA, &l.load, &l.jump, &l.feedback, &l.width, &l.orvel, &l.vintage,
                              &l.levelGain, &l.panLeft, &l.panRight, &l.orvelGain, &l.power, &l.polarity, &l.weaveShare,
                              &l.weightsLeft.offset, &l.weightsLeft.frac, &l.weightsLeft.c1, &l.weightsLeft.c2,
                              &l.weightsLeft.c3, &l.weightsLeft.c4,
                              &l.weightsRight.offset, &l.weightsRight.frac, &l.weightsRight.c1, &l.weightsRight.c2,
                              &l.weightsRight.c3, &l.weightsRight.c4 };
    static_assert (std::size (named) == numLanes);

    for (size_t i = 0; i < std::size (named); ++i)
        *named[i] = scratch.getWritePointer ((int) i);
}

void VortaneAudioProcessor::ChorusVoice::snapDelayFollowers (float samples) noexcept
{
    for (auto* ramp : { &delayFromL, &delayFromR, &delayToL, &delayToR })
        ramp->snap (samples);
}

void VortaneAudioProcessor::ChorusVoice::updateLfoRate (double hostBpm, bool force) noexcept
{
    const auto synced = parameter (timeParam, 0.0f) > 0.5f;
    const auto value = synced ? parameter (rateBpmParam, 0.5f) : parameter (rateParam, 0.5f);
    const auto detune = parameter (detuneParam, 0.0f);

    modulation.setRate (VoiceModulation::voiceRate (synced, value, detune, voiceIndex, hostBpm), force);
}

//==============================================================================
void VortaneAudioProcessor::ChorusVoice::process (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;

    if (numSamples < 1)
        return;

    const auto* drag = context.dragFlags;
    const auto spaceDrag = drag != nullptr && (*drag)[(size_t) voiceIndex].load (std::memory_order_relaxed) != 0;
    const auto swirlDrag = drag != nullptr && (*drag)[(size_t) (2 + voiceIndex)].load (std::memory_order_relaxed) != 0;

    runBlockStage (context, spaceDrag, swirlDrag);

    const auto* wet = context.wetBuffer;
    const auto channelsNeeded = std::clamp (context.numChannels, 1, 2);

    if (wet == nullptr || wet->getNumChannels() < channelsNeeded || wet->getNumSamples() < numSamples
        || mainOut.getNumSamples() < numSamples || context.inputLeft == nullptr || context.randomState == nullptr)
        return;

    if (spaceDrag)
        dragHold = context.holdSamples;

    // runFirstLoop writes every sample of both channels of mainOut.
    runFirstLoop (context, spaceDrag, swirlDrag);
    weave.beginBlock (reactSlowRamp.getCurrentValue(), spaceRamp.getCurrentValue(), detuneRamp.getCurrentValue(), numSamples);
    swirl.processChoruses (mainOut, numSamples, lanes.swirl, chorusSumsHeard());
    runSecondLoop (context);
}

void VortaneAudioProcessor::ChorusVoice::runBlockStage (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept
{
    detuneRamp.retarget (parameter (detuneParam, 0.0f));
    updateLfoRate (context.hostBpm, false);
    modulation.beginBlock();
    depthRamp.retarget (parameter (depthParam, 1.0f));

    const auto react = parameter (reactParam, 0.0f);
    reactRamp.retarget (react);
    reactSlowRamp.retarget (react);
    weave.setBlockTargets (reactSlowRamp.getCurrentValue(), nominalRate (context.hostBpm),
                           ! context.isMono && context.numChannels >= 2);

    const auto space = parameter (spaceParam, 5.0f);
    const auto jump = spaceDrag ? 0.0f : (std::abs (space - lastSpace) > 20.0f ? 1.0f : 0.0f);
    spaceRamp.retarget (space);
    lastSpace = space;

    swirl.beginBlock (parameter (swirlParam, 0.0f), swirlDrag);

    panRamp.retarget (parameter (panParam, 0.0f));
    levelRamp.retarget (parameter (levelParam, 0.0f));
    powerRamp.retarget (powerTarget());
    polarityRamp.retarget (polarityTarget());
    orvelRamp.retarget (orvelTarget());
    spaceJumpRamp.retarget (jump);
}

//==============================================================================
void VortaneAudioProcessor::ChorusVoice::runFirstLoop (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept
{
    const auto numSamples = context.numSamples;
    const auto stereo = context.numChannels >= 2;
    loadTermsMoving = glideLoadTerms (context);
    const auto followersSettled = ! detuneRamp.isSmoothing() && swirl.isSwirlSettled() && ! depthRamp.isSmoothing()
                               && ! spaceRamp.isSmoothing() && ! spaceJumpRamp.isSmoothing() && ! loadTermsMoving;
    const VoiceDelayTimes::BlockTerms terms (sampleRate, longDelaySize, widthGlide.getValue(), orvelGlide.getValue(),
                                             vintageGlide.getValue());

    computeDetuneAmounts (numSamples);
    runOscillator (numSamples, *context.randomState);
    swirl.nextSwirls (lanes.swirl, numSamples);

    // The usual block: stereo, no drag, no swirl cross-fade.
    const auto usual = stereo && ! swirlDrag && ! spaceDrag && dragHold == 0 && ! swirl.isCrossfading();

    if (usual)
    {
        computeUsualReadTimes (terms, numSamples, followersSettled);
    }
    else
    {
        computeModulationSignals (terms, numSamples, stereo);
        computeReadTimes (terms, numSamples, stereo, spaceDrag, swirlDrag);
    }

    // The reads' weights and the feedback amounts, ahead of the reads: neither depends on them.
    // (Without a cross-fade the reads work out their weights as they go.)
    if (! usual)
        prepareMainReads (0, numSamples);

    swirl.nextFeedbackAmounts (lanes.swirl, lanes.load, lanes.jump, context.transportStartCounter > 0, lanes.feedback, numSamples);

    const auto* inputL = context.inputLeft;
    const auto* inputR = stereo && context.inputRight != nullptr ? context.inputRight : inputL;

    if (usual)
        readAndWriteMainDelay<false> (inputL, inputR, numSamples);
    else
        readAndWriteMainDelay<true> (inputL, inputR, numSamples);

    probe.readLeft = lanes.readLeft[numSamples - 1];
    probe.readRight = lanes.readRight[numSamples - 1];
    probe.waveform = (int) lanes.waveform[numSamples - 1];
    probe.feedback = swirl.getLastFeedback();
    probe.feedbackPeak = swirl.getLastFeedbackPeak();
}

bool VortaneAudioProcessor::ChorusVoice::glideLoadTerms (const BlockContext& context) noexcept
{
    const auto n = context.numSamples;
    const auto orvel = orvelRamp.getCurrentValue();

    if (! loadGlidesPrimed)
    {
        widthGlide.snap (context.widthTerm);
        orvelGlide.snap (orvel);
        vintageGlide.snap (context.vintageTerm);
        loadGlidesPrimed = true;
        return false;
    }

    widthGlide.start (context.widthTerm, n);
    orvelGlide.start (orvel, n);
    vintageGlide.start (context.vintageTerm, n);

    if (! (widthGlide.isMoving() || orvelGlide.isMoving() || vintageGlide.isMoving()))
        return false;

    widthGlide.next (lanes.width, n);
    orvelGlide.next (lanes.orvel, n);
    vintageGlide.next (lanes.vintage, n);
    return true;
}

/** The detune amount m and the taps' rate spread of every sample. */
void VortaneAudioProcessor::ChorusVoice::computeDetuneAmounts (int numSamples) noexcept
{
    if (! detuneRamp.isSmoothing())
    {
        const auto m = VoiceDelayTimes::detuneAmount (clampTo (detuneRamp.getTargetValue(), 0.0f, 1.0f));
        std::fill (lanes.tapSpread, lanes.tapSpread + numSamples, VoiceDelayTimes::tapSpread (m));
        std::fill (lanes.detuneAmount, lanes.detuneAmount + numSamples, m);
        return;
    }

    auto follower = detuneRamp;
    auto detune = VoiceDelayTimes::unset, m = 0.0f, spread = 0.0f;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto c = clampTo (follower.next(), 0.0f, 1.0f);

        if (! (c == detune))
        {
            detune = c;
            m = VoiceDelayTimes::detuneAmount (c);
            spread = VoiceDelayTimes::tapSpread (m);
        }

        lanes.tapSpread[k] = spread;
        lanes.detuneAmount[k] = m;
    }

    detuneRamp = follower;
}

/** The four taps, tap 0's phase and the active waveform of every sample, then the extra sine
    a quarter turn after tap 0 (voice One) or three quarters (voice Two). */
void VortaneAudioProcessor::ChorusVoice::runOscillator (int numSamples, juce::Random& random) noexcept
{
    modulation.processBlock (lanes.tapSpread, numSamples, random, tapScratch.getWritePointer (0),
                             lanes.tapZeroPhase, lanes.waveform);

    const auto extraPhase = voiceIndex == 0 ? 0.25f : 0.75f;

    inFours (numSamples, [&] (auto lane, int k)
    {
        using V = decltype (lane);
        storeAt (lanes.extraSine + k, twoPi * wrapPhase (loadAt<V> (lanes.tapZeroPhase + k) + extraPhase));
    });

    ExactSin::process (lanes.extraSine, lanes.extraSine, numSamples);
}

//==============================================================================
/** The usual block's modulation and read times: the steady pass when the detune, swirl, depth,
    space and jump followers rest, no sample uses the random waveform (so the taps need no
    separation) and every follower retargeted per sample ramps over two samples or more; else
    runUsualLoop, settled when those followers rest, longRamps when the ramps are long. */
void VortaneAudioProcessor::ChorusVoice::computeUsualReadTimes (const VoiceDelayTimes::BlockTerms& terms, int numSamples,
                                                               bool followersSettled) noexcept
{
    const auto longRamps = std::min ({ stereoSpread.getLengthInSamples(), stereoOffset.getLengthInSamples(),
                                       delayFromL.getLengthInSamples(), delayFromR.getLengthInSamples() }) >= 2;
    const auto* waveforms = lanes.waveform;
    const auto oneWaveform = std::all_of (waveforms, waveforms + numSamples, [w = waveforms[0]] (float x) { return x == w; });

    if (followersSettled && longRamps && oneWaveform && waveforms[0] != (float) VoiceModulation::random)
        computeSteadyReadTimes (terms, numSamples);
    else if (followersSettled)
        longRamps ? runUsualLoop<true, true> (terms, numSamples) : runUsualLoop<true, false> (terms, numSamples);
    else
        longRamps ? runUsualLoop<false, true> (terms, numSamples) : runUsualLoop<false, false> (terms, numSamples);

    delayToL.snap (lanes.readLeft[numSamples - 1]);
    delayToR.snap (lanes.readRight[numSamples - 1]);
}

VortaneAudioProcessor::ChorusVoice::UsualFollowers VortaneAudioProcessor::ChorusVoice::takeUsualFollowers() const noexcept
{
    return { stereoSpread, stereoOffset, spaceDuck, depthRamp, spaceRamp, spaceJumpRamp, delayFromL, delayFromR, tapDirection };
}

void VortaneAudioProcessor::ChorusVoice::keepUsualFollowers (const UsualFollowers& f) noexcept
{
    stereoSpread = f.spread;
    stereoOffset = f.offset;
    spaceDuck = f.duck;
    depthRamp = f.depth;
    spaceRamp = f.space;
    spaceJumpRamp = f.jump;
    delayFromL = f.fromL;
    delayFromR = f.fromR;
    tapDirection = f.direction;
}

template <bool settled, bool longRamps>
void VortaneAudioProcessor::ChorusVoice::runUsualLoop (VoiceDelayTimes::BlockTerms terms, int numSamples) noexcept
{
    using namespace VoiceDelayTimes;

    auto f = takeUsualFollowers();
    const auto swirlFrom = swirl.getFrom();
    const auto& range = terms.readRange;
    const auto* taps = tapScratch.getReadPointer (0);
    std::array<float, 4> t {};

    // A resting follower's next value is its target, so settled terms are set once.
    auto depth = f.depth.getTargetValue(), spaceMs = f.space.getTargetValue(), jump = f.jump.getTargetValue();
    terms.refresh (lanes.detuneAmount[0], lanes.swirl[0], depth);
    const auto* set = &terms.delaySet (0, swirlFrom, spaceMs);

    // No drag in the usual block: a duck follower resting at 1 stays there.
    const auto duckResting = ! f.duck.isSmoothing() && f.duck.getTargetValue() == 1.0f;

    for (int k = 0; k < numSamples; ++k)
    {
        if (! settled)
        {
            depth = f.depth.next();
            spaceMs = f.space.next();
            jump = f.jump.next();

            if (loadTermsMoving)
                terms.setLoadTerms (lanes.width[k], lanes.orvel[k], lanes.vintage[k]);

            terms.refresh (lanes.detuneAmount[k], lanes.swirl[k], depth);
            set = &terms.delaySet (0, swirlFrom, spaceMs);
        }

        const auto waveform = (int) lanes.waveform[k];
        const auto s = separatedTapSignals (taps + 4 * k, waveform, f.direction, terms.share, t);
        terms.scales.set<settled> (waveform, terms.stages, terms.detune.m, terms.orvelValue);

        const auto mod = modulationPair (s.mid, f.spread.follow<longRamps> (spreadTarget (terms.scales.spread, s, f.direction)));
        const auto o = f.offset.follow<longRamps> (stereoOffsetTarget (terms.scales.offset, s.difference, terms.msToSamples));
        const auto times = set->times (DelayInputs { mod.left, mod.right, s.offsetMixLeft, s.offsetMixRight, s.difference,
                                         s.reversedDifference, lanes.extraSine[k] }, terms.detune);

        lanes.readLeft[k] = range.clamp (f.fromL.follow<longRamps> (range.clamp (range.clamp (times.left) + o)));
        lanes.readRight[k] = range.clamp (f.fromR.follow<longRamps> (range.clamp (range.clamp (times.right) - o)));
        lanes.duck[k] = duckResting ? 1.0f : f.duck.follow (1.0f);
        lanes.stageB[k] = terms.stages.b;
        lanes.stageA[k] = terms.stages.a;
        lanes.load[k] = terms.load;
        lanes.jump[k] = jump;
    }

    keepUsualFollowers (f);
    probe.taps = t;
}

//==============================================================================
/** The usual block with its followers at rest (see computeUsualReadTimes): the tap signals and
    the targets of the spread and offset followers four samples at a time, then the followers
    with the read times (followSteadyTimes). Every value comes from the formulas runUsualLoop uses. */
void VortaneAudioProcessor::ChorusVoice::computeSteadyReadTimes (VoiceDelayTimes::BlockTerms terms, int numSamples) noexcept
{
    terms.refresh (lanes.detuneAmount[0], lanes.swirl[0], depthRamp.getTargetValue());
    const auto& set = terms.delaySet (0, swirl.getFrom(), spaceRamp.getTargetValue());
    terms.scales.set<true> ((int) lanes.waveform[0], terms.stages, terms.detune.m, terms.orvelValue);

    inFours (numSamples, [&] (auto lane, int k) { computeFollowerTargets<decltype (lane)> (terms, k); });
    followSteadyTimes (terms, set, numSamples);

    // No drag in the usual block: a duck follower resting at 1 stays there.
    if (! spaceDuck.isSmoothing() && spaceDuck.getTargetValue() == 1.0f)
        std::fill (lanes.duck, lanes.duck + numSamples, 1.0f);
    else
        for (int k = 0; k < numSamples; ++k)
            lanes.duck[k] = spaceDuck.follow (1.0f);

    std::fill (lanes.stageB, lanes.stageB + numSamples, terms.stages.b);
    std::fill (lanes.stageA, lanes.stageA + numSamples, terms.stages.a);
    std::fill (lanes.load, lanes.load + numSamples, terms.load);
    std::fill (lanes.jump, lanes.jump + numSamples, spaceJumpRamp.getTargetValue());

    for (int k = numSamples; --k >= 0;)
        if (VoiceDelayTimes::setsDirection (lanes.spreadTarget[k]))
        {
            tapDirection = VoiceDelayTimes::directionOf (lanes.spreadTarget[k]);
            break;
        }

    const auto* lastTaps = tapScratch.getReadPointer (0) + 4 * (numSamples - 1);
    std::copy (lastTaps, lastTaps + 4, probe.taps.begin());
}

/** The four taps of sample k, or of samples k .. k + 3 (tap i of sample k + j in lane j of the i-th). */
template <typename V>
forcedinline std::array<V, 4> VortaneAudioProcessor::ChorusVoice::tapsAt (int k) const noexcept
{
    const auto* taps = tapScratch.getReadPointer (0) + 4 * k;

    if constexpr (std::is_same_v<V, float>)
    {
        return { taps[0], taps[1], taps[2], taps[3] };
    }
    else
    {
        std::array<V, 4> t { V::load (taps), V::load (taps + 4), V::load (taps + 8), V::load (taps + 12) };
        transpose (t[0], t[1], t[2], t[3]);
        return t;
    }
}

/** The tap signals and the spread and offset followers' targets of sample k (or four). */
template <typename V>
forcedinline void VortaneAudioProcessor::ChorusVoice::computeFollowerTargets (const VoiceDelayTimes::BlockTerms& terms, int k) noexcept
{
    using namespace VoiceDelayTimes;
    const auto t = tapsAt<V> (k);
    const auto s = tapSignals (t[0], t[1], t[2], t[3], V (terms.share));
    storeTapSignals (k, s);
    storeAt (lanes.spreadTarget + k, spreadTarget (terms.scales.spread, s));
    storeAt (lanes.offsetTarget + k, stereoOffsetTarget (terms.scales.offset, s.difference, terms.msToSamples));
}

/** The targets of the read-time followers for sample k (or four) from the spread and stereo offset
    followers' values: the delay times, each clamped, moved by the offset and clamped again. */
template <typename V>
VoiceDelayTimes::PairOf<V> VortaneAudioProcessor::ChorusVoice::readTargets (const ReadTimeTerms<V>& t, int k, V spread,
                                                                          V offset) const noexcept
{
    using namespace VoiceDelayTimes;
    const auto clamp = [&t] (V x) { return clampTo (x, t.lowest, t.highest); };
    const auto mod = modulationPair (loadAt<V> (lanes.tapMid + k), spread);
    const auto times = delayTimes (t.delay, DelayInputsOf<V> { mod.left, mod.right, loadAt<V> (lanes.offsetMixLeft + k),
                                                               loadAt<V> (lanes.offsetMixRight + k), loadAt<V> (lanes.tapDifference + k),
                                                               loadAt<V> (lanes.tapDifferenceReversed + k), loadAt<V> (lanes.extraSine + k) });
    return { clamp (clamp (times.left) + offset), clamp (clamp (times.right) - offset) };
}

/** The spread, stereo offset and read-time followers of the steady pass. Whole fours run in the
    lanes of one LinearRamp4 (spread, offset, left and right read time), the read times one four
    behind, since their targets need the other two followers' values of the same samples; the
    samples left over run one at a time. */
void VortaneAudioProcessor::ChorusVoice::followSteadyTimes (const VoiceDelayTimes::BlockTerms& terms,
                                                           const VoiceDelayTimes::DelaySet& set, int numSamples) noexcept
{
    const auto& range = terms.readRange;
    const auto fours = numSamples / 4;

    if (fours > 0)
    {
        const ReadTimeTerms<Float4> t { set.termsOf<Float4> (terms.detune), range.lowest, range.highest };
        LinearRamp4 ramps ({ &stereoSpread, &stereoOffset, &delayFromL, &delayFromR });
        VoiceDelayTimes::PairOf<Float4> targets { 0.0f, 0.0f };

        for (int four = 0; four <= fours; ++four)
            targets = followFour (ramps, t, 4 * four, four == 0, four == fours, targets);

        ramps.keepIn ({ &stereoSpread, &stereoOffset, &delayFromL, &delayFromR });
    }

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

/** One round of followSteadyTimes: the spread and offset followers of samples k .. k + 3 (none
    after the last four) and the read-time followers of the four before, whose targets came from
    the round before (none in the first round). Returns this four's read-time targets. */
forcedinline VoiceDelayTimes::PairOf<Float4> VortaneAudioProcessor::ChorusVoice::followFour (
    LinearRamp4& ramps, const ReadTimeTerms<Float4>& t, int k, bool first, bool last,
    VoiceDelayTimes::PairOf<Float4> readTargetsBefore) noexcept
{
    // Rows of followers' targets, turned into one sample's four followers per row and back.
    auto r0 = last ? Float4 (0.0f) : Float4::load (lanes.spreadTarget + k);
    auto r1 = last ? Float4 (0.0f) : Float4::load (lanes.offsetTarget + k);
    auto r2 = readTargetsBefore.left, r3 = readTargetsBefore.right;
    transpose (r0, r1, r2, r3);

    if (first || last)
    {
        const auto active = (first ? Float4 (_mm_setr_ps (1.0f, 1.0f, 0.0f, 0.0f)) : Float4 (_mm_setr_ps (0.0f, 0.0f, 1.0f, 1.0f)))
                            == Float4 (1.0f);
        r0 = ramps.follow (r0, active);
        r1 = ramps.follow (r1, active);
        r2 = ramps.follow (r2, active);
        r3 = ramps.follow (r3, active);
    }
    else
    {
        r0 = ramps.follow (r0);
        r1 = ramps.follow (r1);
        r2 = ramps.follow (r2);
        r3 = ramps.follow (r3);
    }

    transpose (r0, r1, r2, r3);

    if (! first)
    {
        clampTo (r2, t.lowest, t.highest).store (lanes.readLeft + k - 4);
        clampTo (r3, t.lowest, t.highest).store (lanes.readRight + k - 4);
    }

    return last ? readTargetsBefore : readTargets (t, k, r0, r1);
}

template <typename V>
void VortaneAudioProcessor::ChorusVoice::storeTapSignals (int k, const VoiceDelayTimes::TapSignals<V>& signals) noexcept
{
    storeAt (lanes.tapMid + k, signals.mid);
    storeAt (lanes.tapHalfDifference + k, signals.halfDifference);
    storeAt (lanes.offsetMixLeft + k, signals.offsetMixLeft);
    storeAt (lanes.offsetMixRight + k, signals.offsetMixRight);
    storeAt (lanes.tapDifference + k, signals.difference);
    storeAt (lanes.tapDifferenceReversed + k, signals.reversedDifference);
}

//==============================================================================
/** The plain path, first pass: the modulation pair after the stereo spread, the tap signals and
    the stereo offset of every sample. */
void VortaneAudioProcessor::ChorusVoice::computeModulationSignals (VoiceDelayTimes::BlockTerms terms, int numSamples,
                                                                  bool stereo) noexcept
{
    using namespace VoiceDelayTimes;
    const auto* taps = tapScratch.getReadPointer (0);
    std::array<float, 4> t {};

    for (int k = 0; k < numSamples; ++k)
    {
        if (loadTermsMoving)
            terms.setLoadTerms (lanes.width[k], lanes.orvel[k], lanes.vintage[k]);

        terms.setDetune (lanes.detuneAmount[k]);
        terms.setSwirl (lanes.swirl[k]);
        const auto waveform = (int) lanes.waveform[k];
        const auto s = separatedTapSignals (taps + 4 * k, waveform, tapDirection, terms.share, t);
        terms.scales.set (waveform, terms.stages, terms.detune.m, terms.orvelValue);

        stereoSpread.retarget (spreadTarget (terms.scales.spread, s, tapDirection));
        const auto mod = modulationPair (s.mid, stereoSpread.next());
        lanes.modulationLeft[k] = mod.left;
        lanes.modulationRight[k] = mod.right;
        storeTapSignals (k, s);

        // Opposite offsets of the two channels.
        stereoOffset.retarget (stereo ? stereoOffsetTarget (terms.scales.offset, s.difference, terms.msToSamples) : 0.0f);

        if (stereo)
            lanes.stereoOffset[k] = stereoOffset.next();
    }

    probe.taps = t;
}

/** The plain path, second pass: both sets of read times during a swirl cross-fade, the space-drag
    duck, and the per-sample values the feedback needs. */
void VortaneAudioProcessor::ChorusVoice::computeReadTimes (VoiceDelayTimes::BlockTerms terms, int numSamples, bool stereo,
                                                          bool spaceDrag, bool swirlDrag) noexcept
{
    using namespace VoiceDelayTimes;
    const auto& range = terms.readRange;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto depth = depthRamp.next();
        const auto spaceMs = spaceRamp.next();
        const auto jump = spaceJumpRamp.next();
        const auto swirlValue = lanes.swirl[k];

        if (loadTermsMoving)
            terms.setLoadTerms (lanes.width[k], lanes.orvel[k], lanes.vintage[k]);

        terms.refresh (lanes.detuneAmount[k], swirlValue, depth);

        const DelayInputs in { lanes.modulationLeft[k], lanes.modulationRight[k], lanes.offsetMixLeft[k],
                               lanes.offsetMixRight[k], lanes.tapDifference[k], lanes.tapDifferenceReversed[k],
                               lanes.extraSine[k] };
        const auto crossfading = swirl.isCrossfading();
        const auto offset = stereo ? lanes.stereoOffset[k] : 0.0f;
        const auto shifted = [&] (TimePair times)
        {
            times = { range.clamp (times.left), range.clamp (times.right) };
            return stereo ? TimePair { range.clamp (times.left + offset), range.clamp (times.right - offset) } : times;
        };

        const auto from = shifted (terms.delaySet (0, swirlDrag ? swirlValue : swirl.getFrom(), spaceMs).times (in, terms.detune));
        delayFromL.retarget (from.left);
        delayFromR.retarget (from.right);
        lanes.readLeft[k] = range.clamp (delayFromL.next());
        lanes.readRight[k] = range.clamp (delayFromR.next());
        lanes.fading[k] = crossfading ? 1.0f : 0.0f;

        if (crossfading)
            followSwirlCrossfade (k, shifted (terms.delaySet (1, swirl.getTo(), spaceMs).times (in, terms.detune)), range, swirlDrag);
        else
        {
            delayToL.snap (lanes.readLeft[k]);
            delayToR.snap (lanes.readRight[k]);
        }

        if (swirlDrag)
            swirl.followLatest();

        spaceDuck.retarget (nextDuckTarget (spaceDrag));
        lanes.duck[k] = spaceDuck.next();
        lanes.stageB[k] = terms.stages.b;
        lanes.stageA[k] = terms.stages.a;
        lanes.load[k] = terms.load;
        lanes.jump[k] = jump;
    }
}

/** One sample of a swirl cross-fade: the second pair of read times, the gains of both, and at
    its end the first followers jump to the second. */
void VortaneAudioProcessor::ChorusVoice::followSwirlCrossfade (int k, VoiceDelayTimes::TimePair to,
                                                              const VoiceDelayTimes::ReadRange& range, bool swirlDrag) noexcept
{
    const auto weight = swirl.nextFadeWeight (swirlDrag);
    delayToL.retarget (to.left);
    delayToR.retarget (to.right);
    lanes.newReadLeft[k] = range.clamp (delayToL.next());
    lanes.newReadRight[k] = range.clamp (delayToR.next());

    const auto angle = weight * pi * 0.5f;
    lanes.fadeIn[k] = std::sin (angle);
    lanes.fadeOut[k] = std::cos (angle);

    if (swirl.crossfadeDone())
    {
        swirl.finishCrossfade();
        delayFromL.snap (delayToL.getCurrentValue());
        delayFromR.snap (delayToR.getCurrentValue());
    }
}

/** -3 dB while the space control is dragged and for holdSamples - 1 samples after, else 0 dB. */
float VortaneAudioProcessor::ChorusVoice::nextDuckTarget (bool spaceDrag) noexcept
{
    if (spaceDrag)
        return duckGain;

    if (dragHold <= 0)
        return 1.0f;

    const auto target = dragHold > 1 ? duckGain : 1.0f;
    --dragHold;
    return target;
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
    const auto* const readLeft = lanes.readLeft;
    const auto* const readRight = lanes.readRight;
    const auto longestL = mainDelayL.getCapacity(), longestR = mainDelayR.getCapacity();
    const auto* const duck = lanes.duck;
    const auto* const feedback = lanes.feedback;
    const auto* const stageB = lanes.stageB;
    const auto* const stageA = lanes.stageA;
    auto lineL = run.lineL, lineR = run.lineR;
    LanesShape shape;
    auto shapePending = false;
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        const auto pointsL = LagrangeDelayLine::pointsAt (Float4::load (readLeft + k), longestL);
        const auto pointsR = LagrangeDelayLine::pointsAt (Float4::load (readRight + k), longestR);

        if (! (LagrangeDelayLine::readsClearOfPushes (pointsL) && LagrangeDelayLine::readsClearOfPushes (pointsR)))
        {
            if (std::exchange (shapePending, false))
                shape.keepLastLane (run.shaper);

            prepareMainReads (k, 4);
            run.lineL = lineL;
            run.lineR = lineR;

            for (int j = k; j < k + 4; ++j)
                readAndWriteSample<false> (run, j);

            lineL = run.lineL;
            lineR = run.lineR;
            continue;
        }

        const auto L = lineL.readFour (pointsL);
        const auto R = lineR.readFour (pointsR);
        const auto g = Float4::load (duck + k);
        (L * g).store (run.outL + k);
        (R * g).store (run.outR + k);

        shape.follow (Float4::load (stageB + k), Float4::load (stageA + k));
        const auto y = SwirlNetwork::shapedFeedback (L, R, Float4::load (feedback + k), shape.drive);
        shape.peak = y.peak;
        shapePending = true;

        const auto inL = Float4::load (run.inputL + k), inR = Float4::load (run.inputR + k);
        const auto mono = monoOf (inL, inR);
        lineL.pushFour (mainDelayInput (inL, mono, y.left));
        lineR.pushFour (mainDelayInput (inR, mono, y.right));
    }

    run.lineL = lineL;
    run.lineR = lineR;

    if (shapePending)
        shape.keepLastLane (run.shaper);

    return k;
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

/** Whether the second loop hears the orvel choruses this block. While orvel rests at 0 and the
    weave stage rests, their gain is an exact +0 and the weave's share too, so main + 0 x sum +
    0 gives main + 0 for every finite sum: the sums are not needed (runIdleWeaveSecondLoop). */
bool VortaneAudioProcessor::ChorusVoice::chorusSumsHeard() const noexcept
{
    return orvelRamp.isSmoothing() || ! (orvelRamp.getTargetValue() == 0.0f) || weave.isEngaged();
}

/** The second loop: the orvel choruses and the weave stage added to the main output, then
    power, polarity, level and pan into the wet buffer. With the weave stage disengaged for the
    block it runs four samples at a time (mixFourWide), else sample by sample. */
void VortaneAudioProcessor::ChorusVoice::runSecondLoop (const BlockContext& context) noexcept
{
    if (weave.isEngaged())
        runWeaveSecondLoop (context);
    else
        runIdleWeaveSecondLoop (context);
}

void VortaneAudioProcessor::ChorusVoice::runWeaveSecondLoop (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;
    auto& wet = *context.wetBuffer;
    const auto stereoOut = context.numChannels >= 2 && wet.getNumChannels() >= 2;

    const auto levelMoving = levelRamp.isSmoothing();
    const auto panMoving = panRamp.isSmoothing();
    const auto reactMoving = reactRamp.isSmoothing();

    auto gLevel = OutputStage::gainForDb (levelRamp.getCurrentValue());
    auto gReact = reactGain (reactRamp.getCurrentValue());
    auto pan = panGains (panRamp.getCurrentValue());

    const auto* mainL = mainOut.getReadPointer (0);
    const auto* mainR = mainOut.getReadPointer (1);
    const auto* chorusL = swirl.chorusSum.getReadPointer (0);
    const auto* chorusR = swirl.chorusSum.getReadPointer (1);

    auto* wetL = wet.getWritePointer (0);
    auto* wetR = stereoOut ? wet.getWritePointer (1) : nullptr;

    for (int k = 0; k < numSamples; ++k)
    {
        if (levelMoving)
            gLevel = OutputStage::gainForDb (levelRamp.next());

        if (panMoving)
            pan = panGains (panRamp.next());

        const auto react = reactRamp.next();
        const auto reactSlow = reactSlowRamp.next();

        if (reactMoving)
            gReact = reactGain (react);

        const auto o = orvelRamp.next() * extraChorusGain * 0.5f;
        const auto xL = withChoruses (mainL[k], o, chorusL[k]);
        const auto xR = withChoruses (mainR[k], o, chorusR[k]);

        float wL, wR;
        weave.processSample (xL, xR, reactSlow, react, wL, wR);
        const auto vL = xL + wL * weaveGain * gReact;
        const auto vR = xR + wR * weaveGain * gReact;

        const auto p = powerRamp.next();
        const auto q = polarityRamp.next();

        if (stereoOut)
        {
            wetL[k] += vL * gLevel * pan.left * q * p;
            wetR[k] += vR * gLevel * pan.right * q * p;
        }
        else
        {
            wetL[k] += (vL * gLevel * pan.left + vR * gLevel * pan.right) * q * p * 0.5f;
        }
    }
}


/** The second loop while the weave stage rests: its output is an exact zero, so each sample's
    voice signal is x + 0 x weaveGain x gReact. The followers run first, one sample at a time, into
    per-sample values (held values where they rest); then the signals four samples at a time. */
void VortaneAudioProcessor::ChorusVoice::runIdleWeaveSecondLoop (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;
    SecondLoopValues values;
    values.choruses = chorusSumsHeard();     // before the orvel follower moves on
    values.level = followerValues (levelRamp, lanes.levelGain, numSamples, [] (float db) { return OutputStage::gainForDb (db); });
    values.orvel = followerValues (orvelRamp, lanes.orvelGain, numSamples, [] (float o) { return o * extraChorusGain * 0.5f; });
    values.power = followerValues (powerRamp, lanes.power, numSamples, [] (float p) { return p; });
    values.polarity = followerValues (polarityRamp, lanes.polarity, numSamples, [] (float q) { return q; });
    values.weave = followerValues (reactRamp, lanes.weaveShare, numSamples,
                                   [] (float react) { return 0.0f * weaveGain * reactGain (react); });
    followPan (values, numSamples);

    for (int k = 0; k < numSamples; ++k)
    {
        float wL, wR;
        weave.processSample (0.0f, 0.0f, reactSlowRamp.next(), 0.0f, wL, wR);
    }

    const auto stereoOut = context.numChannels >= 2 && context.wetBuffer->getNumChannels() >= 2;
    inFours (numSamples, [&] (auto lane, int k) { mixFourWide<decltype (lane)> (context, values, stereoOut, k); });
}

/** A follower's value of every sample of the block, shaped: held when the follower rests, else
    one per sample in out. */
template <typename Shape>
VortaneAudioProcessor::ChorusVoice::BlockValues VortaneAudioProcessor::ChorusVoice::followerValues (
    LinearRamp& ramp, float* out, int numSamples, Shape shape) noexcept
{
    if (! ramp.isSmoothing())
        return { nullptr, shape (ramp.getTargetValue()) };

    for (int k = 0; k < numSamples; ++k)
        out[k] = shape (ramp.next());

    return { out, 0.0f };
}

/** The pan law's left and right gains of every sample. */
void VortaneAudioProcessor::ChorusVoice::followPan (SecondLoopValues& values, int numSamples) noexcept
{
    if (! panRamp.isSmoothing())
    {
        const auto pan = panGains (panRamp.getCurrentValue());
        values.panLeft = { nullptr, pan.left };
        values.panRight = { nullptr, pan.right };
        return;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        const auto pan = panGains (panRamp.next());
        lanes.panLeft[k] = pan.left;
        lanes.panRight[k] = pan.right;
    }

    values.panLeft = { lanes.panLeft, 0.0f };
    values.panRight = { lanes.panRight, 0.0f };
}

/** Sample k (or four) of the idle-weave second loop into the wet buffer. */
template <typename V>
forcedinline void VortaneAudioProcessor::ChorusVoice::mixFourWide (const BlockContext& context, const SecondLoopValues& values,
                                                     bool stereoOut, int k) noexcept
{
    auto& wet = *context.wetBuffer;
    const auto weaveShare = values.weave.at<V> (k);
    V xL = loadAt<V> (mainOut.getReadPointer (0) + k), xR = loadAt<V> (mainOut.getReadPointer (1) + k);

    if (values.choruses)
    {
        const auto o = values.orvel.at<V> (k);
        xL = withChoruses (xL, o, loadAt<V> (swirl.chorusSum.getReadPointer (0) + k));
        xR = withChoruses (xR, o, loadAt<V> (swirl.chorusSum.getReadPointer (1) + k));
    }

    // The weave's exact zero at its gain; where the choruses are silent, it also makes a -0 of
    // the main output +0, as main + 0 x sum + 0 would.
    const auto vL = xL + weaveShare;
    const auto vR = xR + weaveShare;
    const auto gLevel = values.level.at<V> (k);
    const auto panL = values.panLeft.at<V> (k), panR = values.panRight.at<V> (k);
    const auto q = values.polarity.at<V> (k), p = values.power.at<V> (k);
    auto* wetL = wet.getWritePointer (0) + k;

    if (stereoOut)
    {
        auto* wetR = wet.getWritePointer (1) + k;
        storeAt (wetL, loadAt<V> (wetL) + vL * gLevel * panL * q * p);
        storeAt (wetR, loadAt<V> (wetR) + vR * gLevel * panR * q * p);
    }
    else
    {
        storeAt (wetL, loadAt<V> (wetL) + (vL * gLevel * panL + vR * gLevel * panR) * q * p * 0.5f);
    }
}
VORTANE_TARGET_END

// The chorus voice: its block stage, the first per-sample loop (oscillator taps, the modulated
// stereo main delay and its swirl feedback), the swirl choruses and the second loop (weave stage,
// power, polarity, level and pan into the engine's wet buffer).
//
// The first loop runs as passes over the block, each filling per-sample values that the next one
// reads: detune amounts, the oscillator, the swirl follower, the modulation signals and read
// times, the feedback amounts, then the reads and writes of the main delay
// (ChorusVoiceMainDelay.cpp). The usual block (stereo, no drag, no swirl cross-fade) computes
// modulation and read times in one pass on local copies of its followers; when those followers
// rest it takes the steady pass instead (ChorusVoiceSteadyTimes.cpp), four samples at a time
// where no sample depends on the one before. The other blocks take the plain per-sample passes.
// All paths compute every value with the formulas of VoiceDelayTimes.h, so they differ only in
// how they loop. The second loop is in ChorusVoiceSecondLoop.cpp.
//
// Lanes here: the extra sine's phases, four consecutive samples (lane j on sample k + j).

#include "engine/ChorusVoice.h"
#include "engine/ChorusVoiceIdleMix.h"
#include "engine/ChorusVoiceMainDelay.h"
#include "engine/ParameterRead.h"
#include "engine/ExactMath.h"
#include "engine/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float duckGain = 0.707945764f;        // -3 dB
}

//==============================================================================
ChorusVoice::ChorusVoice()
{
    parameterSources.fill (&unboundParameter);
}

ChorusVoice::~ChorusVoice() = default;

void ChorusVoice::setVoiceIndex (int index) noexcept
{
    voiceIndex = index != 0 ? 1 : 0;
}

void ChorusVoice::requestWaveform (float parameterValue) noexcept
{
    modulation.requestWaveform (parameterValue);
}

forcedinline ChorusVoice::RawParameters ChorusVoice::readRawParameters() const noexcept
{
    // One load per parameter, written out (a loop of fourteen costs more than its loads).
    return readRawParameters (std::make_index_sequence<numParams>());
}

template <size_t... index>
forcedinline ChorusVoice::RawParameters ChorusVoice::readRawParameters (
    std::index_sequence<index...>) const noexcept
{
    return { { parameterSources[index]->load (std::memory_order_relaxed)... } };
}

float ChorusVoice::parameter (Parameter index, float fallback) const noexcept
{
    return readParameter (parameterPointers[(size_t) index], fallback);
}

int ChorusVoice::waveformParameter() const noexcept
{
    auto* p = parameterPointers[(size_t) waveformParam];

    if (p == nullptr)
        return -1;

    const auto value = p->load (std::memory_order_relaxed);
    return value > 0.0f ? (int) std::min (4.0f, value) : 0;
}

/** The rate law's results for the rate parameters and the host tempo, worked out again only when
    one of those inputs (or the detune) has moved since the last call. */
const ChorusVoice::Rates& ChorusVoice::rates (double hostBpm,
                                                                                         const RawParameters& p) noexcept
{
    const auto synced = p.get (timeParam, 0.0f) > 0.5f;
    const auto value = synced ? p.get (rateBpmParam, 0.5f) : p.get (rateParam, 0.5f);
    const auto detune = p.get (detuneParam, 0.0f);

    if (! (synced == rateCache.synced && value == rateCache.value && detune == rateCache.detune && hostBpm == rateCache.hostBpm))
    {
        rateCache = { synced, value, detune, hostBpm,
                      (float) VoiceModulation::nominalRate (synced, value, hostBpm),
                      VoiceModulation::voiceRate (synced, value, detune, voiceIndex, hostBpm) };
    }

    return rateCache;
}

//==============================================================================
void ChorusVoice::prepare (double fs, int blockSize, int longDelay, double hostBpm,
                                                  juce::Random& randomState)
{
    sampleRate = std::max (1.0f, (float) fs);
    longDelaySize = std::max (1, longDelay);
    const auto block = std::max (1, blockSize);

    const auto waveform = std::max (0, waveformParameter());
    modulation.prepare (fs, voiceIndex, waveform, randomState);

    prepareMainDelay (longDelaySize);

    weave.prepare (fs, voiceIndex);

    swirl.prepare (fs, block, parameter (swirlParam, 0.0f));

    scratchBlock = block;
    ownScratch.resize (scratchFloats (block));
    scratchInUse = nullptr;
    useScratch (ownScratch.data());

    prepareFollowers (fs);
    loadGlidesPrimed = false;
    steadyTerms.emplace (sampleRate, longDelaySize, 0.0f, 0.0f, 0.0f);
    steadyInputsKept = false;

    updateLfoRate (hostBpm, true);
    modulation.snapRate();
}

void ChorusVoice::reset (juce::Random& randomState) noexcept
{
    // Another thread may be using the last call's scratch by now.
    useScratch (ownScratch.data());

    mainDelayL.clear();
    mainDelayR.clear();

    weave.reset();

    swirl.reset (parameter (swirlParam, swirl.getSwirlValue()));
    mainOut.clear();

    modulation.reset (waveformParameter(), randomState);
    snapMotionFollowers (parameter (spaceParam, lastSpace));
}

/** Sets every follower's ramp length and puts it at its parameter's value, no ramp running. */
void ChorusVoice::prepareFollowers (double fs) noexcept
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
    const auto p = readRawParameters();
    powerRamp.snap (powerTarget (p));
    polarityRamp.snap (polarityTarget (p));
    orvelRamp.snap (orvelTarget (p));
    tapDirection = 1.0f;

    snapMotionFollowers (parameter (spaceParam, 5.0f));
}

/** The followers of the modulated delay at rest on the parameters' values, as after a reset. */
void ChorusVoice::snapMotionFollowers (float space) noexcept
{
    detuneRamp.snap (parameter (detuneParam, 0.0f));
    reactRamp.snap (parameter (reactParam, 0.0f));
    reactSlowRamp.snap (parameter (reactParam, 0.0f));
    spaceRamp.snap (space);
    lastSpace = space;
    blockParametersKept = false;
    restingBlock = false;
    motionResting = false;

    steadyFollowers.reset();        // the snaps below are the followers' state now
    snapDelayFollowers (space * sampleRate / 1000.0f);
    spaceJumpRamp.snap (0.0f);
    spaceDuck.snap (1.0f);
    dragHold = 0;

    stereoOffset.snap (0.0f);
    stereoSpread.snap (VoiceDelayTimes::restingSpread (modulation.getSettledWaveform()));
    probe = {};
}

float ChorusVoice::powerTarget (const RawParameters& p) noexcept
{
    return p.get (powerParam, 1.0f) < 0.5f ? 0.0f : 1.0f;
}

float ChorusVoice::polarityTarget (const RawParameters& p) noexcept
{
    return p.get (phaseParam, 0.0f) > 0.5f ? -1.0f : 1.0f;
}

float ChorusVoice::orvelTarget (const RawParameters& p) noexcept
{
    return p.get (orvelParam, 0.0f) > 0.5f ? 1.0f : 0.0f;
}

size_t ChorusVoice::scratchFloats (int blockSize) noexcept
{
    // The lanes, four taps per sample, mainOut and the swirl's chorusSum.
    return (size_t) (numLanes + 4 + 2 + 2) * ScratchStorage::rounded ((size_t) std::max (1, blockSize));
}

void ChorusVoice::useScratch (float* base) noexcept
{
    if (base == scratchInUse || base == nullptr)
        return;

    scratchInUse = base;
    const auto stride = ScratchStorage::rounded ((size_t) scratchBlock);
    pointLanesAtScratch (base, stride);

    auto* taps = base + numLanes * stride;
    tapScratch.setDataToReferTo (&taps, 1, 4 * scratchBlock);
    float* main[] = { taps + 4 * stride, taps + 5 * stride };
    mainOut.setDataToReferTo (main, 2, scratchBlock);
    float* sums[] = { taps + 6 * stride, taps + 7 * stride };
    swirl.chorusSum.setDataToReferTo (sums, 2, scratchBlock);
}

void ChorusVoice::pointLanesAtScratch (float* base, size_t stride) noexcept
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
        *named[i] = base + i * stride;
}

void ChorusVoice::snapDelayFollowers (float samples) noexcept
{
    secondReadsOnLastReads = false;

    for (auto* ramp : { &delayFromL, &delayFromR, &delayToL, &delayToR })
        ramp->snap (samples);
}

void ChorusVoice::updateLfoRate (double hostBpm, bool force) noexcept
{
    modulation.setRate (rates (hostBpm, readRawParameters()).voice, force);
    blockParametersKept = false;
    restingBlock = false;
}

//==============================================================================
void ChorusVoice::process (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;

    if (numSamples < 1)
        return;

    useScratch (context.scratch != nullptr ? context.scratch : ownScratch.data());

    const auto* drag = context.dragFlags;
    const auto spaceDrag = drag != nullptr && (*drag)[(size_t) voiceIndex].load (std::memory_order_relaxed) != 0;
    const auto swirlDrag = drag != nullptr && (*drag)[(size_t) (2 + voiceIndex)].load (std::memory_order_relaxed) != 0;
    const auto p = readRawParameters();

    // A voice whose every block decision stood through the last block takes them all again, on
    // the same inputs, after this one test. Of its block stage only a waveform request can move
    // (the cross-fade it starts keeps the steady pass off the block, which ends the rest).
    const auto resting = std::exchange (restingBlock, false) && ! (spaceDrag || swirlDrag) && restsOn (context, p);

    if (resting)
        modulation.beginBlock();
    else
        runBlockStage (context, p, spaceDrag, swirlDrag);

    const auto* wet = context.wetBuffer;
    const auto channelsNeeded = context.numChannels >= 2 ? 2 : 1;

    if (wet == nullptr || wet->getNumChannels() < channelsNeeded || wet->getNumSamples() < numSamples
        || mainOut.getNumSamples() < numSamples || context.inputLeft == nullptr || context.randomState == nullptr)
    {
        clearWetForAdding (context);
        return;
    }

    if (resting)
    {
        runRestingBlock (context);
        return;
    }

    if (spaceDrag)
        dragHold = context.holdSamples;

    // runFirstLoop writes every sample of both channels of mainOut.
    const auto firstLoopRests = runFirstLoop (context, spaceDrag, swirlDrag);

    // The weave stage's inputs rest, so a network it leaves idle stays so on them.
    const auto weaveInputsRest = motionResting && ! reactSlowRamp.isSmoothing();
    weave.beginBlock (reactSlowRamp.getCurrentValue(), spaceRamp.getCurrentValue(), detuneRamp.getCurrentValue(), numSamples);
    swirl.processChoruses (mainOut, numSamples, lanes.swirl, chorusSumsHeard());
    runSecondLoop (context);

    restingBlock = firstLoopRests && motionResting && weaveInputsRest && ! weave.isEngaged()
                && restingSecondLoop.has_value() && ! context.isMono && loadGlidesPrimed
                && bitsOf (orvelRamp.getCurrentValue()) == bitsOf (orvelGlide.getValue());
}

/** Whether the block's inputs are those the last one rested on: the raw parameters and the
    tempo (nothing to retarget), two channels, not mono, and the load terms' glides at rest on
    the width and vintage terms (the orvel follower rests on its glide's value). */
forcedinline bool ChorusVoice::restsOn (const BlockContext& context, const RawParameters& p) const noexcept
{
    return p.sameBitsAs (blockParameters) && context.hostBpm == rateCache.hostBpm && ! context.isMono
        && context.numChannels >= 2 && bitsOf (context.widthTerm) == bitsOf (widthGlide.getValue())
        && bitsOf (context.vintageTerm) == bitsOf (vintageGlide.getValue());
}

/** The loops of a resting voice: a stereo usual block on settled followers, the steady pass,
    the weave stage idle on the same inputs (its beginBlock would change nothing) and the
    second loop's gains held. Nothing retargets the swirl network (its beginBlock would change
    nothing either: the last one found it at rest on the same parameter). */
forcedinline void ChorusVoice::runRestingBlock (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;
    loadTermsMoving = false;
    FirstLoopPlan plan;
    plan.stereo = plan.usual = plan.followersSettled = plan.detuneHeld = true;
    plan.spaceDrag = plan.swirlDrag = false;
    plan.steadyInputsHeld = true;
    fillRestingLanes (numSamples);
    const auto steady = runFirstLoopPasses (context, plan);

    // The choruses head for the resting swirl value already: the last block's took it.
    swirl.processChoruses (mainOut, numSamples, nullptr, restingSecondLoop->choruses);
    runHeldSecondLoop (context);
    restingBlock = steady;
}

/** Whether the second loop hears the orvel choruses this block. While orvel rests at 0 and the
    weave stage rests, their gain is an exact +0 and the weave's share too, so main + 0 x sum +
    0 gives main + 0 for every finite sum: the sums are not needed (runIdleWeaveSecondLoop). */
bool ChorusVoice::chorusSumsHeard() const noexcept
{
    return orvelRamp.isSmoothing() || ! (orvelRamp.getTargetValue() == 0.0f) || weave.isEngaged();
}

forcedinline void ChorusVoice::runBlockStage (const BlockContext& context, const RawParameters& p,
                                                                    bool spaceDrag, bool swirlDrag) noexcept
{
    auto jump = 0.0f;

    // The raw values and the tempo of the last block, bit for bit, retarget nothing; the space
    // jump then ends (the space has not moved).
    if (! (blockParametersKept && context.hostBpm == rateCache.hostBpm && p.sameBitsAs (blockParameters)))
    {
        jump = retargetFollowers (p, context.hostBpm, spaceDrag);
        blockParameters = p;
        blockParametersKept = true;
        restingSecondLoop.reset();
        motionResting = false;
    }

    modulation.beginBlock();
    weave.setBlockTargets (reactSlowRamp.getCurrentValue(), rateCache.nominal,
                           ! context.isMono && context.numChannels >= 2);
    swirl.beginBlock (p.get (swirlParam, 0.0f), swirlDrag);

    // A resting jump follower's target is 0 already.
    if (! motionResting)
        spaceJumpRamp.retarget (jump);
}

/** Retargets the followers of the block stage to the parameters p and the tempo; returns the
    space jump's target. */
float ChorusVoice::retargetFollowers (const RawParameters& p, double hostBpm, bool spaceDrag) noexcept
{
    detuneRamp.retarget (p.get (detuneParam, 0.0f));
    modulation.setRate (rates (hostBpm, p).voice, false);
    depthRamp.retarget (p.get (depthParam, 1.0f));

    const auto react = p.get (reactParam, 0.0f);
    reactRamp.retarget (react);
    reactSlowRamp.retarget (react);

    const auto space = p.get (spaceParam, 5.0f);
    const auto jump = spaceDrag ? 0.0f : (std::abs (space - lastSpace) > 20.0f ? 1.0f : 0.0f);
    spaceRamp.retarget (space);
    lastSpace = space;

    panRamp.retarget (p.get (panParam, 0.0f));
    levelRamp.retarget (p.get (levelParam, 0.0f));
    powerRamp.retarget (powerTarget (p));
    polarityRamp.retarget (polarityTarget (p));
    orvelRamp.retarget (orvelTarget (p));
    return jump;
}

//==============================================================================
/** The first loop's decisions and passes; returns whether they were those of a resting voice:
    the usual block on settled followers, taken by the steady pass. */
forcedinline bool ChorusVoice::runFirstLoop (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept
{
    const auto stereo = context.numChannels >= 2;
    loadTermsMoving = glideLoadTerms (context);

    if (! motionResting)
        motionResting = ! detuneRamp.isSmoothing() && ! depthRamp.isSmoothing() && ! spaceRamp.isSmoothing()
                     && ! spaceJumpRamp.isSmoothing() && spaceJumpRamp.getTargetValue() == 0.0f;

    FirstLoopPlan plan;
    plan.stereo = stereo;
    plan.followersSettled = (motionResting || ! (detuneRamp.isSmoothing() || depthRamp.isSmoothing()
                                                 || spaceRamp.isSmoothing() || spaceJumpRamp.isSmoothing()))
                         && swirl.isSwirlSettled() && ! loadTermsMoving;
    plan.detuneHeld = motionResting || ! detuneRamp.isSmoothing();    // every sample's spread is the same

    // The usual block: stereo, no drag, no swirl cross-fade.
    plan.usual = stereo && ! swirlDrag && ! spaceDrag && dragHold == 0 && ! swirl.isCrossfading();
    plan.spaceDrag = spaceDrag;
    plan.swirlDrag = swirlDrag;
    plan.steadyInputsHeld = false;
    computeDetuneAmounts (context.numSamples);
    followSwirl (context.numSamples);
    const auto steady = runFirstLoopPasses (context, plan);
    return steady && plan.usual && plan.followersSettled;
}

/** The swirl follower's value of every sample. */
forcedinline void ChorusVoice::followSwirl (int numSamples) noexcept
{
    // A settled swirl follower's value is its target (as nextSwirls would fill).
    if (swirl.isSwirlSettled())
        fillInEights<1> (numSamples, { lanes.swirl }, { swirl.getSwirlValue() });
    else
        swirl.nextSwirls (lanes.swirl, numSamples);
}

/** computeDetuneAmounts and followSwirl for a resting voice, in one pass: the detune follower
    rests on the target whose amount the last block held (heldDetune), the swirl follower on its
    value. */
forcedinline void ChorusVoice::fillRestingLanes (int numSamples) noexcept
{
    const auto m = heldDetune.amount;
    fillInEights<3> (numSamples, { lanes.tapSpread, lanes.detuneAmount, lanes.swirl },
                     { VoiceDelayTimes::tapSpread (m), m, swirl.getSwirlValue() });
}

/** The first loop's passes after the detune amounts and swirl values, as plan decided them;
    returns whether the steady pass took the block. */
forcedinline bool ChorusVoice::runFirstLoopPasses (const BlockContext& context, const FirstLoopPlan& plan) noexcept
{
    const auto numSamples = context.numSamples;
    runOscillator (numSamples, *context.randomState, plan.detuneHeld);

    const auto usual = plan.usual;
    const auto steadyLoad = computeBlockReadTimes (numSamples, plan.stereo, usual, plan.followersSettled, plan.spaceDrag,
                                                   plan.swirlDrag, plan.steadyInputsHeld);

    // The reads' weights and the feedback amounts, ahead of the reads: neither depends on them.
    // (Without a cross-fade the reads work out their weights as they go.)
    if (! usual)
        prepareMainReads (0, numSamples);

    const auto transportHold = context.transportStartCounter > 0;

    if (steadyLoad.has_value())
        swirl.nextFeedbackAmounts (lanes.swirl[0], *steadyLoad, spaceJumpRamp.getTargetValue(), transportHold, lanes.feedback, numSamples);
    else
        swirl.nextFeedbackAmounts (lanes.swirl, lanes.load, lanes.jump, transportHold, lanes.feedback, numSamples);

    const auto* inputL = context.inputLeft;
    const auto* inputR = plan.stereo && context.inputRight != nullptr ? context.inputRight : inputL;

    if (usual)
        readAndWriteMainDelay<false> (inputL, inputR, numSamples);
    else
        readAndWriteMainDelay<true> (inputL, inputR, numSamples);

    probe.readLeft = lanes.readLeft[numSamples - 1];
    probe.readRight = lanes.readRight[numSamples - 1];
    probe.waveform = (int) lanes.waveform[numSamples - 1];
    probe.feedback = swirl.getLastFeedback();
    probe.feedbackPeak = swirl.getLastFeedbackPeak();
    probe.tapDirection = tapDirection;
    return steadyLoad.has_value();
}

/** Without a cross-fade, the second pair of read-time followers rests on the block's last read
    times, which the probe keeps: they are snapped there when a pass reads them next
    (catchUpSecondReadFollowers). */
forcedinline void ChorusVoice::snapSecondReadFollowers() noexcept
{
    secondReadsOnLastReads = true;
}

void ChorusVoice::catchUpSecondReadFollowers() noexcept
{
    if (! std::exchange (secondReadsOnLastReads, false))
        return;

    delayToL.snap (probe.readLeft);
    delayToR.snap (probe.readRight);
}

/** The block's modulation signals and read times. The steady pass keeps its own terms; in it
    swirl, load and jump hold one value through the block, and it returns that load.
    steadyInputsHeld: see FirstLoopPlan. */
forcedinline std::optional<float> ChorusVoice::computeBlockReadTimes (int numSamples, bool stereo,
                                                                                           bool usual, bool followersSettled,
                                                                                           bool spaceDrag, bool swirlDrag,
                                                                                           bool steadyInputsHeld) noexcept
{
    if (usual && followersSettled && steadyPassFits (numSamples))
    {
        const auto load = computeSteadyReadTimes (widthGlide.getValue(), orvelGlide.getValue(), vintageGlide.getValue(), numSamples,
                                                  steadyInputsHeld);
        snapSecondReadFollowers();
        return load;
    }

    computeMovingReadTimes (numSamples, stereo, usual, followersSettled, spaceDrag, swirlDrag);
    return std::nullopt;
}

/** computeBlockReadTimes where the steady pass does not fit: the usual loop, or the plain passes. */
void ChorusVoice::computeMovingReadTimes (int numSamples, bool stereo, bool usual,
                                                                bool followersSettled, bool spaceDrag, bool swirlDrag) noexcept
{
    keepSteadyFollowers();
    const VoiceDelayTimes::BlockTerms terms (sampleRate, longDelaySize, widthGlide.getValue(), orvelGlide.getValue(),
                                             vintageGlide.getValue());

    if (usual)
    {
        computeUsualReadTimes (terms, numSamples, followersSettled);
        snapSecondReadFollowers();
    }
    else
    {
        computeModulationSignals (terms, numSamples, stereo);
        computeReadTimes (terms, numSamples, stereo, spaceDrag, swirlDrag);
    }
}

forcedinline bool ChorusVoice::glideLoadTerms (const BlockContext& context) noexcept
{
    const auto n = context.numSamples;
    const auto orvel = orvelRamp.getCurrentValue();

    // No glide runs when a block starts (the last one's ended on its target), so values the
    // same to the bit as the glides' start none.
    if (loadGlidesPrimed && bitsOf (context.widthTerm) == bitsOf (widthGlide.getValue())
        && bitsOf (orvel) == bitsOf (orvelGlide.getValue()) && bitsOf (context.vintageTerm) == bitsOf (vintageGlide.getValue()))
        return false;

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
forcedinline void ChorusVoice::computeDetuneAmounts (int numSamples) noexcept
{
    if (detuneRamp.isSmoothing())
    {
        followDetune (numSamples);
        return;
    }

    if (const auto detune = clampTo (detuneRamp.getTargetValue(), 0.0f, 1.0f); ! (detune == heldDetune.value))
        heldDetune = { detune, VoiceDelayTimes::detuneAmount (detune) };

    const auto m = heldDetune.amount;
    fillInEights<2> (numSamples, { lanes.tapSpread, lanes.detuneAmount }, { VoiceDelayTimes::tapSpread (m), m });
}

/** computeDetuneAmounts while the detune follower ramps. */
void ChorusVoice::followDetune (int numSamples) noexcept
{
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

/** The four taps, tap 0's phase, the active waveform and the extra sine (a quarter turn after
    tap 0 for voice One, three quarters for voice Two) of every sample. */
forcedinline void ChorusVoice::runOscillator (int numSamples, juce::Random& random, bool oneSpread) noexcept
{
    // A block that starts without a waveform cross-fade runs on one waveform throughout.
    blockOnOneWaveform = ! modulation.isMorphing();
    modulation.processBlock (lanes.tapSpread, numSamples, random, tapScratch.getWritePointer (0),
                             lanes.tapZeroPhase, lanes.waveform, lanes.extraSine, oneSpread);
}

//==============================================================================
/** Whether the steady pass fits a usual block whose detune, swirl, depth, space and jump
    followers rest: no sample uses the random waveform (so the taps need no separation) and every
    follower retargeted per sample ramps over two samples or more. */
forcedinline bool ChorusVoice::steadyPassFits (int numSamples) const noexcept
{
    const auto* waveforms = lanes.waveform;
    const auto oneWaveform = blockOnOneWaveform || allEqual (waveforms, numSamples);
    // Followers kept in the steady pass's lanes have had their lengths since it took them.
    return oneWaveform && waveforms[0] != (float) VoiceModulation::random && (steadyFollowers.has_value() || longFollowerRamps());
}

bool ChorusVoice::longFollowerRamps() const noexcept
{
    return std::min ({ stereoSpread.getLengthInSamples(), stereoOffset.getLengthInSamples(),
                       delayFromL.getLengthInSamples(), delayFromR.getLengthInSamples() }) >= 2;
}

/** The usual block's modulation and read times where the steady pass does not fit: runUsualLoop,
    settled when the detune, swirl, depth, space and jump followers rest, longRamps when the ramps
    are long. */
void ChorusVoice::computeUsualReadTimes (const VoiceDelayTimes::BlockTerms& terms, int numSamples,
                                                               bool followersSettled) noexcept
{
    const auto longRamps = longFollowerRamps();

    if (followersSettled)
        longRamps ? runUsualLoop<true, true> (terms, numSamples) : runUsualLoop<true, false> (terms, numSamples);
    else
        longRamps ? runUsualLoop<false, true> (terms, numSamples) : runUsualLoop<false, false> (terms, numSamples);
}

ChorusVoice::UsualFollowers ChorusVoice::takeUsualFollowers() const noexcept
{
    return { stereoSpread, stereoOffset, spaceDuck, depthRamp, spaceRamp, spaceJumpRamp, delayFromL, delayFromR, tapDirection };
}

void ChorusVoice::keepUsualFollowers (const UsualFollowers& f) noexcept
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
void ChorusVoice::runUsualLoop (VoiceDelayTimes::BlockTerms terms, int numSamples) noexcept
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
        storeFeedbackTerms (k, terms, jump);
    }

    keepUsualFollowers (f);
    probe.taps = t;
}

//==============================================================================
/** The plain path, first pass: the modulation pair after the stereo spread, the tap signals and
    the stereo offset of every sample. */
void ChorusVoice::computeModulationSignals (VoiceDelayTimes::BlockTerms terms, int numSamples,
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
void ChorusVoice::computeReadTimes (VoiceDelayTimes::BlockTerms terms, int numSamples, bool stereo,
                                                          bool spaceDrag, bool swirlDrag) noexcept
{
    using namespace VoiceDelayTimes;
    const auto& range = terms.readRange;
    catchUpSecondReadFollowers();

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
        storeFeedbackTerms (k, terms, jump);
    }
}

/** What the feedback of sample k takes from the block's terms: the swirl stages, the modulation
    load and the space-jump follower's value. */
void ChorusVoice::storeFeedbackTerms (int k, const VoiceDelayTimes::BlockTerms& terms, float jump) noexcept
{
    lanes.stageB[k] = terms.stages.b;
    lanes.stageA[k] = terms.stages.a;
    lanes.load[k] = terms.load;
    lanes.jump[k] = jump;
}

/** One sample of a swirl cross-fade: the second pair of read times, the gains of both, and at
    its end the first followers jump to the second. */
void ChorusVoice::followSwirlCrossfade (int k, VoiceDelayTimes::TimePair to,
                                                              const VoiceDelayTimes::ReadRange& range, bool swirlDrag) noexcept
{
    const auto weight = swirl.nextFadeWeight (swirlDrag);
    delayToL.retarget (to.left);
    delayToR.retarget (to.right);
    lanes.newReadLeft[k] = range.clamp (delayToL.next());
    lanes.newReadRight[k] = range.clamp (delayToR.next());

    const auto angle = weight * pi * 0.5f;
    const auto fade = ExactMath::sinCos (angle);
    lanes.fadeIn[k] = fade.sin;
    lanes.fadeOut[k] = fade.cos;

    if (swirl.crossfadeDone())
    {
        swirl.finishCrossfade();
        delayFromL.snap (delayToL.getCurrentValue());
        delayFromR.snap (delayToR.getCurrentValue());
    }
}

/** -3 dB while the space control is dragged and for holdSamples - 1 samples after, else 0 dB. */
float ChorusVoice::nextDuckTarget (bool spaceDrag) noexcept
{
    if (spaceDrag)
        return duckGain;

    if (dragHold <= 0)
        return 1.0f;

    const auto target = dragHold > 1 ? duckGain : 1.0f;
    --dragHold;
    return target;
}

VORTANE_TARGET_END

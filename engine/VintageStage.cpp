// The vintage stage of the global chain (see the header).

#include "engine/VintageStage.h"
#include "engine/ExactFloor.h"
#include "engine/FloatBits.h"
#include "engine/ExactMath.h"
#include "engine/Smoothstep.h"
#include "engine/Float8.h"
#include "engine/RedesignCountdown.h"

#include <algorithm>
#include <cmath>

#include "engine/CookbookBiquad.h"
#include "engine/StereoLanes.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
constexpr float shelfQ = 0.7071f;
constexpr float lowShelfHz = 90.0f;
constexpr float highShelfHz = 5000.0f;
constexpr float lfoHz = 0.11f;
constexpr int redesignInterval = 16;
constexpr float redesignThreshold = 0.0005f;

// Each channel's sweep: its centre and depth in ms.
constexpr float leftSweepMs = 1.25f, leftSweepDepth = 0.35f, rightSweepMs = 1.35f, rightSweepDepth = -0.35f;

// Inputs below this size keep every echo sum finite, so the faded-out shelves add an exact zero.
constexpr float ordinaryLimit = 1.0e30f;

bool isOrdinary (float x) noexcept
{
    return std::abs (x) < ordinaryLimit && ! (x == 0.0f && std::signbit (x));
}

int nextRun (int run, float x) noexcept
{
    return std::abs (x) < ordinaryLimit ? std::min (run + 1, 1 << 30) : 0;
}

float smoothstep (float x) noexcept { return Smoothstep::ss (x); }

bool isPositiveZero (float x) noexcept { return x == 0.0f && ! std::signbit (x); }

/** Whether the shelves of a resting channel may be left out at this echo sum y2: it is finite and
    its tanh is not -0 (the one input that would move their zero state), so the shelves' share,
    faded out by an exact +0, adds a zero and the stage gives y2 + 0. */
bool leavesShelvesAtRest (float y2) noexcept
{
    return std::isfinite (y2) && (y2 > 0.0f || y2 < -1.0e-30f || isPositiveZero (y2));
}

/** 1 where the size of x, by its bits, lies outside lowest up to below limit, lowest taken by
    the sign, else 0: a test that reads subnormals as they are. */
uint32_t isOutside (float x, uint32_t lowestPositive, uint32_t lowestNegative, uint32_t limit) noexcept
{
    const auto bits = bitsOf (x);
    const auto lowest = (bits >> 31) != 0 ? lowestNegative : lowestPositive;
    return (uint32_t) (((bits & 0x7fffffffu) - lowest) >= limit - lowest);
}

/** Whether no x isOutside: a test of whole runs, in lanes. */
bool allWithin (const float* x, int n, uint32_t lowestPositive, uint32_t lowestNegative, uint32_t limit) noexcept
{
    uint32_t outside = 0;

    for (int i = 0; i < n; ++i)
        outside |= isOutside (x[i], lowestPositive, lowestNegative, limit);

    return outside == 0;
}

constexpr uint32_t smallestNormalBits = 0x00800000u, infinityBits = 0x7f800000u;

/** leavesShelvesAtRest for every y2: a positive finite value, +0 and subnormals included, or a
    negative one below -1e-30 (with or without denormals read as zero). */
bool leaveShelvesAtRest (const float* y2, int n) noexcept
{
    return allWithin (y2, n, 0, bitsOf (1.0e-30f) + 1, infinityBits);
}

/** True only where isOrdinary holds for every x, with or without denormals read as zero: it
    takes no negative subnormal (ordinary only where they are not read as -0). */
bool allOrdinary (const float* x, int n) noexcept
{
    return allWithin (x, n, 0, smallestNormalBits, bitsOf (ordinaryLimit));
}

/** allOrdinary of both channels' x, in one pass. */
bool allOrdinary (const float* left, const float* right, int n) noexcept
{
    uint32_t outside = 0;

    for (int i = 0; i < n; ++i)
        outside |= isOutside (left[i], 0, smallestNormalBits, bitsOf (ordinaryLimit))
                 | isOutside (right[i], 0, smallestNormalBits, bitsOf (ordinaryLimit));

    return outside == 0;
}

/** Whether a resting stage with silent echoes and sweep and clean lines gives every x back
    unchanged: x is ordinary and leaves the shelves at rest, and x + 0 is x. That holds for +0 and
    for normal values below ordinaryLimit in size, negative ones below -1e-30; tested on the bits,
    so that subnormals (read as zero under denormals-are-zero) never pass. */
bool passUnchanged (const float* x, int n) noexcept
{
    const auto tiny = bitsOf (1.0e-30f), huge = bitsOf (ordinaryLimit);
    uint32_t failed = 0;

    for (int i = 0; i < n; ++i)
    {
        const auto bits = bitsOf (x[i]);
        const auto lowest = (bits >> 31) != 0 ? tiny + 1 : smallestNormalBits;
        failed |= (uint32_t) (bits != 0) & (uint32_t) (((bits & 0x7fffffffu) - lowest) >= huge - lowest);
    }

    return failed == 0;
}

/** How far back (in samples) the reads of a channel with these echo taps and this sweep reach
    in lanes, the rounding of the sweep's delay included. */
int lanesReach (const LinearDelayLine::Tap (&taps)[2], float sweepMs, float sweepDepth, float msToSamples) noexcept
{
    const auto sweepReach = (int) ((sweepMs + std::abs (sweepDepth)) * msToSamples) + 2;
    return std::max ({ taps[0].whole, taps[1].whole, sweepReach }) + 1;
}

/** The LFO's phase one sample on: phase + step, wrapped into [0, 1) as
    phase - floor (phase), with 0 where that rounds to 1 (below 1 the wrap subtracts +0). */
float nextPhase (float phase, float step) noexcept
{
    phase += step;

    if (phase >= 1.0f)
    {
        phase -= exactFloor (phase);
        if (phase >= 1.0f)
            phase = 0.0f;
    }

    return phase;
}
}

void VintageStage::prepare (double sampleRate, int shortDelaySize, bool switchedOn, float lfoPhase)
{
    fs = std::max (1.0f, (float) sampleRate);
    delaySize = std::max (1, shortDelaySize);

    vintageDelayL.prepare (delaySize);
    vintageDelayR.prepare (delaySize);
    vintageLfoPhase = lfoPhase;

    for (auto* f : { &vintageLowL, &vintageLowR, &vintageHighL, &vintageHighR })
        f->coefficients = CookbookBiquad::makeUnity();

    const auto wLow = CookbookBiquad::omega (lowShelfHz, fs);
    const auto wHigh = CookbookBiquad::omega (highShelfHz, fs);
    CookbookBiquad::lowShelf (*vintageLowL.coefficients, wLow, shelfQ, 1.0f);
    CookbookBiquad::lowShelf (*vintageLowR.coefficients, wLow, shelfQ, 1.0f);
    CookbookBiquad::highShelf (*vintageHighL.coefficients, wHigh, shelfQ, 1.0f);
    CookbookBiquad::highShelf (*vintageHighR.coefficients, wHigh, shelfQ, 1.0f);

    for (auto* f : { &vintageLowL, &vintageLowR, &vintageHighL, &vintageHighR })
        f->reset();

    vintageLowDesigned = -1.0f;
    vintageHighDesigned = -1.0f;
    vintageCountdown = 0;

    vintageRamp.setLength (sampleRate, 0.023);
    vintageLowGain.setLength (sampleRate, 0.023);
    vintageHighGain.setLength (sampleRate, 0.023);
    vintageRamp.snap (switchedOn ? 1.0f : 0.0f);
    vintageLowGain.snap (1.0f);
    vintageHighGain.snap (1.0f);

    lastSwitch = 0.0f;
    lastSwitchGain = 1.0f;
    loadPrimed = false;

    cleanRunL = cleanRunR = 1 << 30;
    restedChannels = 0;
    quietChannels = 0;
    steadyStereo = false;
    settled.valid = false;
}

void VintageStage::reset (float lfoPhase) noexcept
{
    vintageDelayL.reset();
    vintageDelayR.reset();

    for (auto* f : { &vintageLowL, &vintageLowR, &vintageHighL, &vintageHighR })
        f->reset();

    vintageCountdown = 0;
    vintageLfoPhase = lfoPhase;
    restedChannels = 0;
    quietChannels = 0;
    steadyStereo = false;

    cleanRunL = cleanRunR = 1 << 30;
}

void VintageStage::redesign (float lowGain, float highGain) noexcept
{
    if (std::abs (lowGain - vintageLowDesigned) > redesignThreshold)
    {
        const auto w = CookbookBiquad::omega (lowShelfHz, fs);
        const auto A = CookbookBiquad::amplitudeForGain (lowGain);
        CookbookBiquad::lowShelf (*vintageLowL.coefficients, w, shelfQ, A);
        CookbookBiquad::lowShelf (*vintageLowR.coefficients, w, shelfQ, A);
        vintageLowDesigned = lowGain;
    }

    if (std::abs (highGain - vintageHighDesigned) > redesignThreshold)
    {
        const auto w = CookbookBiquad::omega (highShelfHz, fs);
        const auto A = CookbookBiquad::amplitudeForGain (highGain);
        CookbookBiquad::highShelf (*vintageHighL.coefficients, w, shelfQ, A);
        CookbookBiquad::highShelf (*vintageHighR.coefficients, w, shelfQ, A);
        vintageHighDesigned = highGain;
    }
}

bool VintageStage::isSettled() const noexcept
{
    // Switch and gains at rest, and a redesign at those gains would change nothing.
    return ! vintageRamp.isSmoothing() && ! vintageLowGain.isSmoothing() && ! vintageHighGain.isSmoothing()
        && ! (std::abs (vintageLowGain.getTargetValue() - vintageLowDesigned) > redesignThreshold)
        && ! (std::abs (vintageHighGain.getTargetValue() - vintageHighDesigned) > redesignThreshold);
}

void VintageStage::advanceCountdown (int numSamples) noexcept
{
    advanceRedesignCountdown (vintageCountdown, redesignInterval, numSamples);
}

void VintageStage::processSteady (float* left, float* right, int numSamples, const Load& load) noexcept
{
    if (quietChannels > 0 && restQuietly (left, right, numSamples, steadySwitchedOn, load))
        return;

    // Ramps, glides and designs at rest stay so at the same switch and load: the last block's
    // terms hold, and where it rested (switched off) nothing has touched the shelves since.
    const auto resting = restedChannels >= 2 || isResting (true);
    restedChannels = processSettled (left, right, numSamples, settled, resting) ? 2 : 0;
    quietChannels = leftQuiet (2) ? 2 : 0;
}

void VintageStage::processChanging (float* left, float* right, int numSamples, bool switchedOn, const Load& load) noexcept
{
    if (quietChannels > 0 && left != nullptr && numSamples >= 1 && restQuietly (left, right, numSamples, switchedOn, load))
        return;

    quietChannels = 0;
    steadyStereo = false;
    vintageRamp.retarget (switchedOn ? 1.0f : 0.0f);
    vintageLowGain.retarget (switchedOn ? lowShelfOnGain : 1.0f);
    vintageHighGain.retarget (switchedOn ? highShelfOnGain : 1.0f);

    if (left == nullptr || numSamples < 1)
        return;

    // Where it rested through the last block, settled, nothing has touched the shelves since.
    const auto channels = right != nullptr ? 2 : 1;
    const auto restedBefore = restedChannels >= channels && isPositiveZero (vintageRamp.getTargetValue());
    restedChannels = 0;

    if (glideLoad (load, numSamples))
        processMoving (left, right, numSamples, load, true, isResting (right != nullptr));
    else if (! isSettled())
        processMoving (left, right, numSamples, load, false, false);
    else
    {
        const auto v = vintageRamp.getTargetValue();
        if (v != lastSwitch)
        {
            lastSwitch = v;
            lastSwitchGain = ExactMath::decibelsToGain (-2.0f * v);
        }

        if (processSettled (left, right, numSamples, settledTerms (load, v), restedBefore || isResting (right != nullptr)))
            restedChannels = channels;

        steadyStereo = channels == 2;
        steadySwitchedOn = switchedOn;
    }

    quietChannels = leftQuiet (channels) ? channels : 0;
}

bool VintageStage::leftQuiet (int channels) const noexcept
{
    // Rested through processSettled, whose terms are then this block's.
    return restedChannels >= channels && settled.echoes.echoesSilent && settled.echoes.sweepSilent
        && cleanRunL >= vintageDelayL.getCapacity() && (channels < 2 || cleanRunR >= vintageDelayR.getCapacity());
}

bool VintageStage::restQuietly (const float* left, const float* right, int numSamples, bool switchedOn, const Load& load) noexcept
{
    // Switched off still, the ramps and glides stay put and processSettled would take the block
    // with the last block's terms: its echo sums are the inputs, given back as y2 + 0.
    const auto channels = right != nullptr ? 2 : 1;
    const uint32_t loadBits[3] = { bitsOf (load.meanVoiceDepth), bitsOf (load.maxOrvel), bitsOf (load.width) };

    if (switchedOn || quietChannels < channels || ! std::equal (loadBits, loadBits + 3, settled.inputBits)
        || ! passUnchanged (left, numSamples) || (right != nullptr && ! passUnchanged (right, numSamples)))
        return false;

    advanceCountdown (numSamples);

    auto phase = vintageLfoPhase;
    for (int i = 0; i < numSamples; ++i)
        phase = nextPhase (phase, settled.terms.phaseStep);
    vintageLfoPhase = phase;

    vintageDelayL.pushBlock (left, numSamples);
    cleanRunL = std::min (cleanRunL + numSamples, 1 << 30);

    if (right != nullptr)
    {
        vintageDelayR.pushBlock (right, numSamples);
        cleanRunR = std::min (cleanRunR + numSamples, 1 << 30);
    }

    restedChannels = quietChannels = channels;
    return true;
}

bool VintageStage::isResting (bool stereo) const noexcept
{
    // Off and settled, and the shelves flat with a state of exactly +0: they then pass every
    // sample the stage lets through without leaving their zero state (see leavesShelvesAtRest).
    return isSettled() && isPositiveZero (vintageRamp.getTargetValue())
        && vintageLowL.restsAtZero() && vintageHighL.restsAtZero()
        && (! stereo || (vintageLowR.restsAtZero() && vintageHighR.restsAtZero()));
}

bool VintageStage::glideLoad (const Load& load, int numSamples) noexcept
{
    if (! loadPrimed)
    {
        depthGlide.snap (load.meanVoiceDepth);
        orvelGlide.snap (load.maxOrvel);
        widthGlide.snap (load.width);
        loadPrimed = true;
        return false;
    }

    // Glides at rest on the very values of this load would only be snapped to them again.
    const auto resting = ! depthGlide.isMoving() && ! orvelGlide.isMoving() && ! widthGlide.isMoving();

    if (resting && bitsOf (load.meanVoiceDepth) == bitsOf (depthGlide.getValue())
        && bitsOf (load.maxOrvel) == bitsOf (orvelGlide.getValue()) && bitsOf (load.width) == bitsOf (widthGlide.getValue()))
        return false;

    depthGlide.start (load.meanVoiceDepth, numSamples);
    orvelGlide.start (load.maxOrvel, numSamples);
    widthGlide.start (load.width, numSamples);
    return depthGlide.isMoving() || orvelGlide.isMoving() || widthGlide.isMoving();
}

void VintageStage::BlockTerms::setLoad (const Load& load) noexcept
{
    const auto D = load.meanVoiceDepth;
    const auto O = std::max (0.0f, load.maxOrvel);
    base = 0.45f * D + 0.25f * O;
    sD = smoothstep ((D - 0.4f) / 0.49999997f);
    wv = 0.1f * std::clamp (load.width, 0.0f, 1.0f);
}

VintageStage::BlockTerms VintageStage::blockTerms (const Load& load) const noexcept
{
    BlockTerms t;
    t.setLoad (load);
    t.maxD = std::max (1.0f, (float) (delaySize - 1));
    t.msToSamples = fs / 1000.0f;
    t.phaseStep = lfoHz / fs;
    t.l1 = t.tap (3.7f);
    t.l2 = t.tap (7.9f);
    t.r1 = t.tap (4.4f);
    t.r2 = t.tap (8.6f);
    return t;
}

forcedinline bool VintageStage::processSettled (float* left, float* right, int numSamples, const SettledTerms& blockValues,
                                                bool resting) noexcept
{
    // As processMoving with constant ramps and designs (the switch's value v, whose gain is
    // lastSwitchGain), in passes: the LFO, the echoes of each channel (of both at once where they
    // run in lanes), the saturation four values at a time, then the shelves of both channels side
    // by side; the last two are left out while the stage rests.
    advanceCountdown (numSamples);

    const auto v = vintageRamp.getTargetValue();
    const auto& terms = blockValues.terms;
    const auto& echoes = blockValues.echoes;

    EchoChannel channels[2] = {
        { vintageDelayL, cleanRunL, blockValues.tapsL[0], blockValues.tapsL[1], leftSweepMs, leftSweepDepth, blockValues.reachL },
        { vintageDelayR, cleanRunR, blockValues.tapsR[0], blockValues.tapsR[1], rightSweepMs, rightSweepDepth, blockValues.reachR }
    };
    alignas (32) float y2[2][chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        float* in[2] = { left + start, right != nullptr ? right + start : nullptr };

        // Sounding echoes or a sounding sweep read the sweep every sample: the sines of the
        // LFO's angles at every sample, in one pass ahead. Otherwise the LFO's phases, whose sine
        // a sample takes only where its line is not clean.
        alignas (32) float lfo[chunkSize];
        advanceLfo (lfo, n, terms.phaseStep, echoes.sweepAhead);

        if (echoes.sweepAhead)
            ExactMath::sin (lfo, lfo, n);

        if (in[1] != nullptr && echoStereoInLanes (in, y2, n, echoes, channels, terms, lfo, resting))
        {
            if (resting)
                continue;
        }
        else
        {
            for (int c = 0; c < 2 && in[c] != nullptr; ++c)
                echoChunk (in[c], y2[c], n, echoes, channels[c], terms, lfo);

            resting = resting && leaveShelvesAtRest (y2[0], n) && (in[1] == nullptr || leaveShelvesAtRest (y2[1], n));

            if (resting)
            {
                for (int c = 0; c < 2 && in[c] != nullptr; ++c)
                    for (int i = 0; i < n; ++i)
                        in[c][i] = y2[c][i] + 0.0f;

                continue;
            }
        }

        saturateAndShelve (in[0], in[1], y2[0], y2[1], n, v, lastSwitchGain);
    }

    return resting;
}

const VintageStage::SettledTerms& VintageStage::settledTerms (const Load& load, float v) noexcept
{
    const uint32_t bits[4] = { bitsOf (load.meanVoiceDepth), bitsOf (load.maxOrvel), bitsOf (load.width), bitsOf (v) };

    if (settled.valid && std::equal (bits, bits + 4, settled.inputBits))
        return settled;

    std::copy (bits, bits + 4, settled.inputBits);
    settled.valid = true;
    settled.terms = blockTerms (load);
    settled.echoes = echoTerms (settled.terms, v);
    settled.tapsL[0] = vintageDelayL.makeTap (settled.terms.l1);
    settled.tapsL[1] = vintageDelayL.makeTap (settled.terms.l2);
    settled.tapsR[0] = vintageDelayR.makeTap (settled.terms.r1);
    settled.tapsR[1] = vintageDelayR.makeTap (settled.terms.r2);
    settled.reachL = lanesReach (settled.tapsL, leftSweepMs, leftSweepDepth, settled.terms.msToSamples);
    settled.reachR = lanesReach (settled.tapsR, rightSweepMs, rightSweepDepth, settled.terms.msToSamples);
    return settled;
}

VintageStage::EchoTerms VintageStage::echoTerms (const BlockTerms& terms, float v) const noexcept
{
    EchoTerms e;
    const auto a = std::clamp (terms.wv + 0.2f * v + terms.base, 0.0f, 1.0f);
    e.wet = std::clamp (0.45f * a + 0.3f, 0.0f, 0.75f) * v;
    e.k1 = 0.1f * (1.0f - 0.25f * a);
    e.k2 = 0.06f * (1.0f - 0.25f * a);
    e.mA = (0.045f * a + 0.035f) * terms.sD;

    // A term faded out by an exact +0 adds nothing to an ordinary value as long as the line
    // holds only finite values of ordinary size: then its reads are skipped.
    e.echoesSilent = e.wet == 0.0f && ! std::signbit (e.wet);
    e.sweepSilent = e.mA == 0.0f && ! std::signbit (e.mA);
    e.sweepAhead = ! e.echoesSilent || ! e.sweepSilent;
    return e;
}

/** The LFO's phase after each of the next n samples, or (angles) 2 pi times it. */
forcedinline void VintageStage::advanceLfo (float* lfo, int n, float phaseStep, bool angles) noexcept
{
    auto phase = vintageLfoPhase;   // a local: the stores cannot force reloads

    if (angles)
    {
        for (int i = 0; i < n; ++i)
        {
            phase = nextPhase (phase, phaseStep);
            lfo[i] = juce::MathConstants<float>::twoPi * phase;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            phase = nextPhase (phase, phaseStep);
            lfo[i] = phase;
        }
    }

    vintageLfoPhase = phase;
}

/** One channel's echoes and sweep over a chunk: the echo sums y2 from the inputs x, which go
    into the line, lfo holding the sweep's sines (e.sweepAhead) or the LFO's phases. Eight
    samples at a time where that gives the same floats, else one by one. */
void VintageStage::echoChunk (const float* x, float* y2, int n, const EchoTerms& e, EchoChannel& channel,
                              const BlockTerms& terms, const float* lfo) noexcept
{
    if (echoChunkInLanes (x, y2, n, e, channel, terms, lfo))
        return;

    auto& line = channel.line;
    const auto capacity = line.getCapacity();

    for (int i = 0; i < n; ++i)
    {
        const auto clean = channel.cleanRun >= capacity;
        auto y1 = x[i];

        if (! (e.echoesSilent && clean && isOrdinary (x[i])))
        {
            const auto t1 = line.read (channel.tap1);
            const auto t2 = line.read (channel.tap2);
            y1 = x[i] + e.wet * (e.k1 * t1 + e.k2 * t2);
        }

        y2[i] = y1;

        if (! (e.sweepSilent && clean && isOrdinary (y1)))
        {
            const auto s = e.sweepAhead ? lfo[i] : ExactMath::sin (juce::MathConstants<float>::twoPi * lfo[i]);
            const auto tm = line.read (terms.tap (channel.tapMs + channel.sweepDepth * s));
            y2[i] = y1 + e.mA * (tm - y1);
        }

        line.push (x[i]);
        channel.cleanRun = nextRun (channel.cleanRun, x[i]);
    }
}

namespace
{
/** Whether a channel's echoes of n samples x may run eight samples at a time: its line is clean
    and every input ordinary (so that nothing a read finds is huge or not finite, and the silent
    terms need no reads), and its reads reach back less than the line's length less the chunk. */
bool fitsLanes (int cleanRun, int size, int reach, int n) noexcept
{
    return cleanRun >= size && n % 8 == 0 && reach + n <= size;
}

/** What a read of taps (whole, frac) gives at each of eight samples from the write position of
    the first one's on, in a ring of size values. */
Float8 readInLanes (const float* data, int size, Int8 writePosition, Int8 whole, Float8 frac) noexcept
{
    auto i1 = writePosition - whole;
    i1 = select (i1 < Int8 (0), i1 + Int8 (size), i1);
    auto i2 = i1 - Int8 (1);
    i2 = select (i2 < Int8 (0), i2 + Int8 (size), i2);
    const auto v1 = Int8::gather (data, i1);
    return v1 + frac * (Int8::gather (data, i2) - v1);
}

/** leaveShelvesAtRest for eight echo sums, by their bits as signed integers s: 0 <= s below
    infinity, or a negative value below -1e-30 (its size above tiny's bits, below infinity's). */
Mask8 leaveShelvesAtRest (Float8 y2) noexcept
{
    const auto s = Int8::bitsOf (y2);
    const auto signBit = (int32_t) 0x80000000u;
    const auto positive = (s > Int8 (-1)) & (s < Int8 ((int32_t) infinityBits));
    const auto negative = (s > Int8 (signBit + (int32_t) bitsOf (1.0e-30f))) & (s < Int8 (signBit + (int32_t) infinityBits));
    return positive | negative;
}

/** The echo sums of eight samples in of a channel (VintageStage::EchoChannel) from position (the
    line's write position at the first one, every sample up to the eighth in the line already),
    at the block's terms and echo terms e, the sweep's sines from sweep on. */
template <typename Channel, typename EchoTerms, typename BlockTerms>
forcedinline Float8 echoEight (const Channel& channel, int position, Float8 in, const float* sweep, const EchoTerms& e,
                               const BlockTerms& terms) noexcept
{
    const auto& line = channel.line;
    const auto size = line.getCapacity();
    const auto* data = line.getData();

    auto writePosition = Int8::counting (position);
    writePosition = select (writePosition < Int8 (size), writePosition, writePosition - Int8 (size));

    auto y1 = in;

    if (! e.echoesSilent)
    {
        const auto t1 = readInLanes (data, size, writePosition, Int8 (channel.tap1.whole), Float8 (channel.tap1.frac));
        const auto t2 = readInLanes (data, size, writePosition, Int8 (channel.tap2.whole), Float8 (channel.tap2.frac));
        y1 = in + e.wet * (e.k1 * t1 + e.k2 * t2);
    }

    // A silent sweep adds nothing to the ordinary echo sums of silent echoes; otherwise its
    // faded read is taken, which gives the skipped value exactly where the sample skips it.
    if (e.sweepSilent && e.echoesSilent)
        return y1;

    const auto ms = channel.tapMs + channel.sweepDepth * Float8::load (sweep);
    const auto d = clampTo (clampTo (ms * terms.msToSamples, 1.0f, terms.maxD), 1.0f, line.getMaximumDelay());
    const auto whole = Int8::truncating (d);
    return y1 + e.mA * (readInLanes (data, size, writePosition, whole, d - toFloat (whole)) - y1);
}
}

/** Pushes a chunk that runs in lanes into a channel's line; returns the write position before. */
int VintageStage::pushForLanes (EchoChannel& channel, const float* x, int n) noexcept
{
    const auto position = channel.line.getWritePosition();
    channel.line.pushBlock (x, n);
    channel.cleanRun = std::min (channel.cleanRun + n, 1 << 30);
    return position;
}

/** echoChunk eight samples at a time, where fitsLanes: then the chunk is pushed first and each
    sample reads from where the line's write position was at that sample. Returns false, having
    done nothing, otherwise. */
bool VintageStage::echoChunkInLanes (const float* x, float* y2, int n, const EchoTerms& e, EchoChannel& channel,
                                     const BlockTerms& terms, const float* sweep) noexcept
{
    if (! fitsLanes (channel.cleanRun, channel.line.getCapacity(), channel.reach, n) || ! allOrdinary (x, n))
        return false;

    const auto position = pushForLanes (channel, x, n);

    for (int k = 0; k < n; k += 8)
        echoEight (channel, position + k, Float8::load (x + k), sweep + k, e, terms).store (y2 + k);

    return true;
}

/** echoChunkInLanes for both channels in one pass, where both fit in lanes. Where the stage
    rests, the samples take their echo sums plus +0 at once, and resting holds only while the
    sums leave the shelves at rest (else saturateAndShelve writes the samples from y2). */
forcedinline bool VintageStage::echoStereoInLanes (float* const* in, float (*y2)[chunkSize], int n, const EchoTerms& e,
                                      EchoChannel* channels, const BlockTerms& terms, const float* sweep,
                                      bool& resting) noexcept
{
    auto& left = channels[0];
    auto& right = channels[1];

    if (! fitsLanes (left.cleanRun, left.line.getCapacity(), left.reach, n)
        || ! fitsLanes (right.cleanRun, right.line.getCapacity(), right.reach, n) || ! allOrdinary (in[0], in[1], n))
        return false;

    // A chunk that does not wrap round a line's ring goes into it as the loop reaches it (a
    // sample reads from the samples before it alone), else ahead of the loop.
    const int positions[2] = { left.line.getWritePosition(), right.line.getWritePosition() };
    float* const runs[2] = { left.line.writableRun (n), right.line.writableRun (n) };

    for (int c = 0; c < 2; ++c)
        if (runs[c] == nullptr)
            pushForLanes (channels[c], in[c], n);

    auto restingLanes = resting ? 255 : 0;

    for (int k = 0; k < n; k += 8)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto x = Float8::load (in[c] + k);

            if (runs[c] != nullptr)
                x.store (runs[c] + k);

            const auto out = echoEight (channels[c], positions[c] + k, x, sweep + k, e, terms);
            out.store (y2[c] + k);
            (out + 0.0f).store (in[c] + k);
            restingLanes &= leaveShelvesAtRest (out).bits();
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        if (runs[c] != nullptr)
        {
            channels[c].line.advance (n);
            channels[c].cleanRun = std::min (channels[c].cleanRun + n, 1 << 30);
        }
    }

    resting = restingLanes == 255;
    return true;
}

void VintageStage::saturateAndShelve (float* inL, float* inR, const float* y2L, const float* y2R, int n,
                                      float v, float gv) noexcept
{
    vintageLowL.syncOrder();
    vintageHighL.syncOrder();
    vintageLowR.syncOrder();
    vintageHighR.syncOrder();

    const auto secondOrder = vintageLowL.isSecondOrder() && vintageHighL.isSecondOrder()
                          && vintageLowR.isSecondOrder() && vintageHighR.isSecondOrder();

    float satL[chunkSize], satR[chunkSize];

    for (int i = 0; i < n; ++i)
        satL[i] = 1.5f * y2L[i];
    ExactMath::tanh (satL, satL, n);

    if (inR == nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto y2 = y2L[i];
            inL[i] = y2 + v * (gv * vintageHighL.processSampleUnchecked (vintageLowL.processSampleUnchecked (satL[i])) - y2);
        }

        return;
    }

    for (int i = 0; i < n; ++i)
        satR[i] = 1.5f * y2R[i];
    ExactMath::tanh (satR, satR, n);

    if (secondOrder)
    {
        // Both channels' shelves side by side, left in lane 0 and right in lane 1.
        auto low = InlineIirFilter::loadStereo (vintageLowL, vintageLowR);
        auto high = InlineIirFilter::loadStereo (vintageHighL, vintageHighR);

        for (int i = 0; i < n; ++i)
        {
            const auto h = high.process (low.process (stereoLanes (satL[i], satR[i])));
            const auto y2 = stereoLanes (y2L[i], y2R[i]);
            const auto y = y2 + v * (gv * h - y2);
            inL[i] = leftLane (y);
            inR[i] = rightLane (y);
        }

        InlineIirFilter::storeStereo (low, vintageLowL, vintageLowR);
        InlineIirFilter::storeStereo (high, vintageHighL, vintageHighR);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto hL = vintageHighL.processSampleUnchecked (vintageLowL.processSampleUnchecked (satL[i]));
        const auto hR = vintageHighR.processSampleUnchecked (vintageLowR.processSampleUnchecked (satR[i]));
        const auto yL = y2L[i], yR = y2R[i];
        inL[i] = yL + v * (gv * hL - yL);
        inR[i] = yR + v * (gv * hR - yR);
    }
}

void VintageStage::processMoving (float* left, float* right, int numSamples, const Load& load, bool loadGliding,
                                  bool resting) noexcept
{
    // While resting, the shelves are left out until a sample would move their zero state.
    const auto shelve = [&resting] (float y2, float v, float gv, Filter& low, Filter& high)
    {
        resting = resting && leavesShelvesAtRest (y2);

        if (resting)
            return y2 + 0.0f;

        return y2 + v * (gv * high.processSample (low.processSample (ExactMath::tanh (1.5f * y2))) - y2);
    };

    auto terms = blockTerms (load);
    const auto phaseStep = terms.phaseStep;
    const auto l1 = terms.l1, l2 = terms.l2, r1 = terms.r1, r2 = terms.r2;
    const auto tap = [&terms] (float ms) { return terms.tap (ms); };

    for (int i = 0; i < numSamples; ++i)
    {
        if (loadGliding)
            terms.setLoad ({ depthGlide.next(), orvelGlide.next(), widthGlide.next() });

        const auto base = terms.base, sD = terms.sD, wv = terms.wv;

        const auto gLow = vintageLowGain.next();
        const auto gHigh = vintageHighGain.next();

        const auto before = vintageCountdown--;
        if (before <= 1)
        {
            vintageCountdown = redesignInterval;
            redesign (gLow, gHigh);
        }

        const auto v = vintageRamp.next();
        if (v != lastSwitch)
        {
            lastSwitch = v;
            lastSwitchGain = ExactMath::decibelsToGain (-2.0f * v);
        }
        const auto gv = lastSwitchGain;

        vintageLfoPhase = nextPhase (vintageLfoPhase, phaseStep);
        const auto s = ExactMath::sin (juce::MathConstants<float>::twoPi * vintageLfoPhase);

        const auto a = std::clamp (wv + 0.2f * v + base, 0.0f, 1.0f);
        const auto wet = std::clamp (0.45f * a + 0.3f, 0.0f, 0.75f) * v;
        const auto k1 = 0.1f * (1.0f - 0.25f * a);
        const auto k2 = 0.06f * (1.0f - 0.25f * a);
        const auto mA = (0.045f * a + 0.035f) * sD;

        {
            const auto x = left[i];
            const auto t1 = vintageDelayL.read (l1);
            const auto t2 = vintageDelayL.read (l2);
            const auto tm = vintageDelayL.read (tap (1.25f + 0.35f * s));
            vintageDelayL.push (x);
            cleanRunL = nextRun (cleanRunL, x);

            const auto y1 = x + wet * (k1 * t1 + k2 * t2);
            const auto y2 = y1 + mA * (tm - y1);
            left[i] = shelve (y2, v, gv, vintageLowL, vintageHighL);
        }

        if (right != nullptr)
        {
            const auto x = right[i];
            const auto t1 = vintageDelayR.read (r1);
            const auto t2 = vintageDelayR.read (r2);
            const auto tm = vintageDelayR.read (tap (1.35f - 0.35f * s));
            vintageDelayR.push (x);
            cleanRunR = nextRun (cleanRunR, x);

            const auto y1 = x + wet * (k1 * t1 + k2 * t2);
            const auto y2 = y1 + mA * (tm - y1);
            right[i] = shelve (y2, v, gv, vintageLowR, vintageHighR);
        }
    }
}

VORTANE_TARGET_END

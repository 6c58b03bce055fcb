// The global chain after the voices (see the header): depth, tilt, side, width, vintage,
// saturation, filters and mix, each a pass over the sub-block with the plain chain's floats.
// The recursive filters run both channels side by side, left in lane 0 and right in lane 1;
// while the tilt shelves' coefficients glide they run one channel at a time, in direct form I.

#include "engine/GlobalToneChain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/CookbookBiquad.h"
#include "engine/ExactMath.h"
#include "engine/LaneLoops.h"
#include "engine/ParameterRead.h"
#include "engine/RedesignCountdown.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
constexpr float designQ = 0.7071f;
constexpr float depthShelfHz = 95.0f;
constexpr float tiltHz = 800.0f;
constexpr float satPeakHz = 1500.0f;
constexpr float filterResonance = 0.707f;
constexpr float minCutoff = 10.0f;
constexpr float maxCutoff = 20000.0f;

constexpr int chunkSize = 64;

/** Saturates L (and R, unless null) in chunks: the peaking filters and the drive
    (filterChunk (l, r, yL, yR, count, drive) fills yL and yR), the four-wide tanh, the blend by
    s and the trim. */
template <typename FilterChunk>
void saturateInChunks (float* L, float* R, int n, float s, float trim, FilterChunk&& filterChunk) noexcept
{
    const auto drive = 10.0f * s + 1.0f;
    float yL[chunkSize], yR[chunkSize];

    for (int start = 0; start < n; start += chunkSize)
    {
        const auto count = std::min (chunkSize, n - start);
        auto* l = L + start;
        auto* r = R != nullptr ? R + start : nullptr;

        filterChunk (l, r, yL, yR, count, drive);

        ExactMath::tanh (yL, yL, count);
        for (int i = 0; i < count; ++i)
            l[i] = (l[i] + s * (yL[i] - l[i])) * trim;

        if (r != nullptr)
        {
            ExactMath::tanh (yR, yR, count);
            for (int i = 0; i < count; ++i)
                r[i] = (r[i] + s * (yR[i] - r[i])) * trim;
        }
    }
}

/** A filterChunk for saturateInChunks from one filter per channel (callables taking a sample). */
template <typename FilterL, typename FilterR>
auto eachChannel (FilterL&& filterL, FilterR&& filterR) noexcept
{
    return [&filterL, &filterR] (const float* l, const float* r, float* yL, float* yR, int count, float drive)
    {
        for (int i = 0; i < count; ++i)
        {
            yL[i] = drive * filterL (l[i]);

            if (r != nullptr)
                yR[i] = drive * filterR (r[i]);
        }
    };
}

/** The side synthesis' sums: l = m + s + g and r = m - s - g with g = sat x env x sign, for
    one sample or the samples of a lane type from i. */
template <typename V>
void addSideAt (V& left, V& right, const float* sat, const float* env, const float* sign, int i) noexcept
{
    const auto s = (left - right) * 0.5f;
    const auto m = (left + right) * 0.5f;
    const auto g = loadSamples<V> (sat + i) * loadSamples<V> (env + i) * loadSamples<V> (sign + i);
    left = m + s + g;
    right = m - s - g;
}

/** The width stage on a pair of samples: their mid m, plus and minus half their difference times w. */
template <typename V>
void widen (V& left, V& right, V w) noexcept
{
    const auto m = (left + right) * 0.5f;
    const auto side = (left - right) * 0.5f * w;
    left = m + side;
    right = m - side;
}

/** The side envelope's target for a mid m, a side s and the width term k: max (0, |m| k - |s|). */
template <typename V>
V envelopeTarget (V m, V s, V k) noexcept
{
    return maxOf (V (0.0f), absOf (m) * k - absOf (s));
}

/** Whether flat second-order sections at a state of +0 give back x unchanged and keep their
    state (InlineIirFilter::restsAtZero): +0, or a normal float below 1e30 in size.
    -0 comes out as +0 and may leave a -0 in the state; a subnormal (flushed to zero in the
    engine) or a huge value would not come out as it went in. */
bool leavesFlatShelvesAtRest (float x) noexcept
{
    constexpr uint32_t smallestNormal = 0x00800000u, ordinaryLimit = 0x7149f2cau;   // FLT_MIN, 1e30f
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const auto magnitude = bits & 0x7fffffffu;
    return bits == 0u || (magnitude >= smallestNormal && magnitude < ordinaryLimit);
}

/** leavesFlatShelvesAtRest for every sample of a run. */
bool leaveFlatShelvesAtRest (const float* x, int n) noexcept
{
    auto all = true;

    for (int i = 0; i < n; ++i)
        all &= leavesFlatShelvesAtRest (x[i]);

    return all;
}

/** leaveFlatShelvesAtRest for both channels, in one pass. */
bool leaveFlatShelvesAtRest (const float* left, const float* right, int n) noexcept
{
    auto all = true;

    for (int i = 0; i < n; ++i)
        all &= leavesFlatShelvesAtRest (left[i]) & leavesFlatShelvesAtRest (right[i]);

    return all;
}

/** tanh of the first n values of a chunk's array, in place, in whole eights: the values after n
    up to the next eight are set to zero first. */
void tanhInEights (float* x, int n) noexcept
{
    const auto whole = (n + 7) & ~7;
    std::fill (x + n, x + whole, 0.0f);

    for (int i = 0; i < whole; i += 8)
        ExactMath::tanh (Float8::load (x + i)).store (x + i);
}

float roundHalfAway (float x) noexcept
{
    return std::round (x);   // std::round rounds halves away from zero
}

/** What an unbound parameter reads: not finite, so its fallback. */
const std::atomic<float> unboundParameter { std::numeric_limits<float>::quiet_NaN() };

/** A raw block input as the chain uses it: the fallback where it is not finite. */
float orFallback (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
}

void GlobalToneChain::bind (const ParameterSource& source) noexcept
{
    params = source;
    const std::atomic<float>* sources[] = { source.width, source.mix, source.tilt, source.depth,
                                            source.sat, source.hpf, source.lpf };

    for (size_t i = 0; i < blockSources.size(); ++i)
        blockSources[i] = sources[i] != nullptr ? sources[i] : &unboundParameter;

    lastInputs.isMono = 2;      // none yet
    restingStereo = false;
}

float GlobalToneChain::read (std::atomic<float>* source, float fallback) const noexcept
{
    return readParameter (source, fallback);
}

float GlobalToneChain::highPassCutoff (float rawValue) noexcept
{
    const auto h = roundHalfAway (rawValue);
    return h < minCutoff ? 0.0f : std::min (h, maxCutoff);
}

float GlobalToneChain::lowPassCutoff (float rawValue) noexcept
{
    const auto l = roundHalfAway (rawValue);
    return l > maxCutoff ? 20001.0f : std::max (l, minCutoff);
}

void GlobalToneChain::setHighPassCutoff (float hz) noexcept
{
    const auto limited = std::max (std::min (hz, cutoffLimit), 0.001f);

    if (limited != hpfCutoffSet)
    {
        hpfCutoffSet = limited;
        hpf.cutoff = limited;
        hpf.update();
    }
}

void GlobalToneChain::setLowPassCutoff (float hz) noexcept
{
    const auto limited = std::max (std::min (hz, cutoffLimit), 0.001f);

    if (limited != lpfCutoffSet)
    {
        lpfCutoffSet = limited;
        lpf.cutoff = limited;
        lpf.update();
    }
}

//==============================================================================
void GlobalToneChain::prepare (double sampleRate, int blockSize, int shortDelaySize, float vintageLfoPhase)
{
    fs = std::max (1.0f, (float) sampleRate);

    sideAttack = ExactMath::exp (-1.0f / (fs * 0.006f));
    sideRelease = ExactMath::exp (-1.0f / (fs * 0.09f));

    vintage.prepare (sampleRate, shortDelaySize, read (params.vintage, 0.0f) > 0.5f, vintageLfoPhase);

    // Flat designs until the first redesign; each filter owns its coefficient object.
    for (auto* f : { &depthShelfL, &depthShelfR, &tiltLowL, &tiltLowR, &tiltHighL, &tiltHighR, &satPeakL, &satPeakR })
        f->coefficients = CookbookBiquad::makeUnity();

    const auto wDepth = CookbookBiquad::omega (depthShelfHz, fs);
    const auto wTilt = CookbookBiquad::omega (tiltHz, fs);
    const auto wSat = CookbookBiquad::omega (satPeakHz, fs);

    for (auto* f : { &depthShelfL, &depthShelfR })
        CookbookBiquad::lowShelf (*f->coefficients, wDepth, designQ, 1.0f);
    for (auto* f : { &tiltLowL, &tiltLowR })
        CookbookBiquad::lowShelf (*f->coefficients, wTilt, designQ, 1.0f);
    for (auto* f : { &tiltHighL, &tiltHighR })
        CookbookBiquad::highShelf (*f->coefficients, wTilt, designQ, 1.0f);
    for (auto* f : { &satPeakL, &satPeakR })
        CookbookBiquad::peaking (*f->coefficients, wSat, designQ, 1.0f);

    for (auto* f : { &depthShelfL, &depthShelfR, &tiltLowL, &tiltLowR, &tiltHighL, &tiltHighR, &satPeakL, &satPeakR })
        f->reset();

    juce::ignoreUnused (blockSize);

    for (auto* f : { &hpf, &lpf })
    {
        f->sampleRate = (double) fs;
        f->reset();
        f->resonance = filterResonance;
        f->update();
    }

    hpfCutoffSet = lpfCutoffSet = -1.0f;
    cutoffLimit = CookbookBiquad::limitCutoff (maxCutoff, maxCutoff, fs);
    lastInputs = {};
    bind (params);              // the block sources, and no block inputs yet
    widthTermHeld = false;
    setHighPassCutoff (minCutoff);
    setLowPassCutoff (maxCutoff);

    depthShelfDb = unsetDb;
    satPeakDb = unsetDb;
    tiltDb = unsetDb;
    tiltInDirectForm = false;
    tiltSampleRate = 0.0f;
    tiltCountdown = depthCountdown = satCountdown = 0;
    restedShelfSamples = 0;
    shelvesRestedChannels = 0;

    sideEnvelope = 0.0f;
    sideAllpass = 0.0f;

    for (auto* ramp : { &widthRamp, &mixRamp, &tiltRamp, &satRamp, &hpfFreqRamp, &lpfFreqRamp })
        ramp->setLength (sampleRate, 0.02);
    globalDepthRamp.setLength (sampleRate, 0.1);
    hpfOnRamp.setLength (sampleRate, 0.04);
    lpfOnRamp.setLength (sampleRate, 0.04);
    sideSign.setLength (sampleRate, 0.006);

    const auto h = highPassCutoff (read (params.hpf, 0.0f));
    const auto l = lowPassCutoff (read (params.lpf, 20001.0f));

    widthRamp.snap (read (params.width, 1.0f));
    mixRamp.snap (read (params.mix, 1.0f));
    tiltRamp.snap (read (params.tilt, 0.0f));
    globalDepthRamp.snap (read (params.depth, 0.0f));
    satRamp.snap (std::clamp (read (params.sat, 0.0f), 0.0f, 1.0f));
    hpfFreqRamp.snap (h > 0.0f ? h : minCutoff);
    lpfFreqRamp.snap (l < 20001.0f ? l : maxCutoff);
    hpfOnRamp.snap (h > 0.0f ? 1.0f : 0.0f);
    lpfOnRamp.snap (l < 20001.0f ? 1.0f : 0.0f);
    sideSign.snap (1.0f);

    setHighPassCutoff (std::clamp (hpfFreqRamp.getCurrentValue(), minCutoff, maxCutoff));
    setLowPassCutoff (std::clamp (lpfFreqRamp.getCurrentValue(), minCutoff, maxCutoff));

    widthTerm = std::clamp (widthRamp.getCurrentValue(), 0.0f, 1.0f);
    sideWidthPrimed = false;
    lastSat = 0.0f;
    lastSatTrim = 1.0f;
}

void GlobalToneChain::reset (float vintageLfoPhase) noexcept
{
    restingStereo = false;
    tiltInDirectForm = false;

    sideEnvelope = 0.0f;
    sideAllpass = 0.0f;
    sideSign.snap (1.0f);

    tiltCountdown = depthCountdown = satCountdown = 0;
    restedShelfSamples = 0;
    shelvesRestedChannels = 0;

    vintage.reset (vintageLfoPhase);

    for (auto* f : { &depthShelfL, &depthShelfR, &tiltLowL, &tiltLowR, &tiltHighL, &tiltHighR, &satPeakL, &satPeakR })
        f->reset();

    hpf.reset();
    lpf.reset();
}

//==============================================================================
void GlobalToneChain::takeBlockInputs (const BlockInputs& inputs) noexcept
{
    if (std::memcmp (&inputs, &lastInputs, sizeof inputs) != 0)
    {
        lastInputs = inputs;
        retargetRamps (inputs);
    }

    restingStereo = false;
    const auto isMono = inputs.isMono != 0;
    const auto width = inputs.values[0];
    widthTermHeld = isMono || std::isfinite (width);
    widthTerm = isMono ? 0.0f : std::clamp (orFallback (width, widthRamp.getCurrentValue()), 0.0f, 1.0f);
}

void GlobalToneChain::retargetRamps (const BlockInputs& inputs) noexcept
{
    const auto& v = inputs.values;
    const auto width = orFallback (v[0], 1.0f), mix = orFallback (v[1], 1.0f), tilt = orFallback (v[2], 0.0f),
               depth = orFallback (v[3], 0.0f), sat = orFallback (v[4], 0.0f);
    widthRamp.retarget (inputs.isMono != 0 ? 0.0f : width);
    mixRamp.retarget (mix);
    tiltRamp.retarget (tilt);
    globalDepthRamp.retarget (depth);
    satRamp.retarget (std::clamp (sat, 0.0f, 1.0f));

    const auto h = highPassCutoff (orFallback (v[5], 0.0f));
    if (h > 0.0f)
        hpfFreqRamp.retarget (h);

    const auto l = lowPassCutoff (orFallback (v[6], 20001.0f));
    if (l < 20001.0f)
        lpfFreqRamp.retarget (l);

    hpfOnRamp.retarget (h > 0.0f ? 1.0f : 0.0f);
    lpfOnRamp.retarget (l < 20001.0f ? 1.0f : 0.0f);
}

void GlobalToneChain::process (float* const* wet, float* const* out, int channels, int numSamples,
                               float meanVoiceDepth, float maxOrvel) noexcept
{
    if (numSamples < 1 || channels < 1)
        return;

    auto* L = wet[0];
    auto* R = channels >= 2 ? wet[1] : nullptr;

    if (restingStereo && R != nullptr)
    {
        processAtRest (L, R, out, numSamples, meanVoiceDepth, maxOrvel);
        return;
    }

    // The shelves' countdowns catch up with the blocks at rest.
    startSettledShelves (restedShelfSamples);
    restedShelfSamples = 0;

    // Flat at a +0 state (0 dB), the shelves give back every ordinary sample and stay at rest.
    // Where they rested through the last block, settled, nothing has touched them since.
    const auto restedBefore = shelvesRestedChannels >= (R != nullptr ? 2 : 1);
    const auto shelvesSettled = depthAndTiltSettled()
        && (restedBefore
            || (depthShelfL.isSecondOrder() && depthShelfR.isSecondOrder() && tiltLowL.isSecondOrder()
                && tiltLowR.isSecondOrder() && tiltHighL.isSecondOrder() && tiltHighR.isSecondOrder()));
    const auto shelvesResting = shelvesSettled && (restedBefore || shelvesRestAtZero (R != nullptr));
    shelvesRestedChannels = 0;

    if (shelvesSettled)
    {
        startSettledShelves (numSamples);

        // With two channels, the shelves run inside the side synthesis' first pass.
        if (R == nullptr && processSettledShelves (L, numSamples, shelvesResting))
            shelvesRestedChannels = 1;
    }
    else
    {
        processDepth (L, R, numSamples);
        processTilt (L, R, numSamples);
    }

    if (R != nullptr)
    {
        glideSideWidth (numSamples);

        // A width at rest is taken in the side synthesis' last pass.
        const auto widthInSide = ! widthRamp.isSmoothing();

        if (shelvesSettled && processSide<true> (L, R, numSamples, shelvesResting, widthInSide))
            shelvesRestedChannels = 2;
        else if (! shelvesSettled)
            processSide<false> (L, R, numSamples, false, widthInSide);

        if (! widthInSide)
            processWidth (L, R, numSamples);
    }
    else
    {
        widthRamp.skip (numSamples);
    }

    processVintage (L, R, numSamples, meanVoiceDepth, maxOrvel);

    if (! saturationRests (R != nullptr))
        processSaturation (L, R, numSamples);

    processFilters (L, R, numSamples);
    processMix (wet, out, std::min (channels, 2), numSamples);
    restingStereo = R != nullptr && restsInStereo();

    if (restingStereo)
        restingFilterLanes = settledFilterLanes();
}

/** Whether a stereo block after this one, with no new block targets, takes the same decisions:
    settled second-order shelves, the width at rest in the side synthesis, a resting saturation,
    settled filters (their cutoffs set) and a settled mix. None of them moves on its own. */
bool GlobalToneChain::restsInStereo() const noexcept
{
    const auto shelvesSecondOrder = depthShelfL.isSecondOrder() && depthShelfR.isSecondOrder()
        && tiltLowL.isSecondOrder() && tiltLowR.isSecondOrder() && tiltHighL.isSecondOrder() && tiltHighR.isSecondOrder();

    const auto countdownsRunning = depthCountdown >= 1 && depthCountdown <= 16 && tiltCountdown >= 1 && tiltCountdown <= 8;

    return depthAndTiltSettled() && shelvesSecondOrder && countdownsRunning && ! widthRamp.isSmoothing()
        && sideWidthPrimed && ! sideWidth.isMoving() && sideWidth.getValue() == widthTerm
        && saturationRests (true) && ! hpfFreqRamp.isSmoothing() && ! lpfFreqRamp.isSmoothing()
        && ! hpfOnRamp.isSmoothing() && ! lpfOnRamp.isSmoothing() && ! mixRamp.isSmoothing();
}

/** A stereo block whose decisions stand (restsInStereo): what process does then, in one pass each. */
forcedinline void GlobalToneChain::processAtRest (float* L, float* R, float* const* out, int n, float meanVoiceDepth, float maxOrvel) noexcept
{
    // The countdowns run 16 .. 1 and 8 .. 1: samples modulo 16 move them as the samples would.
    const auto resting = shelvesRestedChannels >= 2 || shelvesRestAtZero (true);
    restedShelfSamples = (restedShelfSamples + n) & 15;
    shelvesRestedChannels = processSide<true> (L, R, n, resting, true) ? 2 : 0;

    processVintage (L, R, n, meanVoiceDepth, maxOrvel);
    processSettledFiltersStereo (L, R, n, restingFilterLanes);

    float* const wet[] = { L, R };
    processSettledMix<2> (wet, out, n);
}

forcedinline void GlobalToneChain::processVintage (float* L, float* R, int n, float meanVoiceDepth, float maxOrvel) noexcept
{
    VintageStage::Load load;
    load.meanVoiceDepth = meanVoiceDepth;
    load.maxOrvel = maxOrvel;
    load.width = widthRamp.getCurrentValue();
    vintage.process (L, R, n, read (params.vintage, 0.0f) > 0.5f, load);
}

//==============================================================================
/** The width term of the side synthesis glides from the last block's value to this one's. */
void GlobalToneChain::glideSideWidth (int numSamples) noexcept
{
    if (sideWidthPrimed)
    {
        sideWidth.start (widthTerm, numSamples);
        return;
    }

    sideWidth.snap (widthTerm);
    sideWidthPrimed = true;
}

bool GlobalToneChain::depthAndTiltSettled() const noexcept
{
    // Settled and designed: no redesign can happen in this block.
    return ! globalDepthRamp.isSmoothing()
        && ! (std::abs (std::clamp (globalDepthRamp.getTargetValue(), -12.0f, 12.0f) - depthShelfDb) > 0.05f)
        && tiltSettled();
}

bool GlobalToneChain::tiltSettled() const noexcept
{
    return tiltAtRest() && ! tiltInDirectForm;
}

bool GlobalToneChain::tiltAtRest() const noexcept
{
    // Settled, designed and glided there: the coefficients stay put for the block.
    return ! tiltRamp.isSmoothing() && ! (std::abs (fs - tiltSampleRate) > 0.5f)
        && ! (std::abs (std::clamp (tiltRamp.getTargetValue(), -12.0f, 12.0f) - tiltDb) > 0.01f)
        && ! tiltLowGlide.isMoving() && ! tiltHighGlide.isMoving();
}

/** The redesign countdowns of settled shelves (whose order process has checked). */
void GlobalToneChain::startSettledShelves (int n) noexcept
{
    advanceRedesignCountdown (depthCountdown, 16, n);
    advanceRedesignCountdown (tiltCountdown, 8, n);
}

/** Whether the depth and tilt shelves (the left ones alone, with one channel) rest: flat, at a
    state of +0. */
bool GlobalToneChain::shelvesRestAtZero (bool stereo) const noexcept
{
    return depthShelfL.restsAtZero() && tiltLowL.restsAtZero() && tiltHighL.restsAtZero()
        && (! stereo || (depthShelfR.restsAtZero() && tiltLowR.restsAtZero() && tiltHighR.restsAtZero()));
}

/** The settled shelves of one channel; returns true where they rested through the block. */
bool GlobalToneChain::processSettledShelves (float* L, int n, bool resting) noexcept
{
    if (resting && leaveFlatShelvesAtRest (L, n))
        return true;

    auto depth = depthShelfL.loadSecondOrder();
    auto low = tiltLowL.loadSecondOrder();
    auto high = tiltHighL.loadSecondOrder();

    for (int i = 0; i < n; ++i)
        L[i] = high.process (low.process (depth.process (L[i])));

    depthShelfL.storeSecondOrder (depth);
    tiltLowL.storeSecondOrder (low);
    tiltHighL.storeSecondOrder (high);
    return false;
}

void GlobalToneChain::processDepth (float* L, float* R, int n) noexcept
{
    // Settled and designed: no redesign can happen in this block.
    if (! globalDepthRamp.isSmoothing()
        && ! (std::abs (std::clamp (globalDepthRamp.getTargetValue(), -12.0f, 12.0f) - depthShelfDb) > 0.05f))
    {
        advanceRedesignCountdown (depthCountdown, 16, n);
        depthShelfL.syncOrder();
        depthShelfR.syncOrder();

        if (R == nullptr)
        {
            for (int i = 0; i < n; ++i)
                L[i] = depthShelfL.processSampleUnchecked (L[i]);
            return;
        }

        if (depthShelfL.isSecondOrder() && depthShelfR.isSecondOrder())
        {
            auto depth = InlineIirFilter::loadStereo (depthShelfL, depthShelfR);

            for (int i = 0; i < n; ++i)
            {
                const auto y = depth.process (stereoLanes (L[i], R[i]));
                L[i] = leftLane (y);
                R[i] = rightLane (y);
            }

            InlineIirFilter::storeStereo (depth, depthShelfL, depthShelfR);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            L[i] = depthShelfL.processSampleUnchecked (L[i]);
            R[i] = depthShelfR.processSampleUnchecked (R[i]);
        }

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto g = globalDepthRamp.next();

        if (depthCountdown-- <= 1)
        {
            depthCountdown = 16;
            const auto gdb = std::clamp (g, -12.0f, 12.0f);

            if (std::abs (gdb - depthShelfDb) > 0.05f)
            {
                const auto w = CookbookBiquad::omega (depthShelfHz, fs);
                const auto A = CookbookBiquad::amplitudeForDb (gdb);
                CookbookBiquad::lowShelf (*depthShelfL.coefficients, w, designQ, A);
                CookbookBiquad::lowShelf (*depthShelfR.coefficients, w, designQ, A);
                depthShelfDb = gdb;
            }
        }

        L[i] = depthShelfL.processSample (L[i]);
        if (R != nullptr)
            R[i] = depthShelfR.processSample (R[i]);
    }
}

void GlobalToneChain::processTilt (float* L, float* R, int n) noexcept
{
    if (tiltSettled())
        processSettledTilt (L, R, n);
    else
        processMovingTilt (L, R, n);
}

/** The shelves with fixed coefficients: left and right in lanes where both are second order. */
void GlobalToneChain::processSettledTilt (float* L, float* R, int n) noexcept
{
    advanceRedesignCountdown (tiltCountdown, 8, n);

    for (auto* f : { &tiltLowL, &tiltLowR, &tiltHighL, &tiltHighR })
        f->syncOrder();

    if (R == nullptr)
    {
        for (int i = 0; i < n; ++i)
            L[i] = tiltHighL.processSampleUnchecked (tiltLowL.processSampleUnchecked (L[i]));
        return;
    }

    if (tiltLowL.isSecondOrder() && tiltLowR.isSecondOrder() && tiltHighL.isSecondOrder() && tiltHighR.isSecondOrder())
    {
        auto low = InlineIirFilter::loadStereo (tiltLowL, tiltLowR);
        auto high = InlineIirFilter::loadStereo (tiltHighL, tiltHighR);

        for (int i = 0; i < n; ++i)
        {
            const auto y = high.process (low.process (stereoLanes (L[i], R[i])));
            L[i] = leftLane (y);
            R[i] = rightLane (y);
        }

        InlineIirFilter::storeStereo (low, tiltLowL, tiltLowR);
        InlineIirFilter::storeStereo (high, tiltHighL, tiltHighR);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        L[i] = tiltHighL.processSampleUnchecked (tiltLowL.processSampleUnchecked (L[i]));
        R[i] = tiltHighR.processSampleUnchecked (tiltLowR.processSampleUnchecked (R[i]));
    }
}

/** Along a Tilt ramp: redesigns every 8 samples, the coefficients gliding in between. */
void GlobalToneChain::processMovingTilt (float* L, float* R, int n) noexcept
{
    // While their coefficients move, the shelves run in direct form I (not for the first design).
    const auto direct = tiltDb != unsetDb && ! (std::abs (fs - tiltSampleRate) > 0.5f) && tiltShelvesConvertible();

    if (direct && ! tiltInDirectForm)
    {
        for (int f = 0; f < 4; ++f)
            tiltDirect[(size_t) f] = tiltFilter (f).toDirectForm();

        tiltInDirectForm = true;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto t = tiltRamp.next();
        const auto rateChanged = std::abs (fs - tiltSampleRate) > 0.5f;

        if (tiltCountdown-- < 2 || rateChanged)
        {
            tiltCountdown = 8;
            const auto tdb = std::clamp (t, -12.0f, 12.0f);

            if (std::abs (tdb - tiltDb) > 0.01f || rateChanged)
            {
                redesignTilt (tdb, rateChanged);
                tiltDb = tdb;
                tiltSampleRate = fs;
            }
        }

        if (tiltLowGlide.isMoving() || tiltHighGlide.isMoving())
        {
            tiltLowGlide.next();
            tiltHighGlide.next();
            writeTiltCoefficients();
        }

        if (direct)
        {
            L[i] = tiltHighL.processDirectForm (tiltLowL.processDirectForm (L[i], tiltDirect[0]), tiltDirect[2]);
            if (R != nullptr)
                R[i] = tiltHighR.processDirectForm (tiltLowR.processDirectForm (R[i], tiltDirect[1]), tiltDirect[3]);
            continue;
        }

        L[i] = tiltHighL.processSample (tiltLowL.processSample (L[i]));
        if (R != nullptr)
            R[i] = tiltHighR.processSample (tiltLowR.processSample (R[i]));
    }

    // At rest: back to the transposed form II of the settled passes.
    if (tiltInDirectForm && tiltAtRest())
    {
        for (int f = 0; f < 4; ++f)
            tiltFilter (f).fromDirectForm (tiltDirect[(size_t) f]);

        tiltInDirectForm = false;
    }
}

/** The tilt shelves: low left, low right, high left, high right. */
InlineIirFilter& GlobalToneChain::tiltFilter (int index) noexcept
{
    InlineIirFilter* filters[] = { &tiltLowL, &tiltLowR, &tiltHighL, &tiltHighR };
    return *filters[index];
}

/** Whether the shelves can change form: second order with a2 other than 0. */
bool GlobalToneChain::tiltShelvesConvertible() noexcept
{
    for (int f = 0; f < 4; ++f)
    {
        auto& filter = tiltFilter (f);
        filter.syncOrder();

        if (! filter.isSecondOrder() || filter.coefficients->coefficients[4] == 0.0f)
            return false;
    }

    return true;
}

/** The tilt shelves' design for tdb dB. A redesign glides there from the present coefficients
    over the samples until the next one, so that a moving tilt changes the filters a little every
    sample; the first design (and one for a new sample rate) is taken at once. */
void GlobalToneChain::redesignTilt (float tdb, bool rateChanged) noexcept
{
    const auto w = CookbookBiquad::omega (tiltHz, fs);
    float low[CoefficientGlide::numCoefficients], high[CoefficientGlide::numCoefficients];
    tiltLowGlide.write (low);
    tiltHighGlide.write (high);
    CookbookBiquad::lowShelf (low, w, designQ, CookbookBiquad::amplitudeForDb (-tdb));
    CookbookBiquad::highShelf (high, w, designQ, CookbookBiquad::amplitudeForDb (tdb));

    const auto glide = tiltDb == unsetDb || rateChanged ? 0 : 8;
    tiltLowGlide.start (low, glide);
    tiltHighGlide.start (high, glide);

    if (glide == 0)
        writeTiltCoefficients();
}

void GlobalToneChain::writeTiltCoefficients() noexcept
{
    for (auto* f : { &tiltLowL, &tiltLowR })
        if (f->coefficients->coefficients.size() == CoefficientGlide::numCoefficients)
            tiltLowGlide.write (f->coefficients->getRawCoefficients());

    for (auto* f : { &tiltHighL, &tiltHighR })
        if (f->coefficients->coefficients.size() == CoefficientGlide::numCoefficients)
            tiltHighGlide.write (f->coefficients->getRawCoefficients());
}

template <bool withShelves>
bool GlobalToneChain::processSide (float* L, float* R, int n, bool shelvesResting, bool withWidth) noexcept
{
    // In passes over each chunk: the side, mid and envelope target of the samples eight at a
    // time, the envelope, all-pass and sign (serial), the saturation eight at a time, then the
    // sums (and the width at rest) eight samples at a time. Resting shelves are left out of a
    // chunk whose samples they would give back unchanged; from the first one they might not, the
    // shelves run over the rest of the block at once (they do not hear the side synthesis).
    const auto widthMoving = sideWidth.isMoving();
    auto k = 0.012f + 0.018f * widthTerm;
    const auto width = widthRamp.getTargetValue();
    alignas (32) float sat[chunkSize], env[chunkSize], sign[chunkSize], side[chunkSize], mid[chunkSize], target[chunkSize];

    // Feedback state in locals, so that the stores to the channels cannot force reloads.
    auto envelope = sideEnvelope, allpass = sideAllpass;
    auto signRamp = sideSign;
    const auto attack = sideAttack, release = sideRelease;
    auto shelvesDone = false;

    const auto serialPass = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto s = side[i], m = mid[i];

            if (widthMoving)
                k = 0.012f + 0.018f * sideWidth.next();

            // A retarget to the present target does nothing.
            if (std::abs (s) > 1.0e-7f)
            {
                const auto newSign = s >= 0.0f ? 1.0f : -1.0f;
                if (newSign != signRamp.getTargetValue())
                    signRamp.retarget (newSign);
            }

            const auto d = widthMoving ? envelopeTarget (m, s, k) : target[i];
            const auto c = d > envelope ? attack : release;
            envelope = d + c * (envelope - d);

            const auto a = allpass - 0.5f * m;
            allpass = m + 0.5f * a;

            sat[i] = 2.0f * a;
            env[i] = envelope;
            sign[i] = signRamp.next();
        }
    };

    for (int start = 0; start < n; start += chunkSize)
    {
        const auto count = std::min (chunkSize, n - start);
        auto* l = L + start;
        auto* r = R + start;

        if (withShelves && ! shelvesDone
            && ! (shelvesResting && leaveFlatShelvesAtRest (l, r, count)))
        {
            shelvesResting = false;
            shelvesDone = true;
            processSettledShelvesStereo (l, r, n - start);
        }

        inEights (count, [&] (auto lane, int i)
        {
            using V = decltype (lane);
            const auto left = loadSamples<V> (l + i), right = loadSamples<V> (r + i);
            const auto s = (left - right) * 0.5f, m = (left + right) * 0.5f;
            storeSamples (side + i, s);
            storeSamples (mid + i, m);

            if (! widthMoving)
                storeSamples (target + i, envelopeTarget (m, s, V (k)));
        });

        serialPass (count);
        tanhInEights (sat, count);

        inEights (count, [&] (auto lane, int i)
        {
            using V = decltype (lane);
            auto left = loadSamples<V> (l + i), right = loadSamples<V> (r + i);
            addSideAt (left, right, sat, env, sign, i);

            if (withWidth)
                widen (left, right, V (width));

            storeSamples (l + i, left);
            storeSamples (r + i, right);
        });
    }

    sideEnvelope = envelope;
    sideAllpass = allpass;
    sideSign = signRamp;
    return shelvesResting;
}

/** The settled depth and tilt shelves of both channels side by side, over a run. */
void GlobalToneChain::processSettledShelvesStereo (float* L, float* R, int n) noexcept
{
    auto depth = InlineIirFilter::loadStereo (depthShelfL, depthShelfR);
    auto low = InlineIirFilter::loadStereo (tiltLowL, tiltLowR);
    auto high = InlineIirFilter::loadStereo (tiltHighL, tiltHighR);

    for (int i = 0; i < n; ++i)
    {
        const auto y = high.process (low.process (depth.process (stereoLanes (L[i], R[i]))));
        L[i] = leftLane (y);
        R[i] = rightLane (y);
    }

    InlineIirFilter::storeStereo (depth, depthShelfL, depthShelfR);
    InlineIirFilter::storeStereo (low, tiltLowL, tiltLowR);
    InlineIirFilter::storeStereo (high, tiltHighL, tiltHighR);
}

void GlobalToneChain::processWidth (float* L, float* R, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        widen (L[i], R[i], widthRamp.next());
}

/** Whether the saturation rests at 0, its trim of exactly 1 worked out already, over two
    channels: then processSaturation would leave them alone (see there). */
bool GlobalToneChain::saturationRests (bool stereo) const noexcept
{
    return stereo && ! satRamp.isSmoothing() && lastSatTrim == 1.0f && ! (lastSat > 0.0001f)
        && lastSat == std::clamp (satRamp.getTargetValue(), 0.0f, 1.0f);
}

void GlobalToneChain::processSaturation (float* L, float* R, int n) noexcept
{
    if (! satRamp.isSmoothing())
    {
        const auto s = std::clamp (satRamp.getTargetValue(), 0.0f, 1.0f);

        if (s != lastSat)
        {
            lastSat = s;
            lastSatTrim = ExactMath::decibelsToGain (-11.0f * s);
        }

        const auto trim = lastSatTrim;

        if (! (s > 0.0001f))
        {
            // At rest (a trim of exactly 1) the stage gives back every sample the side synthesis
            // and the width wrote: results of float arithmetic, never a signalling NaN, and never
            // subnormal where denormals are flushed. A single channel may hold what the voices
            // or the host wrote, so it keeps the multiply.
            if (trim == 1.0f && R != nullptr)
                return;

            for (int i = 0; i < n; ++i)
                L[i] *= trim;

            if (R != nullptr)
                for (int i = 0; i < n; ++i)
                    R[i] *= trim;

            return;
        }

        if (! (std::abs (5.0f * s - satPeakDb) > 0.05f))
        {
            advanceRedesignCountdown (satCountdown, 16, n);
            satPeakL.syncOrder();
            satPeakR.syncOrder();

            if (satPeakL.isSecondOrder() && satPeakR.isSecondOrder())
            {
                processSettledSaturation (L, R, n, s, trim);
                return;
            }

            saturateInChunks (L, R, n, s, trim,
                              eachChannel ([this] (float x) { return satPeakL.processSampleUnchecked (x); },
                                           [this] (float x) { return satPeakR.processSampleUnchecked (x); }));
            return;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const auto s = std::clamp (satRamp.next(), 0.0f, 1.0f);

        if (s != lastSat)
        {
            lastSat = s;
            lastSatTrim = ExactMath::decibelsToGain (-11.0f * s);
        }

        const auto trim = lastSatTrim;

        if (s > 0.0001f)
        {
            const auto gdb = 5.0f * s;

            if (satCountdown-- <= 1)
            {
                satCountdown = 16;

                if (std::abs (gdb - satPeakDb) > 0.05f)
                {
                    const auto w = CookbookBiquad::omega (satPeakHz, fs);
                    const auto A = CookbookBiquad::amplitudeForDb (gdb);
                    CookbookBiquad::peaking (*satPeakL.coefficients, w, designQ, A);
                    CookbookBiquad::peaking (*satPeakR.coefficients, w, designQ, A);
                    satPeakDb = gdb;
                }
            }

            const auto drive = 10.0f * s + 1.0f;

            const auto yL = ExactMath::tanh (drive * satPeakL.processSample (L[i]));
            L[i] = (L[i] + s * (yL - L[i])) * trim;

            if (R != nullptr)
            {
                const auto yR = ExactMath::tanh (drive * satPeakR.processSample (R[i]));
                R[i] = (R[i] + s * (yR - R[i])) * trim;
            }
        }
        else
        {
            L[i] *= trim;
            if (R != nullptr)
                R[i] *= trim;
        }
    }
}

void GlobalToneChain::processSettledSaturation (float* L, float* R, int n, float s, float trim) noexcept
{
    if (R == nullptr)
    {
        auto peak = satPeakL.loadSecondOrder();
        saturateInChunks (L, R, n, s, trim, eachChannel ([&peak] (float x) { return peak.process (x); },
                                                         [&peak] (float x) { return peak.process (x); }));
        satPeakL.storeSecondOrder (peak);
        return;
    }

    auto peak = InlineIirFilter::loadStereo (satPeakL, satPeakR);

    saturateInChunks (L, R, n, s, trim, [&peak] (const float* l, const float* r, float* yL, float* yR, int count, float drive)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto y = drive * peak.process (stereoLanes (l[i], r[i]));
            yL[i] = leftLane (y);
            yR[i] = rightLane (y);
        }
    });

    InlineIirFilter::storeStereo (peak, satPeakL, satPeakR);
}

void GlobalToneChain::processFilters (float* L, float* R, int n) noexcept
{
    const auto highMoving = hpfFreqRamp.isSmoothing();
    const auto lowMoving = lpfFreqRamp.isSmoothing();

    if (! highMoving)
        setHighPassCutoff (std::clamp (hpfFreqRamp.getCurrentValue(), minCutoff, maxCutoff));
    if (! lowMoving)
        setLowPassCutoff (std::clamp (lpfFreqRamp.getCurrentValue(), minCutoff, maxCutoff));

    if (! highMoving && ! lowMoving && ! hpfOnRamp.isSmoothing() && ! lpfOnRamp.isSmoothing())
    {
        processSettledFilters (L, R, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto fh = std::clamp (hpfFreqRamp.next(), minCutoff, maxCutoff);
        const auto fl = std::clamp (lpfFreqRamp.next(), minCutoff, maxCutoff);
        const auto oh = hpfOnRamp.next();
        const auto ol = lpfOnRamp.next();

        if (highMoving)
            setHighPassCutoff (fh);
        if (lowMoving)
            setLowPassCutoff (fl);

        if (R == nullptr)
        {
            const auto x = L[i];
            const auto x1 = x + oh * (hpf.highPass (0, x) - x);
            L[i] = x1 + ol * (lpf.lowPass (0, x1) - x1);
            continue;
        }

        Float4 h1 { 0.0f }, h2 { 0.0f }, l1 { 0.0f }, l2 { 0.0f };
        hpf.loadStereo (h1, h2);
        lpf.loadStereo (l1, l2);
        const auto x = stereoLanes (L[i], R[i]);
        const auto x1 = x + oh * (hpf.step (x, h1, h2).highPass - x);
        const auto y = x1 + ol * (lpf.step (x1, l1, l2).lowPass - x1);
        hpf.storeStereo (h1, h2);
        lpf.storeStereo (l1, l2);
        L[i] = leftLane (y);
        R[i] = rightLane (y);
    }
}

void GlobalToneChain::processSettledFilters (float* L, float* R, int n) noexcept
{
    const auto oh = hpfOnRamp.getTargetValue();
    const auto ol = lpfOnRamp.getTargetValue();

    if (R != nullptr)
    {
        processSettledFiltersStereo (L, R, n, settledFilterLanes());
        return;
    }

    // Local copies, so that the stores to the channel cannot force reloads.
    auto high = hpf, low = lpf;

    for (int i = 0; i < n; ++i)
    {
        const auto x = L[i];
        const auto x1 = x + oh * (high.highPass (0, x) - x);
        L[i] = x1 + ol * (low.lowPass (0, x1) - x1);
    }

    hpf = high;
    lpf = low;
}

GlobalToneChain::FilterLanes GlobalToneChain::settledFilterLanes() const noexcept
{
    const auto pair = [] (float high, float low) { return Float4 (_mm_setr_ps (high, high, low, low)); };
    return { pair (hpf.g, lpf.g), pair (hpf.h, lpf.h), pair (hpf.gPlusR2, lpf.gPlusR2),
             pair (hpfOnRamp.getTargetValue(), lpfOnRamp.getTargetValue()) };
}

forcedinline void GlobalToneChain::processSettledFiltersStereo (float* L, float* R, int n, const FilterLanes& lanes) noexcept
{
    const auto oh = hpfOnRamp.getTargetValue();
    const auto ol = lpfOnRamp.getTargetValue();

    // Both filters of both channels in one register: the high-pass of sample i (left, right) and
    // the low-pass of sample i - 1 (left, right), each lane with its own filter's steps. The
    // high-pass of the first sample and the low-pass of the last run in two lanes alone.
    Float4 h1 { 0.0f }, h2 { 0.0f }, l1 { 0.0f }, l2 { 0.0f };
    hpf.loadStereo (h1, h2);
    lpf.loadStereo (l1, l2);

    const auto x0 = stereoLanes (L[0], R[0]);
    auto x1 = x0 + oh * (hpf.step (x0, h1, h2).highPass - x0);
    auto s1 = Float4 (_mm_movelh_ps (h1.v, l1.v)), s2 = Float4 (_mm_movelh_ps (h2.v, l2.v));
    const auto g = lanes.g, h = lanes.h, gPlusR2 = lanes.gPlusR2, on = lanes.on;

    for (int i = 1; i < n; ++i)
    {
        const auto in = Float4 (_mm_movelh_ps (stereoLanes (L[i], R[i]).v, x1.v));
        const auto y = TptPair::stepWith (in, s1, s2, g, h, gPlusR2);
        const auto filtered = Float4 (_mm_shuffle_ps (y.highPass.v, y.lowPass.v, _MM_SHUFFLE (3, 2, 1, 0)));
        const auto z = in + on * (filtered - in);
        const auto done = Float4 (_mm_movehl_ps (z.v, z.v));
        L[i - 1] = leftLane (done);
        R[i - 1] = rightLane (done);
        x1 = z;
    }

    h1 = s1;
    h2 = s2;
    l1 = Float4 (_mm_movehl_ps (s1.v, s1.v));
    l2 = Float4 (_mm_movehl_ps (s2.v, s2.v));
    const auto y = x1 + ol * (lpf.step (x1, l1, l2).lowPass - x1);
    L[n - 1] = leftLane (y);
    R[n - 1] = rightLane (y);

    hpf.storeStereo (h1, h2);
    lpf.storeStereo (l1, l2);
}

void GlobalToneChain::processMix (float* const* wet, float* const* out, int channels, int n) noexcept
{
    if (! mixRamp.isSmoothing())
    {
        if (channels == 2)
            processSettledMix<2> (wet, out, n);
        else
            processSettledMix<1> (wet, out, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto m = std::clamp (mixRamp.next(), 0.0f, 1.0f);

        for (int c = 0; c < channels; ++c)
            out[c][i] = wet[c][i] * m + out[c][i] * (1.0f - m);
    }
}

template <int channels>
forcedinline void GlobalToneChain::processSettledMix (float* const* wet, float* const* out, int n) noexcept
{
    const auto m = std::clamp (mixRamp.getTargetValue(), 0.0f, 1.0f);
    const auto dry = 1.0f - m;

    // Every channel in one pass.
    inEights (n, [&] (auto lane, int i)
    {
        using V = decltype (lane);

        for (int c = 0; c < channels; ++c)
            storeSamples (out[c] + i, loadSamples<V> (wet[c] + i) * V (m) + loadSamples<V> (out[c] + i) * V (dry));
    });
}

VORTANE_TARGET_END

// The weave delay network of a voice (see the class comment). Its passes run the pairs eight at
// a time; each pair's floats are those of CrossfadeDelayPair's plain read and write, which the
// tests keep as the reference.

#include "engine/WeaveDelayNetwork.h"
#include "engine/ExactFloor.h"
#include "engine/ExactMath.h"
#include "engine/Float4.h"
#include "engine/Float8.h"
#include "engine/FloatBits.h"
#include "engine/Smoothstep.h"
#include "engine/WeaveReactStages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <juce_core/juce_core.h>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
constexpr float twoPi = 6.28318531f;

using Smoothstep::clamp01;
float smoothstep (float x) noexcept { return Smoothstep::ss (x); }
float frac (float x) noexcept       { return x - exactFloor (x); }

void advancePhase (float& phase, float increment) noexcept
{
    phase += increment;

    // The phase stays at or above zero, where the floor is zero below one.
    if (phase >= 1.0f)
        phase -= exactFloor (phase);
}

/** advancePhase on eight lanes (below 2^23 the floor is the truncation). */
Float8 advancePhases (Float8 phase, Float8 increment) noexcept
{
    const auto x = phase + increment;
    return select (x >= 1.0f, x - toFloat (Int8::truncating (x)), x);
}

constexpr float panLimit = 0.94f;

/** Eight pairs' pans before their limit: the pan oscillators' values times the bank's pan depth,
    plus each pair's centre. */
Float8 panOf (Float8 oscillators, float depth, const float* centres) noexcept
{
    return oscillators * depth + Float8::loadAligned (centres);
}

Float8 clampedPan (Float8 pan) noexcept { return clampTo (pan, -panLimit, panLimit); }

constexpr float panCentreA[2][10] = { { -0.86f, 0.74f, -0.57f, 0.48f, -0.31f, 0.24f, -0.12f, 0.08f, 0.62f, -0.71f },
                                      { 0.82f, -0.69f, 0.54f, -0.46f, 0.28f, -0.22f, 0.12f, -0.08f, -0.6f, 0.73f } };
constexpr float minDelayA[2][10] = { { 1.7f, 2.4f, 3.2f, 4.1f, 5.3f, 6.7f, 8.2f, 10.5f, 12.8f, 15.4f },
                                     { 1.9f, 2.8f, 3.6f, 4.8f, 6.1f, 7.4f, 9.5f, 11.8f, 14.2f, 17.0f } };
constexpr float maxDelayA[2][10] = { { 7.0f, 10.5f, 14.0f, 19.0f, 25.0f, 32.0f, 39.0f, 46.0f, 52.0f, 56.0f },
                                     { 8.5f, 12.0f, 16.0f, 21.0f, 27.0f, 34.0f, 41.0f, 48.0f, 53.0f, 55.0f } };
constexpr float thresholdA[10] = { 0.02f, 0.05f, 0.1f, 0.16f, 0.23f, 0.31f, 0.42f, 0.55f, 0.7f, 0.84f };

constexpr float panCentreB[2][6] = { { -0.72f, 0.66f, -0.38f, 0.32f, -0.15f, 0.12f },
                                     { 0.7f, -0.64f, 0.36f, -0.3f, 0.14f, -0.1f } };
constexpr float minDelayB[2][6] = { { 8.0f, 11.5f, 15.5f, 20.0f, 25.5f, 31.0f },
                                    { 9.0f, 13.0f, 17.5f, 22.5f, 28.0f, 34.0f } };
constexpr float maxDelayB[2][6] = { { 32.0f, 46.0f, 62.0f, 82.0f, 104.0f, 126.0f },
                                    { 36.0f, 51.0f, 69.0f, 90.0f, 111.0f, 130.0f } };
alignas (32) constexpr float outputWeightB[8] = { 0.24f, 0.19f, 0.15f, 0.12f, 0.095f, 0.075f, 0.0f, 0.0f };

// Beyond a pair's longest base delay a read can reach: the pan and space offsets (under 1 ms
// in bank A, 2.9 ms in bank B) plus the modulation depth (3.64 ms in A, 4 ms in B).
constexpr float readMarginMsA = 5.0f;
constexpr float readMarginMsB = 7.0f;

// Cross-fade times of the two banks.
constexpr float fadeSecondsA = 0.045f;
constexpr float fadeSecondsB = 0.06f;

/** A pair's base delay in ms, from its shortest towards its longest as shape goes from 0 to 1. */
float baseDelayMs (const CrossfadeDelayPair& pair, float shape) noexcept
{
    return pair.minDelayMs + (pair.maxDelayMs - pair.minDelayMs) * shape;
}

/** How far bank A's base delays have moved towards their longest; bank B's follow r40 alone. */
float bankAShape (const WeaveReactStages& stages) noexcept
{
    return 0.65f * stages.r40 + 0.35f * stages.r10;
}

/** Bank A pair k's delays in ms, left and right: its base delay moved by its pan and by the space
    factor, k steps to one side. */
template <typename V>
V bankALeftMs (V baseMs, V pan, V spaceOffset) noexcept  { return baseMs + 0.12f * pan + spaceOffset; }
template <typename V>
V bankARightMs (V baseMs, V pan, V spaceOffset) noexcept { return baseMs - 0.1f * pan + spaceOffset; }
float bankASpaceOffsetL (int k, float space) noexcept     { return 0.08f * (float) k * space; }
float bankASpaceOffsetR (int k, float space) noexcept     { return 0.07f * (float) (10 - k) * space; }

/** Bank B pair j's delays in ms, left and right. */
float bankBLeftMs (float baseMs, int j, float space) noexcept  { return baseMs + 0.55f * (float) j * space; }
float bankBRightMs (float baseMs, int j, float space) noexcept { return baseMs + 0.48f * (float) (6 - j) * space; }
} // namespace

void WeaveDelayNetwork::prepare (double engineSampleRate, int voiceIndex)
{
    fs = (float) std::max (1.0, engineSampleRate);
    msToSamples = fs / 1000.0f;
    inverseFs = 1.0f / fs;
    voice = voiceIndex == 0 ? 0 : 1;

    prepareBankA();
    prepareBankB();
    gatherLines();

    fades.threshold = std::max (1.0f, 0.00025f * fs);
    weaveFade.setLength (fs, 0.06);
    weaveNorm.setLength (fs, 0.08);

    reset();
}

void WeaveDelayNetwork::preparePairLines (CrossfadeDelayPair& pair, float readMarginMs)
{
    const auto longDelayTop = std::max (1, (int) std::ceil (0.55f * fs) - 1);
    const auto samples = (int) std::ceil ((pair.maxDelayMs + readMarginMs) * msToSamples) + 2;
    pair.prepare (std::min (samples, longDelayTop));
}

void WeaveDelayNetwork::prepareBankA()
{
    for (int k = 0; k < numPairsA; ++k)
    {
        auto& pair = weavePairsA[(size_t) k];
        pair.panCentre = panCentreA[voice][k];
        pair.minDelayMs = minDelayA[voice][k];
        pair.maxDelayMs = maxDelayA[voice][k];
        pair.shape = k % 3;

        switch (pair.shape)
        {
            case 0:  pair.rateAHz = 0.02f + 0.006f * (float) k; pair.rateBHz = 0.03f + 0.004f * (float) (10 - k); break;
            case 1:  pair.rateAHz = 0.09f + 0.031f * (float) k; pair.rateBHz = 0.07f; break;
            default: pair.rateAHz = 0.43f + 0.08f * (float) k;  pair.rateBHz = 0.32f + 0.046f * (float) k; break;
        }

        preparePairLines (pair, readMarginMsA);
        pair.activation.setLength (fs, 0.03);
        bankA.panCentre[(size_t) k] = pair.panCentre;
        secondRateHzA[(size_t) k] = pair.rateBHz;
        panDrivesSecondRate[(size_t) k] = pair.shape == 1 ? 1.0f : 0.0f;
        fades.fadeSamples[(size_t) k] = std::max (1, (int32_t) std::lround ((double) fs * (double) fadeSecondsA));

        auto& constants = bankAConstants;
        constants.shape0[(size_t) k] = pair.shape == 0 ? 1.0f : 0.0f;
        constants.shape1[(size_t) k] = pair.shape == 1 ? 1.0f : 0.0f;
        constants.rateA[(size_t) k] = pair.rateAHz;
        constants.rateB[(size_t) k] = pair.rateBHz;
        constants.minMs[(size_t) k] = pair.minDelayMs;
        constants.spanMs[(size_t) k] = pair.maxDelayMs - pair.minDelayMs;
        constants.spaceL[(size_t) k] = 0.08f * (float) k;
        constants.spaceR[(size_t) k] = 0.07f * (float) (10 - k);

        // The position weight c_k of the pair's place s_k in the bank, -1..1.
        const auto s = 2.0f * (float) k / 9.0f - 1.0f;
        const auto a = std::min (std::abs (s), 1.0f);
        spreadPosition[(size_t) k] = std::abs (s);
        positionWeight[(size_t) k] = std::abs (s) < 0.001f ? 1.0f
                                   : clampTo (a <= 0.75f ? a / 0.75f : 2.0f * (a - 0.75f) + 1.0f, 0.3f, 1.45f);
    }
}

void WeaveDelayNetwork::prepareBankB()
{
    for (int j = 0; j < numPairsB; ++j)
    {
        auto& pair = weavePairsB[(size_t) j];
        pair.panCentre = panCentreB[voice][j];
        pair.minDelayMs = minDelayB[voice][j];
        pair.maxDelayMs = maxDelayB[voice][j];
        pair.shape = 0;
        pair.rateAHz = 0.02f + 0.006f * (float) j;
        pair.rateBHz = 0.038f + 0.008f * (float) j;

        preparePairLines (pair, readMarginMsB);
        pair.activation.setLength (fs, 0.045);
        bankB.panCentre[(size_t) j] = pair.panCentre;
        fades.fadeSamples[(size_t) (numPairsA + j)] = std::max (1, (int32_t) std::lround ((double) fs * (double) fadeSecondsB));
    }
}

void WeaveDelayNetwork::gatherLines() noexcept
{
    largestMask = 0;
    smallestMask = std::numeric_limits<int>::max();

    for (int p = 0; p < numPairs; ++p)
    {
        auto& pair = p < numPairsA ? weavePairsA[(size_t) p] : weavePairsB[(size_t) (p - numPairsA)];
        fades.top[(size_t) p] = pair.getTop();

        for (auto* line : { &pair.left, &pair.right })
        {
            const auto i = (size_t) (line == &pair.left ? p : numPairs + p);
            lineData[i] = line->getData();
            lineMask[i] = line->getMask();
            lineTop[i] = line->getMaximumDelay();
            largestMask = std::max (largestMask, lineMask[i]);
            smallestMask = std::min (smallestMask, lineMask[i]);
        }
    }
}

void WeaveDelayNetwork::resetPairs() noexcept
{
    const auto v = (float) voice;
    clearLines();

    for (int k = 0; k < numPairsA; ++k)
    {
        auto& pair = weavePairsA[(size_t) k];
        const auto i = (float) (k + 1);
        pair.activation.snap (0.0f);
        const auto base = pair.minDelayMs * fs / 1000.0f;
        setPairDelays (k, base, base);
        bankA.phaseA[(size_t) k] = frac (0.219f * v + 0.173f * i);
        bankA.phaseB[(size_t) k] = frac (0.137f * v + 0.311f * i);
    }

    for (int j = 0; j < numPairsB; ++j)
    {
        auto& pair = weavePairsB[(size_t) j];
        const auto i = (float) (j + 1);
        pair.activation.snap (0.0f);
        const auto base = pair.minDelayMs * fs / 1000.0f;
        setPairDelays (numPairsA + j, base, base);
        bankB.phaseA[(size_t) j] = frac (0.263f * v + 0.097f * i);
        bankB.phaseB[(size_t) j] = frac (0.071f * v + 0.421f * i);
    }
}

void WeaveDelayNetwork::setPairDelays (int pair, float leftSamples, float rightSamples) noexcept
{
    const auto p = (size_t) pair;
    fades.baseL[p] = fades.targetL[p] = leftSamples;
    fades.baseR[p] = fades.targetR[p] = rightSamples;
    fades.fadeLeft[p] = 0;
    fades.fadeLength[p] = 1;
}

void WeaveDelayNetwork::clearLines() noexcept
{
    linePosition = 0;
    linePushes = 0;
}

void WeaveDelayNetwork::settleActivations() noexcept
{
    activationsSettled = true;

    for (int p = 0; p < numPairs; ++p)
    {
        const auto& ramp = p < numPairsA ? weavePairsA[(size_t) p].activation : weavePairsB[(size_t) (p - numPairsA)].activation;
        activationsSettled = activationsSettled && ! ramp.isSmoothing();
        (p < numPairsA ? settledGainA[(size_t) p] : settledGainB[(size_t) (p - numPairsA)]) = ramp.getTargetValue();
    }
}

void WeaveDelayNetwork::reset() noexcept
{
    resetPairs();
    settleActivations();
    weaveFade.snap (0.0f);
    weaveNorm.snap (1.0f);
    weaveHold = 0;
    weaveEngaged = false;
    weavePhase1 = frac (0.31f * (float) voice + 0.19f);
    weavePhase2 = frac (0.17f * (float) voice + 0.61f);
    blockReact = 0.0f;
    idleInputsKnown = false;
    derived.reactSlow = -1.0f;
    plannedCount = plannedNext = 0;
}

WeaveDelayNetwork::BlockState WeaveDelayNetwork::beginBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept
{
    const uint32_t inputBits[3] = { bitsOf (reactSlow), bitsOf (spaceMs), bitsOf (detune) };

    if (! weaveEngaged && idleInputsKnown && std::equal (inputBits, inputBits + 3, idleInputBits))
        return BlockState::disengaged;

    const auto r = clamp01 (reactSlow);
    const auto active = r > 0.0005f;
    auto state = BlockState::engaged;

    blockReact = r;

    // Space and detune glide through the block while engaged; a fresh start takes them at once.
    const auto space = clamp01 (spaceMs / 150.0f);
    const auto detuning = std::isfinite (detune) ? detune : 0.0f;

    if (weaveEngaged)
    {
        spaceGlide.start (space, numSamples);
        detuneGlide.start (detuning, numSamples);
    }
    else
    {
        spaceGlide.snap (space);
        detuneGlide.snap (detuning);
        spaceFactor = space;
        detuneValue = detuning;
    }

    if (active)
        weaveHold = std::max (1, (int32_t) std::lround (0.15 * (double) fs));

    if (! active && weaveHold <= 0)
    {
        weaveEngaged = false;
        weaveFade.snap (0.0f);
        std::copy (inputBits, inputBits + 3, idleInputBits);
        idleInputsKnown = true;
        return BlockState::disengaged;
    }

    if (! weaveEngaged)
    {
        engage (r);
        state = BlockState::engaging;
    }

    weaveFade.retarget (active ? 1.0f : 0.0f);
    retargetActivations (r, active);
    return state;
}

/** Empty lines, silent pairs at the base delays of the present weave value, the fade restarting. */
void WeaveDelayNetwork::engage (float r) noexcept
{
    const auto stages = WeaveReactStages::of (r);
    clearLines();

    for (int k = 0; k < numPairsA; ++k)
    {
        auto& pair = weavePairsA[(size_t) k];
        const auto top = fades.top[(size_t) k];
        const auto bm = baseDelayMs (pair, bankAShape (stages));
        const auto left = bankALeftMs (bm, pair.panCentre, bankASpaceOffsetL (k, spaceFactor)) * msToSamples;
        const auto right = bankARightMs (bm, pair.panCentre, bankASpaceOffsetR (k, spaceFactor)) * msToSamples;
        pair.activation.snap (0.0f);
        setPairDelays (k, clampTo (left, 1.0f, top), clampTo (right, 1.0f, top));
    }

    for (int j = 0; j < numPairsB; ++j)
    {
        auto& pair = weavePairsB[(size_t) j];
        const auto top = fades.top[(size_t) (numPairsA + j)];
        const auto bm = baseDelayMs (pair, stages.r40);
        pair.activation.snap (0.0f);
        setPairDelays (numPairsA + j, clampTo (bankBLeftMs (bm, j, spaceFactor) * msToSamples, 1.0f, top),
                       clampTo (bankBRightMs (bm, j, spaceFactor) * msToSamples, 1.0f, top));
    }

    weaveFade.snap (0.0f);
    weaveFade.retarget (1.0f);
    weaveEngaged = true;
}

/** The pairs fade in one after another as weave passes their thresholds, and out when it drops;
    bank A's loudness is normalised by its active pairs' position weights. */
void WeaveDelayNetwork::retargetActivations (float r, bool active) noexcept
{
    auto energy = 0.0f;

    for (int k = 0; k < numPairsA; ++k)
    {
        const auto p = smoothstep ((r - thresholdA[k]) / 0.1f);
        weavePairsA[(size_t) k].activation.retarget (active ? p : 0.0f);
        const auto cp = positionWeight[(size_t) k] * p;
        energy += cp * cp;
    }

    weaveNorm.retarget (1.0f / std::sqrt (std::max (1.0f, energy)));

    for (int j = 0; j < numPairsB; ++j)
    {
        const auto u = 0.26f + 0.095f * (float) j;
        weavePairsB[(size_t) j].activation.retarget (active ? smoothstep ((r - u) / 0.16f) : 0.0f);
    }

    settleActivations();
}

void WeaveDelayNetwork::updateDerived (float r2) noexcept
{
    auto& d = derived;
    d.reactSlow = r2;
    d.space = spaceFactor;
    d.detune = detuneValue;

    const auto stages = WeaveReactStages::of (r2);
    const auto invFs = 1.0f / fs;
    d.panIncrement1 = (0.019f + 0.01f * stages.r72) * invFs;
    d.panIncrement2 = (0.03f + 0.012f * stages.r72) * invFs;

    updateDerivedA (stages);
    updateDerivedB (stages);
}

void WeaveDelayNetwork::updateDerivedA (const WeaveReactStages& stages) noexcept
{
    const auto r15 = stages.r15, r10 = stages.r10, r40 = stages.r40, r72 = stages.r72;
    const auto spreadDetune = smoothstep (clampTo ((1.0f + 0.25f * r10 + 0.65f * r72) * detuneValue, 0.0f, 1.0f));
    const auto invFs = 1.0f / fs;
    const auto baseShapeA = bankAShape (stages);

    auto& a = derived.bankA;
    a.gainScale = 1.0f + 0.2f * r72;
    a.panDepth = 0.045f + 0.105f * r72;
    a.tanhScale = 1.0f + 0.4f * r72;
    a.panLaw = 0.58f + 0.28f * r15;
    a.crossShare = 0.07f * r40;
    a.widthShare = 0.03f * r40;

    // Each pair's terms for its shape, eight pairs at a time (the padding lanes take harmless values).
    const auto add0 = 0.012f * r72, add1 = 0.065f * r10, add2 = 0.105f * r72;
    const auto depth0 = 0.1f + 0.7f * r40, depth1 = 0.3f + 1.35f * r10 + 0.95f * r72, depth2 = 0.05f + 0.35f * r10 + 0.7f * r72;
    const auto& c = bankAConstants;

    for (int k = 0; k < paddedA; k += 8)
    {
        const auto shape0 = Float8::loadAligned (c.shape0.data() + k) > 0.0f, shape1 = Float8::loadAligned (c.shape1.data() + k) > 0.0f;
        const auto addA = select (shape0, Float8 (add0), select (shape1, Float8 (add1), Float8 (add2)));
        const auto depthA = select (shape0, Float8 (depth0), select (shape1, Float8 (depth1), Float8 (depth2)));
        const auto e = minOf (1.0f, Float8::loadAligned (spreadPosition.data() + k) * spreadDetune);

        ((Float8::loadAligned (c.rateA.data() + k) + addA) * invFs).storeAligned (a.incrementA.data() + k);
        ((Float8::loadAligned (c.rateB.data() + k) + 0.0f) * invFs).storeAligned (a.incrementB.data() + k);
        (depthA * (0.45f + 0.95f * e)).storeAligned (a.depthMs.data() + k);
        (Float8::loadAligned (c.minMs.data() + k) + Float8::loadAligned (c.spanMs.data() + k) * baseShapeA).storeAligned (a.baseMs.data() + k);
        (Float8::loadAligned (c.spaceL.data() + k) * spaceFactor).storeAligned (a.spaceOffsetL.data() + k);
        (Float8::loadAligned (c.spaceR.data() + k) * spaceFactor).storeAligned (a.spaceOffsetR.data() + k);
    }
}

void WeaveDelayNetwork::updateDerivedB (const WeaveReactStages& stages) noexcept
{
    const auto r40 = stages.r40, r72 = stages.r72;
    const auto invFs = 1.0f / fs;

    auto& b = derived.bankB;
    b.panDepth = 0.035f + 0.095f * r72;
    b.modDepthL = (0.4f + 2.2f * r40 + 1.4f * r72) * msToSamples;
    b.modDepthR = (0.35f + 2.0f * r40 + 1.25f * r72) * msToSamples;

    for (int j = 0; j < numPairsB; ++j)
    {
        const auto& pair = weavePairsB[(size_t) j];
        b.incrementA[(size_t) j] = (pair.rateAHz + 0.01f * r72) * invFs;
        b.incrementB[(size_t) j] = pair.rateBHz * invFs;

        const auto bm = baseDelayMs (pair, r40);
        b.targetL[(size_t) j] = clampTo (bankBLeftMs (bm, j, spaceFactor), 8.0f, 130.0f) * msToSamples;
        b.targetR[(size_t) j] = clampTo (bankBRightMs (bm, j, spaceFactor), 8.0f, 130.0f) * msToSamples;
        b.cross[(size_t) j] = 0.1f + 0.02f * (float) j + 0.045f * r40;
        b.width[(size_t) j] = 0.1f + 0.02f * (float) j + 0.08f * r40;
    }
}

//==============================================================================
// A plan runs every pass that does not hear the signal over all its samples before the next, so
// that the sines and exponentials of all of them go through one call each. A sample's sines lie
// in its row of numSines: the first and second sines of bank A (ten each), then those of bank B
// (six each); each group's padding lanes read the next group's values, the next row's or spare
// lanes. A sample's exponentials lie in its row of numExps likewise.
namespace
{
constexpr int sinesA1 = 0, sinesA2 = 10, sinesB1 = 20, sinesB2 = 26;
}

struct WeaveDelayNetwork::SampleTargets
{
    alignas (32) float targetL[paddedPairs], targetR[paddedPairs];     // base delays wanted, samples
    alignas (32) float modL[paddedPairs], modR[paddedPairs];           // modulation, samples
};

int WeaveDelayNetwork::plan (const float* reactSlow, const float* react, int numSamples) noexcept
{
    jassert (plannedNext == plannedCount);
    const auto count = planSettings (reactSlow, std::min (numSamples, maxPlanned));
    auto& lanes = planLanes;

    // The two pan sines of every sample, then each sample's phases and sine arguments.
    ExactMath::sin (lanes.panSines, lanes.panSines, 2 * count);

    for (int k = 0; k < count; ++k)
    {
        const auto pan1 = lanes.panSines[2 * k], pan2 = lanes.panSines[2 * k + 1];
        advanceBankA (pan1, pan2, planned[(size_t) k], lanes.sines + numSines * k);
        advanceBankB (pan1, pan2, planned[(size_t) k], lanes.sines + numSines * k);
    }

    ExactMath::sin (lanes.sines, lanes.sines, numSines * count);

    for (int k = 0; k < count; ++k)
        bankATanhArguments (lanes.sines + numSines * k, lanes.exps + numExps * k);

    ExactMath::exp (lanes.exps, lanes.exps, numExps * count);
    planDelays (react, count);

    plannedCount = count;
    plannedNext = 0;
    return count;
}

/** The settings of each sample of a plan (glides, derived values, ramps) and its pan sines'
    arguments; stops before a sample whose derived values would change, unless it is the first. */
int WeaveDelayNetwork::planSettings (const float* reactSlow, int numSamples) noexcept
{
    int k = 0;

    for (; k < numSamples; ++k)
    {
        const auto r2 = clamp01 (reactSlow[k]);
        auto space = spaceGlide, detune = detuneGlide;
        const auto s = space.isMoving() ? space.next() : spaceFactor;
        const auto d = detune.isMoving() ? detune.next() : detuneValue;
        const auto changes = r2 != derived.reactSlow || s != derived.space || d != derived.detune;

        if (changes && k > 0)
            break;

        spaceGlide = space;
        detuneGlide = detune;
        spaceFactor = s;
        detuneValue = d;

        if (changes)
            updateDerived (r2);

        auto& sample = planned[(size_t) k];
        sample.norm = weaveNorm.next();
        sample.fade = weaveFade.next();

        advancePhase (weavePhase1, derived.panIncrement1);
        advancePhase (weavePhase2, derived.panIncrement2);
        planLanes.panSines[2 * k] = twoPi * weavePhase1;
        planLanes.panSines[2 * k + 1] = twoPi * weavePhase2;

        if (blockReact <= 0.0005f && weaveHold > 0)
            --weaveHold;
    }

    return k;
}

/** Each planned sample's delay targets, cross-fades, activations and the terms of its sums, in
    sample order. */
void WeaveDelayNetwork::planDelays (const float* react, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        auto& sample = planned[(size_t) k];
        SampleTargets t;
        bankATargets (sample, planLanes.exps + numExps * k, t);
        bankBTargets (planLanes.sines + numSines * k, t);
        sample.fadingMask = 0;
        startCrossfades (t, sample);
        advanceCrossfades (t, sample);

        alignas (32) float movingA[paddedA], movingB[paddedB];
        const auto activations = nextActivations (movingA, movingB);
        const auto r1 = clamp01 (react[k]);
        bankATerms (sample, activations.a, derived.bankA.gainScale * sample.norm * r1);
        bankBTerms (sample, activations.b, r1);
    }
}

float WeaveDelayNetwork::processPlanned (float xL, float xR, const std::array<float, 2>& loop, float loopGain,
                                         float* sumA, float* sumB) noexcept
{
    jassert (plannedNext < plannedCount);
    const auto& sample = planned[(size_t) plannedNext++];

    // Bank B's last group of eight reads two spare lanes past the right lines.
    alignas (32) float outs[numLines + 8];
    Float8 (0.0f).storeAligned (outs + numLines);
    readLines (sample, outs);
    writeLines (sample, xL, xR, loop, loopGain);
    sumBankA (sample, outs, sumA);
    sumBankB (sample, outs, sumB);

    linePosition = (linePosition + 1) & largestMask;

    if (linePushes <= largestMask)
        ++linePushes;

    return sample.fade;
}

/** Bank A's pans (even pairs follow the first pan oscillator, odd ones the second, negated) and
    phases; a shape-1 pair's second sine speeds up with its pan. */
forcedinline void WeaveDelayNetwork::advanceBankA (float pan1, float pan2, PlannedSample& s, float* sines) noexcept
{
    const float pattern[8] = { pan1, -pan2, pan1, -pan2, pan1, -pan2, pan1, -pan2 };
    const auto oscillators = Float8::load (pattern);
    const auto& d = derived.bankA;
    Float8 first[2] { 0.0f, 0.0f }, second[2] { 0.0f, 0.0f };

    for (int k = 0; k < paddedA; k += 8)
    {
        const auto pv = panOf (oscillators, d.panDepth, bankA.panCentre.data() + k);
        const auto amount = minOf (absOf (pv), panLimit);
        amount.storeAligned (s.panAmount + k);
        clampedPan (pv).storeAligned (s.pan + k);

        const auto phaseA = advancePhases (Float8::loadAligned (bankA.phaseA.data() + k), Float8::loadAligned (d.incrementA.data() + k));
        const auto panDriven = Float8::loadAligned (panDrivesSecondRate.data() + k) > 0.0f;
        const auto panDrivenIncrement = (Float8::loadAligned (secondRateHzA.data() + k) + 0.13f * amount) * inverseFs;
        const auto incrementB = select (panDriven, panDrivenIncrement, Float8::loadAligned (d.incrementB.data() + k));
        const auto phaseB = advancePhases (Float8::loadAligned (bankA.phaseB.data() + k), incrementB);
        phaseA.storeAligned (bankA.phaseA.data() + k);
        phaseB.storeAligned (bankA.phaseB.data() + k);
        first[k / 8] = twoPi * phaseA;
        second[k / 8] = twoPi * phaseB;
    }

    // In this order, each store's padding lanes are covered by the next one.
    first[0].store (sines + sinesA1);
    first[1].store (sines + sinesA1 + 8);
    second[0].store (sines + sinesA2);
    second[1].store (sines + sinesA2 + 8);
}

/** Bank B's pans (even pairs follow the second pan oscillator, negated, odd ones the first) and
    phases; the second sine runs at twice its phase. */
forcedinline void WeaveDelayNetwork::advanceBankB (float pan1, float pan2, PlannedSample& s, float* sines) noexcept
{
    const float pattern[8] = { -pan2, pan1, -pan2, pan1, -pan2, pan1, -pan2, pan1 };
    const auto& d = derived.bankB;

    clampedPan (panOf (Float8::load (pattern), d.panDepth, bankB.panCentre.data())).store (s.pan + numPairsA);

    const auto phaseA = advancePhases (Float8::loadAligned (bankB.phaseA.data()), Float8::loadAligned (d.incrementA.data()));
    const auto phaseB = advancePhases (Float8::loadAligned (bankB.phaseB.data()), Float8::loadAligned (d.incrementB.data()));
    phaseA.storeAligned (bankB.phaseA.data());
    phaseB.storeAligned (bankB.phaseB.data());
    (twoPi * phaseA).store (sines + sinesB1);
    ((2.0f * twoPi) * phaseB).store (sines + sinesB2);
}

/** Bank A's tanh of the two sines' blend goes through exp (2 x): its arguments, the pairs and two
    padding lanes (finite: exp of them is harmless). */
forcedinline void WeaveDelayNetwork::bankATanhArguments (const float* sines, float* exps) const noexcept
{
    static_assert (numPairsA <= numExps && paddedA >= numExps);
    const auto tanhScale = derived.bankA.tanhScale;

    for (int k = 0; k < paddedA; k += 8)
    {
        const auto x = (0.72f * Float8::load (sines + sinesA1 + k) + 0.28f * Float8::load (sines + sinesA2 + k)) * tanhScale;
        (2.0f * x).store (exps + k);
    }
}

/** Bank A's modulation, tanh of the two sines' blend, and its base-delay targets from the pans. */
forcedinline void WeaveDelayNetwork::bankATargets (const PlannedSample& s, const float* exps, SampleTargets& t) const noexcept
{
    const auto& d = derived.bankA;
    const auto M = Float8 (msToSamples);

    // Lanes from numExps on hold the next sample's exponentials (or spare lanes): finite, and
    // their results are overwritten by bank B's.
    for (int k = 0; k < paddedA; k += 8)
    {
        const auto ek = Float8::load (exps + k);
        const auto tanh = (ek - 1.0f) / (ek + 1.0f);
        const auto mod = tanh * Float8::loadAligned (d.depthMs.data() + k) * M;
        const auto p = Float8::loadAligned (s.pan + k);
        const auto base = Float8::loadAligned (d.baseMs.data() + k);
        (clampTo (bankALeftMs (base, p, Float8::loadAligned (d.spaceOffsetL.data() + k)), 1.5f, 56.0f) * M).storeAligned (t.targetL + k);
        (clampTo (bankARightMs (base, p, Float8::loadAligned (d.spaceOffsetR.data() + k)), 1.5f, 56.0f) * M).storeAligned (t.targetR + k);
        mod.storeAligned (t.modL + k);
        (-0.82f * mod).storeAligned (t.modR + k);
    }
}

/** Bank B's modulation and its fixed base-delay targets. */
forcedinline void WeaveDelayNetwork::bankBTargets (const float* sines, SampleTargets& t) const noexcept
{
    const auto& d = derived.bankB;
    const auto m = 0.75f * Float8::load (sines + sinesB1) - 0.25f * Float8::load (sines + sinesB2);
    Float8::loadAligned (d.targetL.data()).store (t.targetL + numPairsA);
    Float8::loadAligned (d.targetR.data()).store (t.targetR + numPairsA);
    (m * d.modDepthL).store (t.modL + numPairsA);
    ((-m) * d.modDepthR).store (t.modR + numPairsA);
}

/** A pair at rest whose clamped target moved past the threshold starts a cross-fade to it; every
    pair reads its base delay plus its modulation, and the pairs in a cross-fade are marked. */
forcedinline void WeaveDelayNetwork::startCrossfades (const SampleTargets& t, PlannedSample& s) noexcept
{
    for (int p = 0; p < numPairs; p += 8)
    {
        const auto top = Float8::loadAligned (fades.top.data() + p);
        const auto tL = clampTo (Float8::loadAligned (t.targetL + p), 1.0f, top);
        const auto tR = clampTo (Float8::loadAligned (t.targetR + p), 1.0f, top);
        const auto bL = Float8::loadAligned (fades.baseL.data() + p), bR = Float8::loadAligned (fades.baseR.data() + p);
        auto left = Int8::loadAligned (fades.fadeLeft.data() + p);
        const auto moved = (absOf (tL - bL) > fades.threshold) | (absOf (tR - bR) > fades.threshold);
        const auto start = (Int8 (1) > left) & moved;

        if (start.any())
        {
            select (start, tL, Float8::loadAligned (fades.targetL.data() + p)).storeAligned (fades.targetL.data() + p);
            select (start, tR, Float8::loadAligned (fades.targetR.data() + p)).storeAligned (fades.targetR.data() + p);
            const auto samples = Int8::loadAligned (fades.fadeSamples.data() + p);
            left = select (start, samples, left);
            left.storeAligned (fades.fadeLeft.data() + p);
            select (start, samples, Int8::loadAligned (fades.fadeLength.data() + p)).storeAligned (fades.fadeLength.data() + p);
        }

        clampTo (bL + Float8::loadAligned (t.modL + p), 1.0f, top).storeAligned (s.delays + p);
        clampTo (bR + Float8::loadAligned (t.modR + p), 1.0f, top).storeAligned (s.delays + numPairs + p);
        s.fadingMask |= (left > Int8 (0)).bits() << p;
    }
}

/** The pairs in a cross-fade, eight at a time: the equal-power gains of their base and target
    reads (CrossfadeDelayPair::fadeGains' formula),
    the delays of the target reads, and one step of the fade. */
forcedinline void WeaveDelayNetwork::advanceCrossfades (const SampleTargets& t, PlannedSample& s) noexcept
{
    for (int p = 0; p < numPairs; p += 8)
    {
        if (((s.fadingMask >> p) & 0xff) == 0)
            continue;

        const auto left = Int8::loadAligned (fades.fadeLeft.data() + p);
        const auto fading = left > Int8 (0);
        const auto f = clampTo (1.0f - toFloat (left) / toFloat (Int8::loadAligned (fades.fadeLength.data() + p)), 0.0f, 1.0f);
        const auto gains = ExactMath::sinCos ((3.0f - 2.0f * f) * f * f * 1.57079633f);
        gains.sin.storeAligned (s.targetGain + p);
        gains.cos.storeAligned (s.baseGain + p);

        const auto top = Float8::loadAligned (fades.top.data() + p);
        const auto targetL = Float8::loadAligned (fades.targetL.data() + p), targetR = Float8::loadAligned (fades.targetR.data() + p);
        clampTo (targetL + Float8::loadAligned (t.modL + p), 1.0f, top).storeAligned (s.fadeDelays + p);
        clampTo (targetR + Float8::loadAligned (t.modR + p), 1.0f, top).storeAligned (s.fadeDelays + numPairs + p);

        // A fade with a sample to go ends: the target becomes the base.
        const auto ending = fading & (Int8 (2) > left);
        select (fading, select (ending, Int8 (0), left - Int8 (1)), left).storeAligned (fades.fadeLeft.data() + p);
        select (ending, targetL, Float8::loadAligned (fades.baseL.data() + p)).storeAligned (fades.baseL.data() + p);
        select (ending, targetR, Float8::loadAligned (fades.baseR.data() + p)).storeAligned (fades.baseR.data() + p);
    }
}

/** Each pair's activation for this sample, padding lanes zero: ramps at rest give their targets
    (held in settledGainA and B) and keep their state; moving ones fill movingA and movingB. */
forcedinline WeaveDelayNetwork::Activations WeaveDelayNetwork::nextActivations (float* movingA, float* movingB) noexcept
{
    if (activationsSettled)
        return { settledGainA.data(), settledGainB.data() };

    std::fill (movingA + numPairsA, movingA + paddedA, 0.0f);
    std::fill (movingB + numPairsB, movingB + paddedB, 0.0f);

    for (int k = 0; k < numPairsA; ++k)
        movingA[k] = weavePairsA[(size_t) k].activation.next();

    for (int j = 0; j < numPairsB; ++j)
        movingB[j] = weavePairsB[(size_t) j].activation.next();

    settleActivations();
    return { movingA, movingB };
}

/** Bank A's terms of a sample: each pair's cross-mix into its lines, c, its share of the other
    channel, w, and its gain with the equal-power pan law on each channel. */
forcedinline void WeaveDelayNetwork::bankATerms (PlannedSample& s, const float* activation, float gainCommon) const noexcept
{
    const auto& d = derived.bankA;

    for (int k = 0; k < paddedA; k += 8)
    {
        const auto amount = Float8::loadAligned (s.panAmount + k);
        (0.08f + 0.08f * amount + d.crossShare).storeAligned (s.crossA + k);

        const auto w = 0.035f + 0.025f * (1.0f - amount) + d.widthShare;
        const auto gain = Float8::loadAligned (positionWeight.data() + k) * gainCommon * Float8::loadAligned (activation + k) / (1.0f + w);
        const auto qp = d.panLaw * Float8::loadAligned (s.pan + k);
        w.storeAligned (s.widthA + k);
        (gain * sqrt ((1.0f - qp) * 0.5f)).storeAligned (s.gainLA + k);
        (gain * sqrt ((1.0f + qp) * 0.5f)).storeAligned (s.gainRA + k);
    }
}

/** Bank B's gains of a sample with the equal-power pan law on each channel. */
forcedinline void WeaveDelayNetwork::bankBTerms (PlannedSample& s, const float* activation, float react) const noexcept
{
    const auto w = Float8::loadAligned (derived.bankB.width.data());
    const auto gain = Float8::loadAligned (outputWeightB) * react * Float8::loadAligned (activation) / (1.0f + w);
    const auto p = Float8::load (s.pan + numPairsA);
    (gain * sqrt ((1.0f - p) * 0.5f)).storeAligned (s.gainLB);
    (gain * sqrt ((1.0f + p) * 0.5f)).storeAligned (s.gainRB);
}

/** All reads, before any write: every line at its base delay, eight lines at a time, then the
    pairs in a cross-fade at their target delays as well. */
forcedinline void WeaveDelayNetwork::readLines (const PlannedSample& s, float* outs) const noexcept
{
    // Each line's taps move on by a sample per sample: fetching ahead once in eight samples keeps
    // them in the cache.
    const auto prefetch = (linePosition & 7) == 0;

    for (int i = 0; i < numLines; i += 8)
    {
        Float8 out { 0.0f };
        const auto delays = Float8::loadAligned (s.delays + i), top = Float8::loadAligned (lineTop.data() + i);

        // Once every ring is full, no tap reaches past the pushed samples.
        if (linePushes > largestMask)
            WeaveDelayLine::readEight<false> (lineData.data() + i, lineMask.data() + i, linePosition, linePushes, delays, top, prefetch, out);
        else
            WeaveDelayLine::readEight (lineData.data() + i, lineMask.data() + i, linePosition, linePushes, delays, top, prefetch, out);

        out.storeAligned (outs + i);
    }

    // The pairs in a cross-fade read their target delays too, and blend the two reads.
    for (int p = 0; p < numPairs; p += 8)
    {
        const auto bits = (s.fadingMask >> p) & 0xff;

        if (bits == 0)
            continue;

        const auto fading = Mask8::fromBits (bits);
        const auto baseGain = Float8::loadAligned (s.baseGain + p), targetGain = Float8::loadAligned (s.targetGain + p);

        for (const auto first : { p, numPairs + p })
        {
            Float8 target { 0.0f };
            WeaveDelayLine::readEight (lineData.data() + first, lineMask.data() + first, linePosition, linePushes,
                                       Float8::loadAligned (s.fadeDelays + first), Float8::loadAligned (lineTop.data() + first), false, target);
            const auto base = Float8::loadAligned (outs + first);
            select (fading, base * baseGain + target * targetGain, base).storeAligned (outs + first);
        }
    }
}

/** The inputs of every line: a pan-dependent cross-mix in bank A, a fixed one plus the output
    stage's loop in bank B; then the writes. Every mask holds the smallest one's bits, so no ring
    needs its mirror written unless the smallest one does. */
forcedinline void WeaveDelayNetwork::writeLines (const PlannedSample& s, float xL, float xR,
                                                 const std::array<float, 2>& loop, float loopGain) noexcept
{
    alignas (32) float inLA[paddedA], inRA[paddedA], inLB[paddedB], inRB[paddedB];
    const auto left = Float8 (xL), right = Float8 (xR);

    for (int k = 0; k < paddedA; k += 8)
    {
        const auto c = Float8::loadAligned (s.crossA + k);
        const auto keep = 1.0f - c;
        (keep * left + c * right).storeAligned (inLA + k);
        (keep * right + c * left).storeAligned (inRA + k);
    }

    const auto loopL = Float8 (loopGain * loop[0]), loopR = Float8 (loopGain * loop[1]);
    const auto c = Float8::loadAligned (derived.bankB.cross.data());
    const auto keep = 1.0f - c;
    (keep * left + c * right + loopL).storeAligned (inLB);
    (keep * right + c * left + loopR).storeAligned (inRB);

    alignas (32) int32_t at[numLines];
    const auto position = Int8 (linePosition);

    for (int i = 0; i < numLines; i += 8)
        (position & Int8::loadAligned (lineMask.data() + i)).storeAligned (at + i);

    const auto writeBank = [this, &at] (int first, const float* in, int count)
    {
        for (int i = 0; i < count; ++i)
            lineData[(size_t) (first + i)][at[first + i]] = in[i];
    };

    writeBank (0, inLA, numPairsA);
    writeBank (numPairsA, inLB, numPairsB);
    writeBank (numPairs, inRA, numPairsA);
    writeBank (numPairs + numPairsA, inRB, numPairsB);

    if ((linePosition & smallestMask) < WeaveDelayLine::mirrorLength)
        for (int i = 0; i < numLines; ++i)
            WeaveDelayLine::writeRing (lineData[(size_t) i], lineMask[(size_t) i], at[i], lineData[(size_t) i][at[i]]);
}

/** One stereo term per pair from its reads: its gains (with the pan law) times its own channel
    and a little of the other, w; then summed in pair order. */
forcedinline void WeaveDelayNetwork::sumBankA (const PlannedSample& s, const float* outs, float* sum) const noexcept
{
    alignas (32) float termL[paddedA], termR[paddedA];

    for (int k = 0; k < paddedA; k += 8)
    {
        const auto w = Float8::loadAligned (s.widthA + k);
        const auto oL = Float8::loadAligned (outs + k), oR = Float8::loadAligned (outs + numPairs + k);
        (Float8::loadAligned (s.gainLA + k) * (oL + w * oR)).storeAligned (termL + k);
        (Float8::loadAligned (s.gainRA + k) * (oR + w * oL)).storeAligned (termR + k);
    }

    sum[0] = sum[1] = 0.0f;

    for (int k = 0; k < numPairsA; ++k)
    {
        sum[0] += termL[k];
        sum[1] += termR[k];
    }
}

forcedinline void WeaveDelayNetwork::sumBankB (const PlannedSample& s, const float* outs, float* sum) const noexcept
{
    alignas (32) float termL[paddedB], termR[paddedB];

    const auto w = Float8::loadAligned (derived.bankB.width.data());
    const auto oL = Float8::load (outs + numPairsA), oR = Float8::load (outs + numPairs + numPairsA);
    (Float8::loadAligned (s.gainLB) * (oL + w * oR)).storeAligned (termL);
    (Float8::loadAligned (s.gainRB) * (oR + w * oL)).storeAligned (termR);

    sum[0] = sum[1] = 0.0f;

    for (int j = 0; j < numPairsB; ++j)
    {
        sum[0] += termL[j];
        sum[1] += termR[j];
    }
}

VORTANE_TARGET_END

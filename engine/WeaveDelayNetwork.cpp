#include "engine/WeaveDelayNetwork.h"
#include "engine/ExactFloor.h"
#include "engine/ExactSin.h"
#include "engine/Smoothstep.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Sse2.h"

namespace
{
constexpr float twoPi = 6.28318531f;

using Smoothstep::clampTo;
using Smoothstep::clamp01;
float smoothstep (float x) noexcept { return Smoothstep::ss (x); }
float frac (float x) noexcept                         { return x - exactFloor (x); }

float sinTurns (float phase) noexcept        { return std::sin (twoPi * phase); }

void advancePhase (float& phase, float increment) noexcept
{
    phase += increment;

    // The phase stays at or above zero, where the floor is zero below one.
    if (phase >= 1.0f)
        phase -= exactFloor (phase);
}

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
alignas (16) constexpr float outputWeightB[8] = { 0.24f, 0.19f, 0.15f, 0.12f, 0.095f, 0.075f, 0.0f, 0.0f };

// Beyond a pair's longest base delay a read can reach: the pan and space offsets (under 1 ms
// in bank A, 2.9 ms in bank B) plus the modulation depth (3.64 ms in A, 4 ms in B).
constexpr float readMarginMsA = 5.0f;
constexpr float readMarginMsB = 7.0f;

// Cross-fade times of the two banks.
constexpr float fadeSecondsA = 0.045f;
constexpr float fadeSecondsB = 0.06f;
} // namespace

void WeaveDelayNetwork::prepare (double engineSampleRate, int voiceIndex)
{
    fs = (float) std::max (1.0, engineSampleRate);
    msToSamples = fs / 1000.0f;
    inverseFs = 1.0f / fs;
    voice = voiceIndex == 0 ? 0 : 1;

    const auto longDelayTop = std::max (1, (int) std::ceil (0.55f * fs) - 1);
    auto linePrepare = [&] (CrossfadeDelayPair& pair, float longestMs)
    {
        const auto samples = (int) std::ceil (longestMs * msToSamples) + 2;
        pair.prepare (std::min (samples, longDelayTop));
    };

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

        linePrepare (pair, pair.maxDelayMs + readMarginMsA);
        pair.activation.setLength (fs, 0.03);
        pairPanA[(size_t) k] = pair.panCentre;
        rateBA[(size_t) k] = pair.rateBHz;
        shapeOneA[(size_t) k] = pair.shape == 1 ? -1 : 0;
        fadeSamples[(size_t) k] = std::max (1, (int32_t) std::lround ((double) fs * (double) fadeSecondsA));

        const auto s = 2.0f * (float) k / 9.0f - 1.0f;
        spreadPosition[(size_t) k] = std::abs (s);

        if (std::abs (s) < 0.001f)
        {
            positionWeight[(size_t) k] = 1.0f;
        }
        else
        {
            const auto a = std::min (std::abs (s), 1.0f);
            positionWeight[(size_t) k] = clampTo (a <= 0.75f ? a / 0.75f : 2.0f * (a - 0.75f) + 1.0f, 0.3f, 1.45f);
        }
    }

    for (int j = 0; j < numPairsB; ++j)
    {
        auto& pair = weavePairsB[(size_t) j];
        pair.panCentre = panCentreB[voice][j];
        pair.minDelayMs = minDelayB[voice][j];
        pair.maxDelayMs = maxDelayB[voice][j];
        pair.shape = 0;
        pair.rateAHz = 0.02f + 0.006f * (float) j;
        pair.rateBHz = 0.038f + 0.008f * (float) j;

        linePrepare (pair, pair.maxDelayMs + readMarginMsB);
        pair.activation.setLength (fs, 0.045);
        pairPanB[(size_t) j] = pair.panCentre;
        fadeSamples[(size_t) (numPairsA + j)] = std::max (1, (int32_t) std::lround ((double) fs * (double) fadeSecondsB));
    }

    largestMask = 0;
    smallestMask = std::numeric_limits<int>::max();

    for (int p = 0; p < numPairsA + numPairsB; ++p)
    {
        auto& pair = p < numPairsA ? weavePairsA[(size_t) p] : weavePairsB[(size_t) (p - numPairsA)];
        pairTop[(size_t) p] = pair.getTop();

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

    fadeThreshold = std::max (1.0f, 0.00025f * fs);

    weaveFade.setLength (fs, 0.06);
    weaveNorm.setLength (fs, 0.08);

    reset();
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
        phaseAA[(size_t) k] = frac (0.219f * v + 0.173f * i);
        phaseBA[(size_t) k] = frac (0.137f * v + 0.311f * i);
    }

    for (int j = 0; j < numPairsB; ++j)
    {
        auto& pair = weavePairsB[(size_t) j];
        const auto i = (float) (j + 1);
        pair.activation.snap (0.0f);
        const auto base = pair.minDelayMs * fs / 1000.0f;
        setPairDelays (numPairsA + j, base, base);
        phaseAB[(size_t) j] = frac (0.263f * v + 0.097f * i);
        phaseBB[(size_t) j] = frac (0.071f * v + 0.421f * i);
    }
}

void WeaveDelayNetwork::setPairDelays (int pair, float leftSamples, float rightSamples) noexcept
{
    const auto p = (size_t) pair;
    baseL[p] = targetL[p] = leftSamples;
    baseR[p] = targetR[p] = rightSamples;
    fadeLeft[p] = 0;
    fadeLength[p] = 1;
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
    derived.reactSlow = -1.0f;
}

WeaveDelayNetwork::BlockState WeaveDelayNetwork::beginBlock (float reactSlow, float spaceMs, float detune) noexcept
{
    const auto r = clamp01 (reactSlow);
    const auto active = r > 0.0005f;
    auto state = BlockState::engaged;

    blockReact = r;
    spaceFactor = clamp01 (spaceMs / 150.0f);
    detuneValue = std::isfinite (detune) ? detune : 0.0f;

    if (active)
        weaveHold = std::max (1, (int32_t) std::lround (0.15 * (double) fs));

    if (! active && weaveHold <= 0)
    {
        weaveEngaged = false;
        weaveFade.snap (0.0f);
        return BlockState::disengaged;
    }

    if (! weaveEngaged)
    {
        const auto wr = 0.35f * smoothstep ((r - 0.1f) / 0.35f) + 0.65f * smoothstep ((r - 0.4f) / 0.35f);
        const auto r40 = smoothstep ((r - 0.4f) / 0.35f);

        clearLines();

        for (int k = 0; k < numPairsA; ++k)
        {
            auto& pair = weavePairsA[(size_t) k];
            const auto top = pairTop[(size_t) k];
            const auto bm = pair.minDelayMs + (pair.maxDelayMs - pair.minDelayMs) * wr;
            const auto left = (bm + 0.12f * pair.panCentre + 0.08f * (float) k * spaceFactor) * msToSamples;
            const auto right = (bm - 0.1f * pair.panCentre + 0.07f * (float) (10 - k) * spaceFactor) * msToSamples;
                pair.activation.snap (0.0f);
            setPairDelays (k, clampTo (left, 1.0f, top), clampTo (right, 1.0f, top));
        }

        for (int j = 0; j < numPairsB; ++j)
        {
            auto& pair = weavePairsB[(size_t) j];
            const auto top = pairTop[(size_t) (numPairsA + j)];
            const auto bm = pair.minDelayMs + (pair.maxDelayMs - pair.minDelayMs) * r40;
            const auto left = (bm + 0.55f * (float) j * spaceFactor) * msToSamples;
            const auto right = (bm + 0.48f * (float) (6 - j) * spaceFactor) * msToSamples;
                pair.activation.snap (0.0f);
            setPairDelays (numPairsA + j, clampTo (left, 1.0f, top), clampTo (right, 1.0f, top));
        }

        weaveFade.snap (0.0f);
        weaveFade.retarget (1.0f);
        weaveEngaged = true;
        state = BlockState::engaging;
    }

    weaveFade.retarget (active ? 1.0f : 0.0f);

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
    return state;
}

void WeaveDelayNetwork::updateDerived (float r2) noexcept
{
    auto& d = derived;
    d.reactSlow = r2;
    d.space = spaceFactor;
    d.detune = detuneValue;

    const auto r15 = smoothstep (r2 / 0.15f);
    const auto r10 = smoothstep ((r2 - 0.1f) / 0.35f);
    const auto r40 = smoothstep ((r2 - 0.4f) / 0.35f);
    const auto r72 = smoothstep ((r2 - 0.72f) / 0.28f);
    const auto spreadDetune = smoothstep (clampTo ((1.0f + 0.25f * r10 + 0.65f * r72) * detuneValue, 0.0f, 1.0f));
    const auto invFs = 1.0f / fs;

    d.r72 = r72;
    d.increment1 = (0.019f + 0.01f * r72) * invFs;
    d.increment2 = (0.03f + 0.012f * r72) * invFs;
    d.gainScaleA = 1.0f + 0.2f * r72;

    // Bank A.
    d.panDepthA = 0.045f + 0.105f * r72;
    d.tanhScale = 1.0f + 0.4f * r72;
    d.q = 0.58f + 0.28f * r15;
    d.crossA = 0.07f * r40;
    d.widthA = 0.03f * r40;
    const auto bmShapeA = 0.65f * r40 + 0.35f * r10;

    for (int k = 0; k < numPairsA; ++k)
    {
        const auto& pair = weavePairsA[(size_t) k];
        const auto e = std::min (1.0f, spreadPosition[(size_t) k] * spreadDetune);

        float addA = 0.0f, depthA = 0.0f;

        switch (pair.shape)
        {
            case 0:  addA = 0.012f * r72; depthA = 0.1f + 0.7f * r40; break;
            case 1:  addA = 0.065f * r10; depthA = 0.3f + 1.35f * r10 + 0.95f * r72; break;
            default: addA = 0.105f * r72; depthA = 0.05f + 0.35f * r10 + 0.7f * r72; break;
        }

        d.incrementA[(size_t) k] = (pair.rateAHz + addA) * invFs;
        d.incrementB[(size_t) k] = (pair.rateBHz + 0.0f) * invFs;
        d.depthMs[(size_t) k] = depthA * (0.45f + 0.95f * e);
        d.bm[(size_t) k] = pair.minDelayMs + (pair.maxDelayMs - pair.minDelayMs) * bmShapeA;
        d.spaceOffsetL[(size_t) k] = 0.08f * (float) k * spaceFactor;
        d.spaceOffsetR[(size_t) k] = 0.07f * (float) (10 - k) * spaceFactor;
    }

    // Bank B.
    d.panDepthB = 0.035f + 0.095f * r72;
    d.modDepthL = (0.4f + 2.2f * r40 + 1.4f * r72) * msToSamples;
    d.modDepthR = (0.35f + 2.0f * r40 + 1.25f * r72) * msToSamples;

    for (int j = 0; j < numPairsB; ++j)
    {
        const auto& pair = weavePairsB[(size_t) j];
        d.incrementBankA[(size_t) j] = (pair.rateAHz + 0.01f * r72) * invFs;
        d.incrementBankB[(size_t) j] = pair.rateBHz * invFs;

        const auto bm = pair.minDelayMs + (pair.maxDelayMs - pair.minDelayMs) * r40;
        d.targetL[(size_t) j] = clampTo (bm + 0.55f * (float) j * spaceFactor, 8.0f, 130.0f) * msToSamples;
        d.targetR[(size_t) j] = clampTo (bm + 0.48f * (float) (6 - j) * spaceFactor, 8.0f, 130.0f) * msToSamples;
        d.cross[(size_t) j] = 0.1f + 0.02f * (float) j + 0.045f * r40;
        d.width[(size_t) j] = 0.1f + 0.02f * (float) j + 0.08f * r40;
    }
}

float WeaveDelayNetwork::processSample (float xL, float xR, float reactSlow, float react,
                                       const std::array<float, 2>& loop, float loopGain,
                                       float* sumA, float* sumB) noexcept
{
    const auto r2 = clamp01 (reactSlow);
    const auto r1 = clamp01 (react);

    if (r2 != derived.reactSlow || spaceFactor != derived.space || detuneValue != derived.detune)
        updateDerived (r2);

    const auto& d = derived;
    const auto n = weaveNorm.next();
    const auto fade = weaveFade.next();
    const auto M = msToSamples;
    const auto invFs = inverseFs;

    advancePhase (weavePhase1, d.increment1);
    advancePhase (weavePhase2, d.increment2);
    const auto p1 = sinTurns (weavePhase1);
    const auto p2 = sinTurns (weavePhase2);

    // The pairs go through the sample in passes: pans and phases, the sines, the delays and the
    // cross-fade state, all 32 reads, the writes, then the gains and the sums in pair order.
    // Pair arrays put bank A first; bank B starts at numPairsA.
    alignas (16) float pa[paddedA], pc[numPairsA + paddedB];
    alignas (16) float sinesA[2 * paddedA] {}, sinesB[2 * paddedB] {};
    float* const sinA = sinesA;
    float* const sinB = sinesA + paddedA;
    float* const sinBankA = sinesB;
    float* const sinBankB = sinesB + paddedB;
    alignas (16) float newL[numPairsA + paddedB], newR[numPairsA + paddedB];
    alignas (16) float modL[numPairsA + paddedB], modR[numPairsA + paddedB];
    alignas (16) float delays[numLines], outs[numLines];
    float fadeDelays[numPairs][2], baseGain[numPairs], targetGain[numPairs];
    int fadingMask = 0;

    const auto one = _mm_set1_ps (1.0f);
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto panLimit = _mm_set1_ps (0.94f), minusPanLimit = _mm_set1_ps (-0.94f);
    const auto vInvFs = _mm_set1_ps (invFs);
    const auto vTwoPi = _mm_set1_ps (twoPi);

    // Phase plus increment, less its floor when it reaches one (below 2^23 the floor is the truncation).
    auto advance = [one] (__m128 phase, __m128 increment)
    {
        const auto x = _mm_add_ps (phase, increment);
        const auto wrap = _mm_cmpge_ps (x, one);
        const auto wrapped = _mm_sub_ps (x, _mm_cvtepi32_ps (_mm_cvttps_epi32 (x)));
        return selectLanes (wrap, wrapped, x);
    };

    auto clamp = [] (__m128 x, __m128 lo, __m128 hi) { return _mm_min_ps (hi, _mm_max_ps (lo, x)); };

    // Pans and phases, bank A: even pairs follow p1, odd ones -p2.
    {
        const auto source = _mm_setr_ps (p1, -p2, p1, -p2);
        const auto depth = _mm_set1_ps (d.panDepthA);

        for (int k = 0; k < paddedA; k += 4)
        {
            const auto pv = _mm_add_ps (_mm_mul_ps (source, depth), _mm_load_ps (pairPanA.data() + k));
            const auto a = _mm_min_ps (panLimit, _mm_and_ps (pv, absMask));
            _mm_store_ps (pa + k, a);
            _mm_storeu_ps (pc + k, clamp (pv, minusPanLimit, panLimit));

            const auto phaseA = advance (_mm_load_ps (phaseAA.data() + k), _mm_load_ps (d.incrementA.data() + k));
            const auto shapeOne = _mm_castsi128_ps (_mm_load_si128 ((const __m128i*) (shapeOneA.data() + k)));
            const auto wandering = _mm_mul_ps (_mm_add_ps (_mm_load_ps (rateBA.data() + k), _mm_mul_ps (_mm_set1_ps (0.13f), a)), vInvFs);
            const auto incrementB = selectLanes (shapeOne, wandering, _mm_load_ps (d.incrementB.data() + k));
            const auto phaseB = advance (_mm_load_ps (phaseBA.data() + k), incrementB);
            _mm_store_ps (phaseAA.data() + k, phaseA);
            _mm_store_ps (phaseBA.data() + k, phaseB);
            _mm_store_ps (sinA + k, _mm_mul_ps (vTwoPi, phaseA));
            _mm_store_ps (sinB + k, _mm_mul_ps (vTwoPi, phaseB));
        }
    }

    // Bank B: even pairs follow -p2, odd ones p1; the second sine runs at twice the phase.
    {
        const auto source = _mm_setr_ps (-p2, p1, -p2, p1);
        const auto depth = _mm_set1_ps (d.panDepthB);

        for (int j = 0; j < paddedB; j += 4)
        {
            const auto pv = _mm_add_ps (_mm_mul_ps (source, depth), _mm_load_ps (pairPanB.data() + j));
            _mm_storeu_ps (pc + numPairsA + j, clamp (pv, minusPanLimit, panLimit));

            const auto phaseA = advance (_mm_load_ps (phaseAB.data() + j), _mm_load_ps (d.incrementBankA.data() + j));
            const auto phaseB = advance (_mm_load_ps (phaseBB.data() + j), _mm_load_ps (d.incrementBankB.data() + j));
            _mm_store_ps (phaseAB.data() + j, phaseA);
            _mm_store_ps (phaseBB.data() + j, phaseB);
            _mm_store_ps (sinBankA + j, _mm_mul_ps (vTwoPi, phaseA));
            _mm_store_ps (sinBankB + j, _mm_mul_ps (_mm_set1_ps (2.0f * twoPi), phaseB));
        }
    }

    // The sines, one after another with nothing between them.
    // (The padding lanes are never read back: bank B's stores cover bank A's, and bank B's lie past the pairs.)
    ExactSin::process (sinesA, sinesA, 2 * paddedA);
    ExactSin::process (sinesB, sinesB, 2 * paddedB);

    // Bank A modulation: tanh of the two sines' blend, then the targets from the pans.
    {
        alignas (16) float e[paddedA];
        const auto scale = _mm_set1_ps (d.tanhScale);

        for (int k = 0; k < paddedA; k += 4)
        {
            const auto x = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.72f), _mm_load_ps (sinA + k)),
                                                   _mm_mul_ps (_mm_set1_ps (0.28f), _mm_load_ps (sinB + k))),
                                       scale);
            _mm_store_ps (e + k, _mm_mul_ps (_mm_set1_ps (2.0f), x));
        }

        for (int k = 0; k < numPairsA; ++k)
            e[k] = std::exp (e[k]);

        const auto vM = _mm_set1_ps (M);
        const auto lo = _mm_set1_ps (1.5f), hi = _mm_set1_ps (56.0f);

        for (int k = 0; k < paddedA; k += 4)
        {
            const auto ek = _mm_load_ps (e + k);
            const auto tanh = _mm_div_ps (_mm_sub_ps (ek, one), _mm_add_ps (ek, one));
            const auto mod = _mm_mul_ps (_mm_mul_ps (tanh, _mm_load_ps (d.depthMs.data() + k)), vM);
            const auto p = _mm_loadu_ps (pc + k);
            const auto bm = _mm_load_ps (d.bm.data() + k);
            const auto offL = _mm_load_ps (d.spaceOffsetL.data() + k);
            const auto offR = _mm_load_ps (d.spaceOffsetR.data() + k);
            const auto tL = _mm_mul_ps (clamp (_mm_add_ps (_mm_add_ps (bm, _mm_mul_ps (_mm_set1_ps (0.12f), p)), offL), lo, hi), vM);
            const auto tR = _mm_mul_ps (clamp (_mm_add_ps (_mm_sub_ps (bm, _mm_mul_ps (_mm_set1_ps (0.1f), p)), offR), lo, hi), vM);
            _mm_storeu_ps (newL + k, tL);
            _mm_storeu_ps (newR + k, tR);
            _mm_storeu_ps (modL + k, mod);
            _mm_storeu_ps (modR + k, _mm_mul_ps (_mm_set1_ps (-0.82f), mod));
        }
    }

    // Bank B modulation and targets.
    {
        const auto depthL = _mm_set1_ps (d.modDepthL), depthR = _mm_set1_ps (d.modDepthR);

        for (int j = 0; j < paddedB; j += 4)
        {
            const auto m = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (0.75f), _mm_load_ps (sinBankA + j)),
                                       _mm_mul_ps (_mm_set1_ps (0.25f), _mm_load_ps (sinBankB + j)));
            _mm_storeu_ps (newL + numPairsA + j, _mm_load_ps (d.targetL.data() + j));
            _mm_storeu_ps (newR + numPairsA + j, _mm_load_ps (d.targetR.data() + j));
            _mm_storeu_ps (modL + numPairsA + j, _mm_mul_ps (m, depthL));
            _mm_storeu_ps (modR + numPairsA + j, _mm_mul_ps (_mm_xor_ps (m, _mm_set1_ps (-0.0f)), depthR));
        }
    }

    // Cross-fade state: a pair at rest whose clamped target moved past the threshold starts a
    // fade to it; every pair reads its base delay, a fading one its target delay as well.
    {
        const auto threshold = _mm_set1_ps (fadeThreshold);

        for (int p = 0; p < numPairs; p += 4)
        {
            const auto top = _mm_load_ps (pairTop.data() + p);
            const auto tL = clamp (_mm_load_ps (newL + p), one, top);
            const auto tR = clamp (_mm_load_ps (newR + p), one, top);
            const auto bL = _mm_load_ps (baseL.data() + p), bR = _mm_load_ps (baseR.data() + p);
            auto left = _mm_load_si128 ((const __m128i*) (fadeLeft.data() + p));
            const auto atRest = _mm_castsi128_ps (_mm_cmplt_epi32 (left, _mm_set1_epi32 (1)));
            const auto moved = _mm_or_ps (_mm_cmpgt_ps (_mm_and_ps (_mm_sub_ps (tL, bL), absMask), threshold),
                                          _mm_cmpgt_ps (_mm_and_ps (_mm_sub_ps (tR, bR), absMask), threshold));
            const auto start = _mm_and_ps (atRest, moved);

            if (_mm_movemask_ps (start) != 0)
            {
                const auto s = _mm_castps_si128 (start);
                const auto select = [s] (__m128i a, __m128i b) { return selectLanes (s, a, b); };
                _mm_store_ps (targetL.data() + p, selectLanes (start, tL, _mm_load_ps (targetL.data() + p)));
                _mm_store_ps (targetR.data() + p, selectLanes (start, tR, _mm_load_ps (targetR.data() + p)));
                const auto samples = _mm_load_si128 ((const __m128i*) (fadeSamples.data() + p));
                left = select (samples, left);
                _mm_store_si128 ((__m128i*) (fadeLeft.data() + p), left);
                _mm_store_si128 ((__m128i*) (fadeLength.data() + p),
                                 select (samples, _mm_load_si128 ((const __m128i*) (fadeLength.data() + p))));
            }

            _mm_store_ps (delays + p, clamp (_mm_add_ps (bL, _mm_load_ps (modL + p)), one, top));
            _mm_store_ps (delays + numPairs + p, clamp (_mm_add_ps (bR, _mm_load_ps (modR + p)), one, top));
            fadingMask |= _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (left, _mm_setzero_si128()))) << p;
        }
    }

    // Pairs in a cross-fade, in order.
    for (auto fading = fadingMask; fading != 0; fading &= fading - 1)
    {
        const auto p = __builtin_ctz ((unsigned) fading);
        const auto i = (size_t) p;
        const auto top = pairTop[i];
        const auto f = clampTo (1.0f - (float) fadeLeft[i] / (float) fadeLength[i], 0.0f, 1.0f);
        const auto a = (3.0f - 2.0f * f) * f * f * 1.57079633f;
        baseGain[p] = std::cos (a);
        targetGain[p] = std::sin (a);
        fadeDelays[p][0] = clampTo (targetL[i] + modL[p], 1.0f, top);
        fadeDelays[p][1] = clampTo (targetR[i] + modR[p], 1.0f, top);

        if (fadeLeft[i]-- <= 1)
        {
            baseL[i] = targetL[i];
            baseR[i] = targetR[i];
            fadeLeft[i] = 0;
        }
    }

    // Reads one line the slow way.
    auto readLine = [this] (int i, float delay)
    {
        const auto t = WeaveDelayLine::makeTap (delay, lineTop[(size_t) i]);
        return WeaveDelayLine::readRing (lineData[(size_t) i], lineMask[(size_t) i], linePosition, linePushes, t);
    };

    if (linePushes > largestMask)
    {
        // Every ring is full: no tap reaches past the pushed samples.
        for (int i = 0; i < numLines; i += 4)
        {
            __m128 out;
            WeaveDelayLine::readFour<false> (lineData.data() + i, lineMask.data() + i, linePosition, linePushes,
                                             _mm_load_ps (delays + i), _mm_load_ps (lineTop.data() + i), out);
            _mm_store_ps (outs + i, out);
        }
    }
    else
    {
        for (int i = 0; i < numLines; i += 4)
        {
            __m128 out;

            if (WeaveDelayLine::readFour (lineData.data() + i, lineMask.data() + i, linePosition, linePushes,
                                          _mm_load_ps (delays + i), _mm_load_ps (lineTop.data() + i), out))
            {
                _mm_store_ps (outs + i, out);
            }
            else
            {
                for (int j = i; j < i + 4; ++j)
                    outs[j] = readLine (j, delays[j]);
            }
        }
    }

    // Pairs in a cross-fade also read their target delays, still before any write.
    for (auto fading = fadingMask; fading != 0; fading &= fading - 1)
    {
        const auto p = __builtin_ctz ((unsigned) fading);
        const auto newTapL = readLine (p, fadeDelays[p][0]);
        const auto newTapR = readLine (numPairs + p, fadeDelays[p][1]);
        outs[p] = outs[p] * baseGain[p] + newTapL * targetGain[p];
        outs[numPairs + p] = outs[numPairs + p] * baseGain[p] + newTapR * targetGain[p];
    }

    // The inputs of every line: a pan-dependent cross-mix in bank A, a fixed one plus the output
    // stage's loop in bank B.
    alignas (16) float inLA[paddedA], inRA[paddedA], inLB[paddedB], inRB[paddedB];

    {
        const auto vxL = _mm_set1_ps (xL), vxR = _mm_set1_ps (xR);
        const auto cross = _mm_set1_ps (d.crossA);

        for (int k = 0; k < paddedA; k += 4)
        {
            const auto c = _mm_add_ps (_mm_add_ps (_mm_set1_ps (0.08f), _mm_mul_ps (_mm_set1_ps (0.08f), _mm_load_ps (pa + k))), cross);
            const auto keep = _mm_sub_ps (one, c);
            _mm_store_ps (inLA + k, _mm_add_ps (_mm_mul_ps (keep, vxL), _mm_mul_ps (c, vxR)));
            _mm_store_ps (inRA + k, _mm_add_ps (_mm_mul_ps (keep, vxR), _mm_mul_ps (c, vxL)));
        }

        const auto loopL = _mm_set1_ps (loopGain * loop[0]), loopR = _mm_set1_ps (loopGain * loop[1]);

        for (int j = 0; j < paddedB; j += 4)
        {
            const auto c = _mm_load_ps (d.cross.data() + j);
            const auto keep = _mm_sub_ps (one, c);
            _mm_store_ps (inLB + j, _mm_add_ps (_mm_add_ps (_mm_mul_ps (keep, vxL), _mm_mul_ps (c, vxR)), loopL));
            _mm_store_ps (inRB + j, _mm_add_ps (_mm_add_ps (_mm_mul_ps (keep, vxR), _mm_mul_ps (c, vxL)), loopR));
        }
    }

    // The writes, after every read. Every mask holds the smallest one's bits, so no ring needs its
    // mirror written unless the smallest one does.
    {
        alignas (16) int at[numLines];
        const auto position = _mm_set1_epi32 (linePosition);

        for (int i = 0; i < numLines; i += 4)
            _mm_store_si128 ((__m128i*) (at + i), _mm_and_si128 (position, _mm_load_si128 ((const __m128i*) (lineMask.data() + i))));

        auto writeBank = [this, &at] (int first, const float* in, int count)
        {
            for (int i = 0; i < count; ++i)
                lineData[(size_t) (first + i)][at[first + i]] = in[i];
        };

        writeBank (0, inLA, numPairsA);
        writeBank (numPairsA, inLB, numPairsB);
        writeBank (numPairs, inRA, numPairsA);
        writeBank (numPairs + numPairsA, inRB, numPairsB);

        if ((linePosition & smallestMask) < WeaveDelayLine::mirrorLength)
        {
            for (int i = 0; i < numLines; ++i)
            {
                const auto x = lineData[(size_t) i][at[i]];
                WeaveDelayLine::writeRing (lineData[(size_t) i], lineMask[(size_t) i], at[i], x);
            }
        }
    }

    // Bank A: the pan and gain of every pair computed together, then the sums in order.
    const auto q = d.q;
    const auto gainCommonA = d.gainScaleA * n * r1;
    alignas (16) float gainA[paddedA] {}, gainB[paddedB] {}, termLA[paddedA], termRA[paddedA];

    // Ramps at rest give their targets and keep their state.
    if (activationsSettled)
    {
        std::copy (settledGainA.begin(), settledGainA.end(), gainA);
        std::copy (settledGainB.begin(), settledGainB.end(), gainB);
    }
    else
    {
        for (int k = 0; k < numPairsA; ++k)
            gainA[k] = weavePairsA[(size_t) k].activation.next();

        for (int j = 0; j < numPairsB; ++j)
            gainB[j] = weavePairsB[(size_t) j].activation.next();

        settleActivations();
    }

    {
        const auto common = _mm_set1_ps (gainCommonA);
        const auto widthCommon = _mm_set1_ps (d.widthA);
        const auto vq = _mm_set1_ps (q), half = _mm_set1_ps (0.5f);

        for (int k = 0; k < paddedA; k += 4)
        {
            const auto w = _mm_add_ps (_mm_add_ps (_mm_set1_ps (0.035f),
                                                   _mm_mul_ps (_mm_set1_ps (0.025f), _mm_sub_ps (one, _mm_load_ps (pa + k)))),
                                       widthCommon);
            const auto gain = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (_mm_load_ps (positionWeight.data() + k), common), _mm_load_ps (gainA + k)),
                                          _mm_add_ps (one, w));
            const auto qp = _mm_mul_ps (vq, _mm_loadu_ps (pc + k));
            const auto panL = _mm_sqrt_ps (_mm_mul_ps (_mm_sub_ps (one, qp), half));
            const auto panR = _mm_sqrt_ps (_mm_mul_ps (_mm_add_ps (one, qp), half));
            const auto oL = _mm_loadu_ps (outs + k), oR = _mm_loadu_ps (outs + numPairs + k);
            _mm_store_ps (termLA + k, _mm_mul_ps (_mm_mul_ps (gain, panL), _mm_add_ps (oL, _mm_mul_ps (w, oR))));
            _mm_store_ps (termRA + k, _mm_mul_ps (_mm_mul_ps (gain, panR), _mm_add_ps (oR, _mm_mul_ps (w, oL))));
        }
    }

    sumA[0] = sumA[1] = 0.0f;

    for (int k = 0; k < numPairsA; ++k)
    {
        sumA[0] += termLA[k];
        sumA[1] += termRA[k];
    }

    // Bank B.
    alignas (16) float termLB[paddedB], termRB[paddedB];

    {
        const auto r1v = _mm_set1_ps (r1), half = _mm_set1_ps (0.5f);

        for (int j = 0; j < paddedB; j += 4)
        {
            const auto w = _mm_load_ps (d.width.data() + j);
            const auto gain = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (_mm_load_ps (outputWeightB + j), r1v), _mm_load_ps (gainB + j)),
                                          _mm_add_ps (one, w));
            const auto p = _mm_loadu_ps (pc + numPairsA + j);
            const auto panL = _mm_sqrt_ps (_mm_mul_ps (_mm_sub_ps (one, p), half));
            const auto panR = _mm_sqrt_ps (_mm_mul_ps (_mm_add_ps (one, p), half));
            const auto oL = _mm_loadu_ps (outs + numPairsA + j), oR = _mm_loadu_ps (outs + numPairs + numPairsA + j);
            _mm_store_ps (termLB + j, _mm_mul_ps (_mm_mul_ps (gain, panL), _mm_add_ps (oL, _mm_mul_ps (w, oR))));
            _mm_store_ps (termRB + j, _mm_mul_ps (_mm_mul_ps (gain, panR), _mm_add_ps (oR, _mm_mul_ps (w, oL))));
        }
    }

    sumB[0] = sumB[1] = 0.0f;

    for (int j = 0; j < numPairsB; ++j)
    {
        sumB[0] += termLB[j];
        sumB[1] += termRB[j];
    }

    linePosition = (linePosition + 1) & largestMask;

    if (linePushes <= largestMask)
        ++linePushes;

    if (blockReact <= 0.0005f && weaveHold > 0)
        --weaveHold;

    return fade;
}

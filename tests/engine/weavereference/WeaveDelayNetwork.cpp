/*
 * Runs two banks of modulated cross-fading delay pairs and sums each bank to its own stereo
 * output. After prepare, beginBlock decides whether the network is engaged and sets the ramp
 * targets, then processSample runs once per sample. Values that depend only on the slow react
 * control, space and detune are cached by updateDerived and refreshed when one of them changes.
 * processSample returns the overall fade without applying it to the sums, so the caller receives
 * it separately.
 */
#include "tests/engine/weavereference/WeaveDelayNetwork.h"
#include "engine/ExactMath.h"

#include <algorithm>
#include <cmath>

using namespace vortane::engine;

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
namespace
{
constexpr float twoPi = 6.28318531f;

float clampTo (float x, float lo, float hi) noexcept { return std::min (std::max (x, lo), hi); }
// Any non-finite control becomes 0, infinity included, so it cannot reach the phases or gains.
float clamp01 (float x) noexcept                      { return std::isfinite (x) ? clampTo (x, 0.0f, 1.0f) : 0.0f; }
float smoothstep (float x) noexcept                   { x = clamp01 (x); return (3.0f - 2.0f * x) * x * x; }
float frac (float x) noexcept                         { return x - std::floor (x); }

/** tanh for the modulation sums, which stay within -1.4..1.4. */
float tanhBounded (float x) noexcept
{
    // Equal to tanh after multiplying through by e^x, so a single exponential is enough. The
    // bounded input keeps e small and the quotient finite.
    const auto e = ExactMath::exp (2.0f * x);
    return (e - 1.0f) / (e + 1.0f);
}

void advancePhase (float& phase, float increment) noexcept
{
    phase += increment;
    phase -= std::floor (phase);
}

// The first index is the voice, the second the pair. The signs are mirrored between the voices, so
// a pair that leans left in one leans right in the other.
constexpr float panCentreA[2][10] = { { -0.86f, 0.74f, -0.57f, 0.48f, -0.31f, 0.24f, -0.12f, 0.08f, 0.62f, -0.71f },
                                      { 0.82f, -0.69f, 0.54f, -0.46f, 0.28f, -0.22f, 0.12f, -0.08f, -0.6f, 0.73f } };
constexpr float minDelayA[2][10] = { { 1.7f, 2.4f, 3.2f, 4.1f, 5.3f, 6.7f, 8.2f, 10.5f, 12.8f, 15.4f },
                                     { 1.9f, 2.8f, 3.6f, 4.8f, 6.1f, 7.4f, 9.5f, 11.8f, 14.2f, 17.0f } };
constexpr float maxDelayA[2][10] = { { 7.0f, 10.5f, 14.0f, 19.0f, 25.0f, 32.0f, 39.0f, 46.0f, 52.0f, 56.0f },
                                     { 8.5f, 12.0f, 16.0f, 21.0f, 27.0f, 34.0f, 41.0f, 48.0f, 53.0f, 55.0f } };
// The slow react level at which each bank A pair starts to fade in. It is fully in 0.1 later, so
// the last pair opens from 0.84 to 0.94.
constexpr float thresholdA[10] = { 0.02f, 0.05f, 0.1f, 0.16f, 0.23f, 0.31f, 0.42f, 0.55f, 0.7f, 0.84f };

constexpr float panCentreB[2][6] = { { -0.72f, 0.66f, -0.38f, 0.32f, -0.15f, 0.12f },
                                     { 0.7f, -0.64f, 0.36f, -0.3f, 0.14f, -0.1f } };
constexpr float minDelayB[2][6] = { { 8.0f, 11.5f, 15.5f, 20.0f, 25.5f, 31.0f },
                                    { 9.0f, 13.0f, 17.5f, 22.5f, 28.0f, 34.0f } };
constexpr float maxDelayB[2][6] = { { 32.0f, 46.0f, 62.0f, 82.0f, 104.0f, 126.0f },
                                    { 36.0f, 51.0f, 69.0f, 90.0f, 111.0f, 130.0f } };
constexpr float outputWeightB[6] = { 0.24f, 0.19f, 0.15f, 0.12f, 0.095f, 0.075f };

// Beyond a pair's longest base delay a read can reach: the pan and space offsets (under 1 ms
// in bank A, 2.9 ms in bank B) plus the modulation depth (3.64 ms in A, 4 ms in B).
constexpr float readMarginMsA = 5.0f;
constexpr float readMarginMsB = 7.0f;
} // namespace

void WeaveDelayNetwork::prepare (double engineSampleRate, int voiceIndex)
{
    fs = (float) std::max (1.0, engineSampleRate);
    msToSamples = fs / 1000.0f;
    voice = voiceIndex == 0 ? 0 : 1;

    // Caps a line just under 0.55 s. At usual sample rates the cap is not reached: the longest
    // bank B pair needs 130 + 7 ms, which at 48 kHz is 6576 + 2 samples.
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
        // Deals the pairs out to three modulation styles in turn. Shape 0 has the slowest rates
        // and shape 2 the fastest, and updateDerived uses the same number to pick depths.
        pair.shape = k % 3;

        switch (pair.shape)
        {
            case 0:  pair.rateAHz = 0.02f + 0.006f * (float) k; pair.rateBHz = 0.03f + 0.004f * (float) (10 - k); break;
            case 1:  pair.rateAHz = 0.09f + 0.031f * (float) k; pair.rateBHz = 0.07f; break;
            default: pair.rateAHz = 0.43f + 0.08f * (float) k;  pair.rateBHz = 0.32f + 0.046f * (float) k; break;
        }

        linePrepare (pair, pair.maxDelayMs + readMarginMsA);
        pair.activation.setLength (fs, 0.03);

        // Places the pairs evenly from -1 to 1. The distance from the middle later scales the
        // detune depth.
        const auto s = 2.0f * (float) k / 9.0f - 1.0f;
        spreadPosition[(size_t) k] = std::abs (s);

        if (std::abs (s) < 0.001f)
        {
            positionWeight[(size_t) k] = 1.0f;
        }
        else
        {
            const auto a = std::min (std::abs (s), 1.0f);
            // Outer pairs are louder than inner ones. Pair 0 has a = 1, giving 1.5, limited to
            // 1.45; pair 4 has a of about 0.11, giving 0.15, raised to 0.3.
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
    }

    weaveFade.setLength (fs, 0.06);
    weaveNorm.setLength (fs, 0.08);

    // Needs the minimum delays, line sizes and ramp lengths set above, so it runs last.
    reset();
}

void WeaveDelayNetwork::resetPairs() noexcept
{
    const auto v = (float) voice;

    for (int k = 0; k < numPairsA; ++k)
    {
        auto& pair = weavePairsA[(size_t) k];
        const auto i = (float) (k + 1);
        pair.clearLines();
        pair.activation.snap (0.0f);
        const auto base = pair.minDelayMs * fs / 1000.0f;
        pair.setDelays (base, base);
        // Steps the start phase by pair and by voice, so the LFOs do not move in unison. The first
        // pair of voice 1 starts at 0.219 + 0.173 = 0.392.
        pair.phaseA = frac (0.219f * v + 0.173f * i);
        pair.phaseB = frac (0.137f * v + 0.311f * i);
    }

    for (int j = 0; j < numPairsB; ++j)
    {
        auto& pair = weavePairsB[(size_t) j];
        const auto i = (float) (j + 1);
        pair.clearLines();
        pair.activation.snap (0.0f);
        const auto base = pair.minDelayMs * fs / 1000.0f;
        pair.setDelays (base, base);
        pair.phaseA = frac (0.263f * v + 0.097f * i);
        pair.phaseB = frac (0.071f * v + 0.421f * i);
    }
}

void WeaveDelayNetwork::reset() noexcept
{
    resetPairs();
    weaveFade.snap (0.0f);
    weaveNorm.snap (1.0f);
    weaveHold = 0;
    weaveEngaged = false;
    weavePhase1 = frac (0.31f * (float) voice + 0.19f);
    weavePhase2 = frac (0.17f * (float) voice + 0.61f);
    blockReact = 0.0f;
    // The control is clamped to 0..1, so -1 cannot match and the next processSample has to rebuild
    // the derived values.
    derived.reactSlow = -1.0f;
}

// Works out the state for the coming block and must run before its samples. Disengaged means
// nothing is active and the hold has run out; engaging is returned for the one block in which the
// lines are cleared and restarted.
WeaveDelayNetwork::BlockState WeaveDelayNetwork::beginBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept
{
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

    // Each active block refills the hold to 0.15 s, or 7200 samples at 48 kHz. processSample
    // counts it down once the control drops, which leaves time for the 0.06 s fade to finish
    // before the network disengages.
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
        // The same blend as bmShapeA in updateDerived. Starting the base delays there puts the
        // first targets close by, instead of cross-fading up from the minimum delays.
        const auto wr = 0.35f * smoothstep ((r - 0.1f) / 0.35f) + 0.65f * smoothstep ((r - 0.4f) / 0.35f);
        const auto r40 = smoothstep ((r - 0.4f) / 0.35f);

        for (int k = 0; k < numPairsA; ++k)
        {
            auto& pair = weavePairsA[(size_t) k];
            const auto top = pair.getTop();
            const auto bm = pair.minDelayMs + (pair.maxDelayMs - pair.minDelayMs) * wr;
            const auto left = (bm + 0.12f * pair.panCentre + 0.08f * (float) k * spaceFactor) * msToSamples;
            const auto right = (bm - 0.1f * pair.panCentre + 0.07f * (float) (10 - k) * spaceFactor) * msToSamples;
            // The lines may still hold audio from before the network disengaged, which would
            // otherwise be heard as the fade opens.
            pair.clearLines();
            pair.activation.snap (0.0f);
            pair.setDelays (clampTo (left, 1.0f, top), clampTo (right, 1.0f, top));
        }

        for (int j = 0; j < numPairsB; ++j)
        {
            auto& pair = weavePairsB[(size_t) j];
            const auto top = pair.getTop();
            const auto bm = pair.minDelayMs + (pair.maxDelayMs - pair.minDelayMs) * r40;
            const auto left = (bm + 0.55f * (float) j * spaceFactor) * msToSamples;
            const auto right = (bm + 0.48f * (float) (6 - j) * spaceFactor) * msToSamples;
            pair.clearLines();
            pair.activation.snap (0.0f);
            pair.setDelays (clampTo (left, 1.0f, top), clampTo (right, 1.0f, top));
        }

        weaveFade.snap (0.0f);
        weaveFade.retarget (1.0f);
        weaveEngaged = true;
        state = BlockState::engaging;
    }

    // An inactive block that is still inside the hold lands here too and fades out while the pairs
    // keep running.
    weaveFade.retarget (active ? 1.0f : 0.0f);

    auto energy = 0.0f;

    for (int k = 0; k < numPairsA; ++k)
    {
        const auto p = smoothstep ((r - thresholdA[k]) / 0.1f);
        weavePairsA[(size_t) k].activation.retarget (active ? p : 0.0f);
        const auto cp = positionWeight[(size_t) k] * p;
        energy += cp * cp;
    }

    // Scales by the root of the summed squared weights, so more open pairs do not mean more level:
    // an energy of 4 gives 0.5. The floor of 1 means a few quiet pairs are not boosted.
    weaveNorm.retarget (1.0f / std::sqrt (std::max (1.0f, energy)));

    for (int j = 0; j < numPairsB; ++j)
    {
        // Bank B opens later and pair by pair: the first from 0.26 to 0.42, the sixth from 0.735
        // to 0.895.
        const auto u = 0.26f + 0.095f * (float) j;
        weavePairsB[(size_t) j].activation.retarget (active ? smoothstep ((r - u) / 0.16f) : 0.0f);
    }

    return state;
}

// Rebuilds everything that depends only on these three inputs. They are stored first as the key
// that processSample compares against.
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
    // React strengthens detune up to 1.9 times, so at full react any detune above about 0.53
    // already gives the full spread.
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
        // Detune deepens the outer pairs most, as e follows their distance from the middle. The
        // largest case is shape 1 at full react: 2.6 * 1.4 = 3.64 ms, which the bank A read margin
        // has to cover.
        d.depthMs[(size_t) k] = depthA * (0.45f + 0.95f * e);
        d.bm[(size_t) k] = pair.minDelayMs + (pair.maxDelayMs - pair.minDelayMs) * bmShapeA;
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
        // Space lengthens the left side more for later pairs and the right side more for earlier
        // ones. At full space pair 0 gets 0 and 2.88 ms, pair 5 gets 2.75 and 0.48 ms. The limits
        // are in milliseconds, so they apply before the conversion.
        d.targetL[(size_t) j] = clampTo (bm + 0.55f * (float) j * spaceFactor, 8.0f, 130.0f) * msToSamples;
        d.targetR[(size_t) j] = clampTo (bm + 0.48f * (float) (6 - j) * spaceFactor, 8.0f, 130.0f) * msToSamples;
        d.cross[(size_t) j] = 0.1f + 0.02f * (float) j + 0.045f * r40;
        d.width[(size_t) j] = 0.1f + 0.02f * (float) j + 0.08f * r40;
    }
}

// Produces one sample of both banks. Ramps, phases and delay lines each advance here, so it has to
// be called exactly once per sample.
float WeaveDelayNetwork::processSample (float xL, float xR, float reactSlow, float react,
                                       const std::array<float, 2>& loop, float loopGain,
                                       float* sumA, float* sumB) noexcept
{
    const auto r2 = clamp01 (reactSlow);
    const auto r1 = clamp01 (react);

    if (spaceGlide.isMoving())
        spaceFactor = spaceGlide.next();

    if (detuneGlide.isMoving())
        detuneValue = detuneGlide.next();

    // Exact comparison is enough: once the controls rest and the glides have stopped, the values
    // repeat and the rebuild is skipped.
    if (r2 != derived.reactSlow || spaceFactor != derived.space || detuneValue != derived.detune)
        updateDerived (r2);

    const auto& d = derived;
    const auto n = weaveNorm.next();
    const auto fade = weaveFade.next();
    const auto M = msToSamples;
    const auto invFs = 1.0f / fs;

    advancePhase (weavePhase1, d.increment1);
    advancePhase (weavePhase2, d.increment2);
    const auto p1 = ExactMath::sin (twoPi * weavePhase1);
    const auto p2 = ExactMath::sin (twoPi * weavePhase2);

    // Bank A.
    sumA[0] = sumA[1] = 0.0f;
    const auto q = d.q;
    const auto gainCommonA = d.gainScaleA * n * r1;

    for (int k = 0; k < numPairsA; ++k)
    {
        auto& pair = weavePairsA[(size_t) k];
        // Even and odd pairs follow different slow LFOs, so neighbours drift apart instead of the
        // whole image swinging together.
        const auto pv = ((k & 1) == 0 ? p1 : -p2) * d.panDepthA + pair.panCentre;
        // Centre plus drift can pass 1, for example 0.86 + 0.15. The limit keeps the square roots
        // below real and leaves some signal on both sides.
        const auto pc = clampTo (pv, -0.94f, 0.94f);
        const auto pa = std::min (std::abs (pv), 0.94f);

        advancePhase (pair.phaseA, d.incrementA[(size_t) k]);
        // For shape 1 this rate follows the moving pan position, so it is computed per sample; the
        // other shapes use the cached increment.
        advancePhase (pair.phaseB, pair.shape == 1 ? (pair.rateBHz + 0.13f * pa) * invFs : d.incrementB[(size_t) k]);
        const auto m = tanhBounded ((0.72f * ExactMath::sin (twoPi * pair.phaseA) + 0.28f * ExactMath::sin (twoPi * pair.phaseB))
                                  * d.tanhScale);
        const auto depthMs = d.depthMs[(size_t) k];

        const auto bm = d.bm[(size_t) k];
        const auto targetL = clampTo (bm + 0.12f * pc + 0.08f * (float) k * spaceFactor, 1.5f, 56.0f) * M;
        const auto targetR = clampTo (bm - 0.1f * pc + 0.07f * (float) (10 - k) * spaceFactor, 1.5f, 56.0f) * M;
        const auto mod = m * depthMs * M;

        float oL, oR;
        // The right side gets the modulation inverted and a little smaller, so one delay lengthens
        // while the other shortens.
        pair.read (oL, oR, fs, targetL, targetR, mod, -0.82f * mod, 0.045f);

        const auto c = 0.08f + 0.08f * pa + d.crossA;
        // Written after the read, as the delay line expects. The two shares add up to 1, so equal
        // left and right inputs are stored unchanged.
        pair.write ((1.0f - c) * xL + c * xR, (1.0f - c) * xR + c * xL);

        const auto a = pair.activation.next();
        const auto w = 0.035f + 0.025f * (1.0f - pa) + d.widthA;
        // The lines below add w of the opposite side, and dividing by 1 + w keeps that from
        // raising the level.
        const auto gain = positionWeight[(size_t) k] * gainCommonA * a / (1.0f + w);
        // Pan gains whose squares add up to 1, so the drift moves a pair without changing its
        // power. q below 1 narrows the pan.
        sumA[0] += gain * std::sqrt ((1.0f - q * pc) * 0.5f) * (oL + w * oR);
        sumA[1] += gain * std::sqrt ((1.0f + q * pc) * 0.5f) * (oR + w * oL);
    }

    // Bank B.
    sumB[0] = sumB[1] = 0.0f;

    for (int j = 0; j < numPairsB; ++j)
    {
        auto& pair = weavePairsB[(size_t) j];
        const auto pv = ((j & 1) == 0 ? -p2 : p1) * d.panDepthB + pair.panCentre;
        const auto pc = clampTo (pv, -0.94f, 0.94f);

        advancePhase (pair.phaseA, d.incrementBankA[(size_t) j]);
        advancePhase (pair.phaseB, d.incrementBankB[(size_t) j]);
        // The second sine runs through two cycles per turn of phaseB, so it moves at twice the
        // stored rate.
        const auto m = 0.75f * ExactMath::sin (twoPi * pair.phaseA) - 0.25f * ExactMath::sin (2.0f * twoPi * pair.phaseB);

        float oL, oR;
        pair.read (oL, oR, fs, d.targetL[(size_t) j], d.targetR[(size_t) j], m * d.modDepthL, -m * d.modDepthR, 0.06f);

        const auto c = d.cross[(size_t) j];
        // Only bank B takes the loop signal. It is added after the cross-mix, so each loop channel
        // stays on its own side.
        pair.write ((1.0f - c) * xL + c * xR + loopGain * loop[0], (1.0f - c) * xR + c * xL + loopGain * loop[1]);

        const auto a = pair.activation.next();
        const auto w = d.width[(size_t) j];
        // Bank B has fixed weights and does not use weaveNorm, which is computed from bank A
        // alone.
        const auto gain = outputWeightB[j] * r1 * a / (1.0f + w);
        sumB[0] += gain * std::sqrt ((1.0f - pc) * 0.5f) * (oL + w * oR);
        sumB[1] += gain * std::sqrt ((1.0f + pc) * 0.5f) * (oR + w * oL);
    }

    // Counts only in blocks whose control was inactive. When it reaches 0, the next inactive
    // beginBlock disengages the network.
    if (blockReact <= 0.0005f && weaveHold > 0)
        --weaveHold;

    return fade;
}
} // namespace weavereference

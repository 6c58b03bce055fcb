/*
 * Mixes the bank sums and the ensemble into a voice's final pair: bank B is smoothed first, then
 * the mix loses its lows, passes two all-passes per channel, is partly saturated and is scaled by
 * the fade. setBlockTargets sets the goals of four ramps, which processSample or advanceIdle steps
 * once per sample; the other curves are worked out afresh on each sample. The result also feeds a
 * leaky loop state, which getLoop exposes.
 */
#include "tests/engine/weavereference/WeaveOutputStage.h"
#include "engine/ExactMath.h"

#include <algorithm>
#include <cmath>

using namespace vortane::engine;

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
namespace
{
float clampTo (float x, float lo, float hi) noexcept { return std::min (std::max (x, lo), hi); }
float clamp01 (float x) noexcept                      { return clampTo (x, 0.0f, 1.0f); }
float smoothstep (float x) noexcept                   { x = clamp01 (x); return (3.0f - 2.0f * x) * x * x; }

/** Rational tanh approximation on -3..3; sat (3) = 1. */
float saturate (float x) noexcept
{
    x = clampTo (x, -3.0f, 3.0f);
    return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f + 0.000001f);
}

float allPass (WeaveDelayLine& line, float delay, float g, float x) noexcept
{
    const auto d = line.read (delay);
    const auto v = d - g * x;
    line.push (x + g * v);
    return v;
}
} // namespace

void WeaveOutputStage::prepare (double engineSampleRate)
{
    fs = (float) std::max (1.0, engineSampleRate);

    const auto longDelaySize = std::max (1, (int) std::ceil (0.55f * fs));
    auto delayFor = [this, longDelaySize] (float ms)
    {
        return clampTo (fs * ms / 1000.0f, 1.0f, (float) std::max (1, longDelaySize - 1));
    };

    delay6 = delayFor (6.0f);
    delay8 = delayFor (8.0f);
    delay11 = delayFor (11.5f);
    delay15 = delayFor (15.0f);

    // Each line holds just the delay it is read at.
    weaveDiffuserL1.prepare ((int) std::ceil (delay6) + 1);
    weaveDiffuserR1.prepare ((int) std::ceil (delay8) + 1);
    weaveDiffuserL2.prepare ((int) std::ceil (delay11) + 1);
    weaveDiffuserR2.prepare ((int) std::ceil (delay15) + 1);

    // Second-order high-pass at 80 Hz. b0, b1 and b2 add up to 0, so a constant offset is removed.
    const auto f = std::min (0.45f * fs, 80.0f);
    const auto w = 2.0f * 3.14159265f * f / fs;
    const auto alpha = ExactMath::sin (w) / 1.414f;
    const auto cw = ExactMath::cos (w);
    const auto a0 = 1.0f + alpha;
    hpB0 = (1.0f + cw) / 2.0f / a0;
    hpB1 = -(1.0f + cw) / a0;
    hpB2 = hpB0;
    hpA1 = -2.0f * cw / a0;
    hpA2 = (1.0f - alpha) / a0;

    weaveDiffusion.setLength (fs, 0.085);
    weaveSatMix.setLength (fs, 0.06);
    weaveSatDrive.setLength (fs, 0.06);
    weaveLoopGain.setLength (fs, 0.12);

    reset();
}

void WeaveOutputStage::reset() noexcept
{
    clearState();
    weaveDiffusion.snap (0.0f);
    weaveSatMix.snap (0.0f);
    weaveSatDrive.snap (1.0f);
    weaveLoopGain.snap (0.0f);
}

void WeaveOutputStage::clearState() noexcept
{
    weaveDiffuserL1.clear();
    weaveDiffuserR1.clear();
    weaveDiffuserL2.clear();
    weaveDiffuserR2.clear();
    weaveHighPass = {};
    weaveSumBSmooth = {};
    weaveLoop = {};
}

void WeaveOutputStage::setBlockTargets (float reactSlow) noexcept
{
    const auto r = clamp01 (reactSlow);
    const auto a1 = smoothstep ((r - 0.72f) / 0.28f);
    const auto a2 = smoothstep ((r - 0.4f) / 0.35f);
    const auto a3 = smoothstep ((r - 0.1f) / 0.35f);

    // React 1 ends at diffusion 0.74, saturation mix 0.38, drive 1.98 and loop gain 0.115; the
    // loop gain target stays 0 up to react 0.72.
    weaveDiffusion.retarget ((0.28f * a1 + 0.46f) * a2);
    weaveSatMix.retarget (0.12f * a3 + 0.26f * a1);
    weaveSatDrive.retarget (0.72f * a1 + 0.26f * a3 + 1.0f);
    weaveLoopGain.retarget (0.115f * a1);
}

void WeaveOutputStage::processSample (const float* sumA, const float* sumB, float eL, float eR, float reactSlow,
                                      float react, float fade, float& wL, float& wR) noexcept
{
    const auto r = clamp01 (reactSlow);
    const auto a = smoothstep ((r - 0.72f) / 0.28f);
    const auto b = smoothstep ((r - 0.4f) / 0.35f);
    const auto c = smoothstep ((r - 0.1f) / 0.35f);
    const auto q = clamp01 (react);

    const auto cB = 0.025f + 0.02f * b;
    // The whole sum is scaled by q, so the ensemble is silent at react 0; with q and both curves
    // at 1 the gain is 1.
    const auto gw = q * (0.42f * a + 0.34f * c + 0.24f);
    const auto kB = 0.35f + 0.4f * b;
    const float e[2] = { eL, eR };
    float y[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        weaveSumBSmooth[(size_t) ch] += cB * (sumB[ch] - weaveSumBSmooth[(size_t) ch]);
        const auto u = sumA[ch] + kB * weaveSumBSmooth[(size_t) ch] + gw * e[ch];

        auto& s = weaveHighPass[(size_t) ch];
        y[ch] = hpB0 * u + s.s1;
        // s1 needs the previous s2, so it is updated before s2 is overwritten.
        s.s1 = hpB1 * u - hpA1 * y[ch] + s.s2;
        s.s2 = hpB2 * u - hpA2 * y[ch];
    }

    const auto g15 = clampTo (0.08f * a + 0.22f, 0.0f, 0.7f);
    const auto g11 = clampTo (0.07f * a + 0.24f, 0.0f, 0.7f);
    const auto g8 = clampTo (0.07f * a + 0.29f, 0.0f, 0.7f);
    const auto g6 = clampTo (0.06f * a + 0.31f, 0.0f, 0.7f);

    // Left runs through 6 and 11.5 ms, right through 8 and 15 ms, so the two channels smear
    // differently.
    const auto p1 = allPass (weaveDiffuserL1, delay6, g6, y[0]);
    const auto p2 = allPass (weaveDiffuserR1, delay8, g8, y[1]);
    const float d[2] = { allPass (weaveDiffuserL2, delay11, g11, p1),
                         allPass (weaveDiffuserR2, delay15, g15, p2) };

    const auto e7 = weaveDiffusion.next();
    const auto m = weaveSatMix.next();
    const auto n = weaveSatDrive.next();
    // Takes back level that the drive adds: drive 1 leaves the scale at 1, drive 1.98 gives about
    // 0.526.
    const auto satScale = 1.0f / std::max (1.0f, 0.96f * n);
    float w[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto z = y[ch] + e7 * (d[ch] - y[ch]);
        const auto s = saturate (n * z) * satScale;
        w[ch] = fade * (z + m * (s - z));
    }

    const auto l = weaveLoopGain.next();
    // For small signals the loop settles at l / 0.26 times a steady input, about 0.44 at full
    // react; saturate keeps it within -1..1.
    weaveLoop[0] = saturate (0.74f * weaveLoop[0] + l * w[0]);
    weaveLoop[1] = saturate (0.74f * weaveLoop[1] + l * w[1]);

    wL = w[0];
    wR = w[1];
}

void WeaveOutputStage::advanceIdle() noexcept
{
    // The same four ramps as in processSample, so a later engage finds them where they would have
    // been anyway.
    weaveDiffusion.next();
    weaveSatMix.next();
    weaveSatDrive.next();
    weaveLoopGain.next();
}
} // namespace weavereference

#include "engine/WeaveOutputStage.h"

#include "engine/Smoothstep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Smoothstep::clampTo;
using Smoothstep::clamp01;
float smoothstep (float x) noexcept { return Smoothstep::ss (x); }

/** Rational tanh approximation on -3..3; sat (3) = 1. */
float saturate (float x) noexcept
{
    x = clampTo (x, -3.0f, 3.0f);
    return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f + 0.000001f);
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
    tap6 = weaveDiffuserL1.makeTap (delay6);
    tap8 = weaveDiffuserR1.makeTap (delay8);
    tap11 = weaveDiffuserL2.makeTap (delay11);
    tap15 = weaveDiffuserR2.makeTap (delay15);

    diffuserLargestMask = 0;
    diffuserSmallestMask = std::numeric_limits<int>::max();
    int i = 0;

    for (auto* line : { &weaveDiffuserL1, &weaveDiffuserR1, &weaveDiffuserL2, &weaveDiffuserR2 })
    {
        diffuserData[(size_t) i] = line->getData();
        diffuserMask[(size_t) i] = line->getMask();
        diffuserLargestMask = std::max (diffuserLargestMask, line->getMask());
        diffuserSmallestMask = std::min (diffuserSmallestMask, line->getMask());
        ++i;
    }

    const auto f = std::min (0.45f * fs, 80.0f);
    const auto w = 2.0f * 3.14159265f * f / fs;
    const auto alpha = std::sin (w) / 1.414f;
    const auto cw = std::cos (w);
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
    diffuserPosition = 0;
    diffuserPushes = 0;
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

    weaveDiffusion.retarget ((0.28f * a1 + 0.46f) * a2);
    weaveSatMix.retarget (0.12f * a3 + 0.26f * a1);
    weaveSatDrive.retarget (0.72f * a1 + 0.26f * a3 + 1.0f);
    weaveLoopGain.retarget (0.115f * a1);
}

void WeaveOutputStage::processSample (const float* sumA, const float* sumB, float eL, float eR, float reactSlow,
                                      float react, float fade, float& wL, float& wR) noexcept
{
    const auto r = clamp01 (reactSlow);

    // What depends on the slow react value alone, recomputed only when it moves.
    if (! (r == shape.react))
    {
        const auto a = smoothstep ((r - 0.72f) / 0.28f);
        const auto b = smoothstep ((r - 0.4f) / 0.35f);
        const auto c = smoothstep ((r - 0.1f) / 0.35f);
        shape.react = r;
        shape.cB = 0.025f + 0.02f * b;
        shape.gw = 0.42f * a + 0.34f * c + 0.24f;
        shape.kB = 0.35f + 0.4f * b;
        shape.g15 = clampTo (0.08f * a + 0.22f, 0.0f, 0.7f);
        shape.g11 = clampTo (0.07f * a + 0.24f, 0.0f, 0.7f);
        shape.g8 = clampTo (0.07f * a + 0.29f, 0.0f, 0.7f);
        shape.g6 = clampTo (0.06f * a + 0.31f, 0.0f, 0.7f);
    }

    const auto q = clamp01 (react);
    const auto cB = shape.cB;
    const auto gw = q * shape.gw;
    const auto kB = shape.kB;
    const float e[2] = { eL, eR };
    float y[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        weaveSumBSmooth[(size_t) ch] += cB * (sumB[ch] - weaveSumBSmooth[(size_t) ch]);
        const auto u = sumA[ch] + kB * weaveSumBSmooth[(size_t) ch] + gw * e[ch];

        auto& s = weaveHighPass[(size_t) ch];
        y[ch] = hpB0 * u + s.s1;
        s.s1 = hpB1 * u - hpA1 * y[ch] + s.s2;
        s.s2 = hpB2 * u - hpA2 * y[ch];
    }

    const auto g15 = shape.g15, g11 = shape.g11, g8 = shape.g8, g6 = shape.g6;

    // The four diffusers take the same pushes, so they share one write position (modulo the
    // largest ring) and one count of pushes since the clear.
    float in[4];

    auto allPass = [this, &in] (int i, const WeaveDelayLine::Tap& tap, float g, float x)
    {
        const auto d = WeaveDelayLine::readRing (diffuserData[(size_t) i], diffuserMask[(size_t) i],
                                                 diffuserPosition, diffuserPushes, tap);
        const auto v = d - g * x;
        in[i] = x + g * v;
        return v;
    };

    const auto p1 = allPass (0, tap6, g6, y[0]);
    const auto p2 = allPass (1, tap8, g8, y[1]);
    const float d[2] = { allPass (2, tap11, g11, p1),
                         allPass (3, tap15, g15, p2) };

    // Every mask holds the smallest one's bits: no ring needs its mirror written unless that one does.
    if ((diffuserPosition & diffuserSmallestMask) < WeaveDelayLine::mirrorLength)
    {
        for (int i = 0; i < 4; ++i)
            WeaveDelayLine::writeRing (diffuserData[(size_t) i], diffuserMask[(size_t) i],
                                       diffuserPosition & diffuserMask[(size_t) i], in[i]);
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            diffuserData[(size_t) i][diffuserPosition & diffuserMask[(size_t) i]] = in[i];
    }

    diffuserPosition = (diffuserPosition + 1) & diffuserLargestMask;

    if (diffuserPushes <= diffuserLargestMask)
        ++diffuserPushes;

    const auto e7 = weaveDiffusion.next();
    const auto m = weaveSatMix.next();
    const auto n = weaveSatDrive.next();
    const auto satScale = 1.0f / std::max (1.0f, 0.96f * n);
    float w[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto z = y[ch] + e7 * (d[ch] - y[ch]);
        const auto s = saturate (n * z) * satScale;
        w[ch] = fade * (z + m * (s - z));
    }

    const auto l = weaveLoopGain.next();
    weaveLoop[0] = saturate (0.74f * weaveLoop[0] + l * w[0]);
    weaveLoop[1] = saturate (0.74f * weaveLoop[1] + l * w[1]);

    wL = w[0];
    wR = w[1];
}

void WeaveOutputStage::advanceIdle() noexcept
{
    weaveDiffusion.next();
    weaveSatMix.next();
    weaveSatDrive.next();
    weaveLoopGain.next();
}

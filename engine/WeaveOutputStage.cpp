#include "engine/WeaveOutputStage.h"

#include "engine/Smoothstep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/Sse2.h"

namespace
{
using Smoothstep::clampTo;
using Smoothstep::clamp01;
float smoothstep (float x) noexcept { return Smoothstep::ss (x); }

// Two channels side by side in lanes 0 and 1.
__m128 loadPair (const float* p) noexcept
{
    return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p));
}

void storePair (float* p, __m128 v) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (p), v);
}

/** std::min (std::max (x, lo), hi), NaN passing through as there. */
__m128 clampV (__m128 x, __m128 lo, __m128 hi) noexcept
{
    return _mm_min_ps (hi, _mm_max_ps (lo, x));
}

/** Rational tanh approximation on -3..3, sat (3) = 1, on every lane. */
__m128 saturateV (__m128 x) noexcept
{
    x = clampV (x, _mm_set1_ps (-3.0f), _mm_set1_ps (3.0f));
    const auto x2 = _mm_mul_ps (x, x);
    const auto num = _mm_mul_ps (x, _mm_add_ps (x2, _mm_set1_ps (27.0f)));
    const auto den = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (9.0f), x), x), _mm_set1_ps (27.0f)),
                                 _mm_set1_ps (0.000001f));
    return _mm_div_ps (num, den);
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

    fullReadPushes = 0;
    i = 0;

    for (const auto* tap : { &tap6, &tap8, &tap11, &tap15 })
    {
        tapC1[i] = tap->c1;
        tapC2[i] = tap->c2;
        tapC3[i] = tap->c3;
        tapC4[i] = tap->c4;
        tapPos[i] = tap->pos;
        tapWhole[(size_t) i] = tap->whole;
        fullReadPushes = std::max (fullReadPushes, tap->whole + 3);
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
    rampSteps = 0;
}

void WeaveOutputStage::clearState() noexcept
{
    diffuserPosition = 0;
    diffuserPushes = 0;
    std::memset (highPassS1, 0, sizeof (highPassS1));
    std::memset (highPassS2, 0, sizeof (highPassS2));
    std::memset (weaveSumBSmooth, 0, sizeof (weaveSumBSmooth));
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

    rampSteps = std::max (std::max (weaveDiffusion.getStepsLeft(), weaveSatMix.getStepsLeft()),
                          std::max (weaveSatDrive.getStepsLeft(), weaveLoopGain.getStepsLeft()));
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
        shape.gains[3] = clampTo (0.08f * a + 0.22f, 0.0f, 0.7f);
        shape.gains[2] = clampTo (0.07f * a + 0.24f, 0.0f, 0.7f);
        shape.gains[1] = clampTo (0.07f * a + 0.29f, 0.0f, 0.7f);
        shape.gains[0] = clampTo (0.06f * a + 0.31f, 0.0f, 0.7f);
    }

    const auto q = clamp01 (react);
    const auto gw = q * shape.gw;

    // Both channels at once: sum B smoothing, the join and the high-pass.
    auto smooth = _mm_load_ps (weaveSumBSmooth);
    smooth = _mm_add_ps (smooth, _mm_mul_ps (_mm_set1_ps (shape.cB), _mm_sub_ps (loadPair (sumB), smooth)));
    _mm_store_ps (weaveSumBSmooth, smooth);

    const auto u = _mm_add_ps (_mm_add_ps (loadPair (sumA), _mm_mul_ps (_mm_set1_ps (shape.kB), smooth)),
                               _mm_mul_ps (_mm_set1_ps (gw), _mm_setr_ps (eL, eR, 0.0f, 0.0f)));
    const auto s1 = _mm_load_ps (highPassS1);
    const auto yV = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (hpB0), u), s1);
    _mm_store_ps (highPassS1, _mm_add_ps (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (hpB1), u), _mm_mul_ps (_mm_set1_ps (hpA1), yV)),
                                          _mm_load_ps (highPassS2)));
    _mm_store_ps (highPassS2, _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (hpB2), u), _mm_mul_ps (_mm_set1_ps (hpA2), yV)));

    // The four diffusers take the same pushes, so they share one write position (modulo the
    // largest ring) and one count of pushes since the clear. Their reads come before this
    // sample's writes, so all four are read at once, each as readRing() computes it.
    __m128 read;

    if (diffuserPushes >= fullReadPushes)
    {
        auto v4 = _mm_loadu_ps (diffuserData[0] + ((diffuserPosition - tapWhole[0] - 3) & diffuserMask[0]));
        auto v3 = _mm_loadu_ps (diffuserData[1] + ((diffuserPosition - tapWhole[1] - 3) & diffuserMask[1]));
        auto v2 = _mm_loadu_ps (diffuserData[2] + ((diffuserPosition - tapWhole[2] - 3) & diffuserMask[2]));
        auto v1 = _mm_loadu_ps (diffuserData[3] + ((diffuserPosition - tapWhole[3] - 3) & diffuserMask[3]));
        _MM_TRANSPOSE4_PS (v4, v3, v2, v1);

        const auto inner = _mm_add_ps (_mm_add_ps (_mm_mul_ps (v2, _mm_load_ps (tapC2)), _mm_mul_ps (v3, _mm_load_ps (tapC3))),
                                       _mm_mul_ps (v4, _mm_load_ps (tapC4)));
        read = _mm_add_ps (_mm_mul_ps (v1, _mm_load_ps (tapC1)), _mm_mul_ps (_mm_load_ps (tapPos), inner));
    }
    else
    {
        alignas (16) float partial[4];
        int i = 0;

        for (const auto* tap : { &tap6, &tap8, &tap11, &tap15 })
        {
            partial[i] = WeaveDelayLine::readRing (diffuserData[(size_t) i], diffuserMask[(size_t) i],
                                             diffuserPosition, diffuserPushes, *tap);
            ++i;
        }

        read = _mm_load_ps (partial);
    }

    // All-passes 6 ms (left) and 8 ms (right) in lanes 0 and 1, then 11.5 ms and 15 ms in lanes 2 and 3.
    const auto g = _mm_load_ps (shape.gains);
    const auto v1 = _mm_sub_ps (read, _mm_mul_ps (g, yV));
    const auto in1 = _mm_add_ps (yV, _mm_mul_ps (g, v1));
    const auto x2 = _mm_movelh_ps (v1, v1);
    const auto v2 = _mm_sub_ps (read, _mm_mul_ps (g, x2));
    const auto in2 = _mm_add_ps (x2, _mm_mul_ps (g, v2));

    alignas (16) float in[4];
    _mm_store_ps (in, _mm_shuffle_ps (in1, in2, _MM_SHUFFLE (3, 2, 1, 0)));
    const auto dV = _mm_movehl_ps (_mm_setzero_ps(), v2);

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

    float e7, m, n, l;

    if (rampSteps > 0)
    {
        --rampSteps;
        e7 = weaveDiffusion.next();
        m = weaveSatMix.next();
        n = weaveSatDrive.next();
        l = weaveLoopGain.next();
    }
    else
    {
        e7 = weaveDiffusion.getTargetValue();
        m = weaveSatMix.getTargetValue();
        n = weaveSatDrive.getTargetValue();
        l = weaveLoopGain.getTargetValue();
    }

    if (! (n == cachedSatDrive))
    {
        cachedSatDrive = n;
        satScale = 1.0f / std::max (1.0f, 0.96f * n);
    }

    const auto z = _mm_add_ps (yV, _mm_mul_ps (_mm_set1_ps (e7), _mm_sub_ps (dV, yV)));
    const auto s = _mm_mul_ps (saturateV (_mm_mul_ps (_mm_set1_ps (n), z)), _mm_set1_ps (satScale));
    const auto w = _mm_mul_ps (_mm_set1_ps (fade), _mm_add_ps (z, _mm_mul_ps (_mm_set1_ps (m), _mm_sub_ps (s, z))));

    storePair (weaveLoop.data(), saturateV (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.74f), loadPair (weaveLoop.data())),
                                                        _mm_mul_ps (_mm_set1_ps (l), w))));

    wL = _mm_cvtss_f32 (w);
    wR = _mm_cvtss_f32 (_mm_shuffle_ps (w, w, _MM_SHUFFLE (1, 1, 1, 1)));
}

void WeaveOutputStage::advanceIdle() noexcept
{
    if (rampSteps <= 0)
        return;

    --rampSteps;
    weaveDiffusion.next();
    weaveSatMix.next();
    weaveSatDrive.next();
    weaveLoopGain.next();
}

// The weave output stage of a voice (see the class comment). Both channels run side by side in
// the lanes of one register, and the four diffusers' reads and writes go four at a time; each
// lane computes the plain per-channel formulas, which the tests keep as the reference.

#include "engine/WeaveOutputStage.h"

#include "engine/BiquadStep.h"
#include "engine/SoftClip.h"
#include "engine/Smoothstep.h"
#include "engine/WeaveReactStages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <juce_core/juce_core.h>

#include "engine/ExactMath.h"
#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
using Smoothstep::clampTo;
using Smoothstep::clamp01;

// Two channels side by side in lanes 0 and 1.
Float4 loadPair (const float* p) noexcept
{
    return Float4 (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)));
}

void storePair (float* p, Float4 x) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (p), x.v);
}

/** An all-pass step on the lanes: v = delayed - g x comes out, x + g v goes into the line. */
Float4 allPass (Float4 delayed, Float4 g, Float4 x, Float4& lineInput) noexcept
{
    const auto v = delayed - g * x;
    lineInput = x + g * v;
    return v;
}

} // namespace

void WeaveOutputStage::prepare (double engineSampleRate)
{
    fs = (float) std::max (1.0, engineSampleRate);
    prepareDiffusers();
    designHighPass();

    weaveDiffusion.setLength (fs, 0.085);
    weaveSatMix.setLength (fs, 0.06);
    weaveSatDrive.setLength (fs, 0.06);
    weaveLoopGain.setLength (fs, 0.12);

    reset();
}

/** Lines of 6, 8, 11.5 and 15 ms, each just long enough for its one delay, and the four taps
    side by side for the four-wide read. */
void WeaveOutputStage::prepareDiffusers()
{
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
}

/** The audio-EQ-cookbook high-pass at min (0.45 fs, 80) Hz, Q 0.707. */
void WeaveOutputStage::designHighPass() noexcept
{
    const auto f = std::min (0.45f * fs, 80.0f);
    const auto w = 2.0f * 3.14159265f * f / fs;
    const auto sc = ExactMath::sinCos (w);
    const auto alpha = sc.sin / 1.414f;
    const auto cw = sc.cos;
    const auto a0 = 1.0f + alpha;
    hpB0 = (1.0f + cw) / 2.0f / a0;
    hpB1 = -(1.0f + cw) / a0;
    hpB2 = hpB0;
    hpA1 = -2.0f * cw / a0;
    hpA2 = (1.0f - alpha) / a0;
}

void WeaveOutputStage::reset() noexcept
{
    clearState();
    weaveDiffusion.snap (0.0f);
    weaveSatMix.snap (0.0f);
    weaveSatDrive.snap (1.0f);
    weaveLoopGain.snap (0.0f);
    rampSteps = 0;
    targetsReact = std::numeric_limits<float>::quiet_NaN();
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
    // The same react value as the last time, with nothing snapped since: the same targets again.
    const auto r = clamp01 (reactSlow);

    if (r == targetsReact)
        return;

    targetsReact = r;
    const auto stages = WeaveReactStages::of (r);
    const auto a1 = stages.r72, a2 = stages.r40, a3 = stages.r10;

    weaveDiffusion.retarget ((0.28f * a1 + 0.46f) * a2);
    weaveSatMix.retarget (0.12f * a3 + 0.26f * a1);
    weaveSatDrive.retarget (0.72f * a1 + 0.26f * a3 + 1.0f);
    weaveLoopGain.retarget (0.115f * a1);

    rampSteps = std::max (std::max (weaveDiffusion.getStepsLeft(), weaveSatMix.getStepsLeft()),
                          std::max (weaveSatDrive.getStepsLeft(), weaveLoopGain.getStepsLeft()));
}

/** What depends on the slow react value alone, recomputed only when it moves. */
forcedinline void WeaveOutputStage::updateShape (float r) noexcept
{
    if (r == shape.react)
        return;

    const auto stages = WeaveReactStages::of (r);
    const auto a = stages.r72, b = stages.r40, c = stages.r10;
    shape.react = r;
    shape.cB = 0.025f + 0.02f * b;
    shape.gw = 0.42f * a + 0.34f * c + 0.24f;
    shape.kB = 0.35f + 0.4f * b;
    shape.gains[3] = clampTo (0.08f * a + 0.22f, 0.0f, 0.7f);
    shape.gains[2] = clampTo (0.07f * a + 0.24f, 0.0f, 0.7f);
    shape.gains[1] = clampTo (0.07f * a + 0.29f, 0.0f, 0.7f);
    shape.gains[0] = clampTo (0.06f * a + 0.31f, 0.0f, 0.7f);
}

/** Both channels at once: bank B's sum smoothed, joined with bank A's and the ensemble's (scaled
    by gw), then high-passed. */
forcedinline Float4 WeaveOutputStage::joinAndHighPass (const float* sumA, const float* sumB, float eL, float eR, float gw) noexcept
{
    auto smooth = Float4::loadAligned (weaveSumBSmooth);
    smooth = smooth + shape.cB * (loadPair (sumB) - smooth);
    smooth.storeAligned (weaveSumBSmooth);

    const auto u = loadPair (sumA) + shape.kB * smooth + gw * Float4 (_mm_setr_ps (eL, eR, 0.0f, 0.0f));
    auto s1 = Float4::loadAligned (highPassS1), s2 = Float4::loadAligned (highPassS2);
    const auto y = biquadStep (u, s1, s2, hpB0, hpB1, hpB2, hpA1, hpA2);
    s1.storeAligned (highPassS1);
    s2.storeAligned (highPassS2);
    return y;
}

/** The two all-passes of each channel: 6 ms (left) and 8 ms (right) in lanes 0 and 1, then 11.5 ms
    and 15 ms in lanes 2 and 3. Returns the diffused pair in lanes 0 and 1. */
forcedinline Float4 WeaveOutputStage::diffuse (Float4 y) noexcept
{
    const auto delayed = Float4 (readDiffusers());
    const auto g = Float4::loadAligned (shape.gains);

    Float4 firstInput { 0.0f }, secondInput { 0.0f };
    const auto firstOut = allPass (delayed, g, y, firstInput);
    const auto x2 = Float4 (_mm_movelh_ps (firstOut.v, firstOut.v));
    const auto secondOut = allPass (delayed, g, x2, secondInput);

    alignas (16) float lineInputs[4];
    _mm_store_ps (lineInputs, _mm_shuffle_ps (firstInput.v, secondInput.v, _MM_SHUFFLE (3, 2, 1, 0)));
    writeDiffusers (lineInputs);
    return Float4 (_mm_movehl_ps (_mm_setzero_ps(), secondOut.v));
}

/** The four diffusers take the same pushes, so they share one write position (modulo the largest
    ring) and one count of pushes since the clear. Their reads come before this sample's writes,
    so all four are read at once, each as readRing() computes it. */
forcedinline __m128 WeaveOutputStage::readDiffusers() const noexcept
{
    if (diffuserPushes < fullReadPushes)
    {
        alignas (16) float partial[4];
        int i = 0;

        for (const auto* tap : { &tap6, &tap8, &tap11, &tap15 })
        {
            partial[i] = WeaveDelayLine::readRing (diffuserData[(size_t) i], diffuserMask[(size_t) i],
                                                   diffuserPosition, diffuserPushes, *tap);
            ++i;
        }

        return _mm_load_ps (partial);
    }

    auto v4 = _mm_loadu_ps (diffuserData[0] + ((diffuserPosition - tapWhole[0] - 3) & diffuserMask[0]));
    auto v3 = _mm_loadu_ps (diffuserData[1] + ((diffuserPosition - tapWhole[1] - 3) & diffuserMask[1]));
    auto v2 = _mm_loadu_ps (diffuserData[2] + ((diffuserPosition - tapWhole[2] - 3) & diffuserMask[2]));
    auto v1 = _mm_loadu_ps (diffuserData[3] + ((diffuserPosition - tapWhole[3] - 3) & diffuserMask[3]));
    _MM_TRANSPOSE4_PS (v4, v3, v2, v1);

    const auto inner = _mm_add_ps (_mm_add_ps (_mm_mul_ps (v2, _mm_load_ps (tapC2)), _mm_mul_ps (v3, _mm_load_ps (tapC3))),
                                   _mm_mul_ps (v4, _mm_load_ps (tapC4)));
    return _mm_add_ps (_mm_mul_ps (v1, _mm_load_ps (tapC1)), _mm_mul_ps (_mm_load_ps (tapPos), inner));
}

/** Every mask holds the smallest one's bits: no ring needs its mirror written unless that one does. */
forcedinline void WeaveOutputStage::writeDiffusers (const float* in) noexcept
{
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
}

/** The next values of the four ramps; ramps at rest give their targets untouched. */
forcedinline WeaveOutputStage::RampValues WeaveOutputStage::nextRampValues() noexcept
{
    if (rampSteps <= 0)
        return { weaveDiffusion.getTargetValue(), weaveSatMix.getTargetValue(),
                 weaveSatDrive.getTargetValue(), weaveLoopGain.getTargetValue() };

    --rampSteps;
    const auto diffusion = weaveDiffusion.next();
    const auto satMix = weaveSatMix.next();
    const auto satDrive = weaveSatDrive.next();
    return { diffusion, satMix, satDrive, weaveLoopGain.next() };
}

/** The diffused share blended in, the saturated share blended in, the network's fade; then the
    loop copy the second bank feeds back. */
forcedinline Float4 WeaveOutputStage::blendAndSaturate (Float4 y, Float4 diffused, float fade) noexcept
{
    const auto ramps = nextRampValues();

    if (! (ramps.satDrive == cachedSatDrive))
    {
        cachedSatDrive = ramps.satDrive;
        satScale = 1.0f / std::max (1.0f, 0.96f * ramps.satDrive);
    }

    const auto z = y + ramps.diffusion * (diffused - y);
    const auto s = softClip (ramps.satDrive * z) * satScale;
    const auto w = fade * (z + ramps.satMix * (s - z));
    storePair (weaveLoop.data(), softClip (0.74f * loadPair (weaveLoop.data()) + ramps.loopGain * w));
    return w;
}

void WeaveOutputStage::processSample (const float* sumA, const float* sumB, float eL, float eR, float reactSlow,
                                      float react, float fade, float& wL, float& wR) noexcept
{
    updateShape (clamp01 (reactSlow));
    const auto y = joinAndHighPass (sumA, sumB, eL, eR, clamp01 (react) * shape.gw);
    const auto w = blendAndSaturate (y, diffuse (y), fade);

    wL = _mm_cvtss_f32 (w.v);
    wR = _mm_cvtss_f32 (_mm_shuffle_ps (w.v, w.v, _MM_SHUFFLE (1, 1, 1, 1)));
}

void WeaveOutputStage::advanceRamps (int numSamples) noexcept
{
    for (int k = 0; k < numSamples && rampSteps > 0; ++k)
        nextRampValues();
}

VORTANE_TARGET_END

// The weave ensemble of a voice (see the class comment). Both channels' tone shelves, width and
// soft clip run side by side in the lanes of one register, each lane with the plain formulas,
// which the tests keep as the reference.

#include "engine/WeaveEnsemble.h"

#include "engine/BiquadStep.h"
#include "engine/ExactMath.h"
#include "engine/SoftClip.h"
#include "engine/Smoothstep.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <juce_core/juce_core.h>

#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
using Smoothstep::clampTo;
using Smoothstep::clamp01;
float smoothstep (float x) noexcept { return Smoothstep::ss (x); }

/** Replaces a non-finite value by 0 and limits the rest to -8..8, on every lane: x - x is zero
    exactly where x is finite. */
Float4 sanitise (Float4 x) noexcept
{
    const auto finite = _mm_cmpord_ps (_mm_sub_ps (x.v, x.v), _mm_setzero_ps());
    return Float4 (_mm_and_ps (finite, clampTo (x, -8.0f, 8.0f).v));
}

float sanitise (float x) noexcept
{
    return std::isfinite (x) ? clampTo (x, -8.0f, 8.0f) : 0.0f;
}

// Samples between two updates of the choruses' settings.
constexpr int updateInterval = 32;

} // namespace

void WeaveEnsemble::prepare (double engineSampleRate)
{
    sampleRate = std::max (engineSampleRate, 1000.0);

    const juce::dsp::ProcessSpec spec { sampleRate, 1, 1 };
    ensembleA.prepare (spec);
    ensembleB.prepare (spec);

    designTone (0.0f, 0);
    std::fill (std::begin (toneS1), std::end (toneS1), 0.0f);
    std::fill (std::begin (toneS2), std::end (toneS2), 0.0f);

    const auto capacity = (int) std::ceil (0.006 * sampleRate) + 8;
    rightDelay.prepare (capacity);
    rightDelaySamples = std::min (std::max (1, (int) std::lround (0.00045 * sampleRate)), capacity - 2);
    rightDelayTap = rightDelay.makeTap ((float) rightDelaySamples);

    ensRate.setLength (sampleRate, 0.02);
    ensDepth.setLength (sampleRate, 0.02);
    ensCentreMs.setLength (sampleRate, 0.025);
    ensFeedback.setLength (sampleRate, 0.025);
    ensStereo.setLength (sampleRate, 0.02);
    ensTone.setLength (sampleRate, 0.035);
    ensDrive.setLength (sampleRate, 0.035);
    ensBlend.setLength (sampleRate, 0.02);

    prepared = true;
    reset();
}

void WeaveEnsemble::reset() noexcept
{
    if (! prepared)
        return;

    ensembleA.reset();
    ensembleB.reset();
    rightDelay.clear();
    std::fill (std::begin (toneS1), std::end (toneS1), 0.0f);
    std::fill (std::begin (toneS2), std::end (toneS2), 0.0f);

    ensRate.snap (0.25f);
    ensDepth.snap (1.0f);
    ensCentreMs.snap (12.0f);
    ensFeedback.snap (0.12f);
    ensStereo.snap (1.0f);
    ensTone.snap (0.55f);
    ensDrive.snap (0.0f);
    ensBlend.snap (0.2f);
    rampSteps = 0;
    targetsCurrent = false;

    cachedToneDb = 999.0f;
    cachedRateA = cachedRateB = cachedDepthA = cachedDepthB = cachedDelayA = cachedDelayB = -1.0f;
    cachedFeedbackA = cachedFeedbackB = 999.0f;
    updateCountdown = 0;
    mixInitialised = false;

    designTone (-2.5f, 0);
    setParameters (0.25f, 1.0f, 12.0f, 0.12f, 0);
}

void WeaveEnsemble::setParameters (float rate, float depth, float delayMs, float feedback, int glideSamples) noexcept
{
    const auto rA = clampTo (1.1f * rate, 0.01f, 5.0f);
    const auto rB = clampTo (1.04375f * rA + 0.03f, 0.01f, 5.0f);
    const auto dA = clampTo (1.35f * depth, 0.0f, 1.0f);
    const auto dB = clampTo (1.225f * dA, 0.0f, 1.0f);
    const auto cA = clampTo (delayMs, 1.0f, 60.0f);
    const auto cB = clampTo (delayMs + 1.125f, 1.0f, 60.0f);
    const auto fA = clampTo (feedback, -0.95f, 0.95f);
    const auto fB = clampTo (1.18f * feedback, -0.95f, 0.95f);

    auto apply = [] (float value, float& cache, float tolerance, auto&& setter)
    {
        if (std::abs (value - cache) > tolerance)
        {
            setter (value);
            cache = value;
        }
    };

    apply (rA, cachedRateA, 0.001f, [this] (float v) { ensembleA.setRate (v); });
    apply (rB, cachedRateB, 0.001f, [this] (float v) { ensembleB.setRate (v); });
    apply (dA, cachedDepthA, 0.0005f, [this] (float v) { ensembleA.setDepth (v); });
    apply (dB, cachedDepthB, 0.0005f, [this] (float v) { ensembleB.setDepth (v); });
    apply (cA, cachedDelayA, 0.001f, [this, glideSamples] (float v) { ensembleA.setCentreDelay (v, glideSamples); });
    apply (cB, cachedDelayB, 0.001f, [this, glideSamples] (float v) { ensembleB.setCentreDelay (v, glideSamples); });
    apply (fA, cachedFeedbackA, 0.0005f, [this] (float v) { ensembleA.setFeedback (v); });
    apply (fB, cachedFeedbackB, 0.0005f, [this] (float v) { ensembleB.setFeedback (v); });

    if (! mixInitialised)
    {
        ensembleA.setMix (1.0f);
        ensembleB.setMix (1.0f);
        mixInitialised = true;
    }
}

void WeaveEnsemble::setBlockTargets (float reactSlow, float nominalRateHz, bool stereo) noexcept
{
    const auto rate = std::isfinite (nominalRateHz) ? clampTo (nominalRateHz, 0.01f, 5.0f) : 0.01f;
    const auto r = clamp01 (reactSlow);

    // The inputs of the last retargeting, with nothing snapped since: the same targets again.
    if (targetsCurrent && stereo == stereoEnabled && rate == blockRateHz && r == targetsReact)
        return;

    stereoEnabled = stereo;
    blockRateHz = rate;
    retargetSettings (r);
}

void WeaveEnsemble::followReact (float reactSlow) noexcept
{
    const auto r = clamp01 (reactSlow);

    if (! (r == targetsReact))
        retargetSettings (r);
}

void WeaveEnsemble::retargetSettings (float r) noexcept
{
    targetsReact = r;
    targetsCurrent = true;
    const auto p = smoothstep ((r - 0.7f) * 4.0f);
    const auto q = smoothstep ((r - 0.32f) / 0.48f);
    const auto f = blockRateHz;

    ensRate.retarget (clampTo (0.1f * p + 0.22f * q + 0.42f * f + 0.12f, 0.01f, 5.0f));
    ensDepth.retarget (clamp01 (0.32f * r + 0.78f));
    ensCentreMs.retarget (3.0f * p - 7.0f * q + 14.0f);
    ensFeedback.retarget (clampTo (0.08f * p + 0.19f * q + 0.08f, 0.08f, 0.35f));
    ensStereo.retarget (stereoEnabled ? 1.0f : 0.0f);
    ensTone.retarget (0.58f - 0.13f * p);
    ensDrive.retarget (clamp01 (0.16f * p + 0.1f * q + 0.04f));
    ensBlend.retarget (stereoEnabled ? 0.08f * q + 0.12f : 0.0f);

    rampSteps = 0;

    for (auto* ramp : { &ensRate, &ensDepth, &ensCentreMs, &ensFeedback, &ensStereo, &ensTone, &ensDrive, &ensBlend })
        rampSteps = std::max (rampSteps, ramp->getStepsLeft());
}

void WeaveEnsemble::processSample (float xL, float xR, float& eL, float& eR) noexcept
{
    // Ramps at rest give their targets untouched.
    const auto moving = rampSteps > 0;
    rampSteps -= moving ? 1 : 0;
    const auto value = [moving] (LinearRamp& ramp) { return moving ? ramp.next() : ramp.getTargetValue(); };
    const Settings settings { value (ensRate), value (ensDepth), value (ensCentreMs), value (ensFeedback),
                              value (ensStereo), value (ensTone), value (ensDrive), value (ensBlend) };

    updateChoruses (settings);

    tone.next();

    float l, r;
    chorusAndTone (xL, xR, settings.stereo, l, r);
    r = blendRightDelay (r, settings.blend);

    // Width, then the soft clip, on both channels at once; m - s is m + (-s) exactly.
    const auto m = (l + r) * 0.5f;
    const auto s = settings.stereo * (l - r) * 0.5f;
    auto e = sanitise (Float4 (m) + Float4 (_mm_setr_ps (s, -s, 0.0f, 0.0f)));

    if (settings.drive > 0.0001f)
    {
        const auto k = Float4 (2.8f * settings.drive + 1.0f);
        const auto y = softClip (k * e) / k;
        e = sanitise (e + (y - e) * 0.42f * settings.drive);
    }

    eL = _mm_cvtss_f32 (e.v);
    eR = _mm_cvtss_f32 (_mm_shuffle_ps (e.v, e.v, _MM_SHUFFLE (1, 1, 1, 1)));
}

/** Every 32 samples (at once after a reset): the choruses' settings and the tone shelves. */
forcedinline void WeaveEnsemble::updateChoruses (const Settings& settings) noexcept
{
    if (updateCountdown-- > 1)
        return;

    updateCountdown = updateInterval;
    const auto toneDb = clampTo ((settings.tone - 0.55f) * 10.0f - 2.5f, -8.0f, 2.0f);

    // The centre delays and the shelves glide until the next update rather than jumping.
    setParameters (settings.rate, settings.depth, settings.centreMs, settings.feedback, updateInterval);

    if (std::abs (toneDb - cachedToneDb) > 0.02f)
    {
        cachedToneDb = toneDb;
        designTone (toneDb, updateInterval);
    }
}

/** Both choruses on their inputs (the mono sum unless stereo), then the tone shelves, every value
    sanitised; a non-finite right chorus output takes the left channel's value. */
forcedinline void WeaveEnsemble::chorusAndTone (float xL, float xR, float stereo, float& l, float& r) noexcept
{
    float leftIn, rightIn;

    if (stereo <= 0.001f || ! stereoEnabled)
    {
        leftIn = rightIn = sanitise ((xL + xR) * 0.5f);
    }
    else
    {
        leftIn = sanitise (xL);
        rightIn = sanitise (xR);
    }

    leftIn = ensembleA.processSample (leftIn);
    rightIn = ensembleB.processSample (rightIn);

    const auto b0 = tone[0], b1 = tone[1], b2 = tone[2], a1 = tone[3], a2 = tone[4];

    if (std::isfinite (rightIn))
    {
        // Both channels' shelves at once; the right input needs no fallback here.
        auto s1 = Float4::loadAligned (toneS1), s2 = Float4::loadAligned (toneS2);
        const auto y = biquadStep (sanitise (Float4 (_mm_setr_ps (leftIn, rightIn, 0.0f, 0.0f))), s1, s2,
                                   b0, b1, b2, a1, a2);
        s1.storeAligned (toneS1);
        s2.storeAligned (toneS2);

        const auto finite = _mm_cmpord_ps (_mm_sub_ps (y.v, y.v), _mm_setzero_ps());
        const auto clamped = sanitise (y).v;
        l = _mm_cvtss_f32 (clamped);
        r = (_mm_movemask_ps (finite) & 2) != 0 ? _mm_cvtss_f32 (_mm_shuffle_ps (clamped, clamped, _MM_SHUFFLE (1, 1, 1, 1))) : l;
        return;
    }

    l = sanitise (biquadStep (sanitise (leftIn), toneS1[0], toneS2[0], b0, b1, b2, a1, a2));
    const auto rTone = biquadStep (l, toneS1[1], toneS2[1], b0, b1, b2, a1, a2);
    r = std::isfinite (rTone) ? clampTo (rTone, -8.0f, 8.0f) : l;
}

/** The right channel's short delay, blended in by b. Reading before the push gives the same
    sample as pushing first, for delays of 1 and more. */
forcedinline float WeaveEnsemble::blendRightDelay (float r, float blend) noexcept
{
    auto d = rightDelay.read (rightDelayTap);
    rightDelay.push (r);
    d = std::isfinite (d) ? clampTo (d, -8.0f, 8.0f) : r;
    const auto b = clamp01 (blend);
    return r * (1.0f - b) + d * b;
}

void WeaveEnsemble::designTone (float gainDb, int glideSamples) noexcept
{
    if (gainDb == 999.0f)
        gainDb = -2.5f;

    // The design in double precision from the engine's own gain, sine and cosine in single.
    const auto amplitude = gainDb > -100.0f ? (double) ExactMath::decibelsToGain (gainDb) : 0.0;
    const auto A = std::sqrt (std::max (1e-15, amplitude));
    const auto f = std::max (2.0, std::min (0.45 * sampleRate, 14000.0));
    const auto sinCosW = ExactMath::sinCos ((float) (juce::MathConstants<double>::twoPi * f / sampleRate));
    const auto cw = (double) sinCosW.cos;
    const auto twoSqrtAAlpha = std::sqrt (A) * (double) sinCosW.sin / 0.707;

    const auto b0 = A * ((A + 1.0) + (A - 1.0) * cw + twoSqrtAAlpha);
    const auto b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
    const auto b2 = A * ((A + 1.0) + (A - 1.0) * cw - twoSqrtAAlpha);
    const auto a0 = (A + 1.0) - (A - 1.0) * cw + twoSqrtAAlpha;
    const auto a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
    const auto a2 = (A + 1.0) - (A - 1.0) * cw - twoSqrtAAlpha;

    // The filters keep their state.
    const float designed[] = { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };

    tone.start (designed, glideSamples);
}

VORTANE_TARGET_END

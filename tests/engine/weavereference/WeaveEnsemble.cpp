/*
 * Turns one sample pair into a chorused stereo pair. setBlockTargets and followReact only move
 * ramp targets; processSample steps the ramps and, on one sample in 32, hands their values to the
 * two choruses and the tone filters. The signal then runs through a chorus and a tone filter per
 * channel, an extra delay on the right, a width stage and a soft clipper. The cached values hold
 * what was last sent, so settings that have not moved are not sent again. prepare must come first,
 * since it allocates the filter coefficients and sizes the delay line.
 */
#include "tests/engine/weavereference/WeaveEnsemble.h"

#include "engine/ExactMath.h"
#include "engine/Smoothstep.h"

#include <algorithm>
#include <cmath>

using namespace vortane::engine;

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
namespace
{
using Smoothstep::clampTo;
using Smoothstep::clamp01;
float smoothstep (float x) noexcept { return Smoothstep::ss (x); }

// NaN and infinity become 0 and the rest is held to -8..8, so one bad sample cannot linger in the
// filter and delay states after it.
float sanitise (float x) noexcept
{
    return std::isfinite (x) ? clampTo (x, -8.0f, 8.0f) : 0.0f;
}

} // namespace

void WeaveEnsemble::prepare (double engineSampleRate)
{
    sampleRate = std::max (engineSampleRate, 1000.0);

    const juce::dsp::ProcessSpec spec { sampleRate, 1, 1 };
    ensembleA.prepare (spec);
    ensembleB.prepare (spec);

    // Second order from the start, so the filters never resize while processing.
    toneL.coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    toneR.coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    designTone (0.0f, 0);
    toneL.reset();
    toneR.reset();

    const auto capacity = (int) std::ceil (0.006 * sampleRate) + 8;
    rightDelay.prepare (capacity);
    // At 48 kHz 0.45 ms is 21.6 samples, rounded to 22. The floor of 1 is needed because
    // processSample reads the line before it pushes.
    rightDelaySamples = std::min (std::max (1, (int) std::lround (0.00045 * sampleRate)), capacity - 2);

    ensRate.setLength (sampleRate, 0.02);
    ensDepth.setLength (sampleRate, 0.02);
    ensCentreMs.setLength (sampleRate, 0.025);
    ensFeedback.setLength (sampleRate, 0.025);
    ensStereo.setLength (sampleRate, 0.02);
    ensTone.setLength (sampleRate, 0.035);
    ensDrive.setLength (sampleRate, 0.035);
    ensBlend.setLength (sampleRate, 0.02);

    // Set before the call, as reset() returns at once while the flag is false.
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
    leftIn = rightIn = 0.0f;
    toneL.reset();
    toneR.reset();

    ensRate.snap (0.25f);
    ensDepth.snap (1.0f);
    ensCentreMs.snap (12.0f);
    ensFeedback.snap (0.12f);
    ensStereo.snap (1.0f);
    ensTone.snap (0.55f);
    ensDrive.snap (0.0f);
    ensBlend.snap (0.2f);

    // These start values lie further outside the reachable settings than the tolerances, so the
    // next comparison sends every setting again.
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
    // The right chorus is offset from the left: rate 0.25 gives 0.275 and about 0.317 Hz, delay 12
    // gives 12 and 13.125 ms, feedback 0.12 gives 0.12 and 0.1416.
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
        // The cache takes a value only when it is sent, so a slow drift in small steps adds up
        // until it passes the tolerance and is not lost.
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
    stereoEnabled = stereo;
    blockRateHz = std::isfinite (nominalRateHz) ? clampTo (nominalRateHz, 0.01f, 5.0f) : 0.01f;
    retargetSettings (clamp01 (reactSlow));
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
    // The argument of p runs from 0 to 1 over react 0.7 to 0.95, that of q over 0.32 to 0.8, so q
    // starts to move first.
    const auto p = smoothstep ((r - 0.7f) * 4.0f);
    const auto q = smoothstep ((r - 0.32f) / 0.48f);
    const auto f = blockRateHz;

    ensRate.retarget (clampTo (0.1f * p + 0.22f * q + 0.42f * f + 0.12f, 0.01f, 5.0f));
    ensDepth.retarget (clamp01 (0.32f * r + 0.78f));
    // The centre is 14 ms with p and q at 0, 7 ms with q alone at 1, and 10 ms with both at 1.
    ensCentreMs.retarget (3.0f * p - 7.0f * q + 14.0f);
    ensFeedback.retarget (clampTo (0.08f * p + 0.19f * q + 0.08f, 0.08f, 0.35f));
    ensStereo.retarget (stereoEnabled ? 1.0f : 0.0f);
    ensTone.retarget (0.58f - 0.13f * p);
    ensDrive.retarget (clamp01 (0.16f * p + 0.1f * q + 0.04f));
    ensBlend.retarget (stereoEnabled ? 0.08f * q + 0.12f : 0.0f);
}

void WeaveEnsemble::processSample (float xL, float xR, float& eL, float& eR) noexcept
{
    const auto rate = ensRate.next();
    const auto depth = ensDepth.next();
    const auto delay = ensCentreMs.next();
    const auto feedback = ensFeedback.next();
    const auto st = ensStereo.next();
    const auto tone = ensTone.next();
    const auto drive = ensDrive.next();

    // True on the first sample after a reset and then on every 32nd. The glide length handed on is
    // also 32, so one glide ends as the next begins.
    if (updateCountdown-- <= 1)
    {
        updateCountdown = 32;
        const auto toneDb = clampTo ((tone - 0.55f) * 10.0f - 2.5f, -8.0f, 2.0f);
        setParameters (rate, depth, delay, feedback, 32);

        if (std::abs (toneDb - cachedToneDb) > 0.02f)
        {
            cachedToneDb = toneDb;
            designTone (toneDb, 32);
        }
    }

    if (toneGlide.isMoving())
    {
        toneGlide.next();
        setToneCoefficients();
    }

    // Without width both choruses get the same mono sum. Turning stereo off switches the input at
    // once, while st still fades the side signal at the output.
    if (st <= 0.001f || ! stereoEnabled)
    {
        const auto mono = (xL + xR) * 0.5f;
        leftIn = sanitise (mono);
        rightIn = sanitise (mono);
    }
    else
    {
        leftIn = sanitise (xL);
        rightIn = sanitise (xR);
    }

    leftIn = ensembleA.processSample (leftIn);
    rightIn = ensembleB.processSample (rightIn);

    const auto l = sanitise (toneL.processSample (sanitise (leftIn)));
    const auto rInput = std::isfinite (rightIn) ? clampTo (rightIn, -8.0f, 8.0f) : l;
    auto rTone = toneR.processSample (rInput);
    auto r = std::isfinite (rTone) ? clampTo (rTone, -8.0f, 8.0f) : l;

    // Reading before the push gives the same sample as pushing first, for delays of 1 and more.
    auto d = rightDelay.read ((float) rightDelaySamples);
    // The line takes r before the blend, so the delay adds a single echo and feeds nothing back.
    rightDelay.push (r);
    d = std::isfinite (d) ? clampTo (d, -8.0f, 8.0f) : r;
    const auto b = clamp01 (ensBlend.next());
    r = r * (1.0f - b) + d * b;

    const auto m = (l + r) * 0.5f;
    const auto s = st * (l - r) * 0.5f;
    eL = sanitise (m + s);
    eR = sanitise (m - s);

    if (drive > 0.0001f)
    {
        // Dividing the curve by k keeps small signals at unit gain. At the highest drive target,
        // 0.3, k is 1.84 and the clipped signal is mixed in at 0.126.
        const auto k = 2.8f * drive + 1.0f;

        for (auto* X : { &eL, &eR })
        {
            const auto x = clampTo (k * *X, -3.0f, 3.0f);
            const auto y = x * (x * x + 27.0f) / (9.0f * x * x + 27.0f + 0.000001f) / k;
            *X = sanitise (*X + (y - *X) * 0.42f * drive);
        }
    }
}

void WeaveEnsemble::designTone (float gainDb, int glideSamples) noexcept
{
    if (gainDb == 999.0f)
        gainDb = -2.5f;

    const auto amplitude = gainDb > -100.0f ? (double) ExactMath::decibelsToGain (gainDb) : 0.0;
    const auto A = std::sqrt (std::max (1e-15, amplitude));
    const auto f = std::max (2.0, std::min (0.45 * sampleRate, 14000.0));
    const auto w = (float) (juce::MathConstants<double>::twoPi * f / sampleRate);
    const auto cw = (double) ExactMath::cos (w);
    const auto twoSqrtAAlpha = std::sqrt (A) * (double) ExactMath::sin (w) / 0.707;

    // High shelf: lows pass at unit gain and the highs approach gainDb, since A is the square root
    // of the linear gain.
    const auto b0 = A * ((A + 1.0) + (A - 1.0) * cw + twoSqrtAAlpha);
    const auto b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
    const auto b2 = A * ((A + 1.0) + (A - 1.0) * cw - twoSqrtAAlpha);
    const auto a0 = (A + 1.0) - (A - 1.0) * cw + twoSqrtAAlpha;
    const auto a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
    const auto a2 = (A + 1.0) - (A - 1.0) * cw - twoSqrtAAlpha;

    // Divided by a0, which is then 1 and left out; the order is the one in which JUCE keeps its
    // raw second-order coefficients.
    const float designed[] = { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };

    // From one design to the next in a straight line over glideSamples samples.
    toneGlide.start (designed, glideSamples);
    setToneCoefficients();
}

void WeaveEnsemble::setToneCoefficients() noexcept
{
    // In place: the filters keep their state and nothing is allocated.
    for (auto* filter : { &toneL, &toneR })
        toneGlide.write (filter->coefficients->getRawCoefficients());
}
} // namespace weavereference

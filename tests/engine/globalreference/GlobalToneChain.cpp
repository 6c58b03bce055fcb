/*
 * Applies the global tone controls to the wet signal in place and then mixes it with the dry
 * signal. After prepare, each block calls setBlockTargets, which reads the parameters into ramps,
 * and then process, which runs depth shelf, tilt, side fill and width, vintage stage, saturation,
 * the two cut filters and the mix in that order. The ramps advance per sample, while shelf and
 * peak designs are renewed only every 8 or 16 samples and only after a large enough change. Filter
 * state, ramps and countdowns carry over between blocks.
 */
#include "tests/engine/globalreference/GlobalToneChain.h"
#include "engine/ExactMath.h"

#include <algorithm>
#include <cmath>

#include "tests/engine/globalreference/CookbookBiquad.h"
#include "engine/ParameterRead.h"

using namespace vortane::engine;

namespace globalreference
{
namespace
{
constexpr float designQ = 0.7071f;
constexpr float depthShelfHz = 95.0f;
constexpr float tiltHz = 800.0f;
constexpr float satPeakHz = 1500.0f;
constexpr float filterResonance = 0.707f;
constexpr float minCutoff = 10.0f;
constexpr float maxCutoff = 20000.0f;

float roundHalfAway (float x) noexcept
{
    return std::round (x);   // std::round rounds halves away from zero
}
}

float GlobalToneChain::read (std::atomic<float>* source, float fallback) const noexcept
{
    return readParameter (source, fallback);
}

float GlobalToneChain::highPassCutoff (float rawValue) noexcept
{
    // Rounding comes first, so 9.4 becomes 9 and returns 0, which means off, while 9.5 becomes 10
    // and is on.
    const auto h = roundHalfAway (rawValue);
    return h < minCutoff ? 0.0f : std::min (h, maxCutoff);
}

float GlobalToneChain::lowPassCutoff (float rawValue) noexcept
{
    // 20001 means off. A raw 20000.4 rounds to 20000 and stays on, and values below 10 are raised
    // to 10.
    const auto l = roundHalfAway (rawValue);
    return l > maxCutoff ? 20001.0f : std::max (l, minCutoff);
}

void GlobalToneChain::setHighPassCutoff (float hz) noexcept
{
    const auto limited = std::max (std::min (hz, CookbookBiquad::limitCutoff (maxCutoff, maxCutoff, fs)), 0.001f);

    // The filters are touched only on a real change, which saves the tangent. The stored value has
    // to match what both filters hold.
    if (limited != hpfCutoffSet)
    {
        hpfCutoffSet = limited;
        hpfL.setCutoffFrequency (limited);
        hpfR.setCutoffFrequency (limited);
    }
}

void GlobalToneChain::setLowPassCutoff (float hz) noexcept
{
    const auto limited = std::max (std::min (hz, CookbookBiquad::limitCutoff (maxCutoff, maxCutoff, fs)), 0.001f);

    if (limited != lpfCutoffSet)
    {
        lpfCutoffSet = limited;
        lpfL.setCutoffFrequency (limited);
        lpfR.setCutoffFrequency (limited);
    }
}

//==============================================================================
void GlobalToneChain::prepare (double sampleRate, int blockSize, int shortDelaySize, float vintageLfoPhase)
{
    fs = std::max (1.0f, (float) sampleRate);

    // One-pole factors for 6 ms and 90 ms; at 48000 Hz they are about 0.9965 and 0.9998.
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
    // Targets for the tilt glides, kept apart from the coefficients the filters are using, so that
    // those can move towards them step by step.
    tiltLowDesign = CookbookBiquad::makeUnity();
    tiltHighDesign = CookbookBiquad::makeUnity();

    for (auto* f : { &tiltLowL, &tiltLowR })
        CookbookBiquad::lowShelf (*f->coefficients, wTilt, designQ, 1.0f);
    for (auto* f : { &tiltHighL, &tiltHighR })
        CookbookBiquad::highShelf (*f->coefficients, wTilt, designQ, 1.0f);
    for (auto* f : { &satPeakL, &satPeakR })
        CookbookBiquad::peaking (*f->coefficients, wSat, designQ, 1.0f);

    for (auto* f : { &depthShelfL, &depthShelfR, &tiltLowL, &tiltLowR, &tiltHighL, &tiltHighR, &satPeakL, &satPeakR })
        f->reset();

    // One channel per filter, because left and right have filters of their own; that is why
    // processFilters uses channel 0 on both sides.
    const juce::dsp::ProcessSpec monoSpec { (double) fs, (juce::uint32) std::max (1, blockSize), 1 };

    for (auto* f : { &hpfL, &hpfR, &lpfL, &lpfR })
    {
        f->prepare (monoSpec);
        f->setResonance (filterResonance);
    }

    hpfL.setType (TptFilter::Type::highpass);
    hpfR.setType (TptFilter::Type::highpass);
    lpfL.setType (TptFilter::Type::lowpass);
    lpfR.setType (TptFilter::Type::lowpass);

    // No limited cutoff can be -1, so the next two calls are sure to write to the filters.
    hpfCutoffSet = lpfCutoffSet = -1.0f;
    setHighPassCutoff (minCutoff);
    setLowPassCutoff (maxCutoff);

    // 999 lies far outside the clamped ranges, so the first comparison in each stage forces a
    // design. For the tilt it also marks that no design has been made yet.
    depthShelfDb = 999.0f;
    satPeakDb = 999.0f;
    tiltDb = 999.0f;
    tiltSampleRate = 0.0f;
    tiltInDirectForm = false;
    tiltCountdown = depthCountdown = satCountdown = 0;

    sideEnvelope = 0.0f;
    sideAllpass = 0.0f;

    for (auto* ramp : { &widthRamp, &mixRamp, &tiltRamp, &satRamp, &hpfFreqRamp, &lpfFreqRamp })
        ramp->setLength (sampleRate, 0.02);
    globalDepthRamp.setLength (sampleRate, 0.1);
    hpfOnRamp.setLength (sampleRate, 0.04);
    lpfOnRamp.setLength (sampleRate, 0.04);
    sideSign.setLength (sampleRate, 0.006);

    // The ramps snap to the current parameters, so the first block starts at its settings and does
    // not glide in from defaults.
    const auto h = highPassCutoff (read (params.hpf, 0.0f));
    const auto l = lowPassCutoff (read (params.lpf, 20001.0f));

    widthRamp.snap (read (params.width, 1.0f));
    mixRamp.snap (read (params.mix, 1.0f));
    tiltRamp.snap (read (params.tilt, 0.0f));
    globalDepthRamp.snap (read (params.depth, 0.0f));
    satRamp.snap (std::clamp (read (params.sat, 0.0f), 0.0f, 1.0f));
    // A filter that is off waits at its open end, 10 Hz for the high-pass and 20000 Hz for the
    // low-pass.
    hpfFreqRamp.snap (h > 0.0f ? h : minCutoff);
    lpfFreqRamp.snap (l < 20001.0f ? l : maxCutoff);
    hpfOnRamp.snap (h > 0.0f ? 1.0f : 0.0f);
    lpfOnRamp.snap (l < 20001.0f ? 1.0f : 0.0f);
    sideSign.snap (1.0f);

    setHighPassCutoff (std::clamp (hpfFreqRamp.getCurrentValue(), minCutoff, maxCutoff));
    setLowPassCutoff (std::clamp (lpfFreqRamp.getCurrentValue(), minCutoff, maxCutoff));

    widthTerm = std::clamp (widthRamp.getCurrentValue(), 0.0f, 1.0f);
    // Makes the first stereo block jump to its width term and not ramp from a stale one.
    sideWidthPrimed = false;
    // The two values belong together: a saturation of 0 has a trim of 0 dB, a factor of 1.
    lastSat = 0.0f;
    lastSatTrim = 1.0f;
}

void GlobalToneChain::reset (float vintageLfoPhase) noexcept
{
    // The shelves' own states are cleared below, so processing has to return to them; left in
    // direct form, the old histories would still sound. Apart from sideSign, the chain's own ramps
    // and the designs are kept.
    tiltInDirectForm = false;

    sideEnvelope = 0.0f;
    sideAllpass = 0.0f;
    sideSign.snap (1.0f);

    tiltCountdown = depthCountdown = satCountdown = 0;

    vintage.reset (vintageLfoPhase);

    for (auto* f : { &depthShelfL, &depthShelfR, &tiltLowL, &tiltLowR, &tiltHighL, &tiltHighR, &satPeakL, &satPeakR })
        f->reset();

    for (auto* f : { &hpfL, &hpfR, &lpfL, &lpfR })
        f->reset();
}

//==============================================================================
void GlobalToneChain::setBlockTargets (bool isMono) noexcept
{
    // Mono folds the width to 0 through the ramp, without a jump.
    widthRamp.retarget (isMono ? 0.0f : read (params.width, 1.0f));
    mixRamp.retarget (read (params.mix, 1.0f));
    tiltRamp.retarget (read (params.tilt, 0.0f));
    globalDepthRamp.retarget (read (params.depth, 0.0f));
    satRamp.retarget (std::clamp (read (params.sat, 0.0f), 0.0f, 1.0f));

    // The frequency is retargeted only while the filter is on. When it is switched off it keeps
    // its last cutoff and hpfOnRamp fades it out, so no sweep is heard; the low-pass does the
    // same.
    const auto h = highPassCutoff (read (params.hpf, 0.0f));
    if (h > 0.0f)
        hpfFreqRamp.retarget (h);

    const auto l = lowPassCutoff (read (params.lpf, 20001.0f));
    if (l < 20001.0f)
        lpfFreqRamp.retarget (l);

    hpfOnRamp.retarget (h > 0.0f ? 1.0f : 0.0f);
    lpfOnRamp.retarget (l < 20001.0f ? 1.0f : 0.0f);

    if (isMono)
        widthTerm = 0.0f;
    else
        widthTerm = std::clamp (read (params.width, widthRamp.getCurrentValue()), 0.0f, 1.0f);
}

// wet is changed in place. out has to hold the dry signal on entry and holds the mix on return,
// for at most two channels. With one channel R is null and the side and width steps are left out.
void GlobalToneChain::process (float* const* wet, float* const* out, int channels, int numSamples,
                               float meanVoiceDepth, float maxOrvel) noexcept
{
    if (numSamples < 1 || channels < 1)
        return;

    auto* L = wet[0];
    auto* R = channels >= 2 ? wet[1] : nullptr;

    processDepth (L, R, numSamples);
    processTilt (L, R, numSamples);

    if (R != nullptr)
    {
        if (sideWidthPrimed)
        {
            sideWidth.start (widthTerm, numSamples);
        }
        else
        {
            sideWidth.snap (widthTerm);
            sideWidthPrimed = true;
        }

        processSide (L, R, numSamples);
        processWidth (L, R, numSamples);
    }
    else
    {
        // Keeps the width ramp in time in mono, as its value is used below.
        widthRamp.skip (numSamples);
    }

    VintageStage::Load load;
    load.meanVoiceDepth = meanVoiceDepth;
    load.maxOrvel = maxOrvel;
    // Read after the ramp has advanced, so the vintage stage gets the width at the end of this
    // block.
    load.width = widthRamp.getCurrentValue();
    vintage.process (L, R, numSamples, read (params.vintage, 0.0f) > 0.5f, load);

    processSaturation (L, R, numSamples);
    processFilters (L, R, numSamples);
    processMix (wet, out, std::min (channels, 2), numSamples);
}

//==============================================================================
void GlobalToneChain::processDepth (float* L, float* R, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto g = globalDepthRamp.next();

        // The value is tested before it is lowered: at 0 the first sample triggers, and after
        // being set to 16 the next trigger comes 16 samples later, also across block borders.
        if (depthCountdown-- <= 1)
        {
            depthCountdown = 16;
            const auto gdb = std::clamp (g, -12.0f, 12.0f);

            // Compared with the last designed gain and not the last ramp value, so slow moves add
            // up until they pass 0.05 dB.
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
    // A block that starts with the coefficients moving (or still in direct form) runs the shelves
    // in direct form I (x1, x2, y1, y2), entered from and left to the transposed form II with
    // histories that give the same next samples; the first design is taken in form II.
    Filter* shelves[4] = { &tiltLowL, &tiltLowR, &tiltHighL, &tiltHighR };
    // True when nothing can move the coefficients: the ramp is still, the rate matches, both
    // glides have ended and the target lies within 0.01 dB of the current design.
    const auto atRest = [this]
    {
        return ! tiltRamp.isSmoothing() && ! (std::abs (fs - tiltSampleRate) > 0.5f)
            && ! tiltLowGlide.isMoving() && ! tiltHighGlide.isMoving()
            && ! (std::abs (std::clamp (tiltRamp.getTargetValue(), -12.0f, 12.0f) - tiltDb) > 0.01f);
    };

    // Decided once for the whole block, so a single sample loop never mixes the two forms. Once in
    // direct form, a block stays in it even at rest and leaves only at its end.
    const auto direct = ! (atRest() && ! tiltInDirectForm) && tiltDb != 999.0f && ! (std::abs (fs - tiltSampleRate) > 0.5f);

    if (direct && ! tiltInDirectForm)
    {
        for (int f = 0; f < 4; ++f)
        {
            const auto* c = shelves[f]->coefficients->getRawCoefficients();
            const auto state = shelves[f]->getState();
            auto& h = tiltDirect[f];
            // With the past inputs taken as 0, two past outputs can hold the whole state. For c[3]
            // = -1.6, c[4] = 0.8 and a state of 0.1 and 0.2, y1 is -0.25 and y2 is -0.625; the
            // feedback terms then give 0.4 less than 0.5, which is 0.1 again. c[4] may not be 0.
            h.x1 = h.x2 = 0.0f;
            h.y1 = -state[1] / c[4];
            h.y2 = -(state[0] + c[3] * h.y1) / c[4];
        }

        tiltInDirectForm = true;
    }

    const auto shelf = [] (Filter& filter, DirectForm& h, float x)
    {
        const auto* c = filter.coefficients->getRawCoefficients();
        // The histories are plain past inputs and outputs and do not depend on the coefficients,
        // so these may change between samples.
        const auto y = c[0] * x + c[1] * h.x1 + c[2] * h.x2 - c[3] * h.y1 - c[4] * h.y2;
        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = y;
        return y;
    };

    for (int i = 0; i < n; ++i)
    {
        const auto t = tiltRamp.next();
        const auto rateChanged = std::abs (fs - tiltSampleRate) > 0.5f;

        // Every 8 samples, the same length as a glide, so one glide ends as the next design is
        // due.
        if (tiltCountdown-- < 2 || rateChanged)
        {
            tiltCountdown = 8;
            const auto tdb = std::clamp (t, -12.0f, 12.0f);

            if (std::abs (tdb - tiltDb) > 0.01f || rateChanged)
            {
                // The new design, reached in a straight line over the 8 samples until the next
                // one (at once for the first design and a new rate).
                const auto w = CookbookBiquad::omega (tiltHz, fs);
                // The low shelf gets the opposite sign: a tilt of 6 dB lowers the bass by 6 dB and
                // raises the treble by 6 dB.
                CookbookBiquad::lowShelf (*tiltLowDesign, w, designQ, CookbookBiquad::amplitudeForDb (-tdb));
                CookbookBiquad::highShelf (*tiltHighDesign, w, designQ, CookbookBiquad::amplitudeForDb (tdb));
                const auto glide = tiltDb == 999.0f || rateChanged ? 0 : 8;
                tiltLowGlide.start (tiltLowDesign->getRawCoefficients(), glide);
                tiltHighGlide.start (tiltHighDesign->getRawCoefficients(), glide);

                if (glide == 0)
                    writeTilt();

                tiltDb = tdb;
                tiltSampleRate = fs;
            }
        }

        if (tiltLowGlide.isMoving() || tiltHighGlide.isMoving())
        {
            tiltLowGlide.next();
            tiltHighGlide.next();
            writeTilt();
        }

        if (direct)
        {
            // The histories follow the order of the shelves array: 0 and 1 are the low shelves, 2
            // and 3 the high ones, left before right.
            L[i] = shelf (tiltHighL, tiltDirect[2], shelf (tiltLowL, tiltDirect[0], L[i]));
            if (R != nullptr)
                R[i] = shelf (tiltHighR, tiltDirect[3], shelf (tiltLowR, tiltDirect[1], R[i]));
        }
        else
        {
            L[i] = tiltHighL.processSample (tiltLowL.processSample (L[i]));
            if (R != nullptr)
                R[i] = tiltHighR.processSample (tiltLowR.processSample (R[i]));
        }
    }

    if (tiltInDirectForm && atRest())
    {
        for (int f = 0; f < 4; ++f)
        {
            const auto* c = shelves[f]->coefficients->getRawCoefficients();
            const auto& h = tiltDirect[f];
            // The reverse of the entry step: the first value is what the next output adds to c[0]
            // * x, the second is what the output after it still needs from this history.
            shelves[f]->setState (c[1] * h.x1 - c[3] * h.y1 + (c[2] * h.x2 - c[4] * h.y2), c[2] * h.x1 - c[4] * h.y1);
        }

        tiltInDirectForm = false;
    }
}

void GlobalToneChain::writeTilt() noexcept
{
    tiltLowGlide.write (tiltLowL.coefficients->getRawCoefficients());
    tiltLowGlide.write (tiltLowR.coefficients->getRawCoefficients());
    tiltHighGlide.write (tiltHighL.coefficients->getRawCoefficients());
    tiltHighGlide.write (tiltHighR.coefficients->getRawCoefficients());
}

// Adds a little side signal, made from the mid, where the input is nearly mono. The amount follows
// how far the side falls short of a small share of the mid, and the sum of left and right is
// unchanged.
void GlobalToneChain::processSide (float* L, float* R, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The share runs from 0.012 at width 0 to 0.03 at width 1.
        const auto k = 0.012f + 0.018f * sideWidth.next();
        const auto s = (L[i] - R[i]) * 0.5f;
        const auto m = (L[i] + R[i]) * 0.5f;

        // A side close to zero has no useful sign, so the last one is kept.
        if (std::abs (s) > 1.0e-7f)
            sideSign.retarget (s >= 0.0f ? 1.0f : -1.0f);

        // With a mid of 0.5 and a share of 0.03 the goal is 0.015; a side of 0.005 leaves 0.01 to
        // fill, and a side of 0.015 or more leaves nothing.
        const auto d = std::max (0.0f, std::abs (m) * k - std::abs (s));
        const auto c = d > sideEnvelope ? sideAttack : sideRelease;
        sideEnvelope = d + c * (sideEnvelope - d);

        // A first-order allpass: it shifts the phase of the mid but keeps its level, so the fill
        // is not a plain copy of the mid.
        const auto a = sideAllpass - 0.5f * m;
        sideAllpass = m + 0.5f * a;

        const auto sigma = sideSign.next();
        // tanh stays within 1, so the envelope bounds the fill. The ramped sign passes through 0
        // when the side flips, which avoids a step.
        const auto g = ExactMath::tanh (2.0f * a) * sideEnvelope * sigma;

        L[i] = m + s + g;
        R[i] = m - s - g;
    }
}

void GlobalToneChain::processWidth (float* L, float* R, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto w = widthRamp.next();
        const auto m = (L[i] + R[i]) * 0.5f;
        // Only the side is scaled. Left 0.6 and right 0.2 at width 0.5 give a mid of 0.4 and a
        // side of 0.1, so 0.5 and 0.3.
        const auto side = (L[i] - R[i]) * 0.5f * w;
        L[i] = m + side;
        R[i] = m - side;
    }
}

void GlobalToneChain::processSaturation (float* L, float* R, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto s = std::clamp (satRamp.next(), 0.0f, 1.0f);

        // The trim is worked out only when the amount changes. It falls to -11 dB at full
        // saturation, a factor of about 0.28, to offset the added drive.
        if (s != lastSat)
        {
            lastSat = s;
            lastSatTrim = ExactMath::decibelsToGain (-11.0f * s);
        }

        const auto trim = lastSatTrim;

        // Below this the peak filters do not run and keep their state and countdown; the trim
        // still applies, so the level does not jump at the limit.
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

            // At an amount of 0.5 the drive is 6, the peak 2.5 dB and the trim -5.5 dB, and the
            // output is half clean and half driven.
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

void GlobalToneChain::processFilters (float* L, float* R, int n) noexcept
{
    // Taken before the loop, because a ramp may end within the block. Its last value then still
    // reaches the filter, and repeated values cost only a comparison.
    const auto highMoving = hpfFreqRamp.isSmoothing();
    const auto lowMoving = lpfFreqRamp.isSmoothing();

    if (! highMoving)
        setHighPassCutoff (std::clamp (hpfFreqRamp.getCurrentValue(), minCutoff, maxCutoff));
    if (! lowMoving)
        setLowPassCutoff (std::clamp (lpfFreqRamp.getCurrentValue(), minCutoff, maxCutoff));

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

        {
            const auto x = L[i];
            // The filter runs even when oh is 0, so its state follows the signal and it can fade
            // in without a start-up jolt. The high-pass result feeds the low-pass.
            const auto x1 = x + oh * (hpfL.processSample (0, x) - x);
            L[i] = x1 + ol * (lpfL.processSample (0, x1) - x1);
        }

        if (R != nullptr)
        {
            const auto x = R[i];
            const auto x1 = x + oh * (hpfR.processSample (0, x) - x);
            R[i] = x1 + ol * (lpfR.processSample (0, x1) - x1);
        }
    }
}

void GlobalToneChain::processMix (float* const* wet, float* const* out, int channels, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // One mix value serves all channels of a sample, so left and right stay in step.
        const auto m = std::clamp (mixRamp.next(), 0.0f, 1.0f);

        for (int c = 0; c < channels; ++c)
            out[c][i] = wet[c][i] * m + out[c][i] * (1.0f - m);
    }
}
} // namespace globalreference

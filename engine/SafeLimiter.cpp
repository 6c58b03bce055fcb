// The safe limiter (see the header).

#include "engine/SafeLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif
#include "engine/ExactMath.h"
#include "engine/EngineTarget.h"

// Keeps peaks at a ceiling with one gain shared by up to two channels, which falls at once and
// recovers exponentially. beginBlock sets the ramp targets for a block, then finishBlock takes one
// of three paths: nothing but bookkeeping when the limiter is faded out, a single gain when the
// ramps are settled and no peak passes the ceiling, or the per-sample loop in run. All of them
// work on the same gain and ramps, and the single-gain path must match run, so a change to the
// formula in one has to be made in the other.
VORTANE_TARGET_BEGIN

namespace
{
/** std::max (peak, |x|) over a run; NaN never wins, as with std::max. */
float raisePeak (float peak, const float* x, int numSamples) noexcept
{
    int i = 0;

   #if defined (__SSE2__)
    if (numSamples >= 8)
    {
        // max is exact, so the order of the comparisons does not matter.
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto lanes = _mm_set1_ps (peak);

        // maxps returns its second operand when either is NaN, so lanes must stay second: a NaN
        // sample then leaves the running peak alone.
        for (; i + 4 <= numSamples; i += 4)
            lanes = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i), magnitude), lanes);

        alignas (16) float parts[4];
        _mm_store_ps (parts, lanes);

        for (auto part : parts)
            peak = std::max (peak, part);
    }
   #endif

    // Takes what the lanes left over, 2 of 10 samples, or a whole run shorter than 8.
    for (; i < numSamples; ++i)
        peak = std::max (peak, std::abs (x[i]));

    return peak;
}

void raisePeaks (float* peaks, const float* const* channels, int numUsed, int numSamples) noexcept
{
    // Peaks are raised, not replaced, so a caller can gather them over several blocks.
    if (peaks != nullptr)
        for (int c = 0; c < numUsed; ++c)
            peaks[c] = raisePeak (peaks[c], channels[c], numSamples);
}

/** x + 0 for every sample: what the limiter makes of a sample at gain and enable 1. */
void addZero (float* x, int numSamples) noexcept
{
    // The addition turns -0 into +0. Left out, the stored bits could differ from those of the
    // per-sample loop.
    int s = 0;

   #if defined (__SSE2__)
    for (const auto zero = _mm_setzero_ps(); s + 4 <= numSamples; s += 4)
        _mm_storeu_ps (x + s, _mm_add_ps (_mm_loadu_ps (x + s), zero));
   #endif

    for (; s < numSamples; ++s)
        x[s] = x[s] + 0.0f;
}
}

int SafeLimiter::modeFromParameter (float value) noexcept
{
    // Tested before the cast, as converting a NaN to int is undefined. An infinite value also
    // means off, not the nearest mode.
    if (! std::isfinite (value))
        return off;

    // The inner clamp brings the value into int range before the cast, the outer one into the
    // modes: 1.9 gives 1, and 7 becomes 3, then 2.
    return std::clamp ((int) std::trunc (std::clamp (value, -1.0f, 3.0f)), (int) off, (int) aggro);
}

float SafeLimiter::releaseCoefficient (int mode, float sampleRate) noexcept
{
    // Every mode but aggro, off included, takes the safe time. At 48000 the coefficient is exp (-1
    // / 24000), about 0.99996, against exp (-1 / 480), about 0.9979, for aggro.
    const auto seconds = mode == aggro ? releaseSecondsAggro : releaseSecondsSafe;
    return ExactMath::exp (-1.0f / (seconds * std::max (1.0f, sampleRate)));
}

void SafeLimiter::prepare (double sampleRate, int mode) noexcept
{
    enableRamp.setLength (sampleRate, 0.023);
    releaseCoefRamp.setLength (sampleRate, 0.023);

    lastMode = mode;
    lastSampleRate = (float) sampleRate;

    releaseCoefRamp.snap (releaseCoefficient (mode, (float) sampleRate));
    enableRamp.snap (mode != off ? 1.0f : 0.0f);
    gain = 1.0f;
    // Forces the next beginBlock through the full check instead of its shortcut.
    restingMode = noMode;
}

bool SafeLimiter::beginMovedBlock (int mode, float sampleRate) noexcept
{
    enableRamp.retarget (mode != off ? 1.0f : 0.0f);

    // A rate within 0.5 of the last accepted one changes nothing, and lastSampleRate keeps its
    // value, so small drifts add up until they pass the limit.
    if (mode != lastMode || std::abs (sampleRate - lastSampleRate) > 0.5f)
    {
        releaseCoefRamp.retarget (releaseCoefficient (mode, sampleRate));
        lastMode = mode;
        lastSampleRate = sampleRate;
    }

    // Off can't pass this test, because its enable target is 0.
    const auto atRest = gain == 1.0f && enableRamp.getTargetValue() == 1.0f && ! enableRamp.isSmoothing()
                     && ! releaseCoefRamp.isSmoothing() && atReleaseFixedPoint();

    // Only a block through the limiter, a reset or a preparation moves what decided it.
    restingMode = atRest ? mode : noMode;
    return atRest;
}

float SafeLimiter::process (float* const* channels, int numChannels, int numSamples, int mode, float sampleRate,
                           float* peaks) noexcept
{
    beginBlock (mode, sampleRate);
    return finishBlock (channels, numChannels, numSamples, nullptr, false, peaks);
}

float SafeLimiter::processMeasured (float* const* channels, int numChannels, int numSamples, const float* blockPeaks,
                                    bool addedZero, float* peaks) noexcept
{
    // The caller has already run beginBlock for this block; without it the ramps would still head
    // for the targets of an earlier one.
    return finishBlock (channels, numChannels, numSamples, blockPeaks, addedZero, peaks);
}

float SafeLimiter::finishBlock (float* const* channels, int numChannels, int numSamples, const float* measuredPeaks,
                                bool addedZero, float* peaks) noexcept
{
    const auto samples = std::max (0, numSamples);
    const auto numUsed = std::clamp (numChannels, 0, 2);
    // The paths below may move the gain or the ramps, so the next beginBlock has to test for rest
    // again.
    restingMode = noMode;

    // Both values must be idle: a fade-in starts with its current value at 0 and a fade-out has
    // its target at 0, yet both need the loop. Here the samples stay untouched, and a gain of 1
    // means a later fade-in starts without old reduction.
    if (enableRamp.getCurrentValue() <= idleThreshold && enableRamp.getTargetValue() <= idleThreshold)
    {
        enableRamp.skip (samples);
        releaseCoefRamp.skip (samples);
        gain = 1.0f;

        if (measuredPeaks == nullptr)
            raisePeaks (peaks, channels, numUsed, samples);
        else if (peaks != nullptr)
            for (int c = 0; c < numUsed; ++c)
                peaks[c] = std::max (peaks[c], measuredPeaks[c]);

        return 1.0f;
    }

    float blockPeaks[2];

    // The ramps are tested first because the single-gain path reads only their targets, which hold
    // for the block only once they are settled.
    if (! enableRamp.isSmoothing() && ! releaseCoefRamp.isSmoothing()
        && holdsSteady (channels, numUsed, samples, measuredPeaks, blockPeaks))
        return applySteadyGain (channels, numUsed, samples, blockPeaks, addedZero, peaks);

    const auto minGain = numUsed == 2 ? run<2> (channels, samples)
                                      : (numUsed == 1 ? run<1> (channels, samples) : run<0> (channels, samples));
    // Measured again, since run has changed the samples and measuredPeaks describes its input.
    raisePeaks (peaks, channels, numUsed, samples);
    return minGain;
}

bool SafeLimiter::atReleaseFixedPoint() const noexcept
{
    // Repeats the gain step of run for a target of 1, so the two must stay alike. With k 0.5, a
    // gain of 0.5 would move to 0.75 and fails, while 1 stays 1 and passes.
    const auto k = releaseCoefRamp.getTargetValue();
    const auto next = 1.0f < gain ? 1.0f : 1.0f * (1.0f - k) + k * gain;
    return std::memcmp (&next, &gain, sizeof (float)) == 0;
}

bool SafeLimiter::holdsSteady (const float* const* channels, int numUsed, int numSamples, const float* measuredPeaks,
                               float* blockPeaks) const noexcept
{
    // With no peak above the ceiling the target gain is 1 throughout; if one release step
    // from the present gain gives the same gain bit for bit, every step of the block does.
    if (! atReleaseFixedPoint())
        return false;

    // A NaN is never over the ceiling, and never the peak.
    for (int c = 0; c < numUsed; ++c)
    {
        blockPeaks[c] = measuredPeaks != nullptr ? measuredPeaks[c] : raisePeak (0.0f, channels[c], numSamples);

        if (blockPeaks[c] > ceiling)
            return false;
    }

    return true;
}

float SafeLimiter::applySteadyGain (float* const* channels, int numUsed, int numSamples, const float* blockPeaks,
                                    bool addedZero, float* peaks) noexcept
{
    const auto e = enableRamp.getTargetValue();
    // The gain may differ from 1 here: rounding can stall the release just short of it, where a
    // further step changes nothing.
    const auto g = gain;

    if (g == 1.0f && e == 1.0f)
    {
        // x + 1 * (clamp (1 * x) - x) is x + 0 within the ceiling, NaN included; |x + 0| is |x|.
        for (int c = 0; c < numUsed; ++c)
        {
            if (! addedZero)
                addZero (channels[c], numSamples);

            if (peaks != nullptr)
                peaks[c] = std::max (peaks[c], blockPeaks[c]);
        }

        return std::min (1.0f, 1.0f + e * (g - 1.0f));
    }

    for (int c = 0; c < numUsed; ++c)
    {
        auto* x = channels[c];
        int s = 0;

       #if defined (__SSE2__)
        // The scalar expression four at a time; std::clamp's comparisons and NaN handling are kept.
        const auto vg = _mm_set1_ps (g), ve = _mm_set1_ps (e);
        // The bounds go in as first operands below, so a NaN product passes through max and min as
        // it does through std::clamp.
        const auto lo = _mm_set1_ps (-clipLevel), hi = _mm_set1_ps (clipLevel);

        for (; s + 4 <= numSamples; s += 4)
        {
            const auto v = _mm_loadu_ps (x + s);
            const auto limited = _mm_min_ps (hi, _mm_max_ps (lo, _mm_mul_ps (vg, v)));
            _mm_storeu_ps (x + s, _mm_add_ps (v, _mm_mul_ps (ve, _mm_sub_ps (limited, v))));
        }
       #endif

        for (; s < numSamples; ++s)
            x[s] = x[s] + e * (std::clamp (g * x[s], -clipLevel, clipLevel) - x[s]);
    }

    raisePeaks (peaks, channels, numUsed, numSamples);
    return std::min (1.0f, 1.0f + e * (g - 1.0f));
}

template <int numUsed>
float SafeLimiter::run (float* const* channels, int numSamples) noexcept
{
    auto minGain = 1.0f;
    auto g = gain;

    for (int s = 0; s < numSamples; ++s)
    {
        // Both ramps advance once per sample whatever the channel count; with no channels the gain
        // still releases towards 1.
        const auto e = enableRamp.next();
        const auto k = releaseCoefRamp.next();

        // The louder channel sets the gain for both, which keeps their balance.
        auto peak = 0.0f;
        for (int c = 0; c < numUsed; ++c)
            peak = std::max (peak, std::abs (channels[c][s]));

        // A peak of 2 gives about 0.4994, which brings that sample down to the ceiling.
        const auto targetGain = (peak > ceiling && peak > peakFloor) ? ceiling / peak : 1.0f;

        // Attack takes the lower gain in one step. Release mixes towards the target: from 0.5 with
        // target 1 and k 0.9, the gain becomes 0.1 + 0.45 = 0.55.
        if (targetGain < g)
            g = targetGain;
        else
            g = targetGain * (1.0f - k) + k * g;

        for (int c = 0; c < numUsed; ++c)
        {
            auto& x = channels[c][s];
            x = limitedBlend (x, std::clamp (g * x, -clipLevel, clipLevel), e);
        }

        // The effective gain counts the fade as well: e 0.5 with g 0.5 gives 0.75.
        minGain = std::min (minGain, 1.0f + e * (g - 1.0f));
    }

    // Carried into the next block, so a release continues across the boundary.
    gain = g;
    return minGain;
}

VORTANE_TARGET_END

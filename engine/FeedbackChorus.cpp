#include "engine/FeedbackChorus.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

FeedbackChorus::FeedbackChorus() noexcept
{
    update();
}

void FeedbackChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannelsPrepared = std::clamp ((int) spec.numChannels, 1, maxChannels);

    const auto oscillatorRate = static_cast<float> (sampleRate);
    baseIncrement = juce::MathConstants<float>::twoPi / oscillatorRate;
    frequency.reset (oscillatorRate, 0.05);

    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    totalSize = std::max (4, static_cast<int> (maxPossibleDelay) + 1);
    delayBuffer.setSize (numChannelsPrepared, totalSize, false, false, true);

    update();
    reset();
}

void FeedbackChorus::reset() noexcept
{
    lastOutput.fill (0.0f);
    position.fill (0);
    delayBuffer.clear();

    phase = 0.0f;
    frequency.reset (static_cast<double> (static_cast<float> (sampleRate)), 0.05);

    dryVolume.reset (sampleRate, 0.05);
    wetVolume.reset (sampleRate, 0.05);
    oscVolume.reset (sampleRate, 0.05);

    for (auto& volume : feedbackVolume)
        volume.reset (sampleRate, 0.05);
}

void FeedbackChorus::update() noexcept
{
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);

    const auto wet = juce::jlimit (0.0f, 1.0f, mix);
    dryVolume.setTargetValue (1.0f - wet);
    wetVolume.setTargetValue (wet);

    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

void FeedbackChorus::setRate (float newRateHz) noexcept
{
    rate = newRateHz;
    update();
}

void FeedbackChorus::setDepth (float newDepth) noexcept
{
    depth = newDepth;
    update();
}

void FeedbackChorus::setCentreDelay (float newDelayMs) noexcept
{
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void FeedbackChorus::setFeedback (float newFeedback) noexcept
{
    feedback = newFeedback;
    update();
}

void FeedbackChorus::setMix (float newMix) noexcept
{
    mix = newMix;
    update();
}

void FeedbackChorus::processChunk (float* const* channels, int numChannels, int offset, int numSamples) noexcept
{
    alignas (16) float values[chunkSize], angles[chunkSize], fractions[chunkSize];
    alignas (16) int wholes[chunkSize];

    // The oscillator: a serial phase, then the sines of the phases before each step.
    frequency.next (values, numSamples);
    auto p = phase;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto increment = baseIncrement * values[i];
        const auto last = p;
        auto next = last + increment;

        while (next >= juce::MathConstants<float>::twoPi)
            next -= juce::MathConstants<float>::twoPi;

        p = next;
        angles[i] = last - juce::MathConstants<float>::pi;
    }

    phase = p;

    for (int i = 0; i < numSamples; ++i)
        angles[i] = std::sin (angles[i]);

    oscVolume.next (values, numSamples);
    computeDelays (angles, values, wholes, fractions, numSamples);

    alignas (16) float wets[chunkSize], drys[chunkSize];
    wetVolume.next (wets, numSamples);
    dryVolume.next (drys, numSamples);

    const auto size = totalSize;

    for (int c = 0; c < numChannels; ++c)
    {
        feedbackVolume[(size_t) c].next (values, numSamples);

        auto* x = channels[c] + offset;
        auto* line = delayBuffer.getWritePointer (c);
        auto pos = position[(size_t) c];
        auto last = lastOutput[(size_t) c];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto input = x[i];
            line[pos] = input - last;

            auto index1 = pos + wholes[i];
            auto index2 = index1 + 1;

            if (index1 >= size)
                index1 -= size;

            if (index2 >= size)
                index2 -= size;

            const auto value1 = line[index1];
            const auto output = value1 + fractions[i] * (line[index2] - value1);

            pos = pos == 0 ? size - 1 : pos - 1;
            last = output * values[i];
            x[i] = output * wets[i] + input * drys[i];
        }

        position[(size_t) c] = pos;
        lastOutput[(size_t) c] = last;
    }
}

void FeedbackChorus::computeDelays (const float* sines, const float* volumes, int* wholes, float* fractions, int numSamples) const noexcept
{
    const auto centre = centreDelay;
    const auto fs = sampleRate;
    const auto longest = (float) (totalSize - 1);
    int i = 0;

   #if defined (__SSE2__)
    // Four at a time, with the scalar code's operations and its comparisons for the limits.
    const auto vModulation = _mm_set1_ps (maximumDelayModulation), vCentre = _mm_set1_ps (centre);
    const auto vOne = _mm_set1_ps (1.0f), vLongest = _mm_set1_ps (longest), vZero = _mm_setzero_ps();
    const auto vRate = _mm_set1_pd (fs), vThousand = _mm_set1_pd (1000.0);

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto lfo = _mm_mul_ps (_mm_loadu_ps (sines + i), _mm_loadu_ps (volumes + i));
        const auto raw = _mm_add_ps (_mm_mul_ps (vModulation, lfo), vCentre);
        const auto oneBelow = _mm_cmplt_ps (vOne, raw);
        const auto ms = _mm_or_ps (_mm_and_ps (oneBelow, raw), _mm_andnot_ps (oneBelow, vOne));

        const auto low = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (ms), vRate), vThousand);
        const auto high = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (ms, ms)), vRate), vThousand);
        const auto samples = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));

        const auto over = _mm_cmplt_ps (vLongest, samples);
        const auto upper = _mm_or_ps (_mm_and_ps (over, vLongest), _mm_andnot_ps (over, samples));
        const auto delay = _mm_andnot_ps (_mm_cmplt_ps (samples, vZero), upper);

        const auto whole = _mm_cvttps_epi32 (delay);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (wholes + i), whole);
        _mm_storeu_ps (fractions + i, _mm_sub_ps (delay, _mm_cvtepi32_ps (whole)));
    }
   #endif

    for (; i < numSamples; ++i)
    {
        const auto lfo = sines[i] * volumes[i];
        const auto ms = juce::jmax (1.0f, maximumDelayModulation * lfo + centre);
        const auto delay = juce::jlimit (0.0f, longest, static_cast<float> (ms * fs / 1000.0));

        // Not negative here, so truncation is the floor.
        const auto whole = static_cast<int> (delay);
        wholes[i] = whole;
        fractions[i] = delay - (float) whole;
    }
}

void FeedbackChorus::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto n = std::min (numChannels, numChannelsPrepared);

    if (n < 1 || numSamples < 1 || delayBuffer.getNumChannels() < n)
        return;

    for (int offset = 0; offset < numSamples; offset += chunkSize)
        processChunk (channels, n, offset, std::min (chunkSize, numSamples - offset));
}

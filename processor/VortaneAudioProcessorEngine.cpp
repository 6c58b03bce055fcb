// The audio engine's frame: preparation, reset and the block loop of VortaneAudioProcessor.
// Its sanitising and peak scans go four samples at a time, with the per-sample loop's results.
// The frame itself is plain code; the stages run through EngineDispatch, in the copy it chose.

#include "processor/VortaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#include "engine/ChorusVoice.h"
#include "engine/EngineDispatch.h"
#include "engine/FloatBits.h"
#include "engine/ParameterRead.h"

namespace EngineDispatch = vortane::engine::EngineDispatch;
using vortane::engine::bitsOf;
using vortane::engine::readParameter;

namespace
{
/** juce::approximatelyEqual for doubles, with the tolerances spelled out. */
bool tempoEquals (double a, double b) noexcept
{
    const auto diff = std::abs (a - b);
    return diff <= 2.2250738585072014e-308
        || diff <= 2.220446049250313e-16 * std::max (std::abs (a), std::abs (b));
}

/** Far above any real signal (+120 dBFS) and far below the levels at which the stages' sums
    overflow, so that no finite input can turn their state infinite. */
constexpr float inputLimit = 1.0e6f;

/** Replaces NaN and infinite samples by 0, so they never reach a filter or feedback state;
    with limit, also holds the others within +-inputLimit (the engine's input, never the
    bypass's). Both channels (right may be null) in one pass, each sample as on its own. */
template <bool limit>
void sanitise (float* left, float* right, int numSamples) noexcept
{
    const auto one = [] (float x) { return ! std::isfinite (x) ? 0.0f : (limit ? std::clamp (x, -inputLimit, inputLimit) : x); };
    int i = 0;

   #if defined (__SSE2__)
    // Finite means |x| <= the largest float; NaN fails the comparison.
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const auto high = _mm_set1_ps (inputLimit), low = _mm_set1_ps (-inputLimit);

    const auto four = [&] (float* x)
    {
        const auto v = _mm_loadu_ps (x);
        const auto finite = _mm_and_ps (v, _mm_cmple_ps (_mm_and_ps (v, magnitude), largest));
        _mm_storeu_ps (x, limit ? _mm_min_ps (_mm_max_ps (finite, low), high) : finite);
    };

    if (right != nullptr)
        for (; i + 4 <= numSamples; i += 4)
        {
            four (left + i);
            four (right + i);
        }
    else
        for (; i + 4 <= numSamples; i += 4)
            four (left + i);
   #endif

    for (; i < numSamples; ++i)
    {
        left[i] = one (left[i]);
        if (right != nullptr)
            right[i] = one (right[i]);
    }
}

/** What juce::ScopedNoDenormals does (flush-to-zero and denormals-are-zero while it lives),
    inline: no call in and out of the framework for each block. */
#if defined (__SSE2__)
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() noexcept   { _mm_setcsr (saved | 0x8040u); }
    ~ScopedFlushToZero() noexcept  { _mm_setcsr (saved); }

    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

private:
    const unsigned int saved = _mm_getcsr();
};
#else
using ScopedFlushToZero = juce::ScopedNoDenormals;
#endif

float peakToDb (float peak) noexcept
{
    return peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f;
}

float reductionToDb (float minGain) noexcept
{
    // No reduction is 0 dB (the logarithm of 1 is +0), so the usual block needs no logarithm.
    if (minGain >= 1.0f)
        return 0.0f;

    const auto x = minGain < 1.0e-6f ? 1.0e-6f : std::min (minGain, 1.0f);
    return std::max (20.0f * std::log10 (x), -120.0f);
}
}

//==============================================================================
bool VortaneAudioProcessor::isBypassRequested() const noexcept
{
    return hostBypassed.load (std::memory_order_relaxed)
        || readParameter (globalParameterPointers[gBypass], 0.0f) > 0.5f;
}

void VortaneAudioProcessor::prepareFrame (double sampleRate, int samplesPerBlock)
{
    const auto rate = std::isfinite (sampleRate) ? std::max (1.0, sampleRate) : 44100.0;

    const auto inputLayout = getBusCount (true) > 0 ? getChannelLayoutOfBus (true, 0) : juce::AudioChannelSet::disabled();
    const auto outputLayout = getBusCount (false) > 0 ? getChannelLayoutOfBus (false, 0) : juce::AudioChannelSet::disabled();
    isMono.store (getBusCount (true) > 0
                  && inputLayout == juce::AudioChannelSet::mono()
                  && outputLayout == juce::AudioChannelSet::mono());

    bypassRamp.setLength (rate, 0.02);
    bypassRamp.snap (isBypassRequested() ? 0.0f : 1.0f);
    frameAtRest = false;

    subBlockSize = std::max (1, samplesPerBlock);
    const auto channels = getTotalNumOutputChannels() >= 2 ? 2 : 1;

    prepareScratch (channels);

    setLatencySamples (0);

    limiterModeValue = readParameter (globalParameterPointers[gLimiterMode], 0.0f);
    limiterMode = SafeLimiter::modeFromParameter (limiterModeValue);

    EngineDispatch::select();
    engine.prepare (rate, subBlockSize, limiterMode);
}

//==============================================================================
void VortaneAudioProcessor::resetFrame() noexcept
{
    frameAtRest = false;
    safeLimiter.reset();
    outputStage.reset();
    engine.reset();
}

//==============================================================================
void VortaneAudioProcessor::readHostPosition() noexcept
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm != hostBpm && std::isfinite (*bpm) && *bpm > 0.0
                                              && ! tempoEquals (*bpm, hostBpm))
        engine.setHostTempo (*bpm);

    const auto playing = position->getIsPlaying();

    if (playing && ! wasPlaying)
        engine.transportStarted();

    wasPlaying = playing;
}

int VortaneAudioProcessor::readLimiterMode() noexcept
{
    // readParameter gives finite values only, so equal values have equal modes.
    if (const auto value = readParameter (globalParameterPointers[gLimiterMode], 0.0f); ! (value == limiterModeValue))
    {
        limiterModeValue = value;
        limiterMode = SafeLimiter::modeFromParameter (value);
    }

    return limiterMode;
}

/** processFrame in an arena of the shared pool, held for the call, or in the instance's own scratch
    when every arena is held by another thread. Flattened: the block paths' steps in this file
    (sanitising, host position, engine, meters) are inlined into it, so a block makes no call
    for them. */
#if defined (__GNUC__)
__attribute__ ((flatten))
#endif
void VortaneAudioProcessor::processFrameInScratch (juce::AudioBuffer<float>& buffer) noexcept
{
    const ScratchPool::Claim scratch (*scratchPool, frameScratchFloats);

    // The buffers still refer to the arena of the call before when it is the same one.
    if (scratch.data() != claimedScratch)
        useFrameScratch (scratch.data());

    processFrame (buffer);
}

void VortaneAudioProcessor::processFrame (juce::AudioBuffer<float>& buffer) noexcept
{
    const ScopedFlushToZero noDenormals;

    const auto N = buffer.getNumSamples();
    const auto C = buffer.getNumChannels();

    // The usual block after a usual one: stereo in and out, one sub-block, no bypass.
    if (frameAtRest && C == 2 && N >= 1 && N <= subBlockSize && getTotalNumInputChannels() == 2
        && getTotalNumOutputChannels() == 2 && ! isBypassRequested())
        processUsualBlock (buffer.getArrayOfWritePointers(), N);
    else
        processAnyBlock (buffer, N, C);
}

void VortaneAudioProcessor::processUsualBlock (float* const* block, int N) noexcept
{
    // What processAnyBlock does with two channels of N samples in and out, the bypass ramp
    // settled fully off and no bypass requested: isMono stays false, the ramp stays as it is,
    // and the limiter takes the peaks.
    sanitise<true> (block[0], block[1], N);

    readHostPosition();

    outputStage.beginBlock (readParameter (globalParameterPointers[gLevel], 0.0f));
    const auto mode = readLimiterMode();

    float peaks[2] = { 0.0f, 0.0f };
    const auto minGain = engine.process (block, 2, N, mode, isMono.load (std::memory_order_relaxed), peaks);

    outputStage.endBlock (N);
    publishMeters (peaks, minGain);
}

void VortaneAudioProcessor::processAnyBlock (juce::AudioBuffer<float>& buffer, int N, int C) noexcept
{
    frameAtRest = false;

    if (N < 1 || C < 1)
        return;

    if (subBlockSize < 1)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    const auto inputs = getTotalNumInputChannels();
    const auto outputs = getTotalNumOutputChannels();

    isMono.store (inputs == 1 && outputs == 1, std::memory_order_relaxed);
    const auto monoToStereo = inputs == 1 && outputs >= 2 && C >= 2;
    const auto n = std::min (C, 2);

    bypassRamp.retarget (isBypassRequested() ? 0.0f : 1.0f);
    const auto needCopy = ! (! bypassRamp.isSmoothing()
                             && bypassRamp.getCurrentValue() >= 0.9999f
                             && bypassRamp.getTargetValue() >= 0.9999f);

    // Without the bypass, the input is held in the same pass; with it, after the dry copy.
    auto* right = n > 1 ? buffer.getWritePointer (1) : nullptr;

    if (needCopy)
        sanitise<false> (buffer.getWritePointer (0), right, N);
    else
        sanitise<true> (buffer.getWritePointer (0), right, N);

    readHostPosition();

    outputStage.beginBlock (readParameter (globalParameterPointers[gLevel], 0.0f));

    const auto mode = readLimiterMode();
    const auto bypassChannels = std::min (n, bypassBuffer.getNumChannels());

    auto minGain = 1.0f;
    float peaks[2] = { 0.0f, 0.0f };

    for (int offset = 0; offset < N; offset += subBlockSize)
    {
        const auto L = std::min (N - offset, subBlockSize);

        float* block[2] = { buffer.getWritePointer (0, offset), n > 1 ? buffer.getWritePointer (1, offset) : nullptr };

        if (L >= 1 && monoToStereo)
            juce::FloatVectorOperations::copy (block[1], block[0], L);

        for (int c = inputs; c < std::min (outputs, C); ++c)
            if (! (c == 1 && monoToStereo))
                juce::FloatVectorOperations::clear (buffer.getWritePointer (c, offset), L);

        if (needCopy)
        {
            for (int c = 0; c < bypassChannels; ++c)
                juce::FloatVectorOperations::copy (bypassBuffer.getWritePointer (c), block[c], L);

            sanitise<true> (block[0], block[1], L);
        }

        // Without the bypass the limiter's output is the output, and the limiter takes its peaks.
        minGain = std::min (minGain, engine.process (block, n, L, mode, isMono.load (std::memory_order_relaxed), needCopy ? nullptr : peaks));

        if (! needCopy)
            continue;

        // The bypass cross-fade, and the peaks of what it gives.
        for (int s = 0; s < L; ++s)
        {
            const auto b = bypassRamp.next();

            for (int c = 0; c < n; ++c)
            {
                auto y = block[c][s];

                if (c < bypassChannels)
                {
                    const auto d = bypassBuffer.getSample (c, s);
                    y = d + b * (y - d);
                    block[c][s] = y;
                }

                peaks[c] = std::max (peaks[c], std::abs (y));
            }
        }
    }

    outputStage.endBlock (N);
    if (! needCopy)
        bypassRamp.skip (N);

    if (C < 2)
        peaks[1] = peaks[0];

    publishMeters (peaks, minGain);

    // The next block may take the usual path when this one was stereo with the bypass at rest.
    frameAtRest = usualBlockPath && ! needCopy && C == 2 && inputs == 2 && outputs == 2
               && wetBuffer.getNumChannels() >= 2 && bypassBuffer.getNumChannels() >= 2;
}

void VortaneAudioProcessor::publishMeters (const float* peaks, float minGain) noexcept
{
    const auto reduction = reductionToDb (minGain);
    static_assert (std::tuple_size_v<decltype (limiterReductionDb)> == 4);
    limiterReductionDb[0].store (reduction, std::memory_order_relaxed);
    limiterReductionDb[1].store (reduction, std::memory_order_relaxed);
    limiterReductionDb[2].store (reduction, std::memory_order_relaxed);
    limiterReductionDb[3].store (reduction, std::memory_order_relaxed);

    // Channels with the same peak, bit for bit, share one logarithm (mono, or a centred signal).
    const auto left = peakToDb (peaks[0]);
    outputPeakDb[0].store (left, std::memory_order_relaxed);
    outputPeakDb[1].store (bitsOf (peaks[1]) == bitsOf (peaks[0]) ? left : peakToDb (peaks[1]), std::memory_order_relaxed);

    meterCounter.fetch_add (1);
}

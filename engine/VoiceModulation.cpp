// The voice's oscillator (see the class comment). Its four taps run side by side in the lanes of
// one register: a waveform cross-fade advances them one sample at a time, and a block on one
// settled waveform runs one pass over its samples, two at a time, taking both samples' sines at
// once. Both go through the same lane-wise steps below, which give every tap the floats of the
// plain per-tap formulas the tests keep as the reference.

#include "engine/VoiceModulation.h"
#include "engine/ExactFloor.h"
#include "engine/ExactMath.h"
#include "engine/LaneLoops.h"

#include <algorithm>
#include <cmath>

#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
    constexpr float twoPi = VoiceModulation::SineLanes::radiansPerTurn;

    constexpr std::array<std::array<float, VoiceModulation::numTaps>, VoiceModulation::numWaveforms> offsetTable {{
        { 0.0f, 0.5f,  0.25f, 0.75f },
        { 0.0f, 0.41f, 0.22f, 0.69f },
        { 0.0f, 0.37f, 0.61f, 0.83f },
        { 0.0f, 0.26f, 0.53f, 0.79f },
        { 0.0f, 0.34f, 0.57f, 0.88f },
    }};

    constexpr std::array<float, VoiceModulation::numWaveforms> smoothingSeconds { 0.003f, 0.0045f, 0.007f, 0.010f, 0.016f };

    constexpr double straight = 1.0, dotted = 1.5, triplet = 0.6666666666666666;

    // Quarter-note multiples and the dotted or triplet factor of each division.
    constexpr std::array<std::array<double, 2>, VoiceModulation::numDivisions> divisionTable {{
        { 0.0625, straight }, { 0.0625, dotted }, { 0.125, triplet }, { 0.125, straight }, { 0.125, dotted },
        { 0.25, triplet },    { 0.25, straight }, { 0.25, dotted },   { 0.5, triplet },    { 0.5, straight },
        { 0.5, dotted },      { 1.0, triplet },   { 1.0, straight },  { 1.0, dotted },     { 2.0, triplet },
        { 2.0, straight },    { 2.0, dotted },    { 4.0, straight },  { 8.0, straight },
    }};

    int waveformFromValue (float value) noexcept
    {
        if (! (value > 0.0f))
            return 0;

        return (int) std::min (4.0f, value);
    }

    float drawHeld (juce::Random& randomState) noexcept
    {
        return 2.0f * std::min (randomState.nextFloat(), 0.9999999f) - 1.0f;
    }
}

//==============================================================================
double VoiceModulation::divisionBeats (int index) noexcept
{
    const auto& entry = divisionTable[(size_t) std::clamp (index, 0, numDivisions - 1)];
    return entry[0] * entry[1];
}

int VoiceModulation::divisionIndex (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    const auto x = (double) value * 18.0;
    auto whole = std::floor (x);
    const auto diff = x - whole;

    if (diff > 0.5 || (diff == 0.5 && std::fmod (whole, 2.0) != 0.0))
        whole += 1.0;

    return (int) std::clamp (whole, 0.0, 18.0);
}

double VoiceModulation::nominalRate (bool synced, float value, double hostBpm) noexcept
{
    const auto c = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.5f;

    if (synced)
    {
        const auto beat = hostBpm > 0.0 ? 60.0 / hostBpm : 0.5;
        const auto period = beat * divisionBeats (divisionIndex (c));
        return period <= 0.001 ? 50.0 : 1.0 / period;
    }

    // 0.01 Hz at 0, 0.3 Hz at 0.5 and 50 Hz at 1, exponential between: 0.01 * (0.3 / 0.01)^(2x),
    // then 0.3 * (50 / 0.3)^(2x - 1), the ratios as the single-precision quotients.
    const auto x = std::max (0.0f, c);

    if (x <= 0.5f)
        return 0.01 * (double) ExactMath::exp (2.0f * x * 3.40119743f);   // ln 30.000002

    return 0.3 * (double) ExactMath::exp (2.0f * (x - 0.5f) * 5.11599588f);   // ln 166.66666
}

double VoiceModulation::detuneCents (float detune) noexcept
{
    const auto d = (double) (std::isfinite (detune) ? std::clamp (detune, 0.0f, 1.0f) : 0.0f);
    return (22.0 * d + 2.0) * (3.0 - 2.0 * d) * d * d;
}

float VoiceModulation::voiceRate (bool synced, float value, float detune, int voiceIndex, double hostBpm) noexcept
{
    auto rate = nominalRate (synced, value, hostBpm);

    if (detune > 0.0f)
    {
        const auto cents = detuneCents (detune);
        rate *= (double) ExactMath::exp ((float) (voiceIndex == 0 ? -cents : cents) * 5.77622675e-4f);   // 2^(cents / 1200)
    }

    if (! std::isfinite (rate))
        rate = 50.0;

    return (float) std::clamp (rate, 0.01, 50.0);
}

float VoiceModulation::polarity (int waveform, int tap) noexcept
{
    if (waveform == saw)
        return (tap == 1 || tap == 2) ? -1.0f : 1.0f;

    if (waveform == square)
        return (tap == 1 || tap == 3) ? -1.0f : 1.0f;

    return 1.0f;
}

float VoiceModulation::phaseOffset (int waveform, int tap, int voiceIndex) noexcept
{
    return wrapPhase (offsetTable[(size_t) waveform][(size_t) tap] + 0.137f * (float) voiceIndex);
}

//==============================================================================
void VoiceModulation::prepare (double newSampleRate, int newVoiceIndex, int waveform, juce::Random& randomState) noexcept
{
    sampleRate = std::max (1.0f, (float) newSampleRate);
    voiceIndex = newVoiceIndex != 0 ? 1 : 0;
    quadratureOffsets.fill (voiceIndex == 0 ? 0.25f : 0.75f);
    incrementRate = incrementSpread = -1.0f;
    restingSpread = std::numeric_limits<float>::quiet_NaN();

    for (int w = 0; w < numWaveforms; ++w)
    {
        lfoSmoothing[(size_t) w] = ExactMath::exp (-1.0f / (sampleRate * smoothingSeconds[(size_t) w]));
        smoothingLanes[(size_t) w].fill (lfoSmoothing[(size_t) w]);

        for (int k = 0; k < numTaps; ++k)
        {
            offsets[(size_t) w][(size_t) k] = phaseOffset (w, k, voiceIndex);
            polarities[(size_t) w][(size_t) k] = polarity (w, k);
        }
    }

    setAllWaveforms (std::clamp (waveform, 0, 4));
    waveformMorph.setLength (newSampleRate, 0.025);
    waveformMorph.snap (1.0f);
    lfoRate.setLength (newSampleRate, 0.09);

    LinearRamp lengthOf;
    lengthOf.setLength (newSampleRate, 0.025);
    rampLength = lengthOf.getLengthInSamples();

    restartTaps (randomState);
}

void VoiceModulation::reset (int waveform, juce::Random& randomState) noexcept
{
    setAllWaveforms (waveform >= 0 ? std::min (waveform, 4) : settledWaveform);
    waveformMorph.snap (1.0f);
    restartTaps (randomState);
}

void VoiceModulation::setAllWaveforms (int waveform) noexcept
{
    settledWaveform = previousWaveform = incomingWaveform = waveform;
    requestedWaveform.store (waveform, std::memory_order_relaxed);
    morphActive = false;
    morph = 1.0f;
    restingSpread = std::numeric_limits<float>::quiet_NaN();
    updateWaveformFlags();
}

void VoiceModulation::updateWaveformFlags() noexcept
{
    anyRandom = settledWaveform == random || previousWaveform == random || incomingWaveform == random;
}

void VoiceModulation::restartTaps (juce::Random& randomState) noexcept
{
    const auto w = settledWaveform;
    tapFieldsWaveform = w;

    for (int k = 0; k < numTaps; ++k)
    {
        const auto u1 = std::min (randomState.nextFloat(), 0.9999999f);
        const auto u2 = std::min (randomState.nextFloat(), 0.9999999f);
        phases[(size_t) k] = wrapPhase ((u1 - 0.5f) * 0.018f);
        held[(size_t) k] = 2.0f * u2 - 1.0f;
    }

    // The taps start on the settled waveform's values (for Random, a sine's at its offsets), with
    // no ramp running.
    alignas (16) std::array<float, numTaps> start;
    shapeTaps (w == random ? (int) sine : w, start.data(), w);
    restSmoothing (start.data());
}

/** The state a local copy of the smoother has moved on to (the ramps' lengths stay). */
forcedinline void VoiceModulation::keepSmoothing (const TapSmoother& moved) noexcept
{
    smoothing.ramps.takeStateOf (moved.ramps);
    smoothing.smooth = moved.smooth;
}

void VoiceModulation::restSmoothing (const float* value) noexcept
{
    alignas (16) float currents[numTaps], targets[numTaps], steps[numTaps];
    alignas (16) int32_t countdowns[numTaps];
    smoothing.ramps.keepIn (currents, targets, steps, countdowns);
    smoothing.ramps = LinearRamp4 (value, value, steps, zeroCountdowns.data(), rampLength);
    smoothing.smooth = _mm_load_ps (value);
}

VoiceModulation::LfoTap VoiceModulation::getTap (int index) const noexcept
{
    const auto k = (size_t) index;
    LfoTap tap;
    tap.phase = phases[k];
    tap.phaseOffset = offsets[(size_t) tapFieldsWaveform][k];
    tap.rateSpread = rateSpreads[k];
    tap.tapGain = tapGains[k];
    tap.tapOffsetMs = tapOffsetsMs[k];
    tap.tapPan = tapPans[k];
    tap.tapPolarity = polarities[(size_t) tapFieldsWaveform][k];
    tap.heldRandom = held[k];
    alignas (16) float smoothed[numTaps];
    _mm_store_ps (smoothed, smoothing.smooth);
    tap.smoothed = smoothed[k];
    return tap;
}

void VoiceModulation::setRate (float rateHz, bool force) noexcept
{
    if (force || std::abs (lfoRate.getTargetValue() - rateHz) > 0.001f)
    {
        lfoRate.retarget (rateHz);
        restingSpread = std::numeric_limits<float>::quiet_NaN();
    }
}

void VoiceModulation::snapRate() noexcept
{
    lfoRate.snap (std::max (lfoRate.getTargetValue(), 0.01f));
    restingSpread = std::numeric_limits<float>::quiet_NaN();
}

void VoiceModulation::requestWaveform (float parameterValue) noexcept
{
    requestedWaveform.store (waveformFromValue (parameterValue), std::memory_order_relaxed);
}

void VoiceModulation::startCrossfade (int requestedValue) noexcept
{
    const auto requested = std::clamp (requestedValue, 0, 4);

    if (requested == incomingWaveform)
        return;

    restingSpread = std::numeric_limits<float>::quiet_NaN();
    previousWaveform = settledWaveform;
    incomingWaveform = requested;
    waveformMorph.snap (0.0f);
    waveformMorph.retarget (1.0f);
    morphActive = true;
    updateWaveformFlags();
}

float VoiceModulation::nextRate() noexcept
{
    return std::clamp (lfoRate.next(), 0.01f, 50.0f);
}

int VoiceModulation::processSample (float rateHz, float spread, juce::Random& randomState, float* out) noexcept
{
    restingSpread = std::numeric_limits<float>::quiet_NaN();
    morph = morphActive ? waveformMorph.next() : 1.0f;
    updateIncrements (rateHz, spread);
    tapFieldsWaveform = settledWaveform;
    advanceTaps (out, randomState);

    if (morphActive && ! waveformMorph.isSmoothing())
    {
        settledWaveform = previousWaveform = incomingWaveform;
        morphActive = false;
        updateWaveformFlags();
    }

    return getActiveWaveform();
}

/** Each tap's phase increment: the rate, spread apart by the tap's rate factor. */
bool VoiceModulation::updateIncrements (float rateHz, float spread) noexcept
{
    if (rateHz == incrementRate && spread == incrementSpread)
        return false;

    incrementRate = rateHz;
    incrementSpread = spread;

    for (size_t k = 0; k < numTaps; ++k)
        increments[k] = ((rateSpreads[k] - 1.0f) * spread + 1.0f) * rateHz / sampleRate;

    return true;
}

// A lambda called from several places of one loop, inlined into each.
#if defined (__GNUC__)
 #define VORTANE_LAMBDA_INLINE __attribute__ ((always_inline))
#else
 #define VORTANE_LAMBDA_INLINE
#endif

namespace
{
    inline __m128 absolute (__m128 x) noexcept
    {
        return _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    }

    /** The waveforms' shapes before polarity, times polarity, for shape inputs x (the wrapped
        offset phases); for Sine, x already holds the sines:
        Sine sin (2 pi x), Triangle 1 - 4 |x - 0.5|, Saw 2x - 1, Square +1 below 0.5 else -1. */
    inline __m128 shapeOfInput (int waveform, __m128 x, __m128 sign) noexcept
    {
        __m128 y;

        switch (waveform)
        {
            case VoiceModulation::sine:
                y = x;
                break;
            case VoiceModulation::triangle:
                y = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (4.0f), absolute (_mm_sub_ps (x, _mm_set1_ps (0.5f)))));
                break;
            case VoiceModulation::saw:
                y = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), x), _mm_set1_ps (1.0f));
                break;
            case VoiceModulation::square:
                y = selectLanes (_mm_cmplt_ps (x, _mm_set1_ps (0.5f)), _mm_set1_ps (1.0f), _mm_set1_ps (-1.0f));
                break;
            default:
                y = _mm_setzero_ps();
                break;
        }

        return _mm_mul_ps (sign, y);
    }

    /** The shape input of each tap: its phase plus the waveform's offset, wrapped. Phases and
        offsets both come out of wrapPhase, into [0, 1), so the sum lies in [0, 2), where
        wrapPhase gives x below 1 and x - 1 from 1 on (exact there). */
    inline Float4 shapeInput (Float4 phase, Float4 offset) noexcept
    {
        const auto x = offset + phase;
        return select (x < Float4 (1.0f), x, x - 1.0f);
    }

    /** The taps' phases one increment on, wrapped. Inside (0, 1) the wrap returns its input; the
        branch keeps the wrap off the phases' chain. */
    inline Float4 nextTapPhases (Float4 phase, Float4 increment) noexcept
    {
        phase = phase + increment;
        return ((phase > Float4 (0.0f)) & (phase < Float4 (1.0f))).all() ? phase : wrapPhase (phase);
    }

    /** sin (2 pi x) of the shape inputs of one sample. */
    inline Float4 sinesOf (Float4 x) noexcept
    {
        return ExactMath::sin (twoPi * x);
    }

    /** Two samples' four taps side by side, the first in lanes 0 .. 3, and back. */
    inline Float8 bothSamples (Float4 first, Float4 second) noexcept
    {
       #if VORTANE_TARGET_AVX2
        return Float8 (_mm256_set_m128 (second.v, first.v));
       #else
        return Float8 (first.v, second.v);
       #endif
    }

    inline Float4 firstSample (Float8 x) noexcept
    {
       #if VORTANE_TARGET_AVX2
        return Float4 (_mm256_castps256_ps128 (x.v));
       #else
        return Float4 (x.lo);
       #endif
    }

    inline Float4 secondSample (Float8 x) noexcept
    {
       #if VORTANE_TARGET_AVX2
        return Float4 (_mm256_extractf128_ps (x.v, 1));
       #else
        return Float4 (x.hi);
       #endif
    }

    /** sin (2 pi wrap (phase + offset)) of eight consecutive phases. */
    forcedinline Float8 quadratureSinesOfEight (const float* phases, Float4 offset, const VoiceModulation::SineLanes& c) noexcept
    {
        return ExactMath::sin (c.twoPi * bothSamples (wrapPhase (Float4::load (phases) + offset),
                                                      wrapPhase (Float4::load (phases + 4) + offset)), c.constants);
    }

    /** polarity x shape of two samples' shape inputs, in place: for Sine, both samples' sines
        at once. */
    template <int waveform>
    inline void shapeTwo (Float4& first, Float4& second, __m128 sign, const VoiceModulation::SineLanes& c) noexcept
    {
        if constexpr (waveform == VoiceModulation::sine)
        {
            const auto sines = ExactMath::sin (c.twoPi * bothSamples (first, second), c.constants);
            first = firstSample (sines);
            second = secondSample (sines);
        }

        first = Float4 (shapeOfInput (waveform, first.v, sign));
        second = Float4 (shapeOfInput (waveform, second.v, sign));
    }

    /** polarity x shape of one sample's shape inputs. */
    template <int waveform>
    inline Float4 shapeOne (Float4 x, __m128 sign) noexcept
    {
        if constexpr (waveform == VoiceModulation::sine)
            x = sinesOf (x);

        return Float4 (shapeOfInput (waveform, x.v, sign));
    }
}

/** With a random waveform about: a new held value for each tap that wrapped, in tap order.
    Returns whether any tap drew. */
bool VoiceModulation::drawOnWraps (__m128 oldPhases, __m128 newPhases, juce::Random& randomState) noexcept
{
    if (! anyRandom)
        return false;

    const auto wrapped = _mm_movemask_ps (_mm_cmpgt_ps (oldPhases, newPhases));

    if (wrapped == 0)
        return false;

    for (size_t i = 0; i < numTaps; ++i)
        if ((wrapped & (1 << i)) != 0)
            held[i] = drawHeld (randomState);

    return true;
}

/** polarity x shape of every tap for a waveform, or the held values for Random. The waveform's
    own offsets and polarities apply, or those of offsetsOf where it is given. */
void VoiceModulation::shapeTaps (int waveform, float* values, int offsetsOf) const noexcept
{
    if (waveform == random)
    {
        std::copy (held.begin(), held.end(), values);
        return;
    }

    const auto w = (size_t) (offsetsOf < 0 ? waveform : offsetsOf);
    alignas (16) float x[numTaps];
    shapeInput (Float4::loadAligned (phases.data()), Float4::loadAligned (offsets[w].data())).storeAligned (x);

    if (waveform == sine)
        sinesOf (Float4::loadAligned (x)).storeAligned (x);

    _mm_store_ps (values, shapeOfInput (waveform, _mm_load_ps (x), _mm_load_ps (polarities[w].data())));
}

/** The increments of samples first..numSamples - 1. With the rate at rest and one spread they
    stay put for the block, in increments (returns 0); else each sample's go to tapValues, four
    per sample, to be read back as the sample runs (returns 4). */
int VoiceModulation::blockIncrements (const float* spreads, int first, int numSamples, float* tapValues,
                                      bool oneSpread) noexcept
{
    if (! lfoRate.isSmoothing() && (oneSpread || allEqual (spreads + first, numSamples - first)))
    {
        // nextRate () and updateIncrements () give the same for every sample of the block.
        updateIncrements (nextRate(), spreads[first]);
        return 0;
    }

    for (int k = first; k < numSamples; ++k)
    {
        updateIncrements (nextRate(), spreads[k]);
        Float4::loadAligned (increments.data()).store (tapValues + 4 * k);
    }

    return 4;
}

/** A waveform cross-fade, sample by sample until it ends or the block does. Returns the
    number of samples done. */
int VoiceModulation::runCrossfade (const float* spreads, int numSamples, juce::Random& randomState,
                                   float* tapValues, float* tapZeroPhases, float* waveforms) noexcept
{
    int k = 0;

    for (; k < numSamples && morphActive; ++k)
    {
        const auto rate = nextRate();
        waveforms[k] = (float) processSample (rate, spreads[k], randomState, tapValues + 4 * k);
        tapZeroPhases[k] = phases[0];
    }

    return k;
}

/** The taps of samples first..numSamples - 1 in one pass, eight samples at a time and two by
    two within them: their phases, shape inputs and shapes (for Sine, the sines of both samples
    at once), then the ramps and the smoother of each sample in turn; then the eight samples'
    quadrature sines and waveform. Sample k's increments are at incrementsAt + stride k. */
template <int waveform>
forcedinline void VoiceModulation::runSettled (const float* incrementsAt, int stride, int first, int numSamples,
                                               const BlockOutputs& out) noexcept
{
    // The lane constants are read from the object where they are used, not copied per block.
    const auto w = (size_t) waveform;
    auto phase = Float4::loadAligned (phases.data());
    auto smoother = smoothing;

    const auto shapeInputOf = [&] (int k) VORTANE_LAMBDA_INLINE
    {
        phase = nextTapPhases (phase, Float4::load (incrementsAt + stride * k));
        out.tapZeroPhases[k] = _mm_cvtss_f32 (phase.v);
        return shapeInput (phase, Float4::loadAligned (offsets[w].data()));
    };

    const auto smoothed = [&] (Float4 x, float* to) VORTANE_LAMBDA_INLINE
    {
        smoother.next (x, _mm_load_ps (smoothingLanes[w].data())).store (to);
    };

    const auto runTwo = [&] (int k) VORTANE_LAMBDA_INLINE
    {
        auto x = shapeInputOf (k);
        auto y = shapeInputOf (k + 1);
        shapeTwo<waveform> (x, y, _mm_load_ps (polarities[w].data()), sineLanes);
        smoothed (x, out.taps + 4 * k);
        smoothed (y, out.taps + 4 * k + 4);
    };

    int k = first;

    for (; k + 8 <= numSamples; k += 8)
    {
        // One copy of the pair's steps, not four: the ramps' rare paths keep their registers.
       #if defined (__GNUC__) && ! defined (__clang__)
        #pragma GCC unroll 1
       #endif
        for (int j = 0; j < 8; j += 2)
            runTwo (k + j);

        quadratureSinesOfEight (out.tapZeroPhases + k, Float4::loadAligned (quadratureOffsets.data()), sineLanes)
            .store (out.quadratureSines + k);
        Float8 ((float) waveform).store (out.waveforms + k);
    }

    if (k < numSamples)
    {
        const auto rest = k;

        for (; k + 2 <= numSamples; k += 2)
            runTwo (k);

        if (k < numSamples)
            smoothed (shapeOne<waveform> (shapeInputOf (k), _mm_load_ps (polarities[w].data())), out.taps + 4 * k);

        computeQuadratureSines (out.tapZeroPhases, out.quadratureSines, rest, numSamples);
        std::fill (out.waveforms + rest, out.waveforms + numSamples, (float) waveform);
    }

    phase.storeAligned (phases.data());
    keepSmoothing (smoother);
}

/** Samples first..numSamples - 1 on the Random waveform, whose taps draw new held values as
    they wrap: the phases and held values first, then the ramps and the smoother. */
void VoiceModulation::runRandomBlock (const float* spreads, int first, int numSamples, juce::Random& randomState,
                                      float* tapValues, float* tapZeroPhases) noexcept
{
    auto phase = Float4::loadAligned (phases.data());
    auto heldValues = Float4::loadAligned (held.data());

    for (int k = first; k < numSamples; ++k)
    {
        updateIncrements (nextRate(), spreads[k]);
        const auto old = phase;
        phase = nextTapPhases (old, Float4::loadAligned (increments.data()));

        if (drawOnWraps (old.v, phase.v, randomState))
            heldValues = Float4::loadAligned (held.data());

        heldValues.store (tapValues + 4 * k);
        tapZeroPhases[k] = laneOf (phase, 0);
    }

    phase.storeAligned (phases.data());

    auto smoother = smoothing;
    const auto coefficient = _mm_load_ps (smoothingLanes[random].data());

    for (int k = first; k < numSamples; ++k)
        smoother.next (Float4::load (tapValues + 4 * k), coefficient).store (tapValues + 4 * k);

    keepSmoothing (smoother);
}

/** sin (2 pi wrap (phase + the quadrature offset)) of the tap 0 phases of samples first..numSamples - 1,
    eight at a time; a last group of fewer runs padded. */
void VoiceModulation::computeQuadratureSines (const float* tapZeroPhases, float* out, int first, int numSamples) const noexcept
{
    const auto offset = Float4::loadAligned (quadratureOffsets.data());
    int k = first;

    for (; k + 8 <= numSamples; k += 8)
        quadratureSinesOfEight (tapZeroPhases + k, offset, sineLanes).store (out + k);

    if (k < numSamples)
    {
        const auto rest = (size_t) (numSamples - k);
        alignas (32) float x[8] = {};
        std::copy (tapZeroPhases + k, tapZeroPhases + k + rest, x);
        quadratureSinesOfEight (x, offset, sineLanes).storeAligned (x);
        std::copy (x, x + rest, out + k);
    }
}

/** Samples first..numSamples - 1 on the settled waveform (not Random), with sample k's
    increments at incrementsAt + stride k. */
forcedinline void VoiceModulation::runSettledBlock (const float* incrementsAt, int stride, int first, int numSamples,
                                                    const BlockOutputs& out) noexcept
{
    switch (settledWaveform)
    {
        case sine:      runSettled<sine> (incrementsAt, stride, first, numSamples, out); break;
        case triangle:  runSettled<triangle> (incrementsAt, stride, first, numSamples, out); break;
        case saw:       runSettled<saw> (incrementsAt, stride, first, numSamples, out); break;
        default:        runSettled<square> (incrementsAt, stride, first, numSamples, out); break;
    }
}

void VoiceModulation::processBlock (const float* spreads, int numSamples, juce::Random& randomState, float* tapValues,
                                    float* tapZeroPhases, float* waveforms, float* quadratureSines, bool oneSpread) noexcept
{
    // Nothing moved since a block at rest on this spread: its increments and the settled
    // waveform's fields hold.
    if (oneSpread && spreads[0] == restingSpread)
        runSettledBlock (increments.data(), 0, 0, numSamples, { tapValues, tapZeroPhases, waveforms, quadratureSines });
    else
        runMovingBlock (spreads, numSamples, randomState, { tapValues, tapZeroPhases, waveforms, quadratureSines }, oneSpread);
}

/** processBlock from any state: a cross-fade first, then the settled waveform. */
void VoiceModulation::runMovingBlock (const float* spreads, int numSamples, juce::Random& randomState,
                                      const BlockOutputs& out, bool oneSpread) noexcept
{
    const auto k = morphActive ? runCrossfade (spreads, numSamples, randomState, out.taps, out.tapZeroPhases, out.waveforms) : 0;
    computeQuadratureSines (out.tapZeroPhases, out.quadratureSines, 0, k);

    if (k >= numSamples)
        return;

    tapFieldsWaveform = settledWaveform;
    morph = 1.0f;

    if (settledWaveform == random)
    {
        std::fill (out.waveforms + k, out.waveforms + numSamples, (float) random);
        runRandomBlock (spreads, k, numSamples, randomState, out.taps, out.tapZeroPhases);
        computeQuadratureSines (out.tapZeroPhases, out.quadratureSines, k, numSamples);
        return;
    }

    const auto stride = blockIncrements (spreads, k, numSamples, out.taps, oneSpread);
    runSettledBlock (stride == 0 ? increments.data() : out.taps, stride, k, numSamples, out);

    if (stride == 0)
        restingSpread = incrementSpread;
}

/** One sample of all four taps, during a waveform cross-fade or on its own. */
void VoiceModulation::advanceTaps (float* out, juce::Random& randomState) noexcept
{
    const auto activeWaveform = morphActive ? incomingWaveform : settledWaveform;

    const auto old = _mm_load_ps (phases.data());
    const auto phase = wrapPhase (Float4 (_mm_add_ps (old, _mm_load_ps (increments.data())))).v;
    _mm_store_ps (phases.data(), phase);
    drawOnWraps (old, phase, randomState);

    alignas (16) float shaped[numTaps];
    __m128 value;

    if (morphActive)
    {
        alignas (16) float incoming[numTaps];
        shapeTaps (previousWaveform, shaped);
        shapeTaps (incomingWaveform, incoming);
        const auto b = _mm_load_ps (shaped);
        value = _mm_add_ps (b, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (incoming), b), _mm_set1_ps (morph)));
    }
    else
    {
        shapeTaps (settledWaveform, shaped);
        value = _mm_load_ps (shaped);
    }

    smoothing.next (Float4 (value), _mm_load_ps (smoothingLanes[(size_t) activeWaveform].data())).store (out);
}

#undef VORTANE_LAMBDA_INLINE

VORTANE_TARGET_END

// The voice's oscillator (see the class comment). Its four taps run side by side in the lanes of
// one register: a waveform cross-fade advances them one sample at a time, and a block on one
// settled waveform advances the phases of the whole block first, then takes its sines at once,
// then shapes, ramps and smooths. Both go through the same lane-wise steps below, which give
// every tap the floats of the plain per-tap formulas the tests keep as the reference.

#include "engine/VoiceModulation.h"
#include "engine/ExactFloor.h"
#include "engine/ExactSin.h"

#include <algorithm>
#include <cmath>

#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
    constexpr float twoPi = 6.283185307179586f;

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

    const auto x = (double) std::max (0.0f, c);

    if (x <= 0.5)
        return 0.01 * std::pow (30.000002, 2.0 * x);

    return 0.3 * std::pow (166.66666, 2.0 * (x - 0.5));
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
        rate *= std::pow (2.0, (voiceIndex == 0 ? -cents : cents) / 1200.0);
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
    incrementRate = incrementSpread = -1.0f;

    for (int w = 0; w < numWaveforms; ++w)
    {
        lfoSmoothing[(size_t) w] = std::exp (-1.0f / (sampleRate * smoothingSeconds[(size_t) w]));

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
    rampCurrent = rampTarget;
    rampCountdown = {};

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
    rampCurrent = rampTarget = smoothed = start;
    rampCountdown = {};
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
    tap.smoothed = smoothed[k];
    return tap;
}

void VoiceModulation::setRate (float rateHz, bool force) noexcept
{
    if (force || std::abs (lfoRate.getTargetValue() - rateHz) > 0.001f)
        lfoRate.retarget (rateHz);
}

void VoiceModulation::snapRate() noexcept
{
    lfoRate.snap (std::max (lfoRate.getTargetValue(), 0.01f));
}

void VoiceModulation::requestWaveform (float parameterValue) noexcept
{
    requestedWaveform.store (waveformFromValue (parameterValue), std::memory_order_relaxed);
}

void VoiceModulation::beginBlock() noexcept
{
    const auto requested = std::clamp ((int) requestedWaveform.load (std::memory_order_relaxed), 0, 4);

    if (requested == incomingWaveform)
        return;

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

namespace
{
    inline __m128 absolute (__m128 x) noexcept
    {
        return _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    }

    /** wrapPhase () on four lanes. */
    inline __m128 wrap4 (__m128 x) noexcept
    {
        const auto truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
        const auto below = _mm_cmpgt_ps (truncated, x);
        auto floored = selectLanes (below, _mm_sub_ps (truncated, _mm_set1_ps (1.0f)), truncated);
        floored = selectLanes (_mm_cmpeq_ps (truncated, x), x, floored);
        floored = selectLanes (_mm_cmpnlt_ps (absolute (x), _mm_set1_ps (8388608.0f)), x, floored);
        const auto r = _mm_sub_ps (x, floored);
        return _mm_and_ps (_mm_cmplt_ps (r, _mm_set1_ps (1.0f)), r);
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

    /** The shape input of each tap: its phase plus the waveform's offset, wrapped. */
    inline __m128 shapeInput (__m128 phase, __m128 offset) noexcept
    {
        return wrap4 (_mm_add_ps (offset, phase));
    }

    /** sin (2 pi x) of the shape inputs of a run of samples, in place. */
    inline void sinesOfInputs (float* x, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            x[i] = twoPi * x[i];

        ExactSin::process (x, x, count);
    }

    /** The one-pole smoother after the ramp: (smoothed - u) c + u. */
    inline __m128 smoothTowards (__m128 smoothed, __m128 u, __m128 coefficient) noexcept
    {
        return _mm_add_ps (_mm_mul_ps (_mm_sub_ps (smoothed, u), coefficient), u);
    }
}

/** The four tap ramps: LinearRamp's retarget (value) then next (), one lane each. */
struct VoiceModulation::Ramps4
{
    __m128 target, current, step;
    __m128i countdown;

    /** advance () when every lane takes a new target and length > 1, as with a moving oscillator. */
    bool advanceMoving (__m128 value, int32_t length, __m128& u) noexcept
    {
        if (length < 2 || _mm_movemask_ps (isSame (value)) != 0)
            return false;

        target = value;
        step = _mm_div_ps (_mm_sub_ps (value, current), _mm_set1_ps ((float) length));
        countdown = _mm_set1_epi32 (length - 1);
        current = _mm_add_ps (current, step);
        u = current;
        return true;
    }

    __m128 isSame (__m128 value) const noexcept
    {
        const auto largest = _mm_set1_ps (3.40282347e38f);
        const auto absValue = absolute (value), absTarget = absolute (target);
        const auto finite = _mm_and_ps (_mm_cmple_ps (absValue, largest), _mm_cmple_ps (absTarget, largest));
        const auto diff = absolute (_mm_sub_ps (value, target));
        const auto close = _mm_or_ps (_mm_cmple_ps (diff, _mm_set1_ps (1.17549435e-38f)),
                                      _mm_cmple_ps (diff, _mm_mul_ps (_mm_set1_ps (1.1920929e-7f), _mm_max_ps (absValue, absTarget))));
        return selectLanes (finite, close, _mm_cmpeq_ps (value, target));
    }

    __m128 advance (__m128 value, int32_t length) noexcept
    {
        // The retarget is ignored within float tolerance of the present target.
        const auto same = isSame (value);
        const auto movedF = _mm_andnot_ps (same, _mm_castsi128_ps (_mm_set1_epi32 (-1)));
        const auto moved = _mm_castps_si128 (movedF);

        if (length < 1)
        {
            target = selectLanes (movedF, value, target);
            current = selectLanes (movedF, value, current);
            countdown = selectLanes (moved, _mm_setzero_si128(), countdown);
        }
        else
        {
            const auto newStep = _mm_div_ps (_mm_sub_ps (value, current), _mm_set1_ps ((float) length));
            target = selectLanes (movedF, value, target);
            step = selectLanes (movedF, newStep, step);
            countdown = selectLanes (moved, _mm_set1_epi32 (length), countdown);
        }

        const auto running = _mm_cmpgt_epi32 (countdown, _mm_setzero_si128());
        countdown = _mm_add_epi32 (countdown, running);      // running lanes are -1
        const auto arrived = _mm_castsi128_ps (_mm_and_si128 (running, _mm_cmpeq_epi32 (countdown, _mm_setzero_si128())));
        const auto runningF = _mm_castsi128_ps (running);
        current = selectLanes (runningF, selectLanes (arrived, target, _mm_add_ps (current, step)), current);
        return selectLanes (runningF, current, target);
    }
};

VoiceModulation::Ramps4 VoiceModulation::loadRamps() const noexcept
{
    return { _mm_load_ps (rampTarget.data()), _mm_load_ps (rampCurrent.data()), _mm_load_ps (rampStep.data()),
             _mm_load_si128 (reinterpret_cast<const __m128i*> (rampCountdown.data())) };
}

void VoiceModulation::storeRamps (const Ramps4& ramps) noexcept
{
    _mm_store_ps (rampTarget.data(), ramps.target);
    _mm_store_ps (rampCurrent.data(), ramps.current);
    _mm_store_ps (rampStep.data(), ramps.step);
    _mm_store_si128 (reinterpret_cast<__m128i*> (rampCountdown.data()), ramps.countdown);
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
    _mm_store_ps (x, shapeInput (_mm_load_ps (phases.data()), _mm_load_ps (offsets[w].data())));

    if (waveform == sine)
        sinesOfInputs (x, numTaps);

    _mm_store_ps (values, shapeOfInput (waveform, _mm_load_ps (x), _mm_load_ps (polarities[w].data())));
}

void VoiceModulation::processBlock (const float* spreads, int numSamples, juce::Random& randomState,
                                    float* tapValues, float* tapZeroPhases, float* waveforms) noexcept
{
    int k = 0;

    // A waveform cross-fade, sample by sample until it ends.
    for (; k < numSamples && morphActive; ++k)
    {
        const auto rate = nextRate();
        waveforms[k] = (float) processSample (rate, spreads[k], randomState, tapValues + 4 * k);
        tapZeroPhases[k] = phases[0];
    }

    if (k >= numSamples)
        return;

    // The rest of the block runs on the settled waveform: its phases first, then its sines at
    // once, away from the state of the loops, then the shapes, ramps and smoothing.
    const auto waveform = settledWaveform;
    tapFieldsWaveform = waveform;

    advanceBlockPhases (waveform, spreads, k, numSamples, randomState, tapValues, tapZeroPhases);

    for (int i = k; i < numSamples; ++i)
        waveforms[i] = (float) waveform;

    if (waveform == sine)
        sinesOfInputs (tapValues + 4 * k, 4 * (numSamples - k));

    rampAndSmoothBlock (waveform, k, numSamples, tapValues);
    morph = 1.0f;
}

/** Samples first..numSamples - 1: the phases, with each sample's shape inputs (or held values)
    in tapValues. */
void VoiceModulation::advanceBlockPhases (int waveform, const float* spreads, int first, int numSamples,
                                          juce::Random& randomState, float* tapValues, float* tapZeroPhases) noexcept
{
    const auto offset = _mm_load_ps (offsets[(size_t) waveform].data());
    auto phase = _mm_load_ps (phases.data());
    auto heldValues = _mm_load_ps (held.data());
    auto increment = _mm_load_ps (increments.data());

    for (int k = first; k < numSamples; ++k)
    {
        if (updateIncrements (nextRate(), spreads[k]))
            increment = _mm_load_ps (increments.data());

        const auto old = phase;
        phase = _mm_add_ps (old, increment);

        // Inside (0, 1) the wrap returns its input; the branch keeps the wrap off the phase's chain.
        const auto inside = _mm_and_ps (_mm_cmpgt_ps (phase, _mm_setzero_ps()), _mm_cmplt_ps (phase, _mm_set1_ps (1.0f)));

        if (_mm_movemask_ps (inside) != 15)
            phase = wrap4 (phase);

        if (drawOnWraps (old, phase, randomState))
            heldValues = _mm_load_ps (held.data());

        _mm_storeu_ps (tapValues + 4 * k, waveform == random ? heldValues : shapeInput (phase, offset));
        tapZeroPhases[k] = _mm_cvtss_f32 (phase);
    }

    _mm_store_ps (phases.data(), phase);
}

/** Samples first..numSamples - 1: shapes from the inputs advanceBlockPhases left (the sines
    already taken), then the tap ramps and the smoother, the taps' values left in tapValues. */
void VoiceModulation::rampAndSmoothBlock (int waveform, int first, int numSamples, float* tapValues) noexcept
{
    const auto coefficient = _mm_set1_ps (lfoSmoothing[(size_t) waveform]);
    const auto sign = _mm_load_ps (polarities[(size_t) waveform].data());
    const auto length = rampLength;
    auto smooth = _mm_load_ps (smoothed.data());
    auto ramps = loadRamps();

    for (int k = first; k < numSamples; ++k)
    {
        const auto input = _mm_loadu_ps (tapValues + 4 * k);
        const auto value = waveform == random ? input : shapeOfInput (waveform, input, sign);
        __m128 u;

        if (! ramps.advanceMoving (value, length, u))
            u = ramps.advance (value, length);

        smooth = smoothTowards (smooth, u, coefficient);
        _mm_storeu_ps (tapValues + 4 * k, smooth);
    }

    _mm_store_ps (smoothed.data(), smooth);
    storeRamps (ramps);
}

/** One sample of all four taps, during a waveform cross-fade or on its own. */
void VoiceModulation::advanceTaps (float* out, juce::Random& randomState) noexcept
{
    const auto activeWaveform = morphActive ? incomingWaveform : settledWaveform;

    const auto old = _mm_load_ps (phases.data());
    const auto phase = wrap4 (_mm_add_ps (old, _mm_load_ps (increments.data())));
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

    auto ramps = loadRamps();
    const auto u = ramps.advance (value, rampLength);
    storeRamps (ramps);

    const auto smooth = smoothTowards (_mm_load_ps (smoothed.data()), u, _mm_set1_ps (lfoSmoothing[(size_t) activeWaveform]));
    _mm_store_ps (smoothed.data(), smooth);
    _mm_storeu_ps (out, smooth);
}

VORTANE_TARGET_END

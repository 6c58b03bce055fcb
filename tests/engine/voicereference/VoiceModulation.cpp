/*
 * Drives the LFO taps of one voice. prepare builds the phase offsets and smoothing factors for
 * each waveform and restarts the taps; requestWaveform stores a number that beginBlock later picks
 * up to start a morph. processSample steps that morph once, advances each tap by its cached
 * increment and settles the morph when its ramp ends. These steps share the settled, previous and
 * incoming waveform fields, so a restart sets those before it places the taps.
 */
#include "tests/engine/voicereference/VoiceModulation.h"
#include "engine/ExactMath.h"
#include "tests/engine/voicereference/ExactFloor.h"

#include <algorithm>
#include <cmath>

using namespace vortane::engine;

namespace voicereference
{

namespace
{
    constexpr float twoPi = 6.283185307179586f;

    // Start offsets in cycles, one row per waveform index and one column per tap, so the row order
    // is tied to the waveform numbering.
    constexpr std::array<std::array<float, VoiceModulation::numTaps>, VoiceModulation::numWaveforms> offsetTable {{
        { 0.0f, 0.5f,  0.25f, 0.75f },
        { 0.0f, 0.41f, 0.22f, 0.69f },
        { 0.0f, 0.37f, 0.61f, 0.83f },
        { 0.0f, 0.26f, 0.53f, 0.79f },
        { 0.0f, 0.34f, 0.57f, 0.88f },
    }};

    // Full-spread rate ratios: the spread argument scales only the distance from 1, so at spread 0
    // all taps run at the same rate.
    constexpr std::array<float, VoiceModulation::numTaps> rateSpreads { 1.0f, 1.037f, 0.961f, 1.071f };
    constexpr std::array<float, VoiceModulation::numTaps> tapGains { 1.0f, 0.92f, 0.78f, 0.65f };
    constexpr std::array<float, VoiceModulation::numTaps> tapOffsetsMs { 0.0f, 1.7f, 3.1f, 4.6f };
    constexpr std::array<float, VoiceModulation::numTaps> tapPans { -0.75f, 0.75f, -0.35f, 0.35f };

    constexpr std::array<float, VoiceModulation::numWaveforms> smoothingSeconds { 0.003f, 0.0045f, 0.007f, 0.010f, 0.016f };

    constexpr double straight = 1.0, dotted = 1.5, triplet = 0.6666666666666666;

    // Quarter-note multiples and the dotted or triplet factor of each division.
    constexpr std::array<std::array<double, 2>, VoiceModulation::numDivisions> divisionTable {{
        { 0.0625, straight }, { 0.0625, dotted }, { 0.125, triplet }, { 0.125, straight }, { 0.125, dotted },
        { 0.25, triplet },    { 0.25, straight }, { 0.25, dotted },   { 0.5, triplet },    { 0.5, straight },
        { 0.5, dotted },      { 1.0, triplet },   { 1.0, straight },  { 1.0, dotted },     { 2.0, triplet },
        { 2.0, straight },    { 2.0, dotted },    { 4.0, straight },  { 8.0, straight },
    }};

    // Wraps a phase into 0..1 with 1 excluded. A tiny negative x such as -1e-9 gives a difference
    // that rounds to 1.0f, which the last line turns into 0; a NaN also ends as 0.
    float wrap (float x) noexcept
    {
        const auto r = x - exactFloor (x);
        return r < 1.0f ? r : 0.0f;
    }

    int waveformFromValue (float value) noexcept
    {
        // The negated test sends NaN to 0 along with zero and negative values. Capping at 4 before
        // the cast keeps huge values within int range, and the cast truncates, so 2.9 selects 2.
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

// Maps 0..1 onto the 19 divisions, rounding ties to the even index: 0.25 gives 4.5 and picks 4,
// while 0.75 gives 13.5 and picks 14.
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
        // Without a usable tempo a beat lasts 0.5 s, as at 120 bpm. At that tempo a value of 1
        // picks 8 beats, so the period is 4 s and the rate 0.25 Hz.
        const auto beat = hostBpm > 0.0 ? 60.0 / hostBpm : 0.5;
        const auto period = beat * divisionBeats (divisionIndex (c));
        return period <= 0.001 ? 50.0 : 1.0 / period;
    }

    const auto x = std::max (0.0f, c);

    // Two exponential segments that meet at 0.3 Hz: the lower half of the control covers 0.01 to
    // 0.3 Hz, the upper half 0.3 to 50 Hz.
    if (x <= 0.5f)
        return 0.01 * (double) ExactMath::exp (2.0f * x * 3.40119743f);   // 0.01 * 30.000002^(2x)

    return 0.3 * (double) ExactMath::exp (2.0f * (x - 0.5f) * 5.11599588f);   // 0.3 * 166.66666^(2x - 1)
}

// A smoothstep times a rising line, so small settings stay subtle: 0 gives 0 cents, 0.5 gives 13 *
// 0.5 = 6.5 and 1 gives 24.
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
        // Voice 0 goes down and the other voice goes up by the same cents, so full detune puts
        // them 48 cents apart.
        rate *= (double) ExactMath::exp ((float) (voiceIndex == 0 ? -cents : cents) * 5.77622675e-4f);   // 2^(cents / 1200)
    }

    // std::clamp would pass a NaN through, so this test has to come before it.
    if (! std::isfinite (rate))
        rate = 50.0;

    return (float) std::clamp (rate, 0.01, 50.0);
}

// Expects x already wrapped to 0..1. The random waveform falls to the default here, because
// shapedValue returns the held value before calling this.
float VoiceModulation::shape (int waveform, float x) noexcept
{
    switch (waveform)
    {
        case sine:     return ExactMath::sin (twoPi * x);
        case triangle: return 1.0f - 4.0f * std::abs (x - 0.5f);
        case saw:      return 2.0f * x - 1.0f;
        case square:   return x < 0.5f ? 1.0f : -1.0f;
        default:       return 0.0f;
    }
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
    // Voice 1 sits 0.137 cycles further on, and the sum can pass a full cycle: 0.88 + 0.137 wraps
    // to about 0.017.
    return wrap (offsetTable[(size_t) waveform][(size_t) tap] + 0.137f * (float) voiceIndex);
}

//==============================================================================
void VoiceModulation::prepare (double newSampleRate, int newVoiceIndex, int waveform, juce::Random& randomState) noexcept
{
    sampleRate = std::max (1.0f, (float) newSampleRate);
    voiceIndex = newVoiceIndex != 0 ? 1 : 0;
    // Negative values match no rate from nextRate, which is at least 0.01, so the first
    // processSample recomputes the increments for the new sample rate.
    incrementRate = incrementSpread = -1.0f;

    for (int w = 0; w < numWaveforms; ++w)
    {
        // One-pole feedback factor for the time constant: 0.003 s at 48 kHz is 144 samples, giving
        // exp(-1/144), about 0.993.
        lfoSmoothing[(size_t) w] = ExactMath::exp (-1.0f / (sampleRate * smoothingSeconds[(size_t) w]));

        for (int k = 0; k < numTaps; ++k)
            offsets[(size_t) w][(size_t) k] = phaseOffset (w, k, voiceIndex);
    }

    setAllWaveforms (std::clamp (waveform, 0, 4));
    waveformMorph.setLength (newSampleRate, 0.025);
    waveformMorph.snap (1.0f);
    lfoRate.setLength (newSampleRate, 0.09);

    for (int k = 0; k < numTaps; ++k)
    {
        auto& tap = taps[(size_t) k];
        tap.rateSpread = rateSpreads[(size_t) k];
        tap.tapGain = tapGains[(size_t) k];
        tap.tapOffsetMs = tapOffsetsMs[(size_t) k];
        tap.tapPan = tapPans[(size_t) k];
        tap.tapRamp.setLength (newSampleRate, 0.025);
    }

    // Comes last because it reads the settled waveform, the offsets and the tap ramps set up
    // above.
    restartTaps (randomState);
}

void VoiceModulation::reset (int waveform, juce::Random& randomState) noexcept
{
    // A negative waveform means keep the settled one. Either way a running morph and a pending
    // request are dropped.
    setAllWaveforms (waveform >= 0 ? std::min (waveform, 4) : settledWaveform);
    waveformMorph.snap (1.0f);
    restartTaps (randomState);
}

void VoiceModulation::setAllWaveforms (int waveform) noexcept
{
    settledWaveform = previousWaveform = incomingWaveform = waveform;
    // The request is overwritten too; otherwise the next beginBlock would see an old one and start
    // a morph away from this waveform.
    requestedWaveform.store (waveform, std::memory_order_relaxed);
    morphActive = false;
    morph = 1.0f;
}

void VoiceModulation::restartTaps (juce::Random& randomState) noexcept
{
    const auto w = settledWaveform;
    // The random waveform has no curve to start from, so its taps begin on the sine and then
    // smooth towards their held values.
    const auto startShape = w == random ? (int) sine : w;

    for (int k = 0; k < numTaps; ++k)
    {
        auto& tap = taps[(size_t) k];
        const auto u1 = std::min (randomState.nextFloat(), 0.9999999f);
        const auto u2 = std::min (randomState.nextFloat(), 0.9999999f);

        // Jitters the start by up to 0.009 cycles either way; wrap moves a negative result to just
        // below 1.
        tap.phase = wrap ((u1 - 0.5f) * 0.018f);
        tap.phaseOffset = offsets[(size_t) w][(size_t) k];
        tap.tapPolarity = polarity (w, k);
        tap.heldRandom = 2.0f * u2 - 1.0f;

        const auto y0 = tap.tapPolarity * shape (startShape, wrap (tap.phase + tap.phaseOffset));
        // Ramp and smoother both start on the tap's own value, so a restart does not glide in from
        // an old output.
        tap.tapRamp.snap (y0);
        tap.smoothed = y0;
    }
}

void VoiceModulation::setRate (float rateHz, bool force) noexcept
{
    // Changes of up to 0.001 Hz leave the ramp alone unless forced. A NaN rate fails the
    // comparison and is ignored in the same way.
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

    // The settled waveform changes only when a morph finishes, so a request during a morph starts
    // again from the last settled waveform rather than from the half-mixed one.
    previousWaveform = settledWaveform;
    incomingWaveform = requested;
    waveformMorph.snap (0.0f);
    waveformMorph.retarget (1.0f);
    morphActive = true;
}

float VoiceModulation::nextRate() noexcept
{
    return std::clamp (lfoRate.next(), 0.01f, 50.0f);
}

int VoiceModulation::processSample (float rateHz, float spread, juce::Random& randomState, float* out) noexcept
{
    morph = morphActive ? waveformMorph.next() : 1.0f;

    if (rateHz != incrementRate || spread != incrementSpread)
    {
        incrementRate = rateHz;
        incrementSpread = spread;

        // Cycles per sample. At 2 Hz, full spread and 48 kHz, the last tap gets 1.071 * 2 / 48000,
        // about 0.0000446.
        for (int k = 0; k < numTaps; ++k)
            increments[(size_t) k] = ((taps[(size_t) k].rateSpread - 1.0f) * spread + 1.0f) * rateHz / sampleRate;
    }

    for (int k = 0; k < numTaps; ++k)
        out[k] = advanceTapBy (k, increments[(size_t) k], morph, randomState);

    // Settles after the loop, so all taps of one sample are computed in the same mode.
    if (morphActive && ! waveformMorph.isSmoothing())
    {
        settledWaveform = previousWaveform = incomingWaveform;
        morphActive = false;
    }

    return getActiveWaveform();
}

float VoiceModulation::shapedValue (int waveform, int tapIndex, const LfoTap& tap) const noexcept
{
    // The held value is used as it is, without tap offset or polarity.
    if (waveform == random)
        return tap.heldRandom;

    const auto x = wrap (offsets[(size_t) waveform][(size_t) tapIndex] + tap.phase);
    return polarity (waveform, tapIndex) * shape (waveform, x);
}

// Works out the increment afresh instead of using the cache, and neither steps nor settles the
// morph. morphValue counts only while a morph is active.
float VoiceModulation::advanceTap (int k, float rateHz, float morphValue, float spread, juce::Random& randomState) noexcept
{
    const auto increment = ((taps[(size_t) k].rateSpread - 1.0f) * spread + 1.0f) * rateHz / sampleRate;
    return advanceTapBy (k, increment, morphValue, randomState);
}

float VoiceModulation::advanceTapBy (int k, float increment, float morphValue, juce::Random& randomState) noexcept
{
    auto& tap = taps[(size_t) k];

    const auto old = tap.phase;
    tap.phase = wrap (old + increment);

    const auto anyRandom = settledWaveform == random || previousWaveform == random || incomingWaveform == random;

    // A phase lower than before means the cycle has wrapped, which is when a new value is drawn.
    // Nothing is drawn from the generator while none of the three waveforms is random.
    if (anyRandom && old > tap.phase)
        tap.heldRandom = drawHeld (randomState);

    tap.phaseOffset = offsets[(size_t) settledWaveform][(size_t) k];
    tap.tapPolarity = polarity (settledWaveform, k);

    float value;

    if (morphActive)
    {
        const auto b = shapedValue (previousWaveform, k, tap);
        const auto a = shapedValue (incomingWaveform, k, tap);
        value = b + (a - b) * morphValue;
    }
    else
    {
        value = shapedValue (settledWaveform, k, tap);
    }

    tap.tapRamp.retarget (value);
    const auto u = tap.tapRamp.next();
    const auto w = morphActive ? incomingWaveform : settledWaveform;
    // Second smoothing stage, after the ramp. A morph already uses the incoming waveform's factor;
    // the nearer it is to 1, the more of the old output remains.
    tap.smoothed = (tap.smoothed - u) * lfoSmoothing[(size_t) w] + u;
    return tap.smoothed;
}
} // namespace voicereference

// The voice's oscillator and tempo sync. processBlock (a block on one waveform) and
// processSample (a cross-fade) give the floats of the plain oscillator in
// tests/engine/voicereference; VoiceModulation.cpp says how. Lanes: the four taps of one sample
// in the four lanes of one register, tap i in lane i.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

#include <juce_core/juce_core.h>

#include "engine/ExactMath.h"
#include "engine/LinearRamp.h"
#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The low-frequency oscillator of one chorus voice, read at four phase-shifted taps: the rate
    law (free in Hz or locked to a tempo division), detune, five waveforms with a 25 ms
    cross-fade between them, a sample-and-hold random and per-waveform output smoothing.
*/
class VoiceModulation
{
public:
    enum Waveform { sine, triangle, saw, square, random, numWaveforms };

    static constexpr int numTaps = 4;
    static constexpr int numDivisions = 19;

    /** The taps' fixed settings: rate factor, weight and static delay offset in the voice's
        modulation mixes, and pan position in those mixes. */
    static constexpr std::array<float, numTaps> rateSpreads { 1.0f, 1.037f, 0.961f, 1.071f };
    static constexpr std::array<float, numTaps> tapGains { 1.0f, 0.92f, 0.78f, 0.65f };
    static constexpr std::array<float, numTaps> tapOffsetsMs { 0.0f, 1.7f, 3.1f, 4.6f };
    static constexpr std::array<float, numTaps> tapPans { -0.75f, 0.75f, -0.35f, 0.35f };

    /** A view of one tap's state. */
    struct LfoTap
    {
        float phase = 0.0f;          // cycles, [0, 1)
        float phaseOffset = 0.0f;    // offset of the settled waveform last used
        float rateSpread = 1.0f;
        float tapGain = 1.0f;
        float tapOffsetMs = 0.0f;
        float tapPan = 0.0f;
        float tapPolarity = 1.0f;    // polarity of the settled waveform last used
        float heldRandom = 0.0f;
        float smoothed = 0.0f;
    };

    VoiceModulation() = default;

    //==============================================================================
    /** Length of a tempo division in beats, 0 .. 18 from "1/64" to "2 Bars". */
    static double divisionBeats (int index) noexcept;

    /** Division index for a raw rateBpm value (0..1): value x 18, ties to even, clamped. */
    static int divisionIndex (float value) noexcept;

    /** Rate before detune: a tempo division at hostBpm when synced, else the two-part free
        scale (0.01 Hz at 0, 0.3 Hz at 0.5, 50 Hz at 1). value is the rateBpm or rate parameter. */
    static double nominalRate (bool synced, float value, double hostBpm) noexcept;

    /** Detune in cents for a detune amount 0..1 (24 cents at 1). */
    static double detuneCents (float detune) noexcept;

    /** The full rate law: nominal rate, detuned down for voice One and up for voice Two,
        clamped to 0.01..50 Hz. */
    static float voiceRate (bool synced, float value, float detune, int voiceIndex, double hostBpm) noexcept;

    /** Polarity of a waveform on a tap. */
    static float polarity (int waveform, int tap) noexcept;

    /** Phase offset of a waveform on a tap for a voice, in [0, 1). */
    static float phaseOffset (int waveform, int tap, int voiceIndex) noexcept;

    //==============================================================================
    /** Sizes the ramps, writes the tap constants and draws the start phases. */
    void prepare (double sampleRate, int voiceIndex, int waveform, juce::Random& randomState) noexcept;

    /** New start phases and held values; waveform < 0 keeps the settled waveform. */
    void reset (int waveform, juce::Random& randomState) noexcept;

    /** Retargets the rate when forced or when it moved by more than 0.001 Hz. */
    void setRate (float rateHz, bool force) noexcept;

    /** Puts the rate at max (its target, 0.01) at once. */
    void snapRate() noexcept;

    float getRateTarget() const noexcept { return lfoRate.getTargetValue(); }

    /** From the parameter listener, any thread: trunc (value) clamped to 0..4. */
    void requestWaveform (float parameterValue) noexcept;

    /** Once per sub-block: starts a waveform cross-fade when a new waveform was requested. */
    void beginBlock() noexcept
    {
        const auto requested = requestedWaveform.load (std::memory_order_relaxed);

        if (requested != incomingWaveform)
            startCrossfade (requested);
    }

    /** The rate for this sample, clamped to 0.01..50 Hz. */
    float nextRate() noexcept;

    /** Advances the four taps by one sample into taps[0..3] and returns the active waveform.
        spread comes from the voice's detune amount m: 0.85 m + 0.15. */
    int processSample (float rateHz, float spread, juce::Random& randomState, float* taps) noexcept;

    /** Runs nextRate and processSample for numSamples samples: spreads[k] in; the four taps of
        sample k at tapValues[4k .. 4k + 3], tap 0's phase, the active waveform and the quadrature
        sine (of tap 0's phase a quarter turn on for voice One, three quarters for voice Two) out.
        oneSpread: the caller knows every spread is the same. */
    void processBlock (const float* spreads, int numSamples, juce::Random& randomState, float* tapValues,
                       float* tapZeroPhases, float* waveforms, float* quadratureSines, bool oneSpread = false) noexcept;

    /** The waveform in use: the incoming one while a cross-fade runs, else the settled one. */
    int getActiveWaveform() const noexcept { return morphActive ? incomingWaveform : settledWaveform; }
    int getSettledWaveform() const noexcept { return settledWaveform; }
    bool isMorphing() const noexcept { return morphActive; }

    LfoTap getTap (int index) const noexcept;
    float getTapPhase (int index) const noexcept { return phases[(size_t) index]; }
    float getSmoothingCoefficient (int waveform) const noexcept { return lfoSmoothing[(size_t) waveform]; }

    /** sin (2 pi x)'s constants in eight lanes for the settled pass's sines, kept in the object
        so the pass reads them where they are rather than setting them up per block. */
    struct SineLanes
    {
        static constexpr float radiansPerTurn = 6.283185307179586f;
        Float8 twoPi { radiansPerTurn };
        ExactMath::SinConstants<Float8> constants;
    };

private:
    void startCrossfade (int requested) noexcept;
    void setAllWaveforms (int waveform) noexcept;
    void restartTaps (juce::Random& randomState) noexcept;
    void updateWaveformFlags() noexcept;
    bool updateIncrements (float rateHz, float spread) noexcept;
    bool drawOnWraps (__m128 oldPhases, __m128 newPhases, juce::Random& randomState) noexcept;
    void shapeTaps (int waveform, float* values, int offsetsOf = -1) const noexcept;
    void advanceTaps (float* out, juce::Random& randomState) noexcept;
    int blockIncrements (const float* spreads, int first, int numSamples, float* tapValues, bool oneSpread) noexcept;

    /** Where processBlock writes (see there). */
    struct BlockOutputs
    {
        float* taps;
        float* tapZeroPhases;
        float* waveforms;
        float* quadratureSines;
    };

    void runMovingBlock (const float* spreads, int numSamples, juce::Random& randomState, const BlockOutputs& out,
                         bool oneSpread) noexcept;
    int runCrossfade (const float* spreads, int numSamples, juce::Random& randomState, float* tapValues,
                      float* tapZeroPhases, float* waveforms) noexcept;
    void runSettledBlock (const float* incrementsAt, int stride, int first, int numSamples, const BlockOutputs& out) noexcept;
    template <int waveform>
    void runSettled (const float* incrementsAt, int stride, int first, int numSamples, const BlockOutputs& out) noexcept;
    void computeQuadratureSines (const float* tapZeroPhases, float* out, int first, int numSamples) const noexcept;
    void runRandomBlock (const float* spreads, int first, int numSamples, juce::Random& randomState,
                         float* tapValues, float* tapZeroPhases) noexcept;

    /** The tap ramps and the one-pole smoother after them. */
    struct TapSmoother
    {
        LinearRamp4 ramps;
        __m128 smooth;

        /** The smoothed taps for the taps' next values: (smoothed - u) c + u, u from the ramps. */
        forcedinline Float4 next (Float4 value, __m128 coefficient) noexcept
        {
            const auto u = ramps.follow (value).v;
            smooth = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (smooth, u), coefficient), u);
            return Float4 (smooth);
        }
    };

    /** Every ramp at value with none running, the smoother too. */
    void restSmoothing (const float* value) noexcept;
    void keepSmoothing (const TapSmoother& moved) noexcept;

    float sampleRate = 44100.0f;
    int voiceIndex = 0;

    std::atomic<int32_t> requestedWaveform { 0 };
    int settledWaveform = 0, previousWaveform = 0, incomingWaveform = 0;
    LinearRamp waveformMorph { 1.0f };
    bool morphActive = false;
    float morph = 1.0f;

    bool anyRandom = false;
    int tapFieldsWaveform = 0;      // the settled waveform of the last offset and polarity update

    // Tap state, one lane per tap. The ramps behave as LinearRamp with one shared length, kept
    // with their lane constants; the passes read the other lane constants below from here.
    alignas (16) std::array<float, numTaps> phases {};
    alignas (16) std::array<float, numTaps> held {};
    alignas (16) static constexpr std::array<float, numTaps> zeroLanes {};
    alignas (16) static constexpr std::array<int32_t, numTaps> zeroCountdowns {};
    TapSmoother smoothing { LinearRamp4 (zeroLanes.data(), zeroLanes.data(), zeroLanes.data(), zeroCountdowns.data(), 0),
                            _mm_setzero_ps() };
    int32_t rampLength = 0;

    LinearRamp lfoRate;
    std::array<float, numWaveforms> lfoSmoothing {};
    alignas (16) std::array<std::array<float, numTaps>, numWaveforms> smoothingLanes {};   // lfoSmoothing in every lane
    alignas (16) std::array<std::array<float, numTaps>, numWaveforms> offsets {};
    alignas (16) std::array<std::array<float, numTaps>, numWaveforms> polarities {};

    // Phase increments of the taps for the last rate and spread.
    float incrementRate = -1.0f, incrementSpread = -1.0f;
    alignas (16) std::array<float, numTaps> increments {};

    // The spread of a block that ran on a settled, non-random waveform with the rate at rest: the
    // increments hold for the next block of that one spread while nothing else moves. NaN when
    // the rate, the waveform or the increments may have moved since.
    float restingSpread = std::numeric_limits<float>::quiet_NaN();
    alignas (16) std::array<float, numTaps> quadratureOffsets {};      // turns after tap 0, in every lane
    SineLanes sineLanes;

    JUCE_DECLARE_NON_COPYABLE (VoiceModulation)
};

VORTANE_TARGET_END

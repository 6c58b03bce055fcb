// The global chain after the voices. Its chunked and settled-block paths give the floats of the
// plain per-sample chain kept in tests/engine/globalreference.

#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include <juce_dsp/juce_dsp.h>

#include "engine/LinearGlide.h"
#include "engine/LinearRamp.h"
#include "engine/CoefficientGlide.h"
#include "engine/ExactMath.h"
#include "engine/InlineIirFilter.h"
#include "engine/StereoLanes.h"
#include "engine/VintageStage.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The global chain that follows the two voices: depth, tilt, side synthesis, width,
    vintage, saturation, high-pass and low-pass, then the wet/dry mix into the output.
*/
class GlobalToneChain
{
public:
    /** Raw parameter values; a null pointer means the parameter is unavailable. */
    struct ParameterSource
    {
        std::atomic<float>* width = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* tilt = nullptr;
        std::atomic<float>* depth = nullptr;
        std::atomic<float>* sat = nullptr;
        std::atomic<float>* hpf = nullptr;
        std::atomic<float>* lpf = nullptr;
        std::atomic<float>* vintage = nullptr;
    };

    GlobalToneChain() noexcept { bind ({}); }

    void bind (const ParameterSource& source) noexcept;

    /** Designs the filters, sizes the vintage lines and snaps every ramp to its parameter. */
    void prepare (double sampleRate, int blockSize, int shortDelaySize, float vintageLfoPhase);

    /** Clears the audio state (filters, side synthesis, vintage lines); ramps and designs stay. */
    void reset (float vintageLfoPhase) noexcept;

    /** Block-start targets, read before the voices run. The same raw values as the last block's,
        bit for bit, retarget nothing; the width term then stays unless it follows the width ramp. */
    void setBlockTargets (bool isMono) noexcept
    {
        const auto& from = blockSources;
        constexpr auto relaxed = std::memory_order_relaxed;
        const BlockInputs inputs { { from[0]->load (relaxed), from[1]->load (relaxed), from[2]->load (relaxed),
                                     from[3]->load (relaxed), from[4]->load (relaxed), from[5]->load (relaxed),
                                     from[6]->load (relaxed) }, isMono ? 1 : 0 };

        if (! (widthTermHeld && std::memcmp (&inputs, &lastInputs, sizeof inputs) == 0))
            takeBlockInputs (inputs);
    }

    /** Runs the chain over the wet channels and mixes them into the output channels.
        channels is 1 or 2; right-hand pointers are ignored with one channel.
    */
    void process (float* const* wet, float* const* out, int channels, int numSamples,
                  float meanVoiceDepth, float maxOrvel) noexcept;

    /** Width term the voices and the side synthesis use for this sub-block. */
    float getWidthTerm() const noexcept          { return widthTerm; }

    /** Current value of the faded vintage switch. */
    float getVintageValue() const noexcept       { return vintage.getSwitchRamp().getCurrentValue(); }

    const LinearRamp& getWidthRamp() const noexcept      { return widthRamp; }
    const LinearRamp& getMixRamp() const noexcept        { return mixRamp; }
    const LinearRamp& getDepthRamp() const noexcept      { return globalDepthRamp; }
    const LinearRamp& getHpfFreqRamp() const noexcept    { return hpfFreqRamp; }
    const LinearRamp& getLpfFreqRamp() const noexcept    { return lpfFreqRamp; }
    const LinearRamp& getHpfOnRamp() const noexcept      { return hpfOnRamp; }
    const LinearRamp& getLpfOnRamp() const noexcept      { return lpfOnRamp; }
    float getSideEnvelope() const noexcept               { return sideEnvelope; }
    float getSideAllpass() const noexcept                { return sideAllpass; }
    const VintageStage& getVintageStage() const noexcept { return vintage; }

    /** True while the depth and tilt shelves rest: flat (0 dB) at a state of +0, left out of
        the samples they would give back unchanged. */
    bool areShelvesResting() const noexcept              { return shelvesRestAtZero (true); }

    /** True while a stereo block takes the last block's decisions without checking them again:
        shelves, width, saturation, filters and mix all settled, no new block targets since. */
    bool isAtRest() const noexcept                       { return restingStereo; }

    /** hpf parameter to a cutoff: 0 (off) below 10 Hz, else up to 20000 Hz. */
    static float highPassCutoff (float rawValue) noexcept;
    /** lpf parameter to a cutoff: 20001 (off) above 20000 Hz, else at least 10 Hz. */
    static float lowPassCutoff (float rawValue) noexcept;

private:
    using Filter = InlineIirFilter;

    /** The framework's state-variable TPT filter for two channels of one type, computed the
        same way sample for sample, inline and with the coefficient sum hoisted; its tangent is
        the engine's own, of the angle in single precision. */
    struct TptPair
    {
        float g = 0.0f, h = 0.0f, R2 = 0.0f, gPlusR2 = 0.0f;
        float cutoff = 1000.0f, resonance = 0.707f;
        double sampleRate = 44100.0;
        float s1[2] = { 0.0f, 0.0f }, s2[2] = { 0.0f, 0.0f };

        void update() noexcept
        {
            g  = ExactMath::tan (static_cast<float> (juce::MathConstants<double>::pi * cutoff / sampleRate));
            R2 = static_cast<float> (1.0 / resonance);
            h  = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
            gPlusR2 = g + R2;
        }

        void reset() noexcept
        {
            s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
        }

        template <typename V>
        struct Outputs { V highPass, lowPass; };

        /** One step on the state ls1, ls2 with coefficients g, h and g + R2: one channel
            (float), both in lanes 0 and 1, or lanes with coefficients of their own (Float4). */
        template <typename V, typename C>
        static Outputs<V> stepWith (V x, V& ls1, V& ls2, C g, C h, C gPlusR2) noexcept
        {
            const V yHP = h * (x - ls1 * gPlusR2 - ls2);
            const V yBP = yHP * g + ls1;
            ls1 = yHP * g + yBP;
            const V yLP = yBP * g + ls2;
            ls2 = yBP * g + yLP;
            return { yHP, yLP };
        }

        /** One step on the state ls1, ls2: one channel (float), or both in lanes 0 and 1. */
        template <typename V>
        Outputs<V> step (V x, V& ls1, V& ls2) const noexcept
        {
            return stepWith (x, ls1, ls2, g, h, gPlusR2);
        }

        float highPass (int channel, float x) noexcept { return step (x, s1[channel], s2[channel]).highPass; }
        float lowPass (int channel, float x) noexcept  { return step (x, s1[channel], s2[channel]).lowPass; }

        /** Both channels' states in lanes 0 and 1, and back. */
        void loadStereo (Float4& stateOne, Float4& stateTwo) const noexcept
        {
            stateOne = stereoLanes (s1[0], s1[1]);
            stateTwo = stereoLanes (s2[0], s2[1]);
        }

        void storeStereo (Float4 stateOne, Float4 stateTwo) noexcept
        {
            s1[0] = leftLane (stateOne);
            s1[1] = rightLane (stateOne);
            s2[0] = leftLane (stateTwo);
            s2[1] = rightLane (stateTwo);
        }
    };

    float read (std::atomic<float>* source, float fallback) const noexcept;

    void glideSideWidth (int numSamples) noexcept;
    bool depthAndTiltSettled() const noexcept;
    bool tiltSettled() const noexcept;
    bool tiltAtRest() const noexcept;
    void redesignTilt (float tdb, bool rateChanged) noexcept;
    void writeTiltCoefficients() noexcept;
    InlineIirFilter& tiltFilter (int index) noexcept;
    bool tiltShelvesConvertible() noexcept;
    void startSettledShelves (int n) noexcept;
    bool shelvesRestAtZero (bool stereo) const noexcept;
    bool processSettledShelves (float* L, int n, bool resting) noexcept;
    void processDepth (float* L, float* R, int n) noexcept;
    void processTilt (float* L, float* R, int n) noexcept;
    void processSettledTilt (float* L, float* R, int n) noexcept;
    void processMovingTilt (float* L, float* R, int n) noexcept;
    template <bool withShelves>
    bool processSide (float* L, float* R, int n, bool shelvesResting, bool withWidth) noexcept;
    void processSettledShelvesStereo (float* L, float* R, int n) noexcept;
    void processWidth (float* L, float* R, int n) noexcept;
    bool saturationRests (bool stereo) const noexcept;
    void processSaturation (float* L, float* R, int n) noexcept;
    void processSettledSaturation (float* L, float* R, int n, float s, float trim) noexcept;
    void processFilters (float* L, float* R, int n) noexcept;
    void processSettledFilters (float* L, float* R, int n) noexcept;
    /** The settled filters' coefficients and on values in the lanes processSettledFiltersStereo
        runs them in: the high-pass in lanes 0 and 1, the low-pass in lanes 2 and 3. */
    struct FilterLanes
    {
        Float4 g { 0.0f }, h { 0.0f }, gPlusR2 { 0.0f }, on { 0.0f };
    };

    FilterLanes settledFilterLanes() const noexcept;
    void processSettledFiltersStereo (float* L, float* R, int n, const FilterLanes& lanes) noexcept;
    void processMix (float* const* wet, float* const* out, int channels, int n) noexcept;
    template <int channels>
    void processSettledMix (float* const* wet, float* const* out, int n) noexcept;
    bool restsInStereo() const noexcept;
    void processAtRest (float* L, float* R, float* const* out, int n, float meanVoiceDepth, float maxOrvel) noexcept;
    void processVintage (float* L, float* R, int n, float meanVoiceDepth, float maxOrvel) noexcept;

    void setHighPassCutoff (float hz) noexcept;
    void setLowPassCutoff (float hz) noexcept;

    ParameterSource params;

    /** The raw values setBlockTargets read last (width, mix, tilt, depth, sat, hpf, lpf, bit for
        bit) and the mono flag: the same again leaves every target where it is. */
    struct BlockInputs
    {
        std::array<float, 7> values;
        int isMono;
    };

    // Where setBlockTargets reads each of those values: the bound parameter, or a NaN that reads
    // as its fallback.
    std::array<const std::atomic<float>*, 7> blockSources {};
    BlockInputs lastInputs {};
    bool widthTermHeld = false;         // widthTerm holds for lastInputs (not from the width ramp)

    // Every per-block decision of a stereo block stands as the last block left it (restsInStereo):
    // settled shelves, width, saturation, filters and mix. Anything that may move one drops it.
    bool restingStereo = false;
    FilterLanes restingFilterLanes;     // settledFilterLanes() while restingStereo
    int restedShelfSamples = 0;         // samples at rest since the shelves' countdowns moved, modulo 16

    void takeBlockInputs (const BlockInputs& inputs) noexcept;
    void retargetRamps (const BlockInputs& inputs) noexcept;

    Filter depthShelfL, depthShelfR, tiltLowL, tiltLowR, tiltHighL, tiltHighR, satPeakL, satPeakR;
    TptPair hpf, lpf;

    static constexpr float unsetDb = 999.0f;   // no design yet
    float depthShelfDb = unsetDb, satPeakDb = unsetDb, tiltDb = unsetDb, tiltSampleRate = 0.0f;

    // The tilt shelves' coefficients on their way from one design to the next (both channels').
    // While they move, the shelves run in direct form I, whose state is kept here.
    CoefficientGlide tiltLowGlide, tiltHighGlide;
    std::array<InlineIirFilter::DirectForm, 4> tiltDirect {};
    bool tiltInDirectForm = false;
    int tiltCountdown = 0, depthCountdown = 0, satCountdown = 0;
    int shelvesRestedChannels = 0;      // the channels whose shelves rested through the last block

    LinearRamp widthRamp { 1.0f }, mixRamp { 1.0f }, tiltRamp, globalDepthRamp, satRamp;
    LinearRamp hpfFreqRamp { 10.0f }, lpfFreqRamp { 20000.0f }, hpfOnRamp, lpfOnRamp;

    float sideEnvelope = 0.0f, sideAllpass = 0.0f;
    LinearRamp sideSign { 1.0f };
    float sideAttack = 0.0f, sideRelease = 0.0f;

    VintageStage vintage;

    float fs = 44100.0f;
    float widthTerm = 1.0f;

    // The side synthesis takes the width term gliding from the last block's value to this one's.
    LinearGlide sideWidth;
    bool sideWidthPrimed = false;
    float hpfCutoffSet = -1.0f, lpfCutoffSet = -1.0f;
    float cutoffLimit = 20000.0f;       // the highest cutoff at this rate
    float lastSat = 0.0f, lastSatTrim = 1.0f;
};

VORTANE_TARGET_END

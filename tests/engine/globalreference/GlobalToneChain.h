#pragma once

#include <atomic>

#include <juce_dsp/juce_dsp.h>

#include "engine/CoefficientGlide.h"
#include "engine/LinearGlide.h"
#include "engine/LinearRamp.h"
#include "tests/engine/globalreference/FrameworkTptFilter.h"
#include "tests/engine/globalreference/InlineIirFilter.h"
#include "tests/engine/globalreference/VintageStage.h"

using namespace vortane::engine;

/** The global chain as it was before its speed work, kept to check the optimised code against. */
namespace globalreference
{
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

    void bind (const ParameterSource& source) noexcept { params = source; }

    /** Designs the filters, sizes the vintage lines and snaps every ramp to its parameter. */
    void prepare (double sampleRate, int blockSize, int shortDelaySize, float vintageLfoPhase);

    /** Clears the audio state (filters, side synthesis, vintage lines); ramps and designs stay. */
    void reset (float vintageLfoPhase) noexcept;

    /** Block-start targets, read before the voices run. */
    void setBlockTargets (bool isMono) noexcept;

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

    /** hpf parameter to a cutoff: 0 (off) below 10 Hz, else up to 20000 Hz. */
    static float highPassCutoff (float rawValue) noexcept;
    /** lpf parameter to a cutoff: 20001 (off) above 20000 Hz, else at least 10 Hz. */
    static float lowPassCutoff (float rawValue) noexcept;

private:
    using Filter = InlineIirFilter;
    using TptFilter = FrameworkTptFilter;

    float read (std::atomic<float>* source, float fallback) const noexcept;

    void processDepth (float* L, float* R, int n) noexcept;
    void processTilt (float* L, float* R, int n) noexcept;
    void writeTilt() noexcept;
    void processSide (float* L, float* R, int n) noexcept;
    void processWidth (float* L, float* R, int n) noexcept;
    void processSaturation (float* L, float* R, int n) noexcept;
    void processFilters (float* L, float* R, int n) noexcept;
    void processMix (float* const* wet, float* const* out, int channels, int n) noexcept;

    void setHighPassCutoff (float hz) noexcept;
    void setLowPassCutoff (float hz) noexcept;

    ParameterSource params;

    Filter depthShelfL, depthShelfR, tiltLowL, tiltLowR, tiltHighL, tiltHighR, satPeakL, satPeakR;
    TptFilter hpfL, hpfR, lpfL, lpfR;

    float depthShelfDb = 999.0f, satPeakDb = 999.0f, tiltDb = 999.0f, tiltSampleRate = 0.0f;
    int tiltCountdown = 0, depthCountdown = 0, satCountdown = 0;

    // The tilt shelves glide from one design to the next; the designs are worked out here first.
    CoefficientGlide tiltLowGlide, tiltHighGlide;
    juce::dsp::IIR::Coefficients<float>::Ptr tiltLowDesign, tiltHighDesign;

    struct DirectForm { float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f; };
    DirectForm tiltDirect[4];
    bool tiltInDirectForm = false;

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
    float lastSat = 0.0f, lastSatTrim = 1.0f;
};
} // namespace globalreference

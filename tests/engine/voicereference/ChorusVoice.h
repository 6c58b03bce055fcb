#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "tests/engine/voicereference/LagrangeDelayLine.h"
#include "tests/engine/voicereference/LinearRamp.h"
#include "tests/engine/voicereference/SwirlNetwork.h"
#include "tests/engine/voicereference/VoiceModulation.h"
#include "engine/LinearGlide.h"
#include "engine/WeaveStage.h"
#include <juce_audio_basics/juce_audio_basics.h>

using namespace vortane::engine;

/** A copy of the voice classes before their speed work, kept as the exact reference. */
namespace voicereference
{

/** One chorus voice: a four-tap oscillator with tempo sync, a modulated stereo main delay with
    its swirl feedback network and two extra choruses, and the weave stage; it adds its output
    into the engine's wet buffer.

    The processor calls, in this order: bindParameter and setVoiceIndex once at construction;
    prepare from the engine preparation; process once per sub-block (voice One first);
    updateLfoRate from prepareToPlay and when the host tempo changes; reset from the engine
    reset. Everything but bindParameter, setVoiceIndex and requestWaveform belongs to the
    audio thread (or to the host thread while no audio runs).
*/
class ChorusVoice
{
public:
    using WeaveEnsemble = vortane::engine::WeaveEnsemble;

    /** Index of each raw parameter pointer, in the order of voiceParameterBaseNames. */
    enum Parameter
    {
        powerParam, phaseParam, timeParam, waveformParam, orvelParam, rateParam, rateBpmParam,
        depthParam, detuneParam, reactParam, spaceParam, swirlParam, panParam, levelParam,
        numParams
    };

    /** The four drag bytes of the processor: space One, space Two, swirl One, swirl Two. */
    using DragFlags = std::array<std::atomic<uint8_t>, 4>;

    /** What the engine hands a voice for one sub-block. */
    struct BlockContext
    {
        const float* inputLeft = nullptr;           // channel 0 of the engine's input block
        const float* inputRight = nullptr;          // channel 1; ignored with one engine channel
        int numChannels = 0;                        // engine channels: min (output channels, 2)
        int numSamples = 0;
        juce::AudioBuffer<float>* wetBuffer = nullptr;  // the voice adds into its channels
        double hostBpm = 120.0;
        float widthTerm = 0.0f;                     // 0 in mono, else the raw width clamped to 0..1
        float vintageTerm = 0.0f;                   // current value of the global vintage ramp
        int holdSamples = 1;                        // max (1, round (0.01 fs))
        int32_t transportStartCounter = 0;          // as read at the start of the sub-block
        bool isMono = false;
        const DragFlags* dragFlags = nullptr;
        juce::Random* randomState = nullptr;        // shared by both voices and the engine
    };

    ChorusVoice();
    ~ChorusVoice();

    //==============================================================================
    void bindParameter (int index, std::atomic<float>* value) noexcept { parameterPointers[(size_t) index] = value; }

    /** 0 for voice One, 1 for voice Two. */
    void setVoiceIndex (int index) noexcept;
    int getVoiceIndex() const noexcept { return voiceIndex; }

    /** Called by the processor's parameter listener with the waveform parameter's value. */
    void requestWaveform (float parameterValue) noexcept;

    //==============================================================================
    /** Sizes and restarts everything for a sample rate and block size. Draws the tap phases
        from randomState. longDelaySize is the capacity of the voice's delay lines in samples. */
    void prepare (double sampleRate, int blockSize, int longDelaySize, double hostBpm, juce::Random& randomState);

    /** Returns the voice to silence without reallocating; draws new tap phases. */
    void reset (juce::Random& randomState) noexcept;

    /** Re-derives the LFO rate from the rate or tempo parameters and retargets it. */
    void updateLfoRate (double hostBpm, bool force) noexcept;

    /** Block stage and both per-sample loops; adds the voice into context.wetBuffer. Runs only
        the block stage when the wet buffer is too small for the call. */
    void process (const BlockContext& context) noexcept;

    //==============================================================================
    std::array<std::atomic<float>*, numParams> parameterPointers {};

    /** The voice's depth and orvel followers; the global chain's vintage stage reads their
        current values after the voices have run. */
    LinearRamp depthRamp, orvelRamp;

    //==============================================================================
    /** Values of the last processed sample, for tests and diagnostics. */
    struct Probe
    {
        float readLeft = 0.0f, readRight = 0.0f;    // main-delay read times, samples
        std::array<float, 4> taps {};               // tap values after separation
        float tapDirection = 1.0f;                  // the way coinciding taps are pulled apart
        int waveform = 0;                           // active waveform
        float feedback = 0.0f;                      // main-delay feedback amount f
        float feedbackPeak = 0.0f;                  // f x peak of the clipped feedback
    };

    const Probe& getProbe() const noexcept { return probe; }
    const VoiceModulation& getModulation() const noexcept { return modulation; }
    const SwirlNetwork& getSwirl() const noexcept { return swirl; }
    const WeaveStage& getWeave() const noexcept { return weave; }

private:
    float parameter (Parameter index, float fallback) const noexcept;
    int waveformParameter() const noexcept;
    float nominalRate (double hostBpm) const noexcept;
    void runBlockStage (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept;
    void runFirstLoop (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept;
    void runSecondLoop (const BlockContext& context) noexcept;
    void snapDelayFollowers (float samples) noexcept;

    // Weave stage seam.
    void prepareWeave (double sampleRate);
    void resetWeave() noexcept;
    void setWeaveBlockTargets (float reactSlow, float nominalRateHz, bool stereo) noexcept;
    void beginWeaveBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept;
    void processWeaveSample (float xL, float xR, float reactSlow, float react, float& wL, float& wR) noexcept;

    int voiceIndex = 0;
    float sampleRate = 44100.0f;
    int longDelaySize = 1;

    VoiceModulation modulation;
    LagrangeDelayLine mainDelayL, mainDelayR;
    SwirlNetwork swirl;
    WeaveStage weave;
    juce::AudioBuffer<float> mainOut;

    LinearRamp detuneRamp, reactRamp, reactSlowRamp, spaceRamp, panRamp, levelRamp;
    LinearRamp powerRamp, polarityRamp, spaceJumpRamp;
    LinearRamp delayFromL, delayFromR, delayToL, delayToR;
    LinearRamp stereoSpread, stereoOffset, spaceDuck;

    // The modulation load's block values glide from one block's to the next.
    LinearGlide widthGlide, orvelGlide, vintageGlide;
    bool loadGlidesPrimed = false;

    std::vector<float> swirlValues;     // the swirl follower of every sample of the block

    float tapDirection = 1.0f;
    float lastSpace = 5.0f;
    int32_t dragHold = 0;

    Probe probe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusVoice)
};
} // namespace voicereference

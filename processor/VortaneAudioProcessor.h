#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/Engine.h"
#include "engine/LinearRamp.h"
#include "engine/ScratchPool.h"
#include "processor/DevTuning.h"
#include "processor/MessageThreadPoller.h"
#include "processor/ParameterIds.h"
#include "processor/RecursivePriorityMutex.h"

class PresetLibrary;

/** The plug-in's one processor: parameters, A/B slots, presets, state and the audio engine. */
class VortaneAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::AsyncUpdater
{
public:
    // The engine's classes, by the names the processor's callers use.
    using ChorusVoice = vortane::engine::ChorusVoice;
    using GlobalToneChain = vortane::engine::GlobalToneChain;
    using OutputStage = vortane::engine::OutputStage;
    using SafeLimiter = vortane::engine::SafeLimiter;
    using LinearRamp = vortane::engine::LinearRamp;
    using ScratchPool = vortane::engine::ScratchPool;
    using ScratchStorage = vortane::engine::ScratchStorage;

    VortaneAudioProcessor();

    /** Uses presetRoot instead of the user's preset folder. */
    explicit VortaneAudioProcessor (const juce::File& presetRoot);

    ~VortaneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** The host's own bypass (the LV2 "enabled" port): the same cross-fade as bypassOn. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    void reset() override;

    /** The editor, from the factory registered with setEditorFactory; none without one. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    /** How the plug-in (and whatever else shows the editor) makes it: the processor itself
        includes nothing of the editor, so that it links without it. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (VortaneAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    /** One nameless program, as hosts expect; none under LV2, whose bundle would list each
        program as a preset. */
    int getNumPrograms() override;
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Hosts show this as their bypass switch, so it uses the click-free cross-fade.
        None under LV2: JUCE's LV2 wrapper would overwrite it from the "enabled" port on
        every block, so there the port bypasses through processBlockBypassed and bypassOn
        stays an ordinary parameter. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Ends every state change: bumps changeCounter and schedules one change broadcast. */
    void signalStateChange() noexcept;

    /** Draws new values for the randomisable parameters from the caller's generator, one
        change gesture each, then brings the active slot's dirty mask up to date.
        Message thread only. */
    void randomiseParameters (juce::Random& random);

    //==============================================================================
    // Dirty tracking: each slot's baseline and the mask of parameters that differ from it.
    void captureSlotBaseline (int slot);
    void recomputeDirtyMask (int slot);

    /** Raises dirtySuppressUntilMs to now + milliseconds; a later deadline is kept. */
    void raiseDirtySuppressDeadline (uint32_t milliseconds) noexcept;
    bool isDirtyTrackingSuppressed() const noexcept;

    /** Source of the millisecond counter for the dirty-tracking pause; tests replace it. */
    using MillisecondClock = juce::uint32 (*)() noexcept;
    MillisecondClock millisecondClock = &juce::Time::getMillisecondCounter;

    // A/B slots. Each operation locks stateMutex; none may run on the audio thread.
    void captureCurrentState (juce::MemoryBlock& out);
    bool applySlotState (const juce::MemoryBlock& snapshot);
    void selectSlotA();
    void selectSlotB();
    bool copyActiveSlotToOther();
    bool copySlot (int from, int to);
    bool getSlotState (int slot, juce::MemoryBlock& out);
    void getSlotBaseline (int slot, std::vector<float>& out);
    bool setSlotState (int slot, const juce::MemoryBlock& snapshot);
    void setSlotPresetInfo (int slot, const juce::String& presetPath, uint64_t mask,
                            bool isBaselineValid, const std::vector<float>& baseline);
    bool isValidSlotState (const juce::MemoryBlock& snapshot) const;
    juce::String getSlotPresetPath (int slot);
    void ensureSlotPresetPath (int slot);

    /** Fills the other slot's empty snapshot once; prepareToPlay calls it under stateMutex. */
    void primeSlotsOnPrepare();

    // Plug-in state.
    juce::MemoryBlock createBaselineBlob (int slot);
    void applyDevState (const juce::XmlElement& root);

    //==============================================================================
    static constexpr const char* productName = "vortane";
    static constexpr const char* versionString = VORTANE_VERSION_STRING;

    /** Level and reduction (dB) of each stage; the editor reads them. */
    std::array<std::array<std::atomic<float>, 2>, 2> stageMeters {};

    juce::AudioProcessorValueTreeState parameters;

    /** bypassOn, safeLimiterMode, level, mix, depth, tilt, sat, width, hpf, lpf, vintage. */
    enum GlobalParameter { gBypass, gLimiterMode, gLevel, gMix, gDepth, gTilt, gSat, gWidth, gHpf, gLpf, gVintage, numGlobalParameters };
    std::array<std::atomic<float>*, numGlobalParameters> globalParameterPointers {};

    /** bypassOn, found once: hosts ask for it on every block. */
    juce::RangedAudioParameter* bypassParameter = nullptr;

    /** Carried through the plug-in state only; guarded by devTuningMutex. */
    DevTuning devTuning;

    /** Space One, space Two, swirl One, swirl Two: 1 while the editor drags that control. */
    std::array<std::atomic<uint8_t>, 4> dragFlags {};

    // Engine state ----------------------------------------------------------------
    /** Seeds randomState, so that tap phases and other random draws repeat in tests. */
    void setRandomSeed (juce::int64 seed) noexcept { randomState.setSeed (seed); }

    juce::Random randomState;                // shared by the voices and the global chain
    vortane::engine::Engine engine { dragFlags, randomState };

    // The engine's parts, by the names the frame's callers use.
    std::unique_ptr<ChorusVoice>& voiceOne = engine.voiceOne;
    std::unique_ptr<ChorusVoice>& voiceTwo = engine.voiceTwo;
    OutputStage& outputStage = engine.outputStage;
    SafeLimiter& safeLimiter = engine.safeLimiter;
    GlobalToneChain& globalChain = engine.globalChain;
    double& hostBpm = engine.hostBpm;
    int32_t& transportStartCounter = engine.transportStartCounter;
    juce::AudioBuffer<float>& wetBuffer = engine.wetBuffer;     // refers to the call's scratch, as bypassBuffer does

    bool wasPlaying = false;
    std::atomic<bool> isMono { false };
    float limiterModeValue = 0.0f;           // the raw limiter mode last read, and its mode
    int limiterMode = SafeLimiter::off;

    // Meter block: written once per processed block, then meterCounter is incremented.
    std::array<std::atomic<float>, 2> outputPeakDb {};
    std::atomic<uint32_t> meterCounter { 0 };
    std::array<std::atomic<float>, 4> limiterReductionDb {};

    juce::AudioBuffer<float> bypassBuffer;
    std::atomic<bool> hostBypassed { false };   // the last block came through processBlockBypassed
    int32_t subBlockSize = 0;
    LinearRamp bypassRamp { 1.0f };
    bool frameAtRest = false;                // the last block was stereo with the bypass ramp settled off
    bool usualBlockPath = true;              // tests turn it off to compare the usual block with any block

    // Block-sized scratch for one process call: an arena of the pool that every instance of the
    // process shares (the wet and bypass buffers, then the voices'), or this instance's own.
    std::shared_ptr<ScratchPool> scratchPool = ScratchPool::shared();
    ScratchStorage frameScratch;             // the wet and bypass buffers' own; the voices have theirs
    size_t frameScratchFloats = 0;           // what a call takes from the pool
    float* frameScratchInUse = nullptr;
    float* claimedScratch = nullptr;         // the arena the last call held (null: none)
    float* voiceScratch = nullptr;           // the voices' part of this call's arena (null: their own)
    int scratchChannels = 1;

    // Processor state -------------------------------------------------------------
    RecursivePriorityMutex devTuningMutex;

    std::atomic<bool> changePending { false };
    std::atomic<int32_t> changeCounter { 0 };

    std::unique_ptr<PresetLibrary> presetLibrary;

    std::atomic<bool> recomputeRequested { false };

    nalvex::rt::MessageThreadPoller rtAsync;

    std::array<juce::String, 2> slotPresetPath;
    std::array<std::array<std::atomic<float>, numSlotParameters>, 2> slotBaseline {};
    std::array<std::atomic<bool>, 2> baselineValid {};
    std::array<std::atomic<uint64_t>, 2> dirtyMask {};
    std::atomic<uint32_t> dirtySuppressUntilMs { 0 };
    std::array<juce::MemoryBlock, 2> slotSnapshot;

    RecursivePriorityMutex stateMutex;
    juce::SpinLock slotLock;
    bool slotsPrimed = false;

    std::atomic<int32_t> uiShortcutsEnabled { 1 };
    std::atomic<int32_t> activeSlot { 0 };

private:
    /** Sends the change broadcast in a later message, as the framework's broadcaster does,
        but through a gate that the destructor closes: the framework's own asynchronous
        callback could still be running while another thread destroys the processor. */
    class BroadcastGate;
    std::shared_ptr<BroadcastGate> broadcastGate;
    void postChangeBroadcast();

    void prepareFrame (double sampleRate, int samplesPerBlock);
    void prepareScratch (int channels);
    /** Points the wet and bypass buffers and the voices at a shared arena, or at their own (null). */
    void useFrameScratch (float* shared) noexcept;
    void processFrameInScratch (juce::AudioBuffer<float>& buffer) noexcept;
    void processFrame (juce::AudioBuffer<float>& buffer) noexcept;
    /** The usual block (see processFrame) in one straight path: what processAnyBlock gives it. */
    void processUsualBlock (float* const* block, int numSamples) noexcept;
    void processAnyBlock (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept;
    /** The meter block: reduction and peaks in dB, then the counter. */
    void publishMeters (const float* peaks, float minGain) noexcept;
    void resetFrame() noexcept;
    void readHostPosition() noexcept;
    /** The limiter's mode, worked out again only when its raw value moves. */
    int readLimiterMode() noexcept;

    /** bypassOn, or the host's own bypass: the target of the bypass cross-fade. */
    bool isBypassRequested() const noexcept;

    void bindEngineParameters();
    void loadDefaultPresetIntoSlots();
    void selectSlot (int target);
    std::atomic<float>* rawParameter (const juce::String& parameterId) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneAudioProcessor)
};

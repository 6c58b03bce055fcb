#include "processor/VortaneAudioProcessor.h"

#include <thread>

#include "engine/ChorusVoice.h"
#include "engine/EngineDispatch.h"
#include "engine/ParameterRead.h"
#include "processor/FactoryPresetInstaller.h"
#include "processor/PresetLibrary.h"

namespace
{
    std::atomic<VortaneAudioProcessor::EditorFactory> editorFactory { nullptr };

    /** Raw parameter pointers whose ID the tree does not know point here, never to null. */
    std::atomic<float> zeroParameterValue { 0.0f };

    constexpr std::array<const char*, VortaneAudioProcessor::numGlobalParameters> globalParameterIds {
        "bypassOn", "safeLimiterMode", "level", "mix", "depth", "tilt", "sat", "width", "hpf", "lpf", "vintage"
    };

    /** The parameter tree's own timer copies parameter values into its ValueTree and cannot
        be drained: on a host's thread, its destructor's stopTimer neither waits for a running
        callback nor stops one about to start, which then restarts the timer of a freed
        object. Nothing here reads that tree directly, and copyState copies the values itself,
        so the timer is stopped for good before its first tick (100 ms after it starts).
        Its Timer base is private; a C-style cast reaches an inaccessible base. */
    void stopParameterTreeTimer (juce::AudioProcessorValueTreeState& tree) noexcept
    {
        ((juce::Timer&) tree).stopTimer();
    }
}

class VortaneAudioProcessor::BroadcastGate
{
public:
    explicit BroadcastGate (VortaneAudioProcessor& p) : owner (&p) {}

    /** True when no broadcast was waiting yet. */
    bool markPending() noexcept { return ! pending.exchange (true); }

    /** For a broadcast that could not be posted. */
    void clearPending() noexcept { pending = false; }

    void deliver()
    {
        const juce::ScopedLock sl (lock);
        pending = false;

        if (owner != nullptr)
            owner->sendSynchronousChangeMessage();
    }

    /** Waits for a broadcast under way; none is delivered afterwards. */
    void close()
    {
        const juce::ScopedLock sl (lock);
        owner = nullptr;
    }

private:
    juce::CriticalSection lock;
    VortaneAudioProcessor* owner;
    std::atomic<bool> pending { false };
};

VortaneAudioProcessor::VortaneAudioProcessor()
    : VortaneAudioProcessor (PresetLibrary::getDefaultRootDirectory())
{
}

VortaneAudioProcessor::VortaneAudioProcessor (const juce::File& presetRoot)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VortaneParams", createParameterLayout()),
      rtAsync ([this] { handleAsyncUpdate(); }),
      broadcastGate (std::make_shared<BroadcastGate> (*this))
{
    stopParameterTreeTimer (parameters);

    for (auto& meter : stageMeters)
    {
        meter[0].store (-100.0f, std::memory_order_relaxed);
        meter[1].store (0.0f, std::memory_order_relaxed);
    }

    slotPresetPath.fill ("Factory/Default");

    // Creates the preset folders; one that cannot be made is dealt with where it is used.
    presetLibrary = std::make_unique<PresetLibrary> (parameters, presetRoot);

    installFactoryPresets (*presetLibrary);

    for (size_t i = 0; i < globalParameterIds.size(); ++i)
        globalParameterPointers[i] = rawParameter (globalParameterIds[i]);

    bypassParameter = parameters.getParameter (bypassParameterId);

    bindEngineParameters();

    for (auto& peak : outputPeakDb)
        peak.store (-100.0f);

    for (auto* id : slotParameterIds)
        parameters.addParameterListener (id, this);

    loadDefaultPresetIntoSlots();

    rtAsync.startTimer (16);
}

VortaneAudioProcessor::~VortaneAudioProcessor()
{
    // Hosts destroy instances on any thread: these wait for a running poller callback or
    // change broadcast, and none runs afterwards.
    rtAsync.stopTimer();
    rtAsync.clearPoke();
    broadcastGate->close();

    cancelPendingUpdate();
    changePending.store (false);

    for (auto* id : slotParameterIds)
        parameters.removeParameterListener (id, this);
}

std::atomic<float>* VortaneAudioProcessor::rawParameter (const juce::String& parameterId) const noexcept
{
    if (auto* value = parameters.getRawParameterValue (parameterId))
        return value;

    return &zeroParameterValue;
}

void VortaneAudioProcessor::bindEngineParameters()
{
    static_assert (ChorusVoice::numParams == voiceParameterBaseNames.size(), "a voice parameter for each name, in order");

    vortane::engine::Engine::Parameters bound;

    for (size_t i = 0; i < voiceParameterBaseNames.size(); ++i)
    {
        bound.voices[0][i] = rawParameter (juce::String (voiceParameterBaseNames[i]) + "One");
        bound.voices[1][i] = rawParameter (juce::String (voiceParameterBaseNames[i]) + "Two");
    }

    bound.global.width = globalParameterPointers[gWidth];
    bound.global.mix = globalParameterPointers[gMix];
    bound.global.tilt = globalParameterPointers[gTilt];
    bound.global.depth = globalParameterPointers[gDepth];
    bound.global.sat = globalParameterPointers[gSat];
    bound.global.hpf = globalParameterPointers[gHpf];
    bound.global.lpf = globalParameterPointers[gLpf];
    bound.global.vintage = globalParameterPointers[gVintage];
    bound.level = globalParameterPointers[gLevel];
    engine.bind (bound);
}

//==============================================================================
const juce::String VortaneAudioProcessor::getName() const
{
    return productName;
}

void VortaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const std::scoped_lock lock (stateMutex);

    prepareFrame (sampleRate, samplesPerBlock);
    primeSlotsOnPrepare();
}

void VortaneAudioProcessor::releaseResources()
{
    cancelPendingUpdate();
    changePending.store (false);
}

void VortaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    hostBypassed.store (false, std::memory_order_relaxed);
    processFrameInScratch (buffer);
}

void VortaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    hostBypassed.store (true, std::memory_order_relaxed);
    processFrameInScratch (buffer);
}

//==============================================================================
void VortaneAudioProcessor::prepareScratch (int channels)
{
    const auto stride = ScratchStorage::rounded ((size_t) subBlockSize);
    scratchChannels = channels;
    frameScratch.resize (4 * stride);
    frameScratchFloats = 4 * stride + ChorusVoice::scratchFloats (subBlockSize);

    // An arena for each thread that may run instances at once, up to one per instance.
    const auto threads = (int) std::max (2u, std::thread::hardware_concurrency());
    scratchPool->reserve (frameScratchFloats, std::clamp ((int) scratchPool.use_count(), 1, threads));

    frameScratchInUse = nullptr;
    useFrameScratch (nullptr);
}

void VortaneAudioProcessor::useFrameScratch (float* shared) noexcept
{
    claimedScratch = shared;
    auto* base = shared != nullptr ? shared : frameScratch.data();
    voiceScratch = shared != nullptr ? shared + 4 * ScratchStorage::rounded ((size_t) subBlockSize) : nullptr;

    if (base == frameScratchInUse || base == nullptr)
    {
        engine.useScratch (nullptr, scratchChannels, subBlockSize, voiceScratch);
        return;
    }

    frameScratchInUse = base;
    const auto stride = ScratchStorage::rounded ((size_t) subBlockSize);
    float* wet[] = { base, base + stride };
    float* dry[] = { base + 2 * stride, base + 3 * stride };
    engine.useScratch (wet, scratchChannels, subBlockSize, voiceScratch);
    bypassBuffer.setDataToReferTo (dry, scratchChannels, subBlockSize);
}

void VortaneAudioProcessor::reset()
{
    resetFrame();
}

juce::AudioProcessorEditor* VortaneAudioProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool VortaneAudioProcessor::hasEditor() const
{
    return editorFactory.load() != nullptr;
}

void VortaneAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

int VortaneAudioProcessor::getNumPrograms()
{
    // JUCE's LV2 manifest writer declares a preset for every program, named after it: the
    // single nameless program would show as an empty entry in hosts' preset menus. VST3
    // asks for no program (JUCE adds a program list only when there is at least one, and a
    // program parameter only when there are two), so the other formats keep the one program
    // that JUCE's wrappers expect.
    return wrapperType == wrapperType_LV2 ? 0 : 1;
}

juce::AudioProcessorParameter* VortaneAudioProcessor::getBypassParameter() const
{
    if (wrapperType == wrapperType_LV2)
        return nullptr;

    return bypassParameter;
}

bool VortaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    return (in == mono && out == mono)
        || (in == mono && out == stereo)
        || (in == stereo && out == stereo);
}

//==============================================================================
void VortaneAudioProcessor::postChangeBroadcast()
{
    if (broadcastGate->markPending()
        && ! juce::MessageManager::callAsync ([gate = broadcastGate] { gate->deliver(); }))
        broadcastGate->clearPending();
}

void VortaneAudioProcessor::signalStateChange() noexcept
{
    changeCounter.fetch_add (1);

    auto expected = false;
    if (changePending.compare_exchange_strong (expected, true))
        rtAsync.poke();
}


#include "processor/VortaneAudioProcessor.h"

#include "engine/ChorusVoice.h"
#include "processor/PresetLibrary.h"

namespace
{
    /** Raw parameter pointers whose ID the tree does not know point here, never to null. */
    std::atomic<float> zeroParameterValue { 0.0f };

    constexpr std::array<const char*, VortaneAudioProcessor::numGlobalParameters> globalParameterIds {
        "bypassOn", "safeLimiterMode", "level", "mix", "depth", "tilt", "sat", "width", "hpf", "lpf", "vintage"
    };
}

VortaneAudioProcessor::VortaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VortaneParams", createParameterLayout()),
      voiceOne (std::make_unique<ChorusVoice>()),
      voiceTwo (std::make_unique<ChorusVoice>()),
      rtAsync ([this] { handleAsyncUpdate(); })
{
    for (auto& meter : stageMeters)
        meter = { -100.0f, 0.0f };

    slotPresetPath.fill ("Factory/Default");

    for (size_t i = 0; i < globalParameterIds.size(); ++i)
        globalParameterPointers[i] = rawParameter (globalParameterIds[i]);

    bindVoiceParameters (*voiceOne, "One");
    bindVoiceParameters (*voiceTwo, "Two");

    for (auto& peak : outputPeakDb)
        peak.store (-100.0f);

    for (auto* id : slotParameterIds)
        parameters.addParameterListener (id, this);

    rtAsync.startTimer (16);
}

VortaneAudioProcessor::~VortaneAudioProcessor()
{
    rtAsync.stopTimer();
    rtAsync.clearPoke();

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

void VortaneAudioProcessor::bindVoiceParameters (ChorusVoice& voice, const juce::String& suffix)
{
    for (size_t i = 0; i < voiceParameterBaseNames.size(); ++i)
        voice.bindParameter ((int) i, rawParameter (voiceParameterBaseNames[i] + suffix));

    voice.setVoiceIndex (suffix == "Two" ? 1 : 0);
}

//==============================================================================
const juce::String VortaneAudioProcessor::getName() const
{
    return productName;
}

void VortaneAudioProcessor::prepareToPlay (double, int)
{
    const std::scoped_lock lock (stateMutex);
}

void VortaneAudioProcessor::releaseResources()
{
    cancelPendingUpdate();
    changePending.store (false);
}

void VortaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto inputs = getTotalNumInputChannels();

    for (auto channel = inputs; channel < buffer.getNumChannels(); ++channel)
    {
        if (inputs == 1)
            buffer.copyFrom (channel, 0, buffer, 0, 0, buffer.getNumSamples());
        else
            buffer.clear (channel, 0, buffer.getNumSamples());
    }
}

void VortaneAudioProcessor::reset()
{
}

juce::AudioProcessorEditor* VortaneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessorParameter* VortaneAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (bypassParameterId);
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
void VortaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const std::scoped_lock lock (stateMutex);

    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VortaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const std::scoped_lock lock (stateMutex);

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));

    signalStateChange();
}

void VortaneAudioProcessor::parameterChanged (const juce::String&, float)
{
    recomputeRequested.store (true);
    rtAsync.poke();
}

//==============================================================================
void VortaneAudioProcessor::signalStateChange() noexcept
{
    changeCounter.fetch_add (1);

    auto expected = false;
    if (changePending.compare_exchange_strong (expected, true))
        rtAsync.poke();
}

void VortaneAudioProcessor::handleAsyncUpdate()
{
    recomputeRequested.exchange (false);

    setLatencySamples (0);

    if (changePending.exchange (false))
        sendChangeMessage();
}

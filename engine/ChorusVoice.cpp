#include "engine/ChorusVoice.h"

VortaneAudioProcessor::ChorusVoice::ChorusVoice() = default;
VortaneAudioProcessor::ChorusVoice::~ChorusVoice() = default;

void VortaneAudioProcessor::ChorusVoice::setVoiceIndex (int index) noexcept
{
    voiceIndex = index != 0 ? 1 : 0;
}

void VortaneAudioProcessor::ChorusVoice::requestWaveform (float parameterValue) noexcept
{
    requestedWaveform.store (juce::jlimit (0, 4, (int) parameterValue), std::memory_order_relaxed);
}

void VortaneAudioProcessor::ChorusVoice::prepare (double, int, int, double, juce::Random&)
{
}

void VortaneAudioProcessor::ChorusVoice::reset (juce::Random&) noexcept
{
}

void VortaneAudioProcessor::ChorusVoice::updateLfoRate (double, bool) noexcept
{
}

void VortaneAudioProcessor::ChorusVoice::process (const BlockContext&) noexcept
{
}

/*
 * Implements what juce::AudioProcessor requires with empty bodies and constants, so a test can
 * construct one without parameters, state or an editor.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testing_support
{
/** A processor that does nothing, for tests of components that need one. */
struct BareProcessor : juce::AudioProcessor
{
    /* Both buses start enabled, so the processor reports two input and two output channels as soon
       as it is constructed. */
    BareProcessor()
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo())) {}

    const juce::String getName() const override                   { return "bare"; }
    void prepareToPlay (double, int) override                      {}
    void releaseResources() override                               {}
    using juce::AudioProcessor::processBlock;
    /* The buffer is left as it came, so a sample of 0.5 stays 0.5. Without the using-declaration
       above, this override would hide the base class's double-precision overload. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                   { return 0.0; }
    bool acceptsMidi() const override                              { return false; }
    bool producesMidi() const override                             { return false; }
    /* Null has to agree with hasEditor() returning false; change both together. */
    juce::AudioProcessorEditor* createEditor() override            { return nullptr; }
    bool hasEditor() const override                                { return false; }
    /* JUCE expects at least one program even from processors without any, so index 0 is current. */
    int getNumPrograms() override                                  { return 1; }
    int getCurrentProgram() override                               { return 0; }
    void setCurrentProgram (int) override                          {}
    const juce::String getProgramName (int) override               { return {}; }
    void changeProgramName (int, const juce::String&) override     {}
    void getStateInformation (juce::MemoryBlock&) override         {}
    void setStateInformation (const void*, int) override           {}
};
}

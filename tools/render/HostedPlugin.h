#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads a VST3 or LV2 plug-in the way a host does and drives it offline.

    What to load is a .vst3 bundle path, an .lv2 bundle path or an LV2 plug-in URI.
    All calls belong on the message thread (a ScopedJuceInitialiser_GUI must exist). */
class HostedPlugin
{
public:
    /** A host for both formats, or for the named one only. */
    explicit HostedPlugin (const juce::String& onlyFormat = {});
    ~HostedPlugin();

    /** Finds and instantiates the plug-in. The rate and block size are the ones the
        instance is created with (LV2 fixes the rate at instantiation). */
    juce::Result load (const juce::String& pathOrUri, double sampleRate, int blockSize);

    /** Instantiates a plug-in that an earlier load found, without looking for it again, as a
        host adds a further instance of a plug-in it has scanned. */
    juce::Result load (const juce::PluginDescription& found, double sampleRate, int blockSize);

    /** Sets numChannels in and out (1 or 2) and calls prepareToPlay. */
    juce::Result prepare (double sampleRate, int blockSize, int numChannels);

    /** Runs one block in place; the buffer holds numChannels channels. */
    void process (juce::AudioBuffer<float>& buffer);

    void release();

    bool isLoaded() const noexcept { return instance != nullptr; }
    juce::AudioPluginInstance* getInstance() const noexcept { return instance.get(); }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    juce::String getName() const;
    juce::String getFormatName() const;
    int getNumInputChannels() const;
    int getNumOutputChannels() const;
    int getLatencySamples() const;

    /** The host's opaque state blob, as a DAW would store it in a project. */
    juce::MemoryBlock getState() const;

    /** Restores a blob from getState; fails on one that this format cannot hold.
        LV2 applies it at the next process call. */
    juce::Result setState (const juce::MemoryBlock& state);

    //==============================================================================
    int getNumParameters() const;
    juce::AudioProcessorParameter* getParameter (int index) const;

    /** The format's own ID of a parameter (VST3: the numeric ID; LV2: the port symbol). */
    juce::String getParameterId (int index) const;

    /** Index of the parameter with this ID or name, or -1. */
    int findParameter (const juce::String& idOrName) const;

    float getParameterValue (int index) const;
    void setParameterValue (int index, float normalisedValue);

    //==============================================================================
    /** URIs of the plug-ins that an LV2 bundle's manifest declares. */
    static juce::StringArray findLv2PluginUris (const juce::File& bundle);

private:
    juce::Result findDescription (const juce::String& pathOrUri, juce::PluginDescription& result);
    juce::Result findLv2BundleDescription (const juce::File& bundle, juce::PluginDescription& result);

    void removeLv2SearchFolder();
    juce::AudioPluginFormat* findFormat (const juce::String& name) const;

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::TemporaryFile> lv2SearchFolder;
    juce::StringArray linkedLv2Bundles;
    juce::MidiBuffer midi;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedPlugin)
};

#pragma once

#include <array>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

/** Generated test signals for the render host, the same on every channel.

    The level is the peak level in dBFS. Noise is seeded, so a render is repeatable;
    pink noise is scaled over its whole length so that its peak is exactly the level. */
class TestSignal
{
public:
    enum class Kind { sine, noise, pink, square, impulse, silence };

    struct Settings
    {
        Kind kind = Kind::sine;
        float levelDb = -12.0f;
        double frequencyHz = 440.0;
        juce::int64 seed = 1;
    };

    explicit TestSignal (const Settings& settingsToUse);

    /** Starts over for a signal of totalSamples at this rate. */
    void prepare (double sampleRate, juce::int64 totalSamples);

    /** Writes the next numSamples into every channel of the buffer, from sample 0. */
    void generate (juce::AudioBuffer<float>& buffer, int numSamples);

    static std::optional<Kind> kindFromName (const juce::String& name);
    static juce::StringArray getKindNames();

private:
    float nextSample();
    float nextPink();
    void restart();

    Settings settings;
    double rate = 48000.0;
    juce::int64 length = 0;
    juce::int64 position = 0;
    double phase = 0.0;
    float gain = 0.0f;
    juce::Random random;
    std::array<float, 7> pinkState {};
};

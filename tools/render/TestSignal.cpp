/*
 * Produces a test signal one sample at a time, writes it to the first channel and copies it to the
 * others. prepare must run before generate, because it sets the rate and gain and rewinds the
 * state. Position, phase, random generator and filter state carry over between generate calls, so
 * consecutive blocks join without a break.
 */
#include "tools/render/TestSignal.h"

namespace
{
    // The order must match Kind, because kindFromName casts the index found here to the enum.
    constexpr std::array<const char*, 6> kindNames { "sine", "noise", "pink", "square", "impulse", "silence" };
}

TestSignal::TestSignal (const Settings& settingsToUse)
    : settings (settingsToUse)
{
}

std::optional<TestSignal::Kind> TestSignal::kindFromName (const juce::String& name)
{
    for (size_t i = 0; i < kindNames.size(); ++i)
        if (name.trim().equalsIgnoreCase (kindNames[i]))
            return static_cast<Kind> (i);

    return std::nullopt;
}

juce::StringArray TestSignal::getKindNames()
{
    return juce::StringArray (kindNames.data(), (int) kindNames.size());
}

void TestSignal::restart()
{
    position = 0;
    phase = 0.0;
    random.setSeed (settings.seed);
    pinkState.fill (0.0f);
}

void TestSignal::prepare (double sampleRate, juce::int64 totalSamples)
{
    rate = sampleRate;
    length = totalSamples;

    // Levels at or below -200 dB become a gain of 0; -12 dB gives about 0.251.
    const auto peak = juce::Decibels::decibelsToGain (settings.levelDb, -200.0f);
    gain = peak;

    if (settings.kind == Kind::pink)
    {
        // A dry run over the whole length finds the peak the filtered noise reaches.
        restart();
        auto largest = 0.0f;

        for (juce::int64 i = 0; i < length; ++i)
            largest = juce::jmax (largest, std::abs (nextPink()));

        // A measured peak of 2.0 and a wanted peak of 0.25 give a gain of 0.125. A zero length
        // leaves largest at 0, which must not be divided by.
        gain = largest > 0.0f ? peak / largest : 0.0f;
    }

    // The dry run has advanced the random generator and the filter. Rewinding both replays the
    // same sequence, so the measured peak holds.
    restart();
}

float TestSignal::nextPink()
{
    // Paul Kellett's refined pink filter over uniform white noise.
    const auto white = random.nextFloat() * 2.0f - 1.0f;
    auto& b = pinkState;
    b[0] = 0.99886f * b[0] + white * 0.0555179f;
    b[1] = 0.99332f * b[1] + white * 0.0750759f;
    b[2] = 0.96900f * b[2] + white * 0.1538520f;
    b[3] = 0.86650f * b[3] + white * 0.3104856f;
    b[4] = 0.55000f * b[4] + white * 0.5329522f;
    b[5] = -0.7616f * b[5] - white * 0.0168980f;
    const auto out = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
    // Set after the sum, so this term reaches the output one sample late.
    b[6] = white * 0.115926f;
    return out;
}

float TestSignal::nextSample()
{
    const auto advance = [this]
    {
        // Phase counts cycles, not radians: 440 Hz at 48000 Hz adds about 0.00917 per sample.
        // Dropping the whole part keeps it from growing and losing precision.
        phase += settings.frequencyHz / rate;
        phase -= std::floor (phase);
    };

    switch (settings.kind)
    {
        case Kind::sine:
        {
            const auto value = (float) std::sin (juce::MathConstants<double>::twoPi * phase);
            advance();
            return gain * value;
        }

        case Kind::square:
        {
            const auto value = phase < 0.5 ? 1.0f : -1.0f;
            advance();
            return gain * value;
        }

        case Kind::noise:   return gain * (random.nextFloat() * 2.0f - 1.0f);
        case Kind::pink:    return gain * nextPink();
        case Kind::impulse: return position == 0 ? gain : 0.0f;
        case Kind::silence: return 0.0f;
    }

    return 0.0f;
}

void TestSignal::generate (juce::AudioBuffer<float>& buffer, int numSamples)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (buffer.getNumChannels() == 0 || numSamples <= 0)
        return;

    auto* first = buffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i, ++position)
        first[i] = nextSample();

    for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
        buffer.copyFrom (channel, 0, first, numSamples);
}

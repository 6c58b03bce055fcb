// The render host's measurement of its output: peak, RMS and the NaN and infinite samples.

#pragma once

#include <cmath>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

/** Peak, RMS and non-finite samples per channel. A channel with a NaN sample has no peak or
    RMS to report ("NaN"); one with an infinite sample peaks at "+inf". */
class OutputLevels
{
public:
    // A negative count is treated as no channels at all.
    explicit OutputLevels (int numChannels) : channels ((size_t) juce::jmax (0, numChannels)) {}

    // Call once per block; results build up over calls. The buffer needs at least as many channels
    // as the constructor was given, and further ones are not measured.
    void add (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (size_t c = 0; c < channels.size(); ++c)
        {
            auto& channel = channels[c];
            const auto* data = buffer.getReadPointer ((int) c);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto sample = (double) data[i];

                // Non-finite samples are only counted. A single NaN or infinity added to the sum
                // would spoil it for the rest of the render.
                if (std::isnan (sample))
                    ++channel.nan;
                else if (std::isinf (sample))
                    ++channel.infinite;
                else
                {
                    channel.peak = juce::jmax (channel.peak, std::abs (sample));
                    channel.sumOfSquares += sample * sample;
                }
            }
        }

        // Counts sample positions, not samples: a stereo block of 512 adds 512. Non-finite samples
        // are included.
        frames += numSamples;
    }

    // The member pointer lets one loop in total serve both counters.
    juce::int64 nanSamples() const noexcept      { return total (&Channel::nan); }
    juce::int64 infiniteSamples() const noexcept { return total (&Channel::infinite); }
    juce::int64 nonFiniteSamples() const noexcept { return nanSamples() + infiniteSamples(); }

    /** "peak  -6.02 dBFS  (L -6.02, R -7.00)", the same for "rms". */
    juce::String describe (const char* label, bool wantPeak) const
    {
        // The overall RMS comes from the summed squares, not from averaged channel values. With
        // left constantly 1 and right silent over 100 frames, that is 100 / 200, or -3.01 dBFS.
        Channel all;
        juce::StringArray perChannel;

        for (size_t c = 0; c < channels.size(); ++c)
        {
            const auto& channel = channels[c];
            all.peak = juce::jmax (all.peak, channel.peak);
            all.sumOfSquares += channel.sumOfSquares;
            all.nan += channel.nan;
            all.infinite += channel.infinite;
            perChannel.add ((c == 0 ? "L " : "R ") + format (channel, wantPeak, frames));
        }

        auto line = juce::String (label).paddedRight (' ', 6)
                  + format (all, wantPeak, frames * (juce::int64) channels.size()) + " dBFS";

        // With one channel the list would only repeat the overall figure.
        if (channels.size() > 1)
            line << "  (" << perChannel.joinIntoString (", ") << ")";

        return line;
    }

    /** "non-finite 120 NaN, 3 infinite of 9600 samples (1.28 %)"; empty when there are none. */
    juce::String describeNonFinite() const
    {
        const auto bad = nonFiniteSamples();

        if (bad == 0)
            return {};

        // At least 1, so the percentage never divides by zero. For the example above, 4800 stereo
        // frames give 9600 samples, and 123 of them are 1.28 %.
        const auto all = juce::jmax<juce::int64> (1, frames * (juce::int64) channels.size());
        return "non-finite " + juce::String (nanSamples()) + " NaN, " + juce::String (infiniteSamples()) + " infinite of "
             + juce::String (all) + " samples (" + juce::String (100.0 * (double) bad / (double) all, 2) + " %)";
    }

private:
    struct Channel
    {
        double peak = 0.0, sumOfSquares = 0.0;
        juce::int64 nan = 0, infinite = 0;
    };

    static juce::String format (const Channel& channel, bool wantPeak, juce::int64 samples)
    {
        // NaN goes first: a channel with both kinds reports "NaN".
        if (channel.nan > 0)
            return "NaN";

        if (channel.infinite > 0)
            return "+inf";

        const auto gain = wantPeak ? channel.peak : std::sqrt (channel.sumOfSquares / (double) juce::jmax<juce::int64> (1, samples));
        // Silence has no finite level and is printed as text. The floor of -1000 dB lets very
        // quiet output show its real level, where JUCE's default would stop at -100; a peak of 0.5
        // prints as -6.02.
        return gain > 0.0 ? juce::String (juce::Decibels::gainToDecibels (gain, -1000.0), 2) : juce::String ("-inf");
    }

    juce::int64 total (juce::int64 Channel::* count) const noexcept
    {
        juce::int64 sum = 0;

        for (const auto& channel : channels)
            sum += channel.*count;

        return sum;
    }

    std::vector<Channel> channels;
    juce::int64 frames = 0;
};

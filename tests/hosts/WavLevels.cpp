// Prints the levels of a recorded WAV file for the host tests' shell scripts:
//
//   vortane_wav_levels FILE [--from SECONDS] [--difference A B]
//
// One line per channel: "channel <index> peak <dBFS> rms <dBFS> nonfinite <count>",
// then for --difference the RMS level of channel A minus channel B:
// "difference <A> <B> rms <dBFS>". Levels below -200 dBFS print as -200.

#include <algorithm>
#include <cmath>
#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
double toDb (double linear)
{
    // 1e-10 is exactly -200 dB, so the scale meets its floor without a step, and digital silence
    // never reaches the logarithm of 0.
    return linear > 1.0e-10 ? 20.0 * std::log10 (linear) : -200.0;
}

int usage()
{
    std::cerr << "usage: vortane_wav_levels FILE [--from SECONDS] [--difference A B]\n";
    return 2;
}
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    double fromSeconds = 0.0;
    int diffA = -1, diffB = -1;

    // Each option moves i past its own values, so after "--difference 0 1" the next pass starts
    // behind the 1. An option short of values, or an unknown word, ends in the usage text.
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--from" && i + 1 < argc)
            fromSeconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--difference" && i + 2 < argc)
        {
            diffA = juce::String (argv[++i]).getIntValue();
            diffB = juce::String (argv[++i]).getIntValue();
        }
        else
            return usage();
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        std::cerr << "cannot read " << file.getFullPathName() << "\n";
        return 1;
    }

    const auto channels = (int) reader->numChannels;
    // Clamped to the file: a negative start becomes 0, and one past the end leaves a length of 0,
    // which is refused below. At 48 kHz, --from 1.5 starts at sample 72000.
    const auto start = juce::jlimit ((juce::int64) 0, reader->lengthInSamples, (juce::int64) (fromSeconds * reader->sampleRate));
    const auto length = (int) (reader->lengthInSamples - start);

    const auto isChannel = [channels] (int c) { return c >= 0 && c < channels; };
    const auto wantsDifference = diffA != -1 || diffB != -1;

    if (length <= 0 || (wantsDifference && ! (isChannel (diffA) && isChannel (diffB))))
    {
        std::cerr << "nothing to measure in " << file.getFullPathName() << "\n";
        return 1;
    }

    juce::AudioBuffer<float> audio (channels, length);
    reader->read (&audio, 0, length, start, true, true);

    // Takes a function from index to sample, so one loop serves both a single channel and the
    // difference of two. The check above has made length positive, as the division needs.
    const auto rms = [length] (auto&& sampleAt)
    {
        double sum = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto s = (double) sampleAt (i);
            sum += s * s;
        }

        return std::sqrt (sum / length);
    };

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* data = audio.getReadPointer (ch);
        double peak = 0.0;
        int nonFinite = 0;

        for (int i = 0; i < length; ++i)
        {
            // A NaN or an infinity would swamp the levels, so it is counted here, kept out of the
            // peak and taken as 0 in the RMS. The mean still divides by the full length.
            if (! std::isfinite (data[i]))
                ++nonFinite;
            else
                peak = std::max (peak, (double) std::abs (data[i]));
        }

        std::cout << "channel " << ch << " peak " << toDb (peak)
                  << " rms " << toDb (rms ([data] (int i) { return std::isfinite (data[i]) ? data[i] : 0.0f; }))
                  << " nonfinite " << nonFinite << "\n";
    }

    if (wantsDifference)
    {
        const auto* a = audio.getReadPointer (diffA);
        const auto* b = audio.getReadPointer (diffB);
        // Subtracted sample by sample before the RMS, so identical channels give -200, while
        // channels that are merely equally loud do not.
        std::cout << "difference " << diffA << " " << diffB
                  << " rms " << toDb (rms ([a, b] (int i) { return a[i] - b[i]; })) << "\n";
    }

    return 0;
}

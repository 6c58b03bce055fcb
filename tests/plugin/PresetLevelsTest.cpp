// Every factory preset through the built VST3 with pink noise at -18 dBFS RMS, 48 kHz:
// the output must stay finite, peak under the limiter's clip level and keep its RMS
// within 6 dB of the input's (prints the table of levels), and once the noise stops it
// must fall below -60 dBFS within the tail the plug-in declares.
//
// CI renders two seconds per preset; scripts/preset-levels sets VORTANE_PRESET_SECONDS=10.

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>

#include "processor/EmbeddedResources.h"
#include "tests/plugin/PluginHostHelpers.h"
#include "tools/render/TestSignal.h"

using namespace PluginHost;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float inputRmsDb = -18.0f;
// Applies in both directions: with the input at -18 dBFS, the output may lie between about -24 and
// -12 dBFS.
constexpr float allowedRmsChangeDb = 6.0f;

/** The first half second is left out of the RMS: the delay lines are still filling. */
constexpr double settleSeconds = 0.5;

// An unset variable, text that isn't a number (which parses as 0) and values outside 1 to 600 all
// fall back to 2 seconds. The lower limit keeps the render longer than settleSeconds, so that
// samples remain for the RMS; the upper one gives 28.8 million samples, which still fit in an int.
double renderSeconds()
{
    if (const auto* text = std::getenv ("VORTANE_PRESET_SECONDS"))
    {
        const auto seconds = juce::String (text).getDoubleValue();

        if (seconds >= 1.0 && seconds <= 600.0)
            return seconds;
    }

    return 2.0;
}

/** Stereo pink noise with both channels alike, scaled to the RMS level. */
juce::AudioBuffer<float> makePinkNoise (juce::int64 numSamples)
{
    TestSignal::Settings settings;
    settings.kind = TestSignal::Kind::pink;
    settings.levelDb = -6.0f;
    // A fixed seed gives the same noise in every run, so the levels of two runs can be compared.
    settings.seed = 18;
    TestSignal pink (settings);
    pink.prepare (sampleRate, numSamples);

    juce::AudioBuffer<float> noise (2, (int) numSamples);
    pink.generate (noise, (int) numSamples);

    // Measuring the first channel is enough because both are alike, and the gain goes to both. The
    // level set above doesn't matter in the end: an RMS of 0.25 is scaled by 0.126 / 0.25, about
    // 0.5, to reach -18 dBFS.
    const auto rms = noise.getRMSLevel (0, 0, (int) numSamples);
    noise.applyGain (juce::Decibels::decibelsToGain (inputRmsDb) / rms);
    return noise;
}

// One row of the printed table. Rows are collected while rendering and printed together
// afterwards, so the failure messages don't break up the table.
struct PresetLevel
{
    juce::String path;
    float peakDb = 0.0f, rmsDb = 0.0f, changeDb = 0.0f;
    bool finite = true;
    int limiterMode = 0;
};

// Pools all channels into one figure from sample start onwards; start must be below the buffer's
// length. Two channels of 96000 samples with start at 24000 divide by 2 * 72000 = 144000. The sum
// is a double so that small squares aren't lost in a long one.
double rmsOf (const juce::AudioBuffer<float>& buffer, int start)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return std::sqrt (sum / (double) (buffer.getNumChannels() * (buffer.getNumSamples() - start)));
}

/** Sets every parameter of a factory preset on the plug-in and prepares it afresh, as after
    loading the preset into a new instance. Returns the preset's folder and name. */
juce::String loadFactoryPreset (HostedPlugin& plugin, const ParameterTable& table, const FactoryPresetEntry& entry,
                                int* limiterMode = nullptr)
{
    // Turns "Feedbackers/Swirl Monster 99.zav" into "Feedbackers/Swirl Monster 99", the form that
    // the decay test uses as the key of its exemptions.
    const auto path = juce::String (entry.relativePath).upToLastOccurrenceOf (".zav", false, false);

    int size = 0;
    const auto* data = findEmbeddedResource (entry.resourceName, size);
    EXPECT_NE (data, nullptr) << entry.resourceName;
    // A missing resource or broken XML is reported and then skipped instead of crashing. EXPECT is
    // needed anyway, since ASSERT can't be used in a function that returns a value.
    const auto xml = data != nullptr ? juce::parseXML (juce::String::fromUTF8 (data, size)) : nullptr;
    EXPECT_NE (xml, nullptr) << path;

    if (xml != nullptr)
    {
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            EXPECT_GE (table.index (id), 0) << path << ": " << id;
            table.setPlain (plugin, id, (float) param->getDoubleAttribute ("value"));

            // Reported only to callers that ask for it. A preset without this parameter leaves the
            // caller's value as it was.
            if (id == "safeLimiterMode" && limiterMode != nullptr)
                *limiterMode = param->getIntAttribute ("value");
        }
    }

    // The presets share one plug-in instance, so prepare() has to come after the new values are
    // set and before any audio is processed.
    EXPECT_TRUE (plugin.prepare (sampleRate, blockSize, 2).wasOk()) << path;
    return path;
}

/** Runs the buffer through the plug-in in place, block by block. */
void processInBlocks (HostedPlugin& plugin, juce::AudioBuffer<float>& audio)
{
    const auto total = audio.getNumSamples();

    for (int done = 0; done < total; done += blockSize)
    {
        // This buffer only refers to the samples of audio, starting at done, so processing it
        // changes audio itself. The last block may be shorter: 96000 samples make 187 blocks of
        // 512 and one of 256.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, done, juce::jmin (blockSize, total - done));
        plugin.process (block);
    }
}
}

TEST (PresetLevels, EveryFactoryPresetStaysInItsWindow)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ASSERT_TRUE (juce::File (VORTANE_VST3_PATH).exists()) << VORTANE_VST3_PATH;

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.load (VORTANE_VST3_PATH, sampleRate, blockSize).wasOk());
    ParameterTable table (plugin);

    const auto seconds = renderSeconds();
    const auto total = (juce::int64) (seconds * sampleRate);
    const auto settleStart = (int) (settleSeconds * sampleRate);
    // Peaks before this sample aren't held to the clip level: the limiter's ramp and one further
    // block have to pass first.
    const auto limiterStart = (int) settleSamples (limiterRampSeconds, sampleRate) + blockSize;
    const auto input = makePinkNoise (total);
    // Measured over the same samples as the output's RMS, so that the change compares like with
    // like. This part of the noise needn't be at exactly -18 dBFS.
    const auto inputRms = rmsOf (input, settleStart);

    std::vector<PresetLevel> levels;

    for (const auto& entry : factoryPresetTable)
    {
        PresetLevel level;
        level.path = loadFactoryPreset (plugin, table, entry, &level.limiterMode);

        // Works on a copy, because processing is in place and the next preset needs the same
        // input.
        juce::AudioBuffer<float> output (input);
        auto peak = 0.0f;
        processInBlocks (plugin, output);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < (int) total; ++i)
            {
                const auto y = output.getSample (c, i);
                // Covers all samples, including those before limiterStart. The peak can't stand in
                // for this check: std::max (peak, NaN) returns peak, so a NaN would go unnoticed.
                level.finite = level.finite && std::isfinite (y);

                if (i >= limiterStart)
                    peak = std::max (peak, std::abs (y));
            }
        }

        // The floor of -200 dB keeps the figure finite when the output is completely silent.
        level.peakDb = juce::Decibels::gainToDecibels (peak, -200.0f);
        level.rmsDb = (float) juce::Decibels::gainToDecibels (rmsOf (output, settleStart), -200.0);
        // Positive when the preset is louder than its input: -15 dBFS out for -18 dBFS in gives +3
        // dB.
        level.changeDb = level.rmsDb - (float) juce::Decibels::gainToDecibels (inputRms, -200.0);
        levels.push_back (level);

        // These checks aren't fatal, so one bad preset doesn't hide the results of the others or
        // stop the table from being printed.
        EXPECT_TRUE (level.finite) << level.path << ": non-finite output";
        EXPECT_LE (peak, clipLevel) << level.path << ": peak " << level.peakDb << " dBFS";
        EXPECT_LE (std::abs (level.changeDb), allowedRmsChangeDb)
            << level.path << ": RMS " << level.rmsDb << " dBFS, " << level.changeDb << " dB from the input";
    }

    std::cout << "Preset levels: pink noise at " << inputRmsDb << " dBFS RMS, " << seconds << " s at 48 kHz"
              << " (RMS after the first " << settleSeconds << " s)\n"
              << std::left << std::setw (44) << "preset" << std::right << std::setw (10) << "peak dB"
              << std::setw (10) << "rms dB" << std::setw (10) << "change" << "  limiter\n" << std::fixed << std::setprecision (2);

    for (const auto& level : levels)
    {
        // Repeats the three conditions checked above, with the peak compared in dB. Change both
        // together, or the MISS marks will disagree with the test result.
        const auto miss = ! level.finite || level.peakDb > juce::Decibels::gainToDecibels (clipLevel)
                       || std::abs (level.changeDb) > allowedRmsChangeDb;

        // The limiter mode comes from the preset's XML, so it is clamped to 0..2 before it indexes
        // the names.
        std::cout << std::left << std::setw (44) << level.path.toStdString() << std::right
                  << std::setw (10) << level.peakDb << std::setw (10) << level.rmsDb << std::setw (10) << level.changeDb
                  << "  " << limiterModeNames[(size_t) juce::jlimit (0, 2, level.limiterMode)]
                  << (miss ? "  MISS" : "") << "\n";
    }
}

TEST (PresetLevels, EveryDesignedPresetFallsSilentWithinTheDeclaredTail)
{
    // Presets whose values are given exactly and so are not retuned.
    const std::map<juce::String, const char*> exempt {
        { "Feedbackers/Swirl Monster 99", "its values are given; swirl 0.75 and 0.82 hold the swirl loop's gain above 1" },
    };

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ASSERT_TRUE (juce::File (VORTANE_VST3_PATH).exists()) << VORTANE_VST3_PATH;

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.load (VORTANE_VST3_PATH, sampleRate, blockSize).wasOk());
    ParameterTable table (plugin);

    const auto tailSeconds = plugin.getInstance()->getTailLengthSeconds();
    // Without a positive tail there would be no silence after the noise to examine.
    ASSERT_GT (tailSeconds, 0.0);

    constexpr float silentDb = -60.0f;
    const auto silent = juce::Decibels::decibelsToGain (silentDb);
    const auto noiseLength = (int) sampleRate;                  // 1 s
    const auto total = noiseLength + (int) (tailSeconds * sampleRate);
    // With a tail of 4 s, total is 48000 + 192000 = 240000 and the last part starts at 235200.
    const auto lastPart = total - (int) (0.1 * sampleRate);     // where the tail must be silent

    auto input = makePinkNoise (noiseLength);
    // The two flags keep the noise and clear the added samples, so the input continues as true
    // silence instead of whatever the memory held.
    input.setSize (2, total, true, true);

    std::cout << "Preset decay: 1 s of pink noise at " << inputRmsDb << " dBFS RMS, then " << tailSeconds
              << " s of silence; seconds after the noise until the output stays under " << silentDb << " dBFS\n"
              << std::fixed << std::setprecision (2);

    for (const auto& entry : factoryPresetTable)
    {
        const auto path = loadFactoryPreset (plugin, table, entry);

        juce::AudioBuffer<float> output (input);
        processInBlocks (plugin, output);

        // Starts at the last sample of the noise, so an output that is quiet from then on prints
        // as 0 s. If the last loud sample is 71999, the decay is (72000 - 48000) / 48000 = 0.5 s.
        auto lastLoud = noiseLength - 1;
        auto lastPartPeak = 0.0f;

        for (int c = 0; c < 2; ++c)
        {
            for (int i = noiseLength; i < total; ++i)
            {
                const auto y = std::abs (output.getSample (c, i));
                // The test for finite values is needed because NaN >= silent is false; without it
                // a NaN would count as quiet.
                lastLoud = y >= silent || ! std::isfinite (y) ? std::max (lastLoud, i) : lastLoud;
                lastPartPeak = i >= lastPart ? std::max (lastPartPeak, y) : lastPartPeak;
            }
        }

        const auto peakDb = juce::Decibels::gainToDecibels (lastPartPeak, -200.0f);
        const auto reason = exempt.find (path);
        const auto exempted = reason != exempt.end();
        // Decided by the last 0.1 s alone. How long the output stayed loud before that is printed
        // but not checked.
        const auto stillLoud = ! (lastPartPeak < silent);

        std::cout << std::left << std::setw (44) << path.toStdString() << std::right << std::setw (8);

        if (stillLoud)
            std::cout << "> " + juce::String (tailSeconds, 1) << "  (" << peakDb << " dBFS at the end)";
        else
            std::cout << (double) (lastLoud + 1 - noiseLength) / sampleRate;

        std::cout << (exempted ? "  exempt: " + juce::String (reason->second) : juce::String()) << "\n";

        // Exempt presets are still rendered and printed with their reason; they just can't fail
        // the test.
        if (! exempted)
        {
            EXPECT_FALSE (stillLoud) << path << ": " << peakDb << " dBFS in the last 0.1 s of the tail";
        }
    }
}

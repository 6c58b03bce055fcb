// vortane_instances: many instances of one plug-in in one process, as a host runs a big session.
// Every instance gets the same stereo pink noise in blocks of the given size, one instance after
// the other per block; the CPU time of the process calls is summed per instance. With --footprint
// it writes to a marker before and after one block of every instance (the addresses on the error
// stream), so that bench/instances/footprint can count the memory that block touches in a
// valgrind --tool=lackey --trace-mem=yes trace.

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tools/render/HostedPlugin.h"
#include "tools/render/TestSignal.h"

namespace
{
struct Options
{
    juce::String plugin;
    int instances = 1, blockSize = 512;
    double rate = 48000.0, seconds = 10.0;
    bool footprint = false;
    std::vector<std::pair<juce::String, float>> parameters;
};

const char* const usage =
    "usage: vortane_instances PLUGIN [--instances N] [--block N] [--rate HZ] [--seconds S]\n"
    "                         [--param NAME=V]... [--footprint]\n"
    "Prints the CPU seconds per second of audio of one instance (the mean over the instances).\n"
    "--footprint marks one block for bench/instances/footprint (under valgrind's lackey).\n";

double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto value = [&] { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };

        if (arg == "--instances")       options.instances = value().getIntValue();
        else if (arg == "--block")      options.blockSize = value().getIntValue();
        else if (arg == "--rate")       options.rate = value().getDoubleValue();
        else if (arg == "--seconds")    options.seconds = value().getDoubleValue();
        else if (arg == "--footprint")  options.footprint = true;
        else if (arg == "--param")
        {
            const auto setting = value();
            if (! setting.containsChar ('='))
                return false;
            options.parameters.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false),
                                             setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        else if (options.plugin.isEmpty() && arg.rfind ("--", 0) != 0) options.plugin = arg;
        else return false;
    }

    return options.plugin.isNotEmpty() && options.instances >= 1 && options.instances <= 1024
        && options.blockSize >= 1 && options.blockSize <= 8192 && options.rate >= 8000.0 && options.rate <= 384000.0
        && options.seconds > 0.0 && options.seconds <= 3600.0;
}

/** Written before and after the block whose footprint is counted. */
volatile int footprintMarkers[32];

int findParameter (HostedPlugin& plugin, const juce::String& name)
{
    auto index = plugin.findParameter (name);

    // An LV2 parameter's ID ends in the plug-in's own name for it.
    for (int i = 0; i < plugin.getNumParameters() && index < 0; ++i)
        if (plugin.getParameterId (i).endsWith (":" + name))
            index = i;

    return index;
}

int run (const Options& options)
{
    std::vector<std::unique_ptr<HostedPlugin>> plugins;

    for (int i = 0; i < options.instances; ++i)
    {
        auto plugin = std::make_unique<HostedPlugin>();

        if (const auto loaded = plugin->load (options.plugin, options.rate, options.blockSize); loaded.failed())
        {
            std::cerr << "vortane_instances: " << loaded.getErrorMessage() << "\n";
            return 1;
        }

        if (const auto prepared = plugin->prepare (options.rate, options.blockSize, 2); prepared.failed())
        {
            std::cerr << "vortane_instances: " << prepared.getErrorMessage() << "\n";
            return 1;
        }

        for (const auto& [name, value] : options.parameters)
        {
            const auto index = findParameter (*plugin, name);

            if (index < 0)
            {
                std::cerr << "vortane_instances: no parameter \"" << name << "\"\n";
                return 1;
            }

            plugin->setParameterValue (index, value);
        }

        plugins.push_back (std::move (plugin));
    }

    const auto totalSamples = (juce::int64) std::llround (options.seconds * options.rate);
    TestSignal::Settings settings;
    settings.kind = TestSignal::Kind::pink;
    settings.levelDb = -6.0f;
    TestSignal signal (settings);
    signal.prepare (options.rate, totalSamples);

    const auto channels = std::max ({ 2, plugins[0]->getNumInputChannels(), plugins[0]->getNumOutputChannels() });
    juce::AudioBuffer<float> input (channels, options.blockSize), work (channels, options.blockSize);
    double cpuSeconds = 0.0;
    const auto footprintBlock = std::min<juce::int64> (totalSamples / options.blockSize / 2, 200);

    if (options.footprint)
        std::cerr << "footprint markers " << (const void*) &footprintMarkers[0] << " " << (const void*) &footprintMarkers[16]
                  << " instances " << options.instances << std::endl;

    for (juce::int64 done = 0, block = 0; done < totalSamples; ++block)
    {
        const auto n = (int) std::min<juce::int64> (options.blockSize, totalSamples - done);
        input.clear();
        juce::AudioBuffer<float> source (input.getArrayOfWritePointers(), 2, n);
        signal.generate (source, n);

        const auto measureFootprint = options.footprint && block == footprintBlock;

        if (measureFootprint)
            footprintMarkers[0] = 1;

        for (auto& plugin : plugins)
        {
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, input, c, 0, n);

            juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), channels, n);
            const auto start = threadCpuSeconds();
            plugin->process (view);
            cpuSeconds += threadCpuSeconds() - start;
        }

        if (measureFootprint)
            footprintMarkers[16] = 1;

        done += n;
    }

    const auto audioSeconds = (double) totalSamples / options.rate;
    std::cout << "instances " << options.instances << ", block " << options.blockSize << "\n"
              << "cpu " << juce::String (cpuSeconds / audioSeconds / options.instances, 6)
              << " s per s of audio per instance\n";

    return 0;
}
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Options options;

    if (! parse (argc, argv, options))
    {
        std::cerr << usage;
        return 2;
    }

    return run (options);
}

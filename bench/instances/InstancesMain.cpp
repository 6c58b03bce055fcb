// vortane_instances: many instances of one plug-in in one process, as a host runs a big session.
// Every instance gets the same stereo pink noise in blocks of the given size, one instance after
// the other per block. The thread's CPU time is read once per slice of about a second of audio
// (every block of every instance in it), never around a single call, so that the clock costs
// nothing per block. It prints, per instance: the CPU seconds per second of audio, the same for
// the host's loop alone (the copies of the signal, without the process calls), the CPU time of
// constructing the first instance and each further one, and the process's resident memory.
//
// With --footprint it writes to a marker before and after one block of every instance (the
// addresses on the error stream), so that bench/instances/footprint can count the memory that
// block touches in a valgrind --tool=lackey --trace-mem=yes trace.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/render/HostedPlugin.h"
#include "tools/render/TestSignal.h"

namespace
{
struct Options
{
    juce::String plugin;
    int instances = 1, blockSize = 512;
    double rate = 48000.0, seconds = 10.0, warmUpSeconds = 1.0;
    bool footprint = false;
    std::vector<std::pair<juce::String, float>> parameters;
};

const char* const usage =
    "usage: vortane_instances PLUGIN [--instances N] [--block N] [--rate HZ] [--seconds S] [--warm-up S]\n"
    "                         [--param NAME=V]... [--footprint]\n"
    "Prints per instance: \"cpu\", the CPU seconds per second of audio of the process calls, timed in\n"
    "slices of about 1 s of audio after S of warm-up (default 1); \"host\", the same for the host's\n"
    "loop without the calls; \"construct\", the CPU seconds of loading the first instance and the mean\n"
    "of the others; \"rss\", the resident memory at the end in KiB.\n"
    "--footprint marks one block for bench/instances/footprint (under valgrind's lackey).\n";

double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

long residentKiB()
{
    long pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return resident * (sysconf (_SC_PAGESIZE) / 1024);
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
        else if (arg == "--warm-up")    options.warmUpSeconds = value().getDoubleValue();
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
        && options.seconds > 0.0 && options.seconds <= 3600.0 && options.warmUpSeconds >= 0.0 && options.warmUpSeconds <= 60.0;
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

/** Loads, prepares and sets up one instance; the CPU seconds the load took go to loadSeconds.
    A further instance is made from the first one's description, as a host that has scanned the
    plug-in adds one (finding it again would construct a VST3 processor once more). */
std::unique_ptr<HostedPlugin> makeInstance (const Options& options, const HostedPlugin* first, double& loadSeconds)
{
    auto plugin = std::make_unique<HostedPlugin> (first != nullptr ? first->getFormatName() : juce::String());
    const auto start = threadCpuSeconds();
    auto loaded = first != nullptr ? plugin->load (first->getDescription(), options.rate, options.blockSize)
                                   : plugin->load (options.plugin, options.rate, options.blockSize);

    // An LV2 bundle given by its path is known only to the first instance's host.
    if (loaded.failed() && first != nullptr)
        loaded = plugin->load (options.plugin, options.rate, options.blockSize);

    loadSeconds = threadCpuSeconds() - start;

    if (loaded.failed())
        throw std::runtime_error (loaded.getErrorMessage().toStdString());

    if (const auto prepared = plugin->prepare (options.rate, options.blockSize, 2); prepared.failed())
        throw std::runtime_error (prepared.getErrorMessage().toStdString());

    for (const auto& [name, value] : options.parameters)
    {
        const auto index = findParameter (*plugin, name);

        if (index < 0)
            throw std::runtime_error ("no parameter \"" + name.toStdString() + "\"");

        plugin->setParameterValue (index, value);
    }

    return plugin;
}

/** Drives every instance through the same signal, slice by slice. */
class SliceRunner
{
public:
    SliceRunner (const Options& optionsToUse, std::vector<std::unique_ptr<HostedPlugin>>& pluginsToRun)
        : options (optionsToUse), plugins (pluginsToRun)
    {
        // A slice is whole blocks, about a second of audio or the whole run when that is shorter.
        const auto wanted = std::min (options.rate, options.seconds * options.rate);
        sliceBlocks = std::max (1, (int) std::lround (wanted / options.blockSize));
        channels = std::max ({ 2, plugins[0]->getNumInputChannels(), plugins[0]->getNumOutputChannels() });
        work.setSize (channels, options.blockSize);
        work.clear();

        // The same slice of pink noise every time, made before any clock reading.
        TestSignal::Settings settings;
        settings.kind = TestSignal::Kind::pink;
        settings.levelDb = -6.0f;
        TestSignal signal (settings);
        signal.prepare (options.rate, sliceBlocks * options.blockSize);
        input.setSize (channels, sliceBlocks * options.blockSize);
        input.clear();
        juce::AudioBuffer<float> stereo (input.getArrayOfWritePointers(), 2, input.getNumSamples());
        signal.generate (stereo, input.getNumSamples());
    }

    /** Runs at least the given seconds of audio in whole slices; returns the thread CPU seconds. */
    double run (double seconds, bool callPlugins)
    {
        const auto slices = (juce::int64) std::ceil (seconds * options.rate / input.getNumSamples() - 1.0e-9);
        auto cpu = 0.0;

        for (juce::int64 s = 0; s < slices; ++s)
        {
            const auto start = threadCpuSeconds();

            for (int b = 0; b < sliceBlocks; ++b)
                runBlock (b, callPlugins);

            cpu += threadCpuSeconds() - start;
        }

        audioSeconds = (double) (slices * input.getNumSamples()) / options.rate;
        return cpu;
    }

    /** The length of audio the last run() processed. */
    double lastAudioSeconds() const noexcept { return audioSeconds; }

    /** Marks the block that many blocks from now, for bench/instances/footprint. */
    void markFootprintBlock (juce::int64 blocksFromNow) noexcept { footprintBlock = blocksRun + blocksFromNow; }

    int getSliceBlocks() const noexcept { return sliceBlocks; }

private:
    void runBlock (int sliceBlock, bool callPlugins)
    {
        const auto n = options.blockSize;
        const auto offset = sliceBlock * n;
        const auto measureFootprint = blocksRun++ == footprintBlock;

        if (measureFootprint)
            footprintMarkers[0] = 1;

        for (auto& plugin : plugins)
        {
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, input, c, offset, n);

            if (callPlugins)
                plugin->process (work);
        }

        if (measureFootprint)
            footprintMarkers[16] = 1;
    }

    const Options& options;
    std::vector<std::unique_ptr<HostedPlugin>>& plugins;
    juce::AudioBuffer<float> input, work;
    int sliceBlocks = 1, channels = 2;
    double audioSeconds = 0.0;
    juce::int64 blocksRun = 0, footprintBlock = -1;
};

int run (const Options& options)
{
    std::vector<std::unique_ptr<HostedPlugin>> plugins;
    double first = 0.0, further = 0.0;

    for (int i = 0; i < options.instances; ++i)
    {
        double loadSeconds = 0.0;
        plugins.push_back (makeInstance (options, i == 0 ? nullptr : plugins.front().get(), loadSeconds));
        (i == 0 ? first : further) += loadSeconds;
    }

    SliceRunner runner (options, plugins);

    if (options.footprint)
        std::cerr << "footprint markers " << (const void*) &footprintMarkers[0] << " " << (const void*) &footprintMarkers[16]
                  << " instances " << options.instances << std::endl;

    if (options.warmUpSeconds > 0.0)
        runner.run (options.warmUpSeconds, true);

    if (options.footprint)
        runner.markFootprintBlock (std::min (runner.getSliceBlocks() / 2, 200));

    const auto perInstance = [&] (double cpu) { return juce::String (cpu / runner.lastAudioSeconds() / options.instances, 7); };
    const auto cpu = perInstance (runner.run (options.seconds, true));
    const auto host = perInstance (runner.run (options.seconds, false));

    std::cout << "instances " << options.instances << ", block " << options.blockSize << ", rate " << options.rate << "\n"
              << "cpu " << cpu << " s per s of audio per instance\n"
              << "host " << host << " s per s of audio per instance, the host's loop alone\n"
              << "construct " << juce::String (first, 6) << " "
              << juce::String (options.instances > 1 ? further / (options.instances - 1) : 0.0, 6)
              << " s of CPU: the first instance, each further one\n"
              << "rss " << residentKiB() << " KiB\n";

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

    try
    {
        return run (options);
    }
    catch (const std::exception& failure)
    {
        std::cerr << "vortane_instances: " << failure.what() << "\n";
        return 1;
    }
}

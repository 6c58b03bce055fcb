// Hosts that create and destroy instances on their own threads while the plug-in's message
// thread runs its timers: JUCE's LV2 host recreates the instance inside every prepareToPlay,
// on the calling thread; a VST3 host is given new instances one after another.

#include <atomic>
#include <mutex>

#include "tests/plugin/PluginHostHelpers.h"
#include "tests/support/MessageLoop.h"

using namespace PluginHost;

namespace
{
class InstanceLifetime : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (GetParam().path).exists()) << GetParam().path;
    }

    bool isLv2() const { return juce::String (GetParam().format) == "LV2"; }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};
}

TEST_P (InstanceLifetime, HostThreadsReplaceInstancesWhileParametersMove)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    constexpr int hostThreads = 4;

    // A VST3 instance takes far longer to make, and JUCE's VST3 wrapper destroys it with the
    // plug-in's message thread locked, so fewer serve there.
    const int instancesPerThread = isLv2() ? 50 : 15;

    // Each host thread drives a plug-in of its own. LV2: prepareToPlay destroys the plug-in's
    // instance and makes a new one, on the calling thread. VST3: the host swaps in a new
    // instance and releases the last one on its thread.
    std::vector<std::unique_ptr<HostedPlugin>> plugins;

    for (int t = 0; t < hostThreads; ++t)
    {
        plugins.push_back (std::make_unique<HostedPlugin>());
        ASSERT_TRUE (plugins.back()->load (GetParam().path, rate, block).wasOk());
        ASSERT_TRUE (plugins.back()->prepare (rate, block, 2).wasOk());
    }

    // Neither a format object nor the LV2 world may be shared between threads.
    std::vector<std::unique_ptr<juce::AudioPluginFormatManager>> formatsPerThread;

    for (int t = 0; t < hostThreads; ++t)
    {
        formatsPerThread.push_back (std::make_unique<juce::AudioPluginFormatManager>());
        formatsPerThread.back()->addFormat (new juce::VST3PluginFormat());
    }

    std::atomic<int> failures { 0 };
    std::mutex instanceMaking;

    testing_support::runOnThreadsWhilePumping (hostThreads, [&] (int thread)
    {
        auto& plugin = *plugins[(size_t) thread];
        auto& formats = *formatsPerThread[(size_t) thread];
        juce::Random random (2027 + thread);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::unique_ptr<juce::AudioPluginInstance> replaced;

        for (int i = 0; i < instancesPerThread; ++i)
        {
            auto* instance = plugin.getInstance();

            {
                // JUCE's plug-in wrappers count their instances in a plain integer, so hosts
                // make them one at a time; what the plug-in does afterwards runs concurrently.
                const std::scoped_lock oneAtATime (instanceMaking);

                if (! isLv2())
                {
                    juce::String error;
                    replaced = formats.createPluginInstance (plugin.getDescription(), rate, block, error);

                    if (replaced == nullptr)
                    {
                        ++failures;
                        break;
                    }

                    instance = replaced.get();
                }

                instance->setRateAndBufferSizeDetails (rate, block);
                instance->prepareToPlay (rate, block);
            }

            const auto& parameters = instance->getParameters();
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) random.nextInt (40);

            do
            {
                if (! parameters.isEmpty())
                    parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

                buffer.clear();
                instance->processBlock (buffer, midi);
            }
            while (juce::Time::getMillisecondCounter() < until);

            instance->releaseResources();
        }

        const std::scoped_lock oneAtATime (instanceMaking);
        replaced.reset();
    });

    EXPECT_EQ (failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, InstanceLifetime, ::testing::ValuesIn (builtPlugins()), formatName);

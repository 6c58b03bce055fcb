// Hosts that create and destroy instances on their own threads while the plug-in's message
// thread runs its timers: JUCE's LV2 host recreates the instance inside every prepareToPlay,
// on the calling thread; a VST3 host is given new instances one after another.

#include <atomic>
#include <thread>

#include "tests/plugin/PluginHostHelpers.h"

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

TEST_P (InstanceLifetime, AHostThreadReplacesInstancesWhileParametersMove)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    constexpr int instances = 120;

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.load (GetParam().path, rate, block).wasOk());
    ASSERT_TRUE (plugin.prepare (rate, block, 2).wasOk());

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    std::atomic<bool> done { false };
    std::atomic<int> failures { 0 };

    std::thread host ([&]
    {
        juce::Random random (2027);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::unique_ptr<juce::AudioPluginInstance> replaced;

        for (int i = 0; i < instances; ++i)
        {
            auto* instance = plugin.getInstance();

            // LV2: prepareToPlay destroys the plug-in's instance and makes a new one, here.
            // VST3: the host swaps in a new instance and releases the last one, here.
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

        replaced.reset();
        done = true;
    });

    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();
    EXPECT_EQ (failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, InstanceLifetime, ::testing::ValuesIn (builtPlugins()), formatName);

// The plug-in's bypass as hosts drive it: bypassOn as an ordinary automatable parameter
// that reads back, bypasses and survives a saved project, and, under LV2, the host's own
// "enabled" port, which bypasses through the same click-free cross-fade.

#include <cmath>

#include "tests/support/MessageLoop.h"
#include "tests/plugin/PluginHostHelpers.h"

using namespace PluginHost;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** Counts the parameter changes a host hears from the plug-in. */
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::atomic<int> changes { 0 };
};

class HostBypass : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (GetParam().path).exists()) << GetParam().path;
    }

    bool isLv2() const { return juce::String (GetParam().format) == "LV2"; }

    ::testing::AssertionResult open (HostedPlugin& target)
    {
        if (const auto loaded = target.load (GetParam().path, rate, block); loaded.failed())
            return ::testing::AssertionFailure() << loaded.getErrorMessage();

        if (const auto prepared = target.prepare (rate, block, 2); prepared.failed())
            return ::testing::AssertionFailure() << prepared.getErrorMessage();

        return ::testing::AssertionSuccess();
    }

    /** A quiet 220 Hz sine, the same on both channels, that runs on from block to block. */
    void render (HostedPlugin& target, int numBlocks, juce::AudioBuffer<float>& output)
    {
        output.setSize (2, numBlocks * block);

        for (int i = 0; i < output.getNumSamples(); ++i, ++position)
            for (int c = 0; c < 2; ++c)
                output.setSample (c, i, input (position));

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, b * block, block);
            target.process (view);
        }
    }

    static float input (juce::int64 n)
    {
        return 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) n / rate);
    }

    /** Whether the last `samples` of the output equal the input they were made from. */
    bool endsBypassed (const juce::AudioBuffer<float>& output, int samples) const
    {
        const auto start = position - output.getNumSamples();

        for (int c = 0; c < 2; ++c)
            for (int i = output.getNumSamples() - samples; i < output.getNumSamples(); ++i)
                if (output.getSample (c, i) != input (start + i))
                    return false;

        return true;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::int64 position = 0;
};
}

TEST_P (HostBypass, BypassOnReadsBackBypassesAndSurvivesASavedProject)
{
    HostedPlugin plugin;
    ASSERT_TRUE (open (plugin));
    ParameterTable table (plugin);
    const auto bypass = table.index (bypassParameterId);
    ASSERT_GE (bypass, 0);

    // VST3 hosts bypass through bypassOn itself; an LV2 host has its "enabled" port.
    if (isLv2())
    {
        EXPECT_NE (plugin.getParameter (bypass), plugin.getInstance()->getBypassParameter());
    }

    juce::AudioBuffer<float> output;
    render (plugin, 8, output);
    ASSERT_FALSE (endsBypassed (output, block)) << "the effect is heard before bypassing";

    plugin.setParameterValue (bypass, 1.0f);
    render (plugin, 16, output);
    EXPECT_EQ (plugin.getParameterValue (bypass), 1.0f);
    EXPECT_TRUE (endsBypassed (output, 8 * block));

    testing_support::pumpSeveralTicks();
    const auto saved = plugin.getState();

    HostedPlugin reopened;
    ASSERT_TRUE (open (reopened));
    ASSERT_TRUE (reopened.setState (saved).wasOk());
    render (reopened, 16, output);
    EXPECT_EQ (reopened.getParameterValue (ParameterTable (reopened).index (bypassParameterId)), 1.0f);
    EXPECT_TRUE (endsBypassed (output, 8 * block));
}

TEST_P (HostBypass, NothingIsSentToTheHostWhileNothingChanges)
{
    HostedPlugin plugin;
    ASSERT_TRUE (open (plugin));

    juce::AudioBuffer<float> output;
    render (plugin, 8, output);
    testing_support::pumpSeveralTicks();

    ParameterChangeCounter counter;
    plugin.getInstance()->addListener (&counter);
    render (plugin, 100, output);
    testing_support::pumpSeveralTicks();
    plugin.getInstance()->removeListener (&counter);

    EXPECT_EQ (counter.changes.load(), 0);
}

/** Only LV2 has a host bypass of its own, its "enabled" port; VST3 hosts drive bypassOn. */
class Lv2EnabledPort : public HostBypass {};

TEST_P (Lv2EnabledPort, BypassesWithoutAClickAndLeavesBypassOnAlone)
{
    HostedPlugin plugin;
    ASSERT_TRUE (open (plugin));
    auto* enabled = plugin.getInstance()->getBypassParameter();
    ASSERT_NE (enabled, nullptr);
    ParameterTable table (plugin);

    juce::AudioBuffer<float> before, during, after;
    render (plugin, 20, before);

    // The largest step from one sample to the next, with the effect on and off.
    const auto largestStep = [] (const juce::AudioBuffer<float>& buffer, int from)
    {
        auto largest = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = std::max (1, from); i < buffer.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (buffer.getSample (c, i) - buffer.getSample (c, i - 1)));

        return largest;
    };

    const auto wetStep = largestStep (before, 10 * block);
    const auto dryStep = 0.25f * 2.0f * (float) std::sin (juce::MathConstants<double>::pi * 220.0 / rate);

    enabled->setValue (1.0f);   // the host's bypass: "enabled" 0
    render (plugin, 16, during);
    EXPECT_TRUE (endsBypassed (during, 8 * block));
    EXPECT_EQ (plugin.getParameterValue (table.index (bypassParameterId)), 0.0f) << "bypassOn is left alone";

    enabled->setValue (0.0f);
    render (plugin, 16, after);
    EXPECT_FALSE (endsBypassed (after, block));

    // A hard switch between the effect and the dry signal jumps by far more than either moves.
    const auto bound = 1.5f * std::max (wetStep, dryStep);
    EXPECT_LT (largestStep (during, 0), bound);
    EXPECT_LT (largestStep (after, 0), bound);
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostBypass, ::testing::ValuesIn (builtPlugins()), formatName);
INSTANTIATE_TEST_SUITE_P (BuiltBundles, Lv2EnabledPort, ::testing::Values (BuiltPlugin { "LV2", VORTANE_LV2_PATH }), formatName);

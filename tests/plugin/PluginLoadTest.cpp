// Loads the built VST3 and LV2 bundles the way a host does and checks what the host sees.

#include <cmath>

#include <gtest/gtest.h>

#include "processor/ParameterIds.h"
#include "tools/render/HostedPlugin.h"
#include "tools/render/TestSignal.h"

namespace
{
// One bundle under test. Both members are plain pointers, so they must point at text that outlives
// the tests; the string literals and path macros passed at the end do.
struct BuiltPlugin
{
    const char* format;
    const char* path;
};

// GoogleTest prints a test parameter through this operator, which it finds because it stands in
// the same namespace as the type. A failure then shows "VST3" or "LV2" instead of raw bytes.
std::ostream& operator<< (std::ostream& os, const BuiltPlugin& plugin)
{
    return os << plugin.format;
}

/** The parameters in host order: the slot table with bypassOn after the voices. */
std::vector<juce::String> expectedParameterIds()
{
    std::vector<juce::String> ids (slotParameterIds.begin(), slotParameterIds.end());
    // Voices One and Two have 14 parameters each, so index 28 is the first place after them.
    // Everything behind it moves up by one: "mix", at 29 in the slot table, is at 30 here.
    ids.insert (ids.begin() + 28, bypassParameterId);
    return ids;
}

// Must stay aligned index by index with expectedParameterIds(), since ListsTheParameters reads
// both with the same index and no bounds check. A parameter added to the slot table needs its name
// here at the same position.
const std::vector<juce::String> expectedNames {
    "One Power", "One Phase", "One BPM", "One Waveform", "One Orvel", "One Rate", "One BPM Subdivision",
    "One Depth", "One Detune", "One Weave", "One Space", "One Swirl", "One Pan", "One Level",
    "Two Power", "Two Phase", "Two BPM", "Two Waveform", "Two Orvel", "Two Rate", "Two BPM Subdivision",
    "Two Depth", "Two Detune", "Two Weave", "Two Space", "Two Swirl", "Two Pan", "Two Level",
    "Bypass", "Level", "Mix", "Depth", "Tilt", "Saturation", "Width", "HPF", "LPF", "Vintage", "Limiter Mode"
};

class PluginLoad : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // A fatal failure in here, including one inside loadInto(), keeps GoogleTest from running the
    // test body, so the tests can rely on a loaded and prepared plug-in.
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (GetParam().path).exists()) << GetParam().path;
        loadInto (plugin);
    }

    // Shared by SetUp() and the state test, which needs a second instance. An ASSERT returns from
    // this function only, and it can be used here because the function returns void.
    void loadInto (HostedPlugin& target)
    {
        const auto loaded = target.load (GetParam().path, sampleRate, blockSize);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

        const auto prepared = target.prepare (sampleRate, blockSize, 2);
        ASSERT_TRUE (prepared.wasOk()) << prepared.getErrorMessage();
    }

    bool isLv2() const { return juce::String (GetParam().format) == "LV2"; }

    /** The ID a host stores for a parameter of ours: VST3 hashes it, JUCE's LV2 host
        names the plug-in's parameter URI. */
    juce::String hostId (const HostedPlugin& target, const juce::String& id) const
    {
        // With the identifier "urn:x", the ID "mix" becomes "des:urn:x:mix".
        if (isLv2())
            return "des:" + target.getDescription().fileOrIdentifier + ":" + id;

        // The cast to unsigned comes before the mask, which clears the top bit. The decimal text
        // is therefore never negative: a hash of 0x80000005 gives "5".
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    }

    // Tests check that the result is at least 0 before they use it as an index, because a
    // parameter that isn't found gives a negative one.
    int indexOf (const HostedPlugin& target, const char* id) const
    {
        return target.findParameter (hostId (target, id));
    }

    // The state test calls this after each change, so that a block has gone through the plug-in
    // before a value or the state is read back.
    void processSilence (HostedPlugin& target)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        target.process (buffer);
    }

    // Declared before the plug-in so that JUCE is initialised first and shut down last; members
    // are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    HostedPlugin plugin;
};
}

TEST_P (PluginLoad, ReportsItsIdentity)
{
    EXPECT_EQ (plugin.getName(), "vortane");
    EXPECT_EQ (plugin.getFormatName(), GetParam().format);
    EXPECT_EQ (plugin.getNumInputChannels(), 2);
    EXPECT_EQ (plugin.getNumOutputChannels(), 2);
    EXPECT_EQ (plugin.getLatencySamples(), 0);
}

TEST_P (PluginLoad, ListsTheParameters)
{
    const auto ids = expectedParameterIds();

    // JUCE's LV2 wrapper adds its own "enabled" port as the host's bypass.
    const auto extra = isLv2() ? 1 : 0;
    // Fatal, because the checks below make no sense with a different set. If there are 39 IDs,
    // VST3 must report 39 parameters and LV2 40.
    ASSERT_EQ (plugin.getNumParameters(), (int) ids.size() + extra);

    // The host's bypass switch: bypassOn in VST3, the wrapper's port in LV2.
    const auto bypass = isLv2() ? plugin.findParameter ("sym:enabled") : indexOf (plugin, bypassParameterId);
    ASSERT_GE (bypass, 0);
    // Compares pointers: the bypass the host picked must be the very object in the parameter list,
    // not just one with the same name.
    EXPECT_EQ (plugin.getInstance()->getBypassParameter(), plugin.getParameter (bypass));

    for (size_t i = 0; i < ids.size(); ++i)
    {
        const auto index = indexOf (plugin, ids[i].toRawUTF8());
        ASSERT_GE (index, 0) << ids[i];
        EXPECT_EQ (plugin.getParameter (index)->getName (100), expectedNames[i]) << ids[i];

        // A VST3 host lists them in the plug-in's order.
        if (! isLv2())
        {
            EXPECT_EQ (index, (int) i) << ids[i];
        }
    }
}

TEST (PluginBundle, Lv2DeclaresTheParametersInOrder)
{
    // JUCE's LV2 host lists parameters by group and name; hosts that keep the declared order read this.
    const auto dsp = juce::File (VORTANE_LV2_PATH).getChildFile ("dsp.ttl").loadFileAsString();
    auto previous = -1;

    for (const auto& id : expectedParameterIds())
    {
        // The line breaks around the ID make it match as a whole, so an ID that is the end of a
        // longer one can't be mistaken for it. indexOf() gives -1 for a missing ID, which is never
        // greater than previous, not even for the first ID, so one comparison checks both presence
        // and order.
        const auto position = dsp.indexOf ("\nplug:" + id + "\n\ta lv2:Parameter");
        ASSERT_GT (position, previous) << id;
        previous = position;
    }
}

TEST_P (PluginLoad, OutputIsFiniteForEveryLayoutAndBlockSize)
{
    // The LV2 bundle declares stereo ports only.
    for (const auto channels : isLv2() ? std::vector<int> { 2 } : std::vector<int> { 1, 2 })
    {
        // The same instance is prepared again for each size, both below and above the 512 it was
        // loaded with. 1 and 17 exercise blocks that are tiny or not a power of two.
        for (const auto block : { 1, 17, 512, 4096 })
        {
            const auto prepared = plugin.prepare (sampleRate, block, channels);
            ASSERT_TRUE (prepared.wasOk()) << prepared.getErrorMessage();

            TestSignal::Settings settings;
            settings.kind = TestSignal::Kind::noise;
            settings.levelDb = -6.0f;
            TestSignal noise (settings);
            // The cast applies before the division: 48000 / 4 = 12000 samples for each
            // combination.
            const auto total = (int) sampleRate / 4;
            noise.prepare (sampleRate, total);

            juce::AudioBuffer<float> buffer (channels, block);

            // The last block is always full size, so the run may go past total: blocks of 4096
            // take three passes, 12288 samples.
            for (int done = 0; done < total; done += block)
            {
                noise.generate (buffer, block);
                plugin.process (buffer);

                // Full scale is 1.0, so the bound of 16 leaves room for loud noise but catches
                // output that is still finite while running away.
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < block; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)) && std::abs (buffer.getSample (c, i)) < 16.0f)
                            << channels << " channel(s), block " << block << ", sample " << done + i;
            }
        }
    }
}

TEST_P (PluginLoad, StateRestoresParameterValues)
{
    const auto mix = indexOf (plugin, "mix");
    ASSERT_GE (mix, 0);

    plugin.setParameterValue (mix, 0.25f);
    processSilence (plugin);
    const auto saved = plugin.getState();
    ASSERT_FALSE (saved.isEmpty());

    plugin.setParameterValue (mix, 0.75f);
    processSilence (plugin);
    // Proves that the value has left 0.25. Without this, the restore below could pass by doing
    // nothing.
    ASSERT_NEAR (plugin.getParameterValue (mix), 0.75f, 1.0e-3f);

    ASSERT_TRUE (plugin.setState (saved).wasOk());
    processSilence (plugin);
    EXPECT_NEAR (plugin.getParameterValue (mix), 0.25f, 1.0e-3f);

    // A fresh instance, as when a host reopens a project.
    HostedPlugin reopened;
    loadInto (reopened);
    ASSERT_TRUE (reopened.setState (saved).wasOk());
    processSilence (reopened);
    // The index is looked up again in the new instance instead of reusing the one from the first.
    EXPECT_NEAR (reopened.getParameterValue (indexOf (reopened, "mix")), 0.25f, 1.0e-3f);
}

TEST_P (PluginLoad, RefusesAStateOfAnotherFormat)
{
    // The byte count leaves out the terminating zero, so the plug-in is offered exactly the 11
    // bytes of text.
    const juce::String junk ("not a state");
    EXPECT_TRUE (plugin.setState (juce::MemoryBlock (junk.toRawUTF8(), junk.getNumBytesAsUTF8())).failed());
}

// The last argument names the instances by format, as in
// "BuiltBundles/PluginLoad.ReportsItsIdentity/VST3". GoogleTest needs these names to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P (BuiltBundles, PluginLoad,
                          ::testing::Values (BuiltPlugin { "VST3", VORTANE_VST3_PATH },
                                             BuiltPlugin { "LV2", VORTANE_LV2_PATH }),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.format); });

// The render host's --param option: the value reaches the plug-in, and bad names or
// values are refused with one line.

#include <gtest/gtest.h>

#include "tools/render/HostedPlugin.h"
#include "tools/render/RenderCommand.h"

namespace
{
class RenderParameter : public ::testing::Test
{
protected:
    // Unlike the helper in the command test, this one replaces no placeholders, so callers pass
    // full paths. err is overwritten on each call; the assertions can stream it after the call
    // because their message is built only once the comparison has failed.
    int run (const juce::StringArray& args, juce::String& err)
    {
        juce::MemoryOutputStream out, errors;
        const auto code = RenderCommand::run (args, out, errors);
        err = errors.toString();
        return code;
    }

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Supplies only an unused name; it must come before folder, which is built from it. SetUp()
    // turns that path into a directory.
    juce::TemporaryFile temporaryFolder;
    juce::File folder { temporaryFolder.getFile() };
};
}

TEST_F (RenderParameter, ValuesReachThePluginAndOverrideTheState)
{
    const auto firstState = folder.getChildFile ("first.state").getFullPathName();
    const auto secondState = folder.getChildFile ("second.state").getFullPathName();
    juce::String err;

    // Sets two parameters, one with the long option and one with the short. The second run loads
    // this state and changes Mix alone, so its own state shows both effects: One Weave still at 1
    // means the state was loaded, and Mix at 0.5 means --param was applied on top of it.
    ASSERT_EQ (run ({ VORTANE_VST3_PATH, "--length", "0.05", "--param", "Mix=0.25", "-p", "One Weave=1",
                      "--save-state", firstState }, err), RenderCommand::success) << err;
    ASSERT_EQ (run ({ VORTANE_VST3_PATH, "--length", "0.05", "--state", firstState, "--param", "Mix=0.5",
                      "--save-state", secondState }, err), RenderCommand::success) << err;

    // Loads the state into a new instance, so the values can come only from the file and not from
    // an earlier run. One silent block is processed before the value is read.
    const auto readBack = [] (const juce::String& statePath, const char* name)
    {
        HostedPlugin plugin;
        EXPECT_TRUE (plugin.load (VORTANE_VST3_PATH, 48000.0, 512).wasOk());
        EXPECT_TRUE (plugin.prepare (48000.0, 512, 2).wasOk());
        juce::MemoryBlock state;
        EXPECT_TRUE (juce::File (statePath).loadFileAsData (state));
        EXPECT_TRUE (plugin.setState (state).wasOk());
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        plugin.process (buffer);
        return plugin.getParameterValue (plugin.findParameter (name));
    };

    EXPECT_NEAR (readBack (firstState, "Mix"), 0.25f, 1.0e-3f);
    EXPECT_NEAR (readBack (firstState, "One Weave"), 1.0f, 1.0e-3f);
    EXPECT_NEAR (readBack (secondState, "Mix"), 0.5f, 1.0e-3f);
    EXPECT_NEAR (readBack (secondState, "One Weave"), 1.0f, 1.0e-3f);
}

TEST_F (RenderParameter, LooksUpLv2ParametersByTheirOwnName)
{
    juce::String err;
    // The LV2 name is lower-case "mix", where the VST3 cases use "Mix". Only the exit code is
    // checked here, which an unknown name would turn into a failure.
    EXPECT_EQ (run ({ VORTANE_LV2_PATH, "--length", "0.05", "--param", "mix=0.3" }, err), RenderCommand::success) << err;
}

TEST_F (RenderParameter, RefusesBadNamesAndValues)
{
    // The first five can be refused from the arguments alone: no equals sign, no name, a value
    // above 1, a value that isn't a number, and no value at all. The last is well formed, and only
    // the loaded plug-in can tell that the name doesn't exist, so it ends as failed instead.
    const std::pair<juce::StringArray, int> cases[] = {
        { { VORTANE_VST3_PATH, "--param", "Mix" }, RenderCommand::badArguments },
        { { VORTANE_VST3_PATH, "--param", "=0.5" }, RenderCommand::badArguments },
        { { VORTANE_VST3_PATH, "--param", "Mix=1.5" }, RenderCommand::badArguments },
        { { VORTANE_VST3_PATH, "--param", "Mix=loud" }, RenderCommand::badArguments },
        { { VORTANE_VST3_PATH, "--param" }, RenderCommand::badArguments },
        { { VORTANE_VST3_PATH, "--length", "0.05", "--param", "No Such Knob=0.5" }, RenderCommand::failed },
    };

    // The names are looked up at run time, so each case builds a fresh err and reports its own
    // arguments if it fails.
    for (const auto& [args, expected] : cases)
    {
        juce::String err;
        EXPECT_EQ (run (args, err), expected) << args.joinIntoString (" ");
        EXPECT_TRUE (err.startsWith ("vortane_render: ") && err.trimEnd().indexOfChar ('\n') < 0) << err;
    }
}

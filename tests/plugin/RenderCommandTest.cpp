// The render host's command line: what it refuses, and that it never writes over its inputs.

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "tools/render/RenderCommand.h"

namespace
{
// What one run of the command left behind. The exit code starts at -1 so that an outcome that was
// never filled in doesn't look like a success.
struct Outcome
{
    int exitCode = -1;
    juce::String out, err;
};

class RenderCommandTest : public ::testing::Test
{
protected:
    // Runs the command inside the test process and captures both streams in memory. The arguments
    // are taken by value, so replacing $DIR and $VST3 leaves the caller's list untouched; the
    // placeholders let the case tables below be written before the folder's path is known.
    Outcome run (juce::StringArray args)
    {
        for (auto& arg : args)
            arg = arg.replace ("$DIR", folder.getFullPathName()).replace ("$VST3", VORTANE_VST3_PATH);

        juce::MemoryOutputStream out, err;
        Outcome outcome;
        outcome.exitCode = RenderCommand::run (args, out, err);
        outcome.out = out.toString();
        outcome.err = err.toString();
        return outcome;
    }

    /** A short stereo WAV made by the command itself. */
    juce::File makeInput (const juce::String& name)
    {
        // No input or signal is named, so the command uses its defaults. 0.05 s keeps the render
        // short.
        const auto result = run ({ "$VST3", "--length", "0.05", "-o", "$DIR/" + name });
        EXPECT_EQ (result.exitCode, RenderCommand::success) << result.err;
        return folder.getChildFile (name);
    }

    // The order matters: JUCE has to be initialised first, and folder takes its path from
    // temporaryFolder. That object only supplies an unused name; SetUp() creates the directory and
    // TearDown() removes it with its contents.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::TemporaryFile temporaryFolder;
    juce::File folder { temporaryFolder.getFile() };

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

// Trailing white space is trimmed before the search, so a line break is found only if more text
// follows it. "vortane_render: no file\n" passes, while the same text with a second line or
// without the final line break fails.
bool isOneErrorLine (const Outcome& outcome)
{
    return outcome.err.startsWith ("vortane_render: ") && outcome.err.trimEnd().indexOfChar ('\n') < 0
        && outcome.err.endsWithChar ('\n');
}
}

TEST_F (RenderCommandTest, RendersAGeneratedSignalToAWavFile)
{
    const auto result = run ({ "$VST3", "--signal", "sine", "--level", "-6", "--length", "0.5", "--rate", "44100",
                               "--block", "100", "-o", "$DIR/out.wav" });
    ASSERT_EQ (result.exitCode, RenderCommand::success) << result.err;
    EXPECT_TRUE (result.err.isEmpty());
    EXPECT_TRUE (result.out.contains ("peak")) << result.out;
    EXPECT_TRUE (result.out.contains ("rms")) << result.out;
    EXPECT_TRUE (result.out.contains ("s per s of audio")) << result.out;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile ("out.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    // 0.5 s at 44100 Hz is 22050 samples, or 220 blocks of 100 and a rest of 50. The exact length
    // shows that the last block is neither dropped nor padded to full size.
    EXPECT_EQ (reader->lengthInSamples, 22050);
}

TEST_F (RenderCommandTest, RefusesBadArgumentsWithOneLine)
{
    // Covers an empty command line, an unknown option, an option without its value, text that
    // isn't a number or only starts like one, values out of range, a second plug-in, and an input
    // file combined with a generated signal.
    const juce::StringArray cases[] = {
        {},
        { "$VST3", "--bogus" },
        { "$VST3", "--rate" },
        { "$VST3", "--rate", "fast" },
        { "$VST3", "--rate", "48000x" },
        { "$VST3", "--block", "0" },
        { "$VST3", "--block", "2.5" },
        { "$VST3", "--channels", "3" },
        { "$VST3", "--length", "-1" },
        { "$VST3", "--level", "nan" },
        { "$VST3", "--signal", "saw" },
        { "$VST3", "$VST3" },
        { "$VST3", "--input", "$DIR/a.wav", "--signal", "sine" },
    };

    for (const auto& args : cases)
    {
        const auto result = run (args);
        // Mistakes in the arguments have their own exit code, separate from RenderCommand::failed,
        // which the next test expects for well-formed commands that can't be carried out.
        EXPECT_EQ (result.exitCode, RenderCommand::badArguments) << args.joinIntoString (" ");
        EXPECT_TRUE (isOneErrorLine (result)) << result.err;
        EXPECT_TRUE (result.out.isEmpty());
    }
}

TEST_F (RenderCommandTest, FailsClearlyOnMissingFilesAndPlugins)
{
    // This file serves two cases below, as an input that isn't audio and as a state that no
    // plug-in wrote. The empty folder has a plug-in's extension but nothing to load.
    folder.getChildFile ("not-audio.wav").replaceWithText ("hello");
    folder.getChildFile ("empty.vst3").createDirectory();

    const juce::StringArray cases[] = {
        { "$DIR/missing.vst3" },
        { "$DIR/empty.vst3" },
        { "$DIR" },
        { "urn:example:no-such-plugin" },
        { "$VST3", "--input", "$DIR/missing.wav" },
        { "$VST3", "--input", "$DIR/not-audio.wav" },
        { "$VST3", "--input", "$DIR" },
        { "$VST3", "--state", "$DIR/missing.state" },
        { "$VST3", "--state", "$DIR/not-audio.wav" },
        { "$VST3", "-o", "$DIR/no-such-folder/out.wav" },
    };

    for (const auto& args : cases)
    {
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, RenderCommand::failed) << args.joinIntoString (" ");
        EXPECT_TRUE (isOneErrorLine (result)) << result.err;
    }
}

TEST_F (RenderCommandTest, NeverWritesOverAnInputOrADevice)
{
    const auto input = makeInput ("in.wav");
    juce::MemoryBlock before;
    ASSERT_TRUE (input.loadFileAsData (before));

    // The link gives the input a second path, so comparing path texts isn't enough to notice that
    // two arguments mean the same file.
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_TRUE (input.createSymbolicLink (link, true));

    // The first five name the input again as a target: directly, through "./", through the link on
    // either side, and as the state file. The others aim at a device, a new file in the device
    // folder and a directory.
    const juce::StringArray cases[] = {
        { "$VST3", "-i", "$DIR/in.wav", "-o", "$DIR/in.wav" },
        { "$VST3", "-i", "$DIR/in.wav", "-o", "$DIR/./in.wav" },
        { "$VST3", "-i", "$DIR/link.wav", "-o", "$DIR/in.wav" },
        { "$VST3", "-i", "$DIR/in.wav", "-o", "$DIR/link.wav" },
        { "$VST3", "-i", "$DIR/in.wav", "--save-state", "$DIR/in.wav" },
        { "$VST3", "-o", "/dev/null" },
        { "$VST3", "-o", "/dev/new-file.wav" },
        { "$VST3", "-o", "$DIR" },
    };

    for (const auto& args : cases)
    {
        const auto result = run (args);
        // Accepts any exit code but success, since this test is about the refusal and not about
        // how it is classed.
        EXPECT_NE (result.exitCode, RenderCommand::success) << args.joinIntoString (" ");
        EXPECT_TRUE (isOneErrorLine (result)) << result.err;
    }

    // An error message alone doesn't prove that nothing was written, so the input's bytes are
    // compared with those read before the runs.
    juce::MemoryBlock after;
    ASSERT_TRUE (input.loadFileAsData (after));
    EXPECT_EQ (before, after);
    EXPECT_FALSE (juce::File ("/dev/new-file.wav").exists());
}

TEST_F (RenderCommandTest, SavedStateRestores)
{
    // Checks that the command accepts a state it saved itself. The restored values aren't compared
    // here.
    auto result = run ({ "$VST3", "--length", "0.05", "--save-state", "$DIR/saved.state" });
    ASSERT_EQ (result.exitCode, RenderCommand::success) << result.err;

    result = run ({ "$VST3", "--length", "0.05", "--state", "$DIR/saved.state" });
    EXPECT_EQ (result.exitCode, RenderCommand::success) << result.err;
}

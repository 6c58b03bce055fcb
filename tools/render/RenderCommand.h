#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The render host's command line: loads a plug-in, renders a file or a generated
    signal through it, writes the result and reports peak, RMS and CPU load.

    Errors are one line on the error stream and a non-zero result; an output path that
    is an input, a device or anything but a regular file is refused. Needs a
    ScopedJuceInitialiser_GUI and runs on the message thread. */
class RenderCommand
{
public:
    enum ExitCode
    {
        success = 0,
        failed = 1,
        badArguments = 2
    };

    /** Runs the arguments (without the program name) and returns an ExitCode. */
    static int run (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err);

    static juce::String getUsage();

    static constexpr const char* programName = "vortane_render";
};

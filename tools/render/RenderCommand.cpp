/*
 * Runs one offline render through a plug-in and reports its level and CPU cost. The arguments
 * become an Options value; render then checks the files, opens or generates the source, loads and
 * prepares the plug-in, applies state and parameters, and streams blocks through it into the level
 * meter and an optional WAV writer. Problems found on the way are thrown as Failure and end in
 * run, which prints one line and returns the exit code. Files are checked before the plug-in is
 * loaded, and results replace their targets only once they are completely written.
 */
#include "tools/render/RenderCommand.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "tools/render/HostedPlugin.h"
#include "tools/render/OutputLevels.h"
#include "tools/render/TestSignal.h"

namespace
{
    // Compared with the file's size before it is read, so an unsuitable file is not pulled into
    // memory.
    constexpr juce::int64 maxStateBytes = 64 * 1024 * 1024;
    constexpr double maxSignalSeconds = 3600.0;

    // What the command line asked for. A default-constructed File and an empty optional both mean
    // "not given", which lets the input file supply its own rate and channel count.
    struct Options
    {
        juce::String plugin;
        juce::File input, state, saveState, output;
        TestSignal::Settings signal;
        // The signal settings hold a kind even when none was named, so this flag is what reveals
        // --signal given together with --input.
        bool signalGiven = false;
        std::optional<double> sampleRate, lengthSeconds;
        std::optional<int> channels;
        // Kept in the order given and applied in that order, so the last value wins when a
        // parameter is named twice.
        std::vector<std::pair<juce::String, float>> parameters;
        int blockSize = 512;
        bool help = false;
    };

    /** An error that the command reports as its one line. */
    struct Failure
    {
        juce::String message;
        // Failures are run-time errors unless badArgument sets the other code.
        int code = RenderCommand::failed;
    };

    Failure badArgument (const juce::String& message)
    {
        return { message + " (see --help)", RenderCommand::badArguments };
    }

    juce::File fileFromArgument (const juce::String& text)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (text);
    }

    // The whole text has to be a number: for "48k" strtod stops at the 'k' and the text is
    // refused. strtod also accepts "inf" and "nan", which the finite test turns away.
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim().toStdString();

        if (trimmed.empty())
            return std::nullopt;

        char* end = nullptr;
        const auto value = std::strtod (trimmed.c_str(), &end);

        if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    // Both limits are allowed values. The error repeats the option and the text, so the user sees
    // which argument was meant.
    double numberOption (const juce::String& name, const juce::String& text, double low, double high)
    {
        const auto value = parseNumber (text);

        if (! value || *value < low || *value > high)
            throw badArgument (name + " takes a number from " + juce::String (low) + " to " + juce::String (high)
                               + ", not \"" + text + "\"");

        return *value;
    }

    // Accepts "512.0" but not "512.5". The range has been checked by then, so the cast to int
    // cannot overflow.
    int integerOption (const juce::String& name, const juce::String& text, int low, int high)
    {
        const auto value = numberOption (name, text, low, high);

        if (value != std::floor (value))
            throw badArgument (name + " takes a whole number, not \"" + text + "\"");

        return (int) value;
    }

    // Reads the arguments from left to right, so a repeated option replaces its earlier value.
    // Combinations are checked after the loop, when the order no longer matters.
    Options parseArguments (const juce::StringArray& args)
    {
        Options options;

        for (int i = 0; i < args.size(); ++i)
        {
            auto arg = args[i];
            juce::String value;
            auto hasInlineValue = false;

            // Only long options are split, and at the first '=': "--param=Gain=0.5" becomes
            // "--param" with the value "Gain=0.5", which the parameter branch splits again.
            if (arg.startsWith ("--") && arg.containsChar ('='))
            {
                value = arg.fromFirstOccurrenceOf ("=", false, false);
                arg = arg.upToFirstOccurrenceOf ("=", false, false);
                hasInlineValue = true;
            }

            // Takes the inline value or else moves i on to the next argument. It must be called
            // only where an option really takes a value, or it would swallow the argument after
            // it.
            const auto takeValue = [&]
            {
                if (hasInlineValue)
                    return value;

                if (i + 1 >= args.size())
                    throw badArgument (arg + " needs a value");

                // The next argument is taken whatever it looks like, so "--level -12" works
                // although "-12" starts with a dash.
                return args[++i];
            };

            if (arg == "-h" || arg == "--help")                 options.help = true;
            else if (arg == "-i" || arg == "--input")           options.input = fileFromArgument (takeValue());
            else if (arg == "-o" || arg == "--output")          options.output = fileFromArgument (takeValue());
            else if (arg == "--state")                          options.state = fileFromArgument (takeValue());
            else if (arg == "--save-state")                     options.saveState = fileFromArgument (takeValue());
            else if (arg == "-r" || arg == "--rate")            options.sampleRate = numberOption (arg, takeValue(), 8000.0, 384000.0);
            else if (arg == "-b" || arg == "--block")           options.blockSize = integerOption (arg, takeValue(), 1, 16384);
            else if (arg == "-c" || arg == "--channels")        options.channels = integerOption (arg, takeValue(), 1, 2);
            else if (arg == "--length")                         options.lengthSeconds = numberOption (arg, takeValue(), 0.001, maxSignalSeconds);
            else if (arg == "--level")                          options.signal.levelDb = (float) numberOption (arg, takeValue(), -150.0, 24.0);
            else if (arg == "--frequency")                      options.signal.frequencyHz = numberOption (arg, takeValue(), 0.01, 192000.0);
            else if (arg == "-p" || arg == "--param")
            {
                const auto assignment = takeValue();
                // Splits at the last '=', since a parameter's name may contain one: "A=B=0.5" sets
                // "A=B" to 0.5.
                const auto name = assignment.upToLastOccurrenceOf ("=", false, false).trim();

                if (! assignment.containsChar ('=') || name.isEmpty())
                    throw badArgument (arg + " takes NAME=VALUE, not \"" + assignment + "\"");

                // The parameter's name is added to the option's, so that among several --param
                // options the error points to the right one.
                const auto normalised = numberOption (arg + " " + name, assignment.fromLastOccurrenceOf ("=", false, false), 0.0, 1.0);
                options.parameters.emplace_back (name, (float) normalised);
            }
            else if (arg == "--seed")                           options.signal.seed = integerOption (arg, takeValue(), 0, std::numeric_limits<int>::max());
            else if (arg == "-s" || arg == "--signal")
            {
                const auto name = takeValue();
                const auto kind = TestSignal::kindFromName (name);

                if (! kind)
                    throw badArgument ("unknown signal \"" + name + "\"; use one of "
                                       + TestSignal::getKindNames().joinIntoString (", "));

                options.signal.kind = *kind;
                options.signalGiven = true;
            }
            else if (arg.startsWith ("-") && arg.length() > 1)
            {
                throw badArgument ("unknown option " + arg);
            }
            else
            {
                // Anything that is not an option is the plug-in, and there can be only one. A
                // second one is often a value whose option was forgotten, so both are named.
                if (options.plugin.isNotEmpty())
                    throw badArgument ("more than one plug-in given: " + options.plugin + " and " + arg);

                options.plugin = arg;
            }

            // --help never asks for a value, so one given with '=' is caught here.
            if (hasInlineValue && (arg == "-h" || arg == "--help"))
                throw badArgument (arg + " takes no value");
        }

        // Returns before the checks for required arguments, so --help works without naming a
        // plug-in.
        if (options.help)
            return options;

        if (options.plugin.isEmpty())
            throw badArgument ("no plug-in given");

        if (options.input != juce::File() && options.signalGiven)
            throw badArgument ("give either --input or --signal, not both");

        return options;
    }

    //==============================================================================
    std::filesystem::path toPath (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    // The order gives each case its own message. The type is tested before opening, because
    // opening a pipe could block until something writes to it.
    void checkReadableFile (const juce::File& file, const juce::String& what)
    {
        std::error_code error;

        // The variants with an error code do not throw. A filesystem exception would pass run by,
        // since run catches only Failure.
        if (! std::filesystem::exists (toPath (file), error))
            throw Failure { what + " not found: " + file.getFullPathName() };

        if (! std::filesystem::is_regular_file (toPath (file), error))
            throw Failure { what + " is not a regular file: " + file.getFullPathName() };

        if (! juce::FileInputStream (file).openedOk())
            throw Failure { "cannot read " + what + " " + file.getFullPathName() };
    }

    /** An output must be a regular file (or a new one in an existing folder) that is
        none of the inputs and lies outside the system's device and process folders. */
    void checkWritableFile (const juce::File& file, const juce::String& what, const juce::Array<juce::File>& inputs)
    {
        std::error_code error;
        const auto path = toPath (file);
        // Links and ".." are resolved before the folders are compared, so a link in an ordinary
        // folder that leads to a device is refused as well.
        const auto canonical = std::filesystem::weakly_canonical (path, error);
        const juce::String resolved (error ? path.string() : canonical.string());

        // The added slash limits the match to whole folder names: "/dev/x" is refused,
        // "/devices/x" is not.
        for (auto* system : { "/dev", "/proc", "/sys" })
            if (resolved == system || resolved.startsWith (juce::String (system) + "/"))
                throw Failure { "refusing to write " + what + " to " + file.getFullPathName() + ": not a regular file" };

        if (std::filesystem::exists (path, error))
        {
            if (! std::filesystem::is_regular_file (path, error))
                throw Failure { "refusing to write " + what + " to " + file.getFullPathName() + ": not a regular file" };

            // Compares the files themselves and not their names, so a link to the input is
            // recognised too. This needs an existing target; a new file cannot be one of the
            // inputs.
            for (const auto& input : inputs)
                if (input != juce::File() && std::filesystem::equivalent (path, toPath (input), error))
                    throw Failure { "refusing to write " + what + " over the input " + input.getFullPathName() };
        }
        else if (! file.getParentDirectory().isDirectory())
        {
            throw Failure { "no such folder for " + what + ": " + file.getParentDirectory().getFullPathName() };
        }
    }

    /** Writes through a temporary file beside the target, so a failed run leaves the old file. */
    template <typename WriteFunction>
    void writeReplacing (const juce::File& target, const juce::String& what, WriteFunction&& write)
    {
        // The temporary name lies in the target's own folder, so the final step can be a move
        // within one file system.
        juce::TemporaryFile temporary (target);

        // The target is replaced only if the write reported success. On failure, or if the write
        // function throws, TemporaryFile's destructor removes the partial file.
        if (! write (temporary.getFile()) || ! temporary.overwriteTargetFileWithTemporary())
            throw Failure { "cannot write " + what + " " + target.getFullPathName() };
    }

    // CPU time of the calling thread alone: waiting is not counted, and neither is work that a
    // plug-in does on threads of its own.
    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    //==============================================================================
    int render (const Options& options, juce::OutputStream& out)
    {
        // An input that was not given stays in the list as an empty File, which checkWritableFile
        // skips.
        const juce::Array<juce::File> inputs { options.input, options.state };

        if (options.input != juce::File())
            checkReadableFile (options.input, "input");

        if (options.state != juce::File())
            checkReadableFile (options.state, "state file");

        if (options.output != juce::File())
            checkWritableFile (options.output, "the output", inputs);

        if (options.saveState != juce::File())
        {
            checkWritableFile (options.saveState, "the state", inputs);

            // Otherwise the state, written last, would replace the audio just rendered.
            if (options.output != juce::File() && options.output == options.saveState)
                throw badArgument ("--output and --save-state name the same file");
        }

        // Source: an audio file or a generated signal.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // Stays null for a generated signal; the code below tests it to tell the two sources
        // apart.
        std::unique_ptr<juce::AudioFormatReader> reader;

        auto sampleRate = options.sampleRate.value_or (48000.0);
        auto channels = options.channels.value_or (2);
        juce::int64 totalSamples = 0;

        if (options.input != juce::File())
        {
            reader.reset (formats.createReaderFor (options.input));

            if (reader == nullptr)
                throw Failure { "cannot read " + options.input.getFullPathName() + " as WAV or AIFF audio" };

            if (reader->numChannels < 1 || reader->numChannels > 2)
                throw Failure { "the input has " + juce::String (reader->numChannels) + " channels; 1 or 2 are supported" };

            // There is no resampling, so --rate with an input can only confirm the file's own
            // rate.
            if (options.sampleRate && *options.sampleRate != reader->sampleRate)
                throw badArgument ("the input's rate is " + juce::String (reader->sampleRate) + " Hz, not "
                                   + juce::String (*options.sampleRate));

            if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
                throw Failure { "the input's rate " + juce::String (reader->sampleRate) + " Hz is not supported" };

            sampleRate = reader->sampleRate;
            // The file's channel count is the default. A mono file may be rendered in stereo, but
            // a stereo file is not reduced to one channel.
            channels = options.channels.value_or ((int) reader->numChannels);

            if ((int) reader->numChannels > channels)
                throw badArgument ("the input is stereo; --channels 1 needs a mono input");

            totalSamples = reader->lengthInSamples;

            // --length can shorten the input but not extend it: 20 s asked of a 10 s file still
            // gives 10 s.
            if (options.lengthSeconds)
                totalSamples = juce::jmin (totalSamples, (juce::int64) std::llround (*options.lengthSeconds * sampleRate));

            if (totalSamples <= 0)
                throw Failure { "the input holds no audio: " + options.input.getFullPathName() };
        }
        else
        {
            // Without --length this is 5 s, or 240000 samples at 48000 Hz. At least one sample is
            // rendered, so the later division by the duration holds.
            totalSamples = juce::jmax<juce::int64> (1, std::llround (options.lengthSeconds.value_or (5.0) * sampleRate));
        }

        TestSignal signal (options.signal);
        signal.prepare (sampleRate, totalSamples);

        // The plug-in.
        HostedPlugin plugin;

        // Loading and preparing use the same rate and block size, because an LV2 instance keeps
        // the rate it was created with.
        if (const auto loaded = plugin.load (options.plugin, sampleRate, options.blockSize); loaded.failed())
            throw Failure { loaded.getErrorMessage() };

        if (const auto prepared = plugin.prepare (sampleRate, options.blockSize, channels); prepared.failed())
            throw Failure { prepared.getErrorMessage() };

        if (options.state != juce::File())
        {
            if (options.state.getSize() > maxStateBytes)
                throw Failure { "the state file is too large: " + options.state.getFullPathName() };

            juce::MemoryBlock state;

            if (! options.state.loadFileAsData (state) || state.isEmpty())
                throw Failure { "cannot read the state file " + options.state.getFullPathName() };

            if (const auto restored = plugin.setState (state); restored.failed())
                throw Failure { "cannot restore " + options.state.getFullPathName() + ": " + restored.getErrorMessage() };
        }

        // Parameters after the state, so they override it.
        for (const auto& [name, value] : options.parameters)
        {
            // The exact match on ID or name comes first, and the ending is tried only when that
            // finds nothing. An exact name therefore always beats another parameter's ID that ends
            // in it.
            auto index = plugin.findParameter (name);

            // An LV2 parameter's ID ends in the plug-in's own name for it.
            for (int i = 0; i < plugin.getNumParameters() && index < 0; ++i)
                if (plugin.getParameterId (i).endsWith (":" + name))
                    index = i;

            if (index < 0)
                throw Failure { plugin.getName() + " has no parameter \"" + name + "\"" };

            plugin.setParameterValue (index, value);
        }

        // Printed only now, because channel counts and latency can depend on the layout, the state
        // and the parameters just applied.
        out << plugin.getName() << " (" << plugin.getFormatName() << "): "
            << plugin.getNumInputChannels() << " in, " << plugin.getNumOutputChannels() << " out, latency "
            << plugin.getLatencySamples() << " samples" << "\n";

        // The render, streamed block by block.
        const auto bufferChannels = juce::jmax (channels, plugin.getNumInputChannels(), plugin.getNumOutputChannels());
        // Allocated once at the full block size; each round uses it through views that cover only
        // the samples needed.
        juce::AudioBuffer<float> buffer (bufferChannels, options.blockSize);
        OutputLevels levels (channels);
        double cpuSeconds = 0.0;

        // With a null writer the audio is only measured. A failed write returns false, so that
        // writeReplacing reports it, while a failed read throws its own message.
        const auto renderInto = [&] (juce::AudioFormatWriter* writer)
        {
            // The last block is shorter where the length does not divide evenly: 240000 samples in
            // blocks of 512 are 468 full blocks and one of 384.
            for (juce::int64 done = 0; done < totalSamples;)
            {
                const auto numSamples = (int) juce::jmin<juce::int64> (options.blockSize, totalSamples - done);
                // The buffer still holds the last block's output. Clearing all of it keeps that
                // out of channels the source does not fill.
                buffer.clear();

                // A mono file fills both channels of a stereo render.
                juce::AudioBuffer<float> source (buffer.getArrayOfWritePointers(), channels, numSamples);

                if (reader == nullptr)
                    signal.generate (source, numSamples);
                else if (! reader->read (&source, 0, numSamples, done, true, true))
                    throw Failure { "cannot read " + options.input.getFullPathName() };

                // Shares its memory with the source view, so the plug-in works in place on what
                // was just read, with the additional channels silent.
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), bufferChannels, numSamples);

                // Only the plug-in's own call lies between the two readings; reading, generating,
                // measuring and writing stay out of the CPU figure.
                const auto start = threadCpuSeconds();
                plugin.process (block);
                cpuSeconds += threadCpuSeconds() - start;

                // The meter was made for the requested channels, so additional plug-in channels do
                // not enter the levels.
                levels.add (block, numSamples);

                if (writer != nullptr && ! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
                    return false;

                done += numSamples;
            }

            return true;
        };

        if (options.output != juce::File())
        {
            writeReplacing (options.output, "the output", [&] (const juce::File& file)
            {
                auto stream = std::make_unique<juce::FileOutputStream> (file);

                if (! stream->openedOk())
                    return false;

                // The writer takes over the stream only if it is created. Until then the
                // unique_ptr keeps it, so the early return below still closes the file.
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));

                if (writer == nullptr)
                    return false;

                stream.release(); // the writer owns it now
                // Flushing is part of success, since buffered data may fail only when it reaches
                // the disk. The writer is destroyed on return, which closes the temporary file
                // before it is moved over the target.
                return renderInto (writer.get()) && writer->flush();
            });
        }
        else
        {
            renderInto (nullptr);
        }

        const auto seconds = (double) totalSamples / sampleRate;
        out << "rendered " << juce::String (seconds, 3) << " s";

        // The kind's enum value indexes the list of names, so the two have to stay in the same
        // order.
        if (reader == nullptr)
            out << " of " << TestSignal::getKindNames()[(int) options.signal.kind];

        out << " at " << juce::String (sampleRate, 0) << " Hz, block " << options.blockSize << ", "
            << channels << (channels == 1 ? " channel" : " channels") << "\n"
            << levels.describe ("peak", true) << "\n"
            << levels.describe ("rms", false) << "\n";

        if (levels.nonFiniteSamples() > 0)
            out << levels.describeNonFinite() << "\n";

        // Relates CPU time to the length of the audio: 0.05 s spent on 5 s of audio prints 0.01000
        // s per s and 1.00 %. Values above 100 % mean slower than real time.
        out
            << "cpu   " << juce::String (cpuSeconds / seconds, 5) << " s per s of audio ("
            << juce::String (100.0 * cpuSeconds / seconds, 2) << " % of one core)" << "\n";

        if (options.output != juce::File())
            out << "wrote " << options.output.getFullPathName() << "\n";

        if (options.saveState != juce::File())
        {
            // Read after the last block, so it includes the restored state, the parameters set on
            // top and whatever processing changed.
            const auto state = plugin.getState();
            writeReplacing (options.saveState, "the state", [&] (const juce::File& file)
            {
                return file.replaceWithData (state.getData(), state.getSize());
            });
            out << "saved state to " << options.saveState.getFullPathName() << "\n";
        }

        // Comes last on purpose: the report, the audio and the state are already out and can be
        // examined, while the exit code still marks the run as failed.
        if (levels.nonFiniteSamples() > 0)
            throw Failure { "the plug-in produced " + juce::String (levels.nanSamples()) + " NaN and "
                            + juce::String (levels.infiniteSamples()) + " infinite samples" };

        return RenderCommand::success;
    }
}

//==============================================================================
juce::String RenderCommand::getUsage()
{
    // The defaults and signal names are written out by hand, so a change in Options,
    // parseArguments or TestSignal has to be repeated here.
    return juce::String (programName) + R"( - render audio through a VST3 or LV2 plug-in

usage: vortane_render PLUGIN [options]

  PLUGIN                a .vst3 bundle, an .lv2 bundle or an LV2 plug-in URI
  -i, --input FILE      WAV or AIFF file to process (1 or 2 channels)
  -s, --signal KIND     generated input: sine, noise, pink, square, impulse, silence
                        (default: sine)
      --level DB        peak level of the generated signal in dBFS (default -12)
      --frequency HZ    frequency of sine and square (default 440)
      --length SECONDS  length of the generated signal (default 5); limits --input
      --seed N          seed of the noise signals (default 1)
  -r, --rate HZ         sample rate (default 48000, or the input's)
  -b, --block N         block size (default 512)
  -c, --channels N      1 or 2 channels in and out (default 2, or the input's)
  -p, --param NAME=V    set a parameter, by its host ID or name, to the normalised
                        value V (0 to 1) after any --state; may be repeated
      --state FILE      restore this plug-in state before rendering
      --save-state FILE write the plug-in state after rendering
  -o, --output FILE     write the result as a 32-bit float WAV file
  -h, --help            show this text

Prints the output's peak and RMS level (dBFS) and the CPU seconds spent in the
plug-in per second of audio. State files hold the host-side state blob that
--save-state writes.
)";
}

// Parsing happens inside the try as well, so bad arguments and failed renders share one form of
// message. Help and results go to out, errors to err, which keeps them apart in scripts.
int RenderCommand::run (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err)
{
    try
    {
        const auto options = parseArguments (args);

        if (options.help)
        {
            out << getUsage();
            return success;
        }

        return render (options, out);
    }
    catch (const Failure& failure)
    {
        err << programName << ": " << failure.message << "\n";
        return failure.code;
    }
}

/*
 * Turns the process arguments into a JUCE string array, runs the render command with both standard
 * streams wrapped as JUCE output streams, and returns its result as the exit code.
 */
#include <iostream>

#include "tools/render/RenderCommand.h"

namespace
{
    /** Forwards what the command writes to a standard stream. */
    class StdStream final : public juce::OutputStream
    {
    public:
        explicit StdStream (std::ostream& streamToUse) : stream (streamToUse) {}

        void flush() override { stream.flush(); }
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return position; }

        // position counts the bytes offered, even when the stream fails; failure shows only in the
        // return value.
        bool write (const void* data, size_t numBytes) override
        {
            stream.write (static_cast<const char*> (data), (std::streamsize) numBytes);
            stream.flush();
            position += (juce::int64) numBytes;
            return stream.good();
        }

    private:
        std::ostream& stream;
        juce::int64 position = 0;
    };
}

int main (int argc, char** argv)
{
    // Declared first, so it is destroyed last, after the streams and the argument list.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    StdStream out (std::cout), err (std::cerr);
    return RenderCommand::run (args, out, err);
}

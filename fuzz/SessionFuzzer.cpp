// A host's three inputs at once: state blobs, parameter values and audio, in any order and
// amount, at any sample rate, block size and channel layout. Every output sample must be
// finite and bounded, every parameter legal and the slots sound, and the state saved at the
// end must read back.
//
// The input is a script. Its first bytes choose the sample rate, the block size and the
// layout; then each step's first byte picks one of: set a parameter (a raw float, a
// normalised value or one of the values hosts get wrong), process a block (raw float samples
// from the input or a signal at a level up to the largest float, sometimes through the host's
// own bypass), restore a state (raw bytes, or the text of a document), save and restore the
// own state, prepare again, or reset.

#include <cfloat>
#include <limits>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "processor/UntrustedXml.h"

using namespace fuzzsupport;

namespace
{
/** Anything the engine hands out beyond this is not a bounded output (its input is held to
    +120 dBFS, and the level and mix add at most a few tens of dB); the bypass hands on the
    input as it came. */
constexpr float outputBound = 1.0e9f;

constexpr int maxSamplesPerInput = 16384;
constexpr int maxSteps = 64;
constexpr int maxPreparations = 3;

struct Fixture
{
    juce::File scratch = makeScratchFolder();
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor { scratch.getChildFile ("presets") };
    juce::MemoryBlock initialState;
    juce::Array<juce::AudioProcessorParameter*> parameters;

    Fixture()
    {
        processor.getStateInformation (initialState);
        parameters = processor.getParameters();
    }
};

Fixture& fixture()
{
    static auto* instance = new Fixture();
    return *instance;
}

/** Reads the script; past its end every read gives zeros. */
struct Script
{
    const uint8_t* data;
    size_t size;

    bool atEnd() const noexcept { return size == 0; }

    uint8_t byte() noexcept
    {
        if (size == 0)
            return 0;

        --size;
        return *data++;
    }

    uint32_t word() noexcept
    {
        uint32_t w = 0;

        for (int i = 0; i < 4; ++i)
            w = (w << 8) | byte();

        return w;
    }

    float rawFloat() noexcept
    {
        const auto bits = word();
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    juce::MemoryBlock chunk (size_t largest)
    {
        const auto n = std::min (size, std::min (largest, (size_t) (byte() << 8 | byte())));
        juce::MemoryBlock block (data, n);
        data += n;
        size -= n;
        return block;
    }
};

struct Format
{
    double rate = 48000.0;
    int block = 512;
    int inputs = 2, outputs = 2;

    int channels() const noexcept { return std::max (inputs, outputs); }
};

Format readFormat (Script& script)
{
    static constexpr double rates[] { 44100.0, 48000.0, 96000.0, 8000.0, 22050.0, 192000.0, 1.0, 768000.0 };
    static constexpr int layouts[][2] { { 2, 2 }, { 1, 1 }, { 1, 2 } };

    Format f;
    f.rate = rates[script.byte() % std::size (rates)];
    f.block = 1 + (int) ((script.byte() << 8 | script.byte()) % 4096);
    const auto& layout = layouts[script.byte() % std::size (layouts)];
    f.inputs = layout[0];
    f.outputs = layout[1];
    return f;
}

void prepare (VortaneAudioProcessor& p, const Format& f)
{
    p.releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (f.inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (f.outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    check (p.setBusesLayout (layout), "a supported layout was refused");

    p.setRateAndBufferSizeDetails (f.rate, f.block);
    p.prepareToPlay (f.rate, f.block);
}

void setParameter (Fixture& f, Script& script)
{
    static constexpr float awkward[] { -1.0f, 2.0f, 1.0e30f, -1.0e30f, FLT_MAX, std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                       0.5f, 1.0e-40f };

    auto* parameter = f.parameters[script.byte() % f.parameters.size()];
    const auto kind = script.byte() % 3;
    const auto value = kind == 0 ? script.rawFloat()
                     : kind == 1 ? (float) (script.byte() << 8 | script.byte()) / 65535.0f
                                 : awkward[script.byte() % std::size (awkward)];

    if (script.byte() % 2 == 0)
        parameter->setValueNotifyingHost (value);
    else
        parameter->setValue (value);
}

void processBlock (Fixture& f, Script& script, const Format& format, int& samplesLeft)
{
    static constexpr float levels[] { 0.5f, 4.0f, 1.0e6f, 1.0e20f, 1.0e38f, FLT_MAX };

    const auto n = std::min (samplesLeft, (int) ((script.byte() << 8 | script.byte()) % (format.block + 1)));
    samplesLeft -= n;

    juce::AudioBuffer<float> buffer (format.channels(), n);
    const auto source = script.byte();
    const auto level = levels[(source >> 2) % std::size (levels)];

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, source % 2 == 0 ? script.rawFloat()
                                                    : level * (float) std::sin (0.05 * i + c) * ((i & 64) != 0 ? -1.0f : 1.0f));

    // The bypass (and its cross-fade) hands on the input as it came, however large.
    std::vector<float> largestInput ((size_t) n, 0.0f);

    for (int c = 0; c < format.inputs; ++c)
        for (int i = 0; i < n; ++i)
            if (std::isfinite (buffer.getSample (c, i)))
                largestInput[(size_t) i] = std::max (largestInput[(size_t) i], std::abs (buffer.getSample (c, i)));

    juce::MidiBuffer midi;

    if (source & 2)
        f.processor.processBlockBypassed (buffer, midi);
    else
        f.processor.processBlock (buffer, midi);

    for (int c = 0; c < format.outputs; ++c)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto y = buffer.getSample (c, i);
            check (std::isfinite (y), "an output sample is not finite");
            check (std::abs (y) <= std::max (outputBound, largestInput[(size_t) i]), "an output sample is out of bounds");
        }
    }
}

void restoreState (Fixture& f, Script& script)
{
    const auto bytes = script.chunk (8192);

    if (script.byte() % 2 == 0)
    {
        f.processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        return;
    }

    // The text of a document, wrapped as the framework wraps it.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) bytes.getSize());
    out.write (bytes.getData(), bytes.getSize());
    out.writeByte (0);
    f.processor.setStateInformation (out.getData(), (int) out.getDataSize());
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    Script script { data, size };

    // Each input starts from the same state, freshly prepared.
    auto format = readFormat (script);
    f.processor.setStateInformation (f.initialState.getData(), (int) f.initialState.getSize());
    f.processor.setRandomSeed (1);
    prepare (f.processor, format);
    f.processor.reset();

    auto samplesLeft = maxSamplesPerInput;
    auto preparations = 1;

    for (int step = 0; step < maxSteps && ! script.atEnd(); ++step)
    {
        switch (script.byte() % 6)
        {
            case 0: setParameter (f, script); break;
            case 1: processBlock (f, script, format, samplesLeft); break;
            case 2: restoreState (f, script); break;

            case 3:
            {
                juce::MemoryBlock saved;
                f.processor.getStateInformation (saved);
                f.processor.setStateInformation (saved.getData(), (int) saved.getSize());
                break;
            }

            case 4:
                if (preparations++ < maxPreparations)
                {
                    format = readFormat (script);
                    prepare (f.processor, format);
                }
                break;

            default: f.processor.reset(); break;
        }

        f.processor.handleAsyncUpdate();
    }

    checkParameters (f.processor);
    checkSlots (f.processor);

    juce::MemoryBlock a, b;
    check (f.processor.getSlotState (0, a) && f.processor.getSlotState (1, b), "a slot holds no valid snapshot");

    juce::MemoryBlock saved;
    f.processor.getStateInformation (saved);
    check (UntrustedXml::parseBinary (saved.getData(), saved.getSize()) != nullptr, "the saved state cannot be read back");
    return 0;
}

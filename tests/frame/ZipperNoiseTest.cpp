// Zipper noise of moving controls: each continuous parameter jumps between its extremes every
// 100 ms (or a host ramps it across its range over a second) on a -12 dBFS 440 Hz sine, and the
// energy above 12 kHz in the 5 ms windows from the first move on is compared with the same
// windows of renders that hold the parameter still.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "tests/frame/TestPlayHead.h"

using namespace vortane::engine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 512;
constexpr int warmUp = (int) (0.5 * sampleRate);     // before the first jump
constexpr int period = (int) (0.1 * sampleRate);     // a jump every 100 ms
constexpr int numJumps = 10;
constexpr int window = (int) (0.005 * sampleRate);   // 5 ms
constexpr int total = warmUp + numJumps * period;

using Settings = std::vector<std::pair<const char*, float>>;    // parameter ID, normalised value

/** Energy above 12 kHz: an eighth-order Butterworth high-pass (four sections). */
struct HighBand
{
    juce::dsp::IIR::Filter<float> sections[4];

    HighBand()
    {
        const float qs[] = { 0.50979558f, 0.60134489f, 0.89997622f, 2.56291545f };

        for (int i = 0; i < 4; ++i)
            sections[i].coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 12000.0, qs[i]);
    }

    float process (float x)
    {
        for (auto& s : sections)
            x = s.processSample (x);

        return x;
    }
};

/** Mean-square energy above 12 kHz of each 5 ms window, both channels together. */
std::vector<double> windowEnergies (const juce::AudioBuffer<float>& audio)
{
    std::vector<double> energies ((size_t) (total / window), 0.0);

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        HighBand band;
        const auto* x = audio.getReadPointer (c);

        for (int i = 0; i < total; ++i)
        {
            const auto y = (double) band.process (x[i]);
            energies[(size_t) (i / window)] += y * y / (double) (window * audio.getNumChannels());
        }
    }

    return energies;
}

enum class Motion { held, jumps, ramp };

/** Renders the sine with the settings, and with id switched between low and high every period
    (jumps), moved from low to high over a second in host blocks (ramp), or held at start. */
juce::AudioBuffer<float> render (const Settings& settings, const char* id, float low, float high, Motion motion, float start)
{
    VortaneAudioProcessor processor;
    processor.setRandomSeed (5);
    TestPlayHead head;
    head.bpm = 120.0;
    processor.setPlayHead (&head);

    auto set = [&processor] (const char* parameterId, float value)
    {
        auto* p = processor.parameters.getParameter (parameterId);
        EXPECT_NE (p, nullptr) << parameterId;
        if (p != nullptr)
            p->setValueNotifyingHost (value);
    };

    // The limiter off: its gain riding the peaks of a loud setting is no zipper noise, and it
    // would not ride them at the same moments in the three renders.
    set ("safeLimiterMode", 0.0f);

    for (const auto& [parameterId, value] : settings)
        set (parameterId, value);

    set (id, start);
    processor.prepareToPlay (sampleRate, hostBlock);

    juce::AudioBuffer<float> audio (2, total);
    const auto amplitude = std::pow (10.0f, -12.0f / 20.0f);

    for (int i = 0; i < total; ++i)
    {
        const auto x = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate);
        audio.setSample (0, i, x);
        audio.setSample (1, i, x);
    }

    juce::MidiBuffer midi;
    auto value = start;

    for (int pos = 0; pos < total;)
    {
        if (motion == Motion::jumps && pos >= warmUp && (pos - warmUp) % period == 0)
        {
            value = value == low ? high : low;
            set (id, value);
        }

        if (motion == Motion::ramp && pos >= warmUp)
            set (id, low + (high - low) * std::min (1.0f, (float) (pos - warmUp) / (float) sampleRate));

        const auto nextJump = pos < warmUp ? warmUp : warmUp + ((pos - warmUp) / period + 1) * period;
        const auto n = std::min ({ hostBlock, total - pos, nextJump - pos });
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, pos, n);
        processor.processBlock (block, midi);
        pos += n;
    }

    processor.setPlayHead (nullptr);
    return audio;
}

double toDb (double energy) { return 10.0 * std::log10 (std::max (energy, 1.0e-30)); }

// Windows quieter than this count as silent: some 100 dB under the tone, where the steady renders'
// own high band lies (the chorus's modulation and float rounding), and far below hearing.
constexpr double silentDb = -110.0;

struct Case
{
    const char* name;
    Settings settings;
    const char* id;
    float low, high;
    const char* exemption;  // why the case is not measured, or nullptr
    Motion motion = Motion::jumps;
};

struct Figure
{
    double riseDb = -1000.0;    // largest rise of a window over the steady renders (or silence)
    double levelDb = -1000.0;   // level of that window
    double steadyDb = -1000.0;  // level of the same window held still
};

Figure measure (const Case& c)
{
    const auto moving = windowEnergies (render (c.settings, c.id, c.low, c.high, c.motion, c.low));
    const auto atLow = windowEnergies (render (c.settings, c.id, c.low, c.high, Motion::held, c.low));
    const auto atHigh = windowEnergies (render (c.settings, c.id, c.low, c.high, Motion::held, c.high));

    Figure f;

    for (size_t w = (size_t) (warmUp / window); w < moving.size(); ++w)
    {
        const auto steadyDb = toDb (std::max (atLow[w], atHigh[w]));
        const auto rise = toDb (moving[w]) - std::max (steadyDb, silentDb);

        if (rise > f.riseDb)
            f = { rise, toDb (moving[w]), steadyDb };
    }

    return f;
}
} // namespace

TEST (ZipperNoise, MovingControlsStayWithin10dBOfTheSteadyHighBand)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const Settings orvelOff { { "orvelOne", 0.0f } };
    const Settings vintageOn { { "vintage", 1.0f } };
    const Settings weaveOn { { "reactOne", 0.5f } };
    const auto* swoop = "a delay-time swoop by design";
    const auto* intoLimiter = "a level control into the limiter";

    const Case cases[] = {
        { "One Weave", {}, "reactOne", 0.0f, 1.0f, nullptr },
        { "Two Weave", {}, "reactTwo", 0.0f, 1.0f, nullptr },
        { "One Weave 0.25 to 0.5", {}, "reactOne", 0.25f, 0.5f, nullptr },
        { "One Swirl, orvel on", {}, "swirlOne", 0.0f, 0.7f, nullptr },
        { "One Swirl, orvel off", orvelOff, "swirlOne", 0.0f, 0.7f, nullptr },
        { "Two Swirl, orvel on", { { "orvelTwo", 1.0f } }, "swirlTwo", 0.0f, 0.7f, nullptr },
        { "One Depth", {}, "depthOne", 0.0f, 1.0f, nullptr },
        { "One Depth, vintage on", vintageOn, "depthOne", 0.0f, 1.0f, nullptr },
        { "Width", {}, "width", 0.0f, 1.0f, nullptr },
        { "Width, vintage on", vintageOn, "width", 0.0f, 1.0f, nullptr },
        { "Tilt", {}, "tilt", 0.0f, 1.0f, nullptr },
        { "Tilt, ramped over 1 s", {}, "tilt", 0.0f, 1.0f, nullptr, Motion::ramp },
        { "One Orvel", {}, "orvelOne", 0.0f, 1.0f, nullptr },
        { "One Orvel, weave on", weaveOn, "orvelOne", 0.0f, 1.0f, nullptr },
        { "One Space", {}, "spaceOne", 0.0f, 1.0f, swoop },
        { "One Level", {}, "levelOne", 0.0f, 1.0f, intoLimiter },
        { "Two Level", {}, "levelTwo", 0.0f, 1.0f, intoLimiter },
        { "Level", {}, "level", 0.0f, 1.0f, intoLimiter },
    };

    for (const auto& c : cases)
    {
        if (c.exemption != nullptr)
            continue;

        const auto f = measure (c);
        std::printf ("%-24s %+6.1f dB (%6.1f dBFS against %6.1f dBFS held still)\n", c.name, f.riseDb, f.levelDb, f.steadyDb);
        EXPECT_LE (f.riseDb, 10.0) << c.name << ": " << f.levelDb << " dBFS above 12 kHz against " << f.steadyDb << " dBFS held still";
    }
}

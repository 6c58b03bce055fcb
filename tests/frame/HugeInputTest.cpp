// Huge, infinite and NaN input through the whole processor, with every control at one of its
// extremes: every output sample stays finite, and the effect of the attack is gone once the
// plug-in's tail time has passed.

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ChorusVoice.h"
#include "engine/EngineDispatch.h"
#include "processor/VortaneAudioProcessor.h"
#include "tests/support/RealtimeGuard.h"

using namespace vortane::engine;

namespace
{
constexpr float normalLevel = 0.25f;
constexpr double preRollSeconds = 0.1, attackSeconds = 0.1, windowSeconds = 0.25;

/** Every parameter at its minimum or its maximum: all at one end, or each drawn from a seed. */
struct Extremes
{
    const char* name;
    int seed;           // -1: all at the minimum, -2: all at the maximum
    bool bypass;

    void apply (VortaneAudioProcessor& p) const
    {
        juce::Random random (seed);

        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            const auto high = seed == -2 || (seed >= 0 && random.nextBool());
            const auto isBypass = ranged->getParameterID() == "bypassOn";
            ranged->setValueNotifyingHost (isBypass ? (bypass ? 1.0f : 0.0f) : (high ? 1.0f : 0.0f));
        }
    }
};

const Extremes extremes[] = {
    { "all at maximum", -2, false },
    { "all at minimum", -1, false },
    { "all at maximum, bypassed", -2, true },
    { "mixed extremes 1", 1, false },
    { "mixed extremes 2", 2, false },
    { "mixed extremes 3, bypassed", 3, true },
};

/** What replaces the normal input for the attack, sample by sample (k counts from its start). */
struct Attack
{
    const char* name;
    double seconds;
    std::function<float (int k, int channel, juce::Random&)> sample;
};

const Attack attacks[] = {
    { "one block of FLT_MAX", -1.0, [] (int k, int c, juce::Random&) { return (k + c) % 2 == 0 ? FLT_MAX : -FLT_MAX; } },
    { "100 ms at 1e38", attackSeconds, [] (int, int, juce::Random&) { return 1.0e38f; } },
    { "one sample of 1e38", 0.0, [] (int, int, juce::Random&) { return 1.0e38f; } },
    { "100 ms of huge, infinite, NaN, tiny and normal samples", attackSeconds, [] (int, int, juce::Random& random)
      {
          const float mixture[] = { FLT_MAX, -FLT_MAX, 1.0e38f, -1.0e38f, 3.0e37f, std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                    1.0e-40f, -0.0f, 0.5f, -0.9f, 1.0e6f, -2.0e9f };
          return mixture[random.nextInt ((int) std::size (mixture))];
      } },
};

struct Format
{
    double rate;
    int block;
};

std::string describe (const Format& f)
{
    return std::to_string ((int) f.rate) + " Hz, block " + std::to_string (f.block);
}

/** Runs one processor through pre-roll, attack and the tail time with the normal signal
    around the attack, and keeps what the checks need. */
struct Render
{
    int nonFinite = 0;
    int bypassDiffers = 0;              // bypassed: samples other than the input (NaN, infinity and subnormals as 0)
    float peakAfterAttack = 0.0f;       // largest output sample from the attack on
    double windowRms = 0.0;             // the last window, after the tail time
    float windowPeak = 0.0f;
};

Render render (const Extremes& setting, const Format& format, const Attack* attack)
{
    VortaneAudioProcessor processor;
    processor.setRandomSeed (77);
    setting.apply (processor);
    processor.prepareToPlay (format.rate, format.block);

    const auto preRoll = (int) (preRollSeconds * format.rate);
    const auto attackLength = attack == nullptr ? 0
                            : attack->seconds < 0.0 ? format.block
                            : std::max (1, (int) (attack->seconds * format.rate));
    const auto tail = (int) (processor.getTailLengthSeconds() * format.rate);
    const auto window = (int) (windowSeconds * format.rate);
    const auto total = preRoll + attackLength + tail + window;

    juce::Random random (5);
    juce::AudioBuffer<float> buffer (2, format.block);
    juce::MidiBuffer midi;
    Render result;
    double sumSquares = 0.0;

    for (int start = 0; start < total; start += format.block)
    {
        const auto n = std::min (format.block, total - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);

        for (int i = 0; i < n; ++i)
        {
            const auto t = start + i;
            const auto inAttack = t >= preRoll && t < preRoll + attackLength;

            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, inAttack ? attack->sample (t - preRoll, c, random)
                                                : normalLevel * (float) std::sin (0.0571 * t + 0.9 * c));
        }

        juce::AudioBuffer<float> input;
        input.makeCopyOf (block);
        processor.processBlock (block, midi);

        for (int i = 0; i < n; ++i)
        {
            const auto t = start + i;

            for (int c = 0; c < 2; ++c)
            {
                const auto y = block.getSample (c, i);
                const auto x = input.getSample (c, i);

                if (setting.bypass && y != (std::isnormal (x) ? x : 0.0f))
                    ++result.bypassDiffers;

                if (! std::isfinite (y))
                {
                    ++result.nonFinite;
                    continue;
                }

                if (t >= preRoll)
                    result.peakAfterAttack = std::max (result.peakAfterAttack, std::abs (y));

                if (t >= total - window)
                {
                    sumSquares += (double) y * y;
                    result.windowPeak = std::max (result.windowPeak, std::abs (y));
                }
            }
        }
    }

    result.windowRms = std::sqrt (sumSquares / (2.0 * window));
    return result;
}

struct HugeInput : ::testing::TestWithParam<Format>
{
    juce::ScopedJuceInitialiser_GUI juce;
};
}

TEST_P (HugeInput, OutputStaysFiniteAndIsNormalAgainAfterTheTailTime)
{
    const auto format = GetParam();

    for (const auto& setting : extremes)
    {
        const auto reference = render (setting, format, nullptr);
        ASSERT_EQ (reference.nonFinite, 0) << setting.name << ", " << describe (format);

        for (const auto& attack : attacks)
        {
            const auto got = render (setting, format, &attack);
            const auto where = std::string (setting.name) + ", " + attack.name + ", " + describe (format);

            EXPECT_EQ (got.nonFinite, 0) << where;

            // Bounded: nothing beyond the limit the engine's input is held to (+120 dBFS) and
            // the gains after it; the bypass hands on the input as it came.
            if (setting.bypass)
                EXPECT_EQ (got.bypassDiffers, 0) << where;
            else
                EXPECT_LT (got.peakAfterAttack, 1.0e8f) << where;

            // Normal again: the level of the last window matches the instance that never saw
            // the attack within 3 dB, and its peaks within 6 dB.
            const auto quiet = reference.windowRms < 1.0e-4 && got.windowRms < 1.0e-4;
            EXPECT_TRUE (quiet || std::abs (20.0 * std::log10 (got.windowRms / reference.windowRms)) < 3.0)
                << where << ": rms " << got.windowRms << " against " << reference.windowRms;
            EXPECT_LE (got.windowPeak, 2.0f * reference.windowPeak + 1.0e-4f) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, HugeInput,
                          ::testing::Values (Format { 44100.0, 512 }, Format { 22050.0, 1 }, Format { 96000.0, 4096 },
                                             Format { 192000.0, 64 }, Format { 48000.0, 100 }, Format { 8000.0, 33 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.rate) + "Hz_block" + std::to_string (info.param.block); });

//==============================================================================
namespace
{
/** A processor running the normal signal, whose stages a test can poison directly (as an
    overflow inside them would) between two blocks. */
struct PoisonedStage : ::testing::Test
{
    static constexpr int block = 256;
    static constexpr double rate = 48000.0;

    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor;
    juce::MidiBuffer midi;
    int64_t position = 0;

    PoisonedStage()
    {
        processor.setRandomSeed (3);
        for (const auto* id : { "mix", "swirlOne", "swirlTwo", "vintage" })
            processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
        processor.prepareToPlay (rate, block);
    }

    /** Runs blocks of the normal signal; returns the number of non-finite output samples and
        the largest finite one. */
    std::pair<int, float> run (int blocks)
    {
        int nonFinite = 0;
        auto peak = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i, ++position)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, normalLevel * (float) std::sin (0.0571 * (double) position + 0.9 * c));

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const auto y = buffer.getSample (c, i);
                    nonFinite += std::isfinite (y) ? 0 : 1;
                    peak = std::isfinite (y) ? std::max (peak, std::abs (y)) : peak;
                }
        }

        return { nonFinite, peak };
    }

    /** Two channels of the given sample, for a stage's input. */
    struct Poison
    {
        explicit Poison (float value) { std::fill (std::begin (left), std::end (left), value);
                                        std::fill (std::begin (right), std::end (right), value); }
        float left[block], right[block];
        float* channels[2] = { left, right };
    };

    void poisonVoice (VortaneAudioProcessor::ChorusVoice& voice)
    {
        Poison nan (std::numeric_limits<float>::quiet_NaN());
        VortaneAudioProcessor::ChorusVoice::BlockContext context;
        context.inputLeft = nan.left;
        context.inputRight = nan.right;
        context.numChannels = 2;
        context.numSamples = block;
        context.wetBuffer = &processor.wetBuffer;
        context.holdSamples = 480;
        context.dragFlags = &processor.dragFlags;
        context.randomState = &randomForPoison;
        EngineDispatch::processVoice (voice, context);
    }

    juce::Random randomForPoison { 1 };
    juce::AudioBuffer<float> buffer { 2, block };
};
}

TEST_F (PoisonedStage, AStageWhoseStateTurnsNonFiniteStartsAfresh)
{
    const auto [before, normalPeak] = run (40);
    ASSERT_EQ (before, 0);
    ASSERT_GT (normalPeak, 0.01f);

    const std::pair<const char*, std::function<void()>> poisons[] = {
        { "voice One", [this] { poisonVoice (*processor.voiceOne); } },
        { "voice Two", [this] { poisonVoice (*processor.voiceTwo); } },
        { "global chain", [this]
          {
              Poison wet (std::numeric_limits<float>::infinity()), out (0.5f);
              EngineDispatch::processGlobalChain (processor.globalChain, wet.channels, out.channels, 2, block, 0.5f, 0.5f);
          } },
        { "output stage", [this]
          {
              Poison inf (std::numeric_limits<float>::infinity());
              EngineDispatch::processOutputStage (processor.outputStage, inf.channels, 2, block);
          } },
        { "one channel of the output stage", [this]
          {
              Poison one (0.5f);
              std::fill (std::begin (one.right), std::end (one.right), std::numeric_limits<float>::quiet_NaN());
              EngineDispatch::processOutputStage (processor.outputStage, one.channels, 2, block);
          } },
    };

    for (const auto& [stage, poison] : poisons)
    {
        poison();

        // The block that finds the poison starts the stages afresh on the audio thread.
        RealtimeGuard::clear();
        {
            const RealtimeGuard::Scope scope;
            run (1);
        }
        EXPECT_EQ (RealtimeGuard::counts().allocations, 0u) << stage;
        EXPECT_EQ (RealtimeGuard::counts().locks, 0u) << stage;

        const auto [nonFinite, peak] = run ((int) (processor.getTailLengthSeconds() * rate / block));
        EXPECT_EQ (nonFinite, 0) << stage;

        // Sound again after it, at its usual level.
        const auto [laterNonFinite, laterPeak] = run (40);
        EXPECT_EQ (laterNonFinite, 0) << stage;
        EXPECT_GT (laterPeak, 0.5f * normalPeak) << stage;
        EXPECT_LT (laterPeak, 2.0f * normalPeak) << stage;
    }
}

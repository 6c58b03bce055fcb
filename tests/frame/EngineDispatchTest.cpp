// The choice between the engine's plain and AVX2 copies, and the two copies against each other.
// CTest runs the golden and reference tests on both paths as well (cmake/Tests.cmake).

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EngineDispatch.h"
#include "processor/VortaneAudioProcessor.h"

using namespace vortane::engine;

namespace
{
// Asks the compiler's CPU check instead of EngineDispatch, so the tests have an independent answer
// to compare with; other architectures report false.
bool processorHasAvx2()
{
   #if defined (__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
   #else
    return false;
   #endif
}

/** Sets or clears the environment variable while it lives, then puts back what was there. */
struct ScopedEnvironment
{
    explicit ScopedEnvironment (const char* value)
    {
        // The text is copied because setenv may invalidate the pointer from getenv. hadValue tells
        // an empty variable from one that was not set.
        if (const auto* old = std::getenv (name))
        {
            previous = old;
            hadValue = true;
        }

        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (hadValue)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);

        // Runs after the variable is restored, so a path chosen under the test's value does not
        // carry over into later tests. The constructor leaves choosing to the test.
        EngineDispatch::select();
    }

    static constexpr const char* name = "VORTANE_ENGINE_PATH";
    std::string previous;
    bool hadValue = false;
};

/** Every stage busy, parameters moving between blocks; the output of both channels. */
std::vector<float> renderBusyEngine (double sampleRate, int blockSize)
{
    VortaneAudioProcessor processor;
    processor.setRandomSeed (5);

    const std::pair<const char*, float> settings[] = {
        { "reactOne", 1.0f }, { "reactTwo", 0.8f }, { "swirlOne", 1.0f }, { "swirlTwo", 0.7f }, { "orvelOne", 1.0f },
        { "orvelTwo", 1.0f }, { "sat", 1.0f }, { "vintage", 1.0f }, { "hpf", 0.3f }, { "lpf", 0.7f },
        { "tilt", 0.8f }, { "depth", 0.3f }, { "safeLimiterMode", 1.0f },
    };

    // These values are already normalised to 0..1 and go in unconverted.
    for (const auto& [id, value] : settings)
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);

    processor.prepareToPlay (sampleRate, blockSize);

    juce::Random random (17);
    juce::MidiBuffer midi;
    std::vector<float> output;
    // Whole blocks only: at 44.1 kHz and 37 samples, 66150 / 37 gives 1787 blocks, and the last 31
    // samples are dropped.
    const auto blocks = (int) (1.5 * sampleRate) / blockSize;

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        processor.processBlock (block, midi);

        // Stored block by block, all of channel 0 and then all of channel 1, not interleaved.
        for (int c = 0; c < 2; ++c)
            output.insert (output.end(), block.getReadPointer (c), block.getReadPointer (c) + blockSize);

        // Noise and parameter moves draw from one seeded generator, so two renders see the same
        // moves before the same blocks. Each parameter moves after about one block in six.
        for (const auto* id : { "tilt", "depth", "width", "sat", "spaceOne", "detuneTwo", "reactTwo", "vintage" })
            if (random.nextInt (6) == 0)
                processor.parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());
    }

    return output;
}
} // namespace

TEST (EngineDispatch, ChoosesTheAvx2CopyWhereverItCanRun)
{
    // Clears the variable, so no setting from outside the test forces a path.
    const ScopedEnvironment automatic (nullptr);

    EXPECT_EQ (EngineDispatch::avx2Available(), processorHasAvx2());
    EXPECT_EQ (EngineDispatch::select(), processorHasAvx2() ? EngineDispatch::Path::avx2 : EngineDispatch::Path::plain);
    EXPECT_EQ (EngineDispatch::active(), EngineDispatch::select());
}

TEST (EngineDispatch, TheEnvironmentAndTheTestHookForceThePlainPath)
{
    {
        const ScopedEnvironment plain ("plain");
        EXPECT_EQ (EngineDispatch::select(), EngineDispatch::Path::plain);
        EXPECT_EQ (EngineDispatch::active(), EngineDispatch::Path::plain);
    }

    const ScopedEnvironment automatic (nullptr);
    {
        // Forces the path without the environment for as long as the object lives; the last check
        // of the test needs it gone.
        const EngineDispatch::ScopedPath plain (EngineDispatch::Path::plain);
        EXPECT_EQ (EngineDispatch::active(), EngineDispatch::Path::plain);

        // Preparing a processor keeps to the forced path.
        juce::ScopedJuceInitialiser_GUI juce;
        VortaneAudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        EXPECT_EQ (EngineDispatch::active(), EngineDispatch::Path::plain);
    }

    EXPECT_EQ (EngineDispatch::active(), EngineDispatch::avx2Available() ? EngineDispatch::Path::avx2 : EngineDispatch::Path::plain);
}

TEST (EngineDispatch, BothCopiesRenderTheSameBits)
{
    if (! EngineDispatch::avx2Available())
        GTEST_SKIP() << "this machine runs the plain copy only";

    juce::ScopedJuceInitialiser_GUI juce;

    // 37 is no multiple of the eight floats in an AVX2 register and leaves a remainder of 5, while
    // 512 divides evenly.
    for (const auto& [rate, block] : { std::pair { 48000.0, 512 }, std::pair { 44100.0, 37 } })
    {
        std::vector<float> plain, avx2;

        {
            // Set before renderBusyEngine builds its processor, so construction, prepare and all
            // blocks fall under one path.
            const EngineDispatch::ScopedPath path (EngineDispatch::Path::plain);
            plain = renderBusyEngine (rate, block);
        }

        {
            const EngineDispatch::ScopedPath path (EngineDispatch::Path::avx2);
            // Guards against comparing the plain copy with itself.
            ASSERT_EQ (EngineDispatch::active(), EngineDispatch::Path::avx2);
            avx2 = renderBusyEngine (rate, block);
        }

        ASSERT_EQ (plain.size(), avx2.size());
        size_t differing = 0;

        // Compares bits, not values: 0.0 and -0.0 count as different, and two NaNs with the same
        // bits count as equal.
        for (size_t i = 0; i < plain.size(); ++i)
            differing += std::memcmp (&plain[i], &avx2[i], sizeof (float)) != 0 ? 1u : 0u;

        EXPECT_EQ (differing, 0u) << rate << " Hz, blocks of " << block;
    }
}

// The instances of a process share their block-sized scratch through one pool of arenas. Each
// instance's output must be the same, bit for bit, as on its own scratch alone, whatever ran in
// the arena before it and however many threads run instances at once.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ScratchPool.h"
#include "processor/VortaneAudioProcessor.h"
#include "tests/frame/TestPlayHead.h"

using namespace vortane::engine;

namespace
{
using Claims = std::vector<std::unique_ptr<ScratchPool::Claim>>;

/** Holds every free arena of the pool that takes floats floats while it lives. */
Claims holdEveryArena (ScratchPool& pool, size_t floats = 1)
{
    Claims held;

    for (;;)
    {
        auto claim = std::make_unique<ScratchPool::Claim> (pool, floats);

        if (claim->data() == nullptr)
            return held;

        held.push_back (std::move (claim));
    }
}

/** Fills every free arena with NaN, as if another instance had left garbage in it. */
void poisonFreeArenas (ScratchPool& pool)
{
    for (const auto& claim : holdEveryArena (pool))
        std::fill (claim->data(), claim->data() + claim->size(), std::numeric_limits<float>::quiet_NaN());
}

/** One instance with its own settings, block sizes and seeded moves of its controls between
    blocks: every parameter, the drags, resets and the transport. */
struct Instance
{
    struct Setup
    {
        double sampleRate;
        int preparedBlock, hostBlock;
        bool mono;
        juce::int64 seed;
    };

    explicit Instance (const Setup& s) : setup (s), script (s.seed)
    {
        processor.setRandomSeed (s.seed);

        if (s.mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }

        head.bpm = 120.0;
        processor.setPlayHead (&head);

        // About a third of the controls away from their defaults, other ones in each instance.
        for (auto* parameter : processor.getParameters())
            if (script.nextFloat() < 0.3f)
                parameter->setValueNotifyingHost (script.nextFloat());

        processor.prepareToPlay (s.sampleRate, s.preparedBlock);

        const auto channels = s.mono ? 1 : 2;
        const auto total = numBlocks * s.hostBlock;
        audio.setSize (channels, total);
        juce::Random noise (s.seed + 1);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < total; ++i)
                audio.setSample (c, i, 0.5f * (2.0f * noise.nextFloat() - 1.0f));
    }

    ~Instance() { processor.setPlayHead (nullptr); }

    void processBlock (int index)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(),
                                        index * setup.hostBlock, setup.hostBlock);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        moveControls();
    }

    void render()
    {
        for (int b = 0; b < numBlocks; ++b)
            processBlock (b);
    }

    void moveControls()
    {
        auto& parameters = processor.getParameters();

        if (script.nextFloat() < 0.3f)
            parameters[script.nextInt (parameters.size())]->setValueNotifyingHost (script.nextFloat());

        for (auto& flag : processor.dragFlags)
            if (script.nextFloat() < (flag.load() != 0 ? 0.2f : 0.02f))
                flag.store (flag.load() != 0 ? 0 : 1);

        if (script.nextFloat() < 0.02f)
            head.playing = ! head.playing;

        if (script.nextFloat() < 0.01f)
            processor.reset();
    }

    static constexpr int numBlocks = 120;

    Setup setup;
    juce::Random script;
    TestPlayHead head;
    VortaneAudioProcessor processor;
    juce::AudioBuffer<float> audio;
};

/** Instances of several block sizes, rates and layouts; hosts that send blocks longer than
    prepared included. */
const Instance::Setup setups[] = {
    { 48000.0, 512, 512, false, 11 }, { 48000.0, 64, 64, false, 12 }, { 44100.0, 256, 300, false, 13 },
    { 48000.0, 512, 480, true, 14 },  { 96000.0, 100, 100, false, 15 }, { 48000.0, 32, 32, false, 16 },
    { 48000.0, 1024, 1024, false, 17 }, { 48000.0, 512, 512, false, 18 },
};

class ScratchSharing : public ::testing::Test
{
protected:
    using Instances = std::vector<std::unique_ptr<Instance>>;

    static Instances makeInstances()
    {
        Instances instances;

        for (const auto& setup : setups)
            instances.push_back (std::make_unique<Instance> (setup));

        return instances;
    }

    /** Each instance alone on its own scratch: every arena of the pool held meanwhile. */
    void SetUp() override
    {
        auto instances = makeInstances();
        const auto held = holdEveryArena (*ScratchPool::shared());

        for (auto& instance : instances)
        {
            instance->render();
            alone.push_back (std::move (instance->audio));
        }
    }

    void expectAsAlone (const Instances& instances) const
    {
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const auto& audio = instances[i]->audio;
            const auto bytes = (size_t) audio.getNumSamples() * sizeof (float);
            bool same = audio.getNumChannels() == alone[i].getNumChannels();

            for (int c = 0; same && c < audio.getNumChannels(); ++c)
                same = std::memcmp (audio.getReadPointer (c), alone[i].getReadPointer (c), bytes) == 0;

            EXPECT_TRUE (same) << "instance " << i << " (seed " << setups[i].seed << ") differs from its render alone";
        }
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<juce::AudioBuffer<float>> alone;
};
}

TEST (ScratchPool, ClaimsTakeFreeArenasLargeEnoughAndGiveThemBack)
{
    ScratchPool pool;
    pool.reserve (100, 2);
    ASSERT_EQ (pool.size(), 2);

    float* first = nullptr;

    {
        const ScratchPool::Claim a (pool, 100), b (pool, 100), c (pool, 100), large (pool, 200);
        ASSERT_NE (a.data(), nullptr);
        ASSERT_NE (b.data(), nullptr);
        EXPECT_NE (a.data(), b.data());
        EXPECT_EQ (c.data(), nullptr) << "an arena held twice";
        EXPECT_EQ (large.data(), nullptr) << "an arena too small for the claim";
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (a.data()) % 64, 0u);
        first = a.data();
    }

    // Given back: the same arena comes first again, so a thread keeps using one.
    EXPECT_EQ (ScratchPool::Claim (pool, 100).data(), first);
    EXPECT_EQ (ScratchPool::Claim (pool, 0).data(), nullptr);

    // Larger claims get arenas of their own; enough arenas are not made again.
    pool.reserve (300, 1);
    pool.reserve (100, 2);
    EXPECT_EQ (pool.size(), 3);
    const ScratchPool::Claim large (pool, 300);
    ASSERT_NE (large.data(), nullptr);
    std::fill (large.data(), large.data() + 300, 1.0f);
}

TEST_F (ScratchSharing, InstancesTakingTurnsOnOneThreadMatchTheirRendersAlone)
{
    auto instances = makeInstances();

    for (int b = 0; b < Instance::numBlocks; ++b)
    {
        for (auto& instance : instances)
        {
            poisonFreeArenas (*ScratchPool::shared());
            instance->processBlock (b);
        }
    }

    expectAsAlone (instances);
}

TEST_F (ScratchSharing, InstancesOnSeveralThreadsAtOnceMatchTheirRendersAlone)
{
    auto instances = makeInstances();
    constexpr size_t threads = 4;
    std::atomic<int> running { (int) threads };
    std::vector<std::thread> workers;

    // Each thread runs every fourth instance, taking turns block by block, as a host's threads do.
    for (size_t t = 0; t < threads; ++t)
    {
        workers.emplace_back ([&, t]
        {
            for (int b = 0; b < Instance::numBlocks; ++b)
                for (auto i = t; i < instances.size(); i += threads)
                    instances[i]->processBlock (b);

            --running;
        });
    }

    // Meanwhile arenas are taken away and scribbled on, so that some calls find none free.
    while (running.load() > 0)
        poisonFreeArenas (*ScratchPool::shared());

    for (auto& worker : workers)
        worker.join();

    expectAsAlone (instances);
}

/*
 * Drives the processor through a fixed script of host blocks in three bus layouts and expects that
 * processBlock makes no allocation and takes no lock. For each step the parameter changes, play
 * head and input noise are set up first, and then processBlock alone runs inside a
 * RealtimeGuard::Scope. The counters add up over the whole script and are checked once per layout.
 * A separate test makes allocations and locks on purpose, because a count of zero proves nothing
 * unless the counters can rise.
 */
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/frame/TestPlayHead.h"

using namespace vortane::engine;

namespace
{
/** One host block of the scenario: what changes before it, then its size. */
struct Step
{
    // At most 4096, the length of the storage each block is laid over.
    int blockSize;
    std::vector<std::pair<const char*, float>> changes;
    // Empty and 0.0 are different cases, no tempo and a tempo of zero, and the script sends both.
    juce::Optional<double> bpm;
    bool playing = false;
    bool withPlayHead = true;
    // Peak of the input noise; 4.0 is about 12 dB above full scale.
    float amplitude = 0.5f;
};

// Steps build on each other: a parameter keeps its value until a later step sets it, so "vintage"
// stays at 1.0 from the third automation step to the end. Reordering steps changes what the later
// ones exercise.
std::vector<Step> scenario()
{
    std::vector<Step> steps;
    const int sizes[] = { 1, 2, 17, 64, 255, 256, 257, 512, 1000, 2048 };

    // Block sizes from 1 to larger than prepared (256), with the transport running.
    for (auto size : sizes)
        steps.push_back ({ size, {}, 120.0, true });

    // Automation of every global control, moving ramps and filter on/off crossings.
    steps.push_back ({ 300, { { "level", -24.0f }, { "mix", 0.3f }, { "depth", 12.0f }, { "tilt", -12.0f } }, 120.0, true });
    steps.push_back ({ 64, { { "sat", 1.0f }, { "width", 2.0f }, { "hpf", 400.0f }, { "lpf", 2000.0f } }, 120.0, true });
    steps.push_back ({ 700, { { "vintage", 1.0f }, { "level", 24.0f }, { "hpf", 0.0f }, { "lpf", 20001.0f } }, 120.0, true, true, 4.0f });

    // Every limiter mode, switched mid-reduction.
    for (auto mode : { 0.0f, 1.0f, 2.0f, 1.0f, 0.0f, 2.0f })
        steps.push_back ({ 333, { { "safeLimiterMode", mode } }, 120.0, true, true, 4.0f });

    // Bypass toggles, also within a fade and across long host blocks.
    steps.push_back ({ 128, { { "bypassOn", 1.0f } }, 120.0, true });
    steps.push_back ({ 16, { { "bypassOn", 0.0f } }, 120.0, true });
    steps.push_back ({ 1500, { { "bypassOn", 1.0f } }, 120.0, true });
    steps.push_back ({ 1500, { { "bypassOn", 0.0f } }, 120.0, true });

    // Tempo and transport changes, tempo-synced voices, missing tempo or play head.
    steps.push_back ({ 256, { { "timeOne", 1.0f }, { "timeTwo", 1.0f } }, 90.0, false });
    steps.push_back ({ 256, {}, 140.0, true });
    steps.push_back ({ 256, {}, 140.0, false });
    steps.push_back ({ 256, {}, {}, true });
    steps.push_back ({ 256, {}, 0.0, true });
    steps.push_back ({ 256, {}, {}, false, false });
    steps.push_back ({ 1, {}, 61.5, true });

    // Voice controls, so that the voices' own paths run as well.
    steps.push_back ({ 512, { { "waveformOne", 4.0f }, { "orvelTwo", 1.0f }, { "swirlOne", 1.0f }, { "spaceTwo", 300.0f } }, 120.0, true });
    steps.push_back ({ 512, { { "reactOne", 1.0f }, { "detuneTwo", 1.0f }, { "phaseOne", 1.0f }, { "powerTwo", 0.0f } }, 120.0, true });
    steps.push_back ({ 3000, { { "depthOne", 0.0f }, { "spaceOne", 0.0f }, { "waveformTwo", 3.0f } }, 120.0, true });

    return steps;
}

// Takes the value in the parameter's own range and converts it, since setValueNotifyingHost
// expects 0 to 1. An unknown id is skipped without a failure, so the ids in scenario() must match
// the processor's exactly.
void setPlain (VortaneAudioProcessor& processor, const char* id, float value)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}
}

namespace
{
void* volatile sink = nullptr;   // keeps the compiler from removing the test allocations
}

TEST (RealtimeSafety, CountersSeeAllocationsAndLocks)
{
    RealtimeGuard::clear();
    {
        const RealtimeGuard::Scope scope;

        auto* object = new int (3);
        sink = object;
        delete object;

        // HeapBlock allocates with malloc rather than new, so both routes are tried.
        juce::HeapBlock<float> block (64);
        sink = block.get();

        std::mutex m;
        const std::scoped_lock lock (m);
        juce::CriticalSection cs;
        const juce::ScopedLock juceLock (cs);
    }
    const auto counts = RealtimeGuard::counts();
    // Lower bounds, as the libraries may allocate or lock more than once per object.
    EXPECT_GE (counts.allocations, 2u);
    EXPECT_GE (counts.locks, 2u);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    juce::ScopedJuceInitialiser_GUI juce;

    struct Layout { juce::AudioChannelSet in, out; const char* name; };
    const Layout layouts[] = {
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), "stereo" },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), "mono to stereo" },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), "mono" },
    };

    for (const auto& layout : layouts)
    {
        VortaneAudioProcessor processor;
        processor.setRandomSeed (7);

        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout.in);
        buses.outputBuses.add (layout.out);
        ASSERT_TRUE (processor.setBusesLayout (buses)) << layout.name;

        TestPlayHead head;
        processor.setPlayHead (&head);
        processor.prepareToPlay (48000.0, 256);

        // A block is processed in place, so it needs the larger side: mono to stereo gives max (1,
        // 2) = 2 channels.
        const auto channels = std::max (layout.in.size(), layout.out.size());
        juce::AudioBuffer<float> storage (channels, 4096);
        juce::MidiBuffer midi;
        juce::Random random (3);

        uint64_t blocks = 0;
        // Drops the counts of the previous layout, so that a failure names the right one.
        RealtimeGuard::clear();

        for (const auto& step : scenario())
        {
            for (const auto& [id, value] : step.changes)
                setPlain (processor, id, value);

            head.bpm = step.bpm;
            head.playing = step.playing;
            processor.setPlayHead (step.withPlayHead ? &head : nullptr);

            // Refers to the memory of storage and owns none.
            juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), channels, step.blockSize);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < step.blockSize; ++i)
                    buffer.setSample (c, i, step.amplitude * (2.0f * random.nextFloat() - 1.0f));

            {
                const RealtimeGuard::Scope counting;
                processor.processBlock (buffer, midi);
            }

            ++blocks;
        }

        const auto counts = RealtimeGuard::counts();
        EXPECT_EQ (counts.allocations, 0u) << layout.name << " over " << blocks << " blocks";
        EXPECT_EQ (counts.locks, 0u) << layout.name << " over " << blocks << " blocks";

        // head is declared after processor and so destroyed before it; without this the processor
        // would be left with a dangling pointer during its own destruction.
        processor.setPlayHead (nullptr);
    }
}

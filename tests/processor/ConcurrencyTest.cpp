#include <thread>

#include "tests/support/RealtimeGuard.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessageLoop.h"

using namespace testsupport;

namespace
{
class ConcurrencyTest : public ProcessorTest {};

/** Holds the state mutex on this thread until released. */
struct HeldMutex
{
    explicit HeldMutex (RecursivePriorityMutex& m) : mutex (m) { mutex.lock(); }
    ~HeldMutex() { release(); }
    void release() { if (held) { mutex.unlock(); held = false; } }

    RecursivePriorityMutex& mutex;
    bool held = true;
};

TEST_F (ConcurrencyTest, ParameterListenerNeitherLocksNorAllocates)
{
    auto p = makeProcessor();
    p->dirtySuppressUntilMs = 0;
    p->activeSlot = 0;
    ASSERT_TRUE (p->baselineValid[0].load());
    ASSERT_EQ (p->dirtyMask[0].load(), 0u);

    RealtimeGuard::clear();
    auto signalled = 0;

    // Each value moves away from the baseline and back, so the mask turns non-zero and zero
    // again and the listener signals both times: the whole path runs under the guard. The
    // framework passes the parameter's own ID string; the values change silently first.
    for (auto* id : slotParameterIds)
    {
        auto* parameter = p->parameters.getParameter (id);
        const auto original = parameter->getValue();
        const auto before = p->changeCounter.load();

        // No message loop turns here to clear a pending change, so the hand-off to the
        // message thread would run only once: it is made to run for every parameter.
        p->changePending = false;

        for (const auto value : { original < 0.5f ? 1.0f : 0.0f, original })
        {
            parameter->setValue (value);
            const juce::String parameterId (id);
            const RealtimeGuard::Scope scope;
            p->parameterChanged (parameterId, parameter->convertFrom0to1 (value));
        }

        signalled += p->changeCounter.load() - before == 2 ? 1 : 0;
    }

    EXPECT_EQ (signalled, numSlotParameters) << "the signalling path ran for every parameter";
    EXPECT_EQ (RealtimeGuard::counts().allocations, 0u);
    EXPECT_EQ (RealtimeGuard::counts().locks, 0u);
}

TEST_F (ConcurrencyTest, AudioThreadRunsWhileAnotherThreadHoldsTheStateMutex)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 128);

    HeldMutex held (p->stateMutex);
    juce::WaitableEvent finished;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        for (int block = 0; block < 50; ++block)
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            p->parameterChanged ("mix", 0.5f);
            p->processBlock (buffer, midi);
        }

        finished.signal();
    });

    // Generous: the audio thread only waits here if it takes the mutex.
    const auto done = finished.wait (60000);
    held.release();
    audio.join();

    EXPECT_TRUE (done);
}

TEST_F (ConcurrencyTest, AudioKeepsRunningWhileSlotsStateAndParametersChange)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFiniteBlocks { 0 };
    std::atomic<int> audioBlocks { 0 };
    std::atomic<bool> hostDone { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);
        auto* automated = p->parameters.getParameter ("tilt");

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            // Host automation arrives on the audio thread.
            automated->setValueNotifyingHost (random.nextFloat());
            p->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFiniteBlocks;

            ++audioBlocks;
        }
    });

    std::thread mover ([&]
    {
        juce::Random random (2);

        for (int i = 0; i < 20000 && ! stop.load(); ++i)
        {
            auto* id = slotParameterIds[(size_t) random.nextInt (numSlotParameters)];
            p->parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());

            if (i % 97 == 0)
                p->parameters.getParameter ("bypassOn")->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
        }
    });

    std::thread host ([&]
    {
        juce::MemoryBlock saved;

        for (int i = 0; i < 240; ++i)
        {
            switch (i % 6)
            {
                case 0: p->selectSlotB(); break;
                case 1: p->getStateInformation (saved); break;
                case 2: p->selectSlotA(); break;
                case 3: p->setStateInformation (saved.getData(), (int) saved.getSize()); break;
                case 4: p->copyActiveSlotToOther(); break;
                default: p->captureSlotBaseline (p->activeSlot.load()); break;
            }
        }

        hostDone = true;
    });

    // The message thread: the poller's work, until the host is done.
    while (! hostDone.load())
    {
        p->handleAsyncUpdate();
        std::this_thread::yield();
    }

    host.join();
    mover.join();
    stop = true;
    audio.join();

    EXPECT_GT (audioBlocks.load(), 0);
    EXPECT_EQ (nonFiniteBlocks.load(), 0);

    p->handleAsyncUpdate();

    for (auto* parameter : p->getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }

    juce::MemoryBlock a, b;
    EXPECT_TRUE (p->getSlotState (0, a));
    EXPECT_TRUE (p->getSlotState (1, b));

    // The mask matches the live values once the poller has run.
    const auto mask = p->dirtyMask[(size_t) p->activeSlot.load()].load();
    p->recomputeDirtyMask (p->activeSlot.load());
    EXPECT_EQ (p->dirtyMask[(size_t) p->activeSlot.load()].load(), mask);
}

/** Hosts that release instances on their own threads, as JUCE's LV2 host does inside every
    prepareToPlay: each instance is made, prepared, fed parameter changes and blocks for a
    few poller periods, then destroyed while the message thread runs the instance's timers.
    A callback that outlives its instance crashes here or shows under the sanitizers. */
TEST_F (ConcurrencyTest, InstancesDestroyedOnAHostThreadWhileTheMessageThreadRuns)
{
    testing_support::runOnThreadsWhilePumping (6, [this] (int thread)
    {
        juce::Random random (100 + thread);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int i = 0; i < 70; ++i)
        {
            auto p = makeProcessor();
            p->prepareToPlay (48000.0, 64);
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) random.nextInt (32);

            do
            {
                auto* id = slotParameterIds[(size_t) random.nextInt (numSlotParameters)];
                p->parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());
                buffer.clear();
                p->processBlock (buffer, midi);
            }
            while (juce::Time::getMillisecondCounter() < until);

            // Destroy just as the message thread takes up the recompute that the last
            // change requested, so that destruction and callback overlap.
            const auto giveUp = juce::Time::getMillisecondCounter() + 200;

            while (p->recomputeRequested.load() && juce::Time::getMillisecondCounter() < giveUp)
                std::this_thread::yield();

            p.reset();
        }
    });
}
}

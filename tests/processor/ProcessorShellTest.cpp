/*
 * Checks how the processor looks to a host and to its change listeners: its fixed answers and bus
 * names, the channel layouts it takes, and the merging of state change signals into broadcasts.
 * The fixture gives each test a fresh processor and a listener that counts callbacks. Broadcasts
 * arrive through the message loop, so a test has to pump before it can see one. The broadcast
 * tests first let earlier signals drain, so that their counts start from zero.
 */
#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include "tests/support/MessageLoop.h"

#include "processor/VortaneAudioProcessor.h"

namespace
{
using testing_support::pumpUntil;
using testing_support::pumpSeveralTicks;

// A plain int is enough because change callbacks come on the message thread, the same one that the
// tests run and pump on.
struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++callbacks; }
    int callbacks = 0;
};

struct ProcessorShellTest : ::testing::Test
{
    // Members are built in this order and destroyed in reverse, so the message loop exists before
    // the processor and outlives it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VortaneAudioProcessor processor;
    CountingListener listener;

    /** Lets whatever construction signalled settle, then starts listening. */
    void listenFromNow()
    {
        // A pending broadcast reaches whoever is registered when it is delivered, so the queue is
        // emptied before the listener joins, and the count is cleared after one more round.
        pumpSeveralTicks();
        processor.addChangeListener (&listener);
        pumpSeveralTicks();
        listener.callbacks = 0;
    }

    // The listener is destroyed before the processor, which must not keep a pointer to it.
    // Removing one that was never added does nothing, so this also suits tests that skip
    // listenFromNow().
    void TearDown() override { processor.removeChangeListener (&listener); }
};

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool accepted;
};
}

TEST_F (ProcessorShellTest, ReportsWhatHostsAsk)
{
    EXPECT_EQ (processor.getName(), "vortane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // ASSERT rather than EXPECT, because getBus() below is dereferenced and would be null for a
    // missing bus.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    auto* bypass = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->paramID, "bypassOn");
}

TEST_F (ProcessorShellTest, AcceptsMonoAndStereoLayoutsOnly)
{
    using Set = juce::AudioChannelSet;

    // The rule behind the table: mono or stereo in with stereo out, or mono in with mono out.
    // Stereo to mono is the one refused pair made of mono and stereo alone.
    const LayoutCase cases[] = {
        { "mono/mono",         Set::mono(),         Set::mono(),         true },
        { "mono/stereo",       Set::mono(),         Set::stereo(),       true },
        { "stereo/stereo",     Set::stereo(),       Set::stereo(),       true },
        { "stereo/mono",       Set::stereo(),       Set::mono(),         false },
        { "disabled/stereo",   Set::disabled(),     Set::stereo(),       false },
        { "stereo/disabled",   Set::stereo(),       Set::disabled(),     false },
        { "disabled/disabled", Set::disabled(),     Set::disabled(),     false },
        { "mono/disabled",     Set::mono(),         Set::disabled(),     false },
        { "LCR/LCR",           Set::createLCR(),    Set::createLCR(),    false },
        { "quad/quad",         Set::quadraphonic(), Set::quadraphonic(), false },
        { "stereo/5.1",        Set::stereo(),       Set::create5point1(), false },
        { "mono/quad",         Set::mono(),         Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.isBusesLayoutSupported (noBuses)) << "no buses at all";
}

TEST_F (ProcessorShellTest, AcceptedLayoutsApply)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    ASSERT_TRUE (processor.setBusesLayout (layout));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (processor.setBusesLayout (layout));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1) << "a refused layout leaves the current one";
}

TEST_F (ProcessorShellTest, ManyStateChangesGiveOneBroadcast)
{
    listenFromNow();
    const auto before = processor.changeCounter.load();

    // There is no pumping between the calls, so all ten fall before the first delivery.
    for (int i = 0; i < 10; ++i)
        processor.signalStateChange();

    EXPECT_EQ (processor.changeCounter.load(), before + 10);

    ASSERT_TRUE (pumpUntil ([this] { return listener.callbacks > 0; }));
    // pumpUntil() returns at the first callback; the extra ticks give a surplus second one time to
    // show up.
    pumpSeveralTicks();
    EXPECT_EQ (listener.callbacks, 1);
    EXPECT_FALSE (processor.changePending.load());

    processor.signalStateChange();
    ASSERT_TRUE (pumpUntil ([this] { return listener.callbacks > 1; })) << "a later change broadcasts again";
    pumpSeveralTicks();
    EXPECT_EQ (listener.callbacks, 2);
}

TEST_F (ProcessorShellTest, ReleaseResourcesDropsAPendingBroadcast)
{
    listenFromNow();
    const auto before = processor.changeCounter.load();

    processor.signalStateChange();
    // Runs before any message is dispatched, so the broadcast is still waiting when it is dropped.
    processor.releaseResources();
    pumpSeveralTicks();

    EXPECT_EQ (listener.callbacks, 0);
    EXPECT_EQ (processor.changeCounter.load(), before + 1) << "the count stays";

    processor.signalStateChange();
    EXPECT_TRUE (pumpUntil ([this] { return listener.callbacks == 1; }));
}

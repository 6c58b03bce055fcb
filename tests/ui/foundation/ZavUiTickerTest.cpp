/*
 * Checks a shared ticker that runs its timer only while clients are registered and ticks them in
 * the order they were added. Recording clients count their ticks, log their order and can run a
 * hook that changes the registration in the middle of a pass. Most tests call the timer callback
 * directly, so a pass happens at a known point without running a message loop. The ticker is one
 * shared instance, so each test must leave it empty, which the fixture checks.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/ZavUiTicker.h"

namespace
{
struct RecordingClient : ZavUiTicker::Client
{
    explicit RecordingClient (std::vector<RecordingClient*>* logToUse = nullptr) : log (logToUse) {}
    // Unregisters on destruction, so deleting a client, even during a pass, leaves no dangling
    // pointer in the ticker. Removing one that is not registered does no harm.
    ~RecordingClient() override { ZavUiTicker::instance().remove (this); }

    void tick() override
    {
        ++ticks;

        if (log != nullptr)
            log->push_back (this);

        // The hook runs last, so the tick is already counted and logged when it changes the
        // registration.
        if (onTick)
            onTick();
    }

    std::vector<RecordingClient*>* log = nullptr;
    std::function<void()> onTick;
    int ticks = 0;
};

class ZavUiTickerTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    ZavUiTicker& ticker = ZavUiTicker::instance();

    // Runs after the test's local clients are destroyed and have removed themselves, so a client
    // still counted here has outlived its test.
    void TearDown() override { ASSERT_EQ (ticker.getNumClients(), 0) << "a test left clients registered"; }
};
} // namespace

TEST_F (ZavUiTickerTest, TimerRunsExactlyWhileClientsAreRegistered)
{
    RecordingClient a, b;
    EXPECT_FALSE (ticker.isTimerRunning());

    ticker.add (&a);
    EXPECT_TRUE (ticker.isTimerRunning());
    // In milliseconds, which gives about 60 passes a second.
    EXPECT_EQ (ticker.getTimerInterval(), 16);

    ticker.add (&a); // registered once
    ticker.add (&b);
    EXPECT_EQ (ticker.getNumClients(), 2);

    ticker.remove (&a);
    EXPECT_TRUE (ticker.isTimerRunning());
    EXPECT_FALSE (ticker.contains (&a));

    ticker.remove (&a); // not registered: no change
    EXPECT_EQ (ticker.getNumClients(), 1);

    ticker.remove (&b);
    EXPECT_FALSE (ticker.isTimerRunning());

    ticker.add (&b); // the next animation starts it again
    EXPECT_TRUE (ticker.isTimerRunning());
    ticker.remove (&b);
    EXPECT_FALSE (ticker.isTimerRunning());
}

TEST_F (ZavUiTickerTest, PassTicksInRegistrationOrder)
{
    std::vector<RecordingClient*> log;
    RecordingClient a (&log), b (&log), c (&log);
    // Registered in a different order from their construction, so ticking by age or address would
    // not pass by design.
    ticker.add (&b);
    ticker.add (&a);
    ticker.add (&c);

    ticker.timerCallback();

    EXPECT_EQ (log, (std::vector<RecordingClient*> { &b, &a, &c }));
    ticker.remove (&a);
    ticker.remove (&b);
    ticker.remove (&c);
}

TEST_F (ZavUiTickerTest, ClientRemovingItselfLetsThePassContinue)
{
    std::vector<RecordingClient*> log;
    RecordingClient a (&log), b (&log);
    // Taking the current entry out moves b into its place; a walk that then stepped on by index
    // would miss b.
    a.onTick = [&] { ticker.remove (&a); };
    ticker.add (&a);
    ticker.add (&b);

    ticker.timerCallback();
    EXPECT_EQ (log, (std::vector<RecordingClient*> { &a, &b }));
    EXPECT_FALSE (ticker.contains (&a));

    // The second pass holds only b, which removes itself, so the list becomes empty while it is
    // being walked.
    b.onTick = [&] { ticker.remove (&b); };
    ticker.timerCallback();
    EXPECT_EQ (a.ticks, 1);
    EXPECT_EQ (b.ticks, 2);
    EXPECT_FALSE (ticker.isTimerRunning()) << "the remove that empties the list stops the timer";
}

TEST_F (ZavUiTickerTest, ClientDestroyedByAnotherTickIsSkipped)
{
    std::vector<RecordingClient*> log;
    RecordingClient a (&log);
    // Held on the heap so that a can delete it during the pass. It is registered between a and c:
    // the pass has to skip it and still reach c.
    auto victim = std::make_unique<RecordingClient> (&log);
    RecordingClient c (&log);
    a.onTick = [&] { victim.reset(); };
    ticker.add (&a);
    ticker.add (victim.get());
    ticker.add (&c);

    ticker.timerCallback(); // would touch freed memory if the victim were still ticked

    EXPECT_EQ (log, (std::vector<RecordingClient*> { &a, &c }));
    ticker.remove (&a);
    ticker.remove (&c);
}

TEST_F (ZavUiTickerTest, MembershipChangesDuringAPass)
{
    RecordingClient a, late, bounced;

    // Added during a pass: first ticked in the next one.
    a.onTick = [&] { ticker.add (&late); };
    // Removed and added again within the pass: ticked at most once.
    bounced.onTick = [&] { ticker.remove (&bounced); ticker.add (&bounced); };
    ticker.add (&a);
    ticker.add (&bounced);

    // The list starts as a, bounced and ends as a, late, bounced. Both late additions sit ahead of
    // the walk, yet neither is ticked again in this pass.
    ticker.timerCallback();
    EXPECT_EQ (late.ticks, 0);
    EXPECT_EQ (bounced.ticks, 1);

    // With the hooks cleared, the second pass changes no membership and simply ticks all three.
    a.onTick = nullptr;
    bounced.onTick = nullptr;
    ticker.timerCallback();
    EXPECT_EQ (late.ticks, 1);
    EXPECT_EQ (bounced.ticks, 2);

    ticker.remove (&a);
    ticker.remove (&late);
    ticker.remove (&bounced);
}

TEST_F (ZavUiTickerTest, ClosingOneEditorRemovesOnlyItsClients)
{
    // Two "editors" sharing the ticker, each owning its animated controls.
    auto editorOne = std::make_unique<std::vector<std::unique_ptr<RecordingClient>>>();
    std::vector<std::unique_ptr<RecordingClient>> editorTwo;

    // Registration alternates between the two editors, so closing one removes every other entry
    // instead of a single block.
    for (int i = 0; i < 3; ++i)
    {
        editorOne->push_back (std::make_unique<RecordingClient>());
        editorTwo.push_back (std::make_unique<RecordingClient>());
        ticker.add (editorOne->back().get());
        ticker.add (editorTwo.back().get());
    }

    // Destroying the vector destroys its three clients, whose destructors unregister them.
    editorOne.reset();
    EXPECT_EQ (ticker.getNumClients(), 3);
    EXPECT_TRUE (ticker.isTimerRunning());

    ticker.timerCallback();

    for (auto& client : editorTwo)
        EXPECT_EQ (client->ticks, 1);

    editorTwo.clear();
    EXPECT_FALSE (ticker.isTimerRunning());
}

// The cross-instance keyboard-shortcut registry.

#include "tests/ui/UiTestSupport.h"

#include "ui/foundation/ZavUiShortcuts.h"

namespace
{
constexpr int vst3 = (int) juce::AudioProcessor::wrapperType_VST3;
constexpr int lv2 = (int) juce::AudioProcessor::wrapperType_LV2;
constexpr int standalone = (int) juce::AudioProcessor::wrapperType_Standalone;

// Stands in for one plugin instance with its editor. The subscription points at this object's
// state and its callback captures this, so an Instance must stay at one address. The subscription
// is declared last and therefore destroyed first, leaving the registry while the state it points
// to still exists.
struct Instance
{
    std::atomic<int32_t> state { 1 };
    int changes = 0;
    zavUiShortcuts::Subscription subscription;

    Instance (const juce::String& product, int wrapper, std::vector<Instance*>* order = nullptr)
    {
        subscription.stateSlot = &state;
        subscription.productName = product;
        subscription.wrapperType = wrapper;
        subscription.onChange = [this, order]
        {
            ++changes;
            if (order != nullptr)
                order->push_back (this);
        };
        zavUiShortcuts::subscribe (subscription);
    }
};
}

// The sender is recognised by the address of its state slot, so its twin with equal product and
// wrapper type is changed while the sender is not. Each of the other two differs in just one of
// the keys, which shows that both must match.
TEST (ZavUiShortcuts, BroadcastReachesOnlyMatchingOtherInstances)
{
    Instance sender ("vortane", vst3), twin ("vortane", vst3), otherFormat ("vortane", lv2), otherProduct ("other", vst3);

    zavUiShortcuts::broadcast (&sender.state, "vortane", vst3, 2 | 0);

    EXPECT_EQ (twin.state.load(), 2);
    EXPECT_EQ (twin.changes, 1);
    EXPECT_EQ (sender.changes, 0);
    EXPECT_EQ (sender.state.load(), 1);
    EXPECT_EQ (otherFormat.changes, 0);
    EXPECT_EQ (otherFormat.state.load(), 1);
    EXPECT_EQ (otherProduct.changes, 0);
}

TEST (ZavUiShortcuts, StandaloneNeverBroadcasts)
{
    // Product and wrapper type match here, so the standalone type alone keeps b from being
    // reached.
    Instance a ("vortane", standalone), b ("vortane", standalone);
    zavUiShortcuts::broadcast (&a.state, "vortane", standalone, 2);
    EXPECT_EQ (b.changes, 0);
    EXPECT_EQ (b.state.load(), 1);
}

TEST (ZavUiShortcuts, RegistrationOrderNoDuplicatesAndSafeRemovalDuringABroadcast)
{
    std::vector<Instance*> order;
    // This slot belongs to no subscription, so none of the three instances is excluded as the
    // sender.
    std::atomic<int32_t> senderState { 1 };
    Instance first ("vortane", vst3, &order), second ("vortane", vst3, &order), third ("vortane", vst3, &order);

    const auto before = zavUiShortcuts::numSubscriptions();
    // Subscribing again neither adds an entry nor moves it: the broadcast below still visits
    // second between first and third.
    zavUiShortcuts::subscribe (second.subscription);
    EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before);

    zavUiShortcuts::broadcast (&senderState, "vortane", vst3, 3);
    EXPECT_EQ (order, (std::vector<Instance*> { &first, &second, &third }));

    // The first one's change closes the second editor mid-walk.
    order.clear();
    // Replacing the callback on a subscription already registered takes effect without subscribing
    // again.
    first.subscription.onChange = [&]
    {
        order.push_back (&first);
        zavUiShortcuts::unsubscribe (second.subscription);
    };
    zavUiShortcuts::broadcast (&senderState, "vortane", vst3, 2);
    EXPECT_EQ (order, (std::vector<Instance*> { &first, &third }));
    // Still 3 from the earlier broadcast. A slot is written when the walk reaches its
    // subscription, so one removed before its turn keeps its old value.
    EXPECT_EQ (second.state.load(), 3);
}

TEST (ZavUiShortcuts, ADestroyedSubscriptionLeavesTheRegistry)
{
    // The registry is shared by the whole process, so counts are compared with a starting value
    // rather than with zero.
    const auto before = zavUiShortcuts::numSubscriptions();
    std::atomic<int32_t> senderState { 1 };
    {
        Instance gone ("vortane", vst3);
        EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before + 1);
    }
    EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before);
    zavUiShortcuts::broadcast (&senderState, "vortane", vst3, 2); // must not touch the dead one

    // Removing a subscription that was never added is a no-op.
    zavUiShortcuts::Subscription neverRegistered;
    zavUiShortcuts::unsubscribe (neverRegistered);
    EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before);
}

namespace
{
// A global because std::atexit takes a plain function pointer, so the handler's lambda cannot
// capture anything.
Instance* closedAtExit = nullptr;
}

TEST (ZavUiShortcuts, SubscriptionsAndBroadcastsAfterTheRegistryWentAtExitDoNothing)
{
    // In a fresh process: an exit handler registered before the registry exists runs after
    // its destruction, as an editor closed late by a host at exit does.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // Exit handlers and static destructors run in reverse order of registration, so the handler
    // has to be registered before the first Instance brings the registry into use. std::exit does
    // not unwind the stack, so the subscription in other is still registered when the registry is
    // destroyed.
    EXPECT_EXIT (
        {
            std::atexit ([]
            {
                std::atomic<int32_t> state { 1 };
                zavUiShortcuts::broadcast (&state, "vortane", vst3, 2);
                delete closedAtExit;
                // Ends the process inside the handler: 0 if the destroyed registry reports no
                // subscriptions, 3 otherwise. A crash in the broadcast or the delete would also
                // miss the expected exit code.
                std::_Exit (zavUiShortcuts::numSubscriptions() == 0 ? 0 : 3);
            });

            closedAtExit = new Instance ("vortane", vst3);
            Instance other ("vortane", vst3);
            std::atomic<int32_t> state { 1 };
            zavUiShortcuts::broadcast (&state, "vortane", vst3, 2);
            std::exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (ZavUiShortcuts, EditorsSubscribeUnlessStandaloneAndLeaveFirst)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto before = zavUiShortcuts::numSubscriptions();

    std::unique_ptr<VortaneAudioProcessor> pluginA, pluginB, app;
    {
        // The scoped wrapper type covers only the construction of the processors; each keeps the
        // type it was built with, which the broadcasts below read back.
        uitest::ScopedWrapperType type (juce::AudioProcessor::wrapperType_VST3);
        pluginA = std::make_unique<VortaneAudioProcessor>();
        pluginB = std::make_unique<VortaneAudioProcessor>();
    }
    {
        uitest::ScopedWrapperType type (juce::AudioProcessor::wrapperType_Standalone);
        app = std::make_unique<VortaneAudioProcessor>();
    }

    auto editorA = std::make_unique<VortaneAudioProcessorEditor> (*pluginA);
    auto editorB = std::make_unique<VortaneAudioProcessorEditor> (*pluginB);
    auto editorApp = std::make_unique<VortaneAudioProcessorEditor> (*app);
    // Three editors are open but the count rises by two, as the standalone one does not subscribe.
    EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before + 2);

    zavUiShortcuts::broadcast (&pluginA->uiShortcutsEnabled, "vortane", (int) pluginA->wrapperType, 2 | 0);
    EXPECT_EQ (pluginB->uiShortcutsEnabled.load(), 2);
    EXPECT_EQ (pluginA->uiShortcutsEnabled.load(), 1);
    EXPECT_EQ (app->uiShortcutsEnabled.load(), 1);

    // Closing the editor ends its subscription while its processor lives on. The next broadcast
    // carries 2 | 1 = 3, and pluginB still holds 2 because nothing is registered for it any more.
    editorB.reset();
    EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before + 1);
    zavUiShortcuts::broadcast (&pluginA->uiShortcutsEnabled, "vortane", (int) pluginA->wrapperType, 2 | 1);
    EXPECT_EQ (pluginB->uiShortcutsEnabled.load(), 2);

    editorA.reset();
    editorApp.reset();
    EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before);
}

// The overlay stack: one stacking order whatever was opened and closed in between, the
// bypass dimming under and after dialogs, and the slot menu's dismissal, also when it is
// asked for from another thread.

#include <thread>

#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"
#include "ui/foundation/dialogs/Factory.h"

namespace
{
using editortest::EditorWindowFixture;

// Adds a check of the whole stacking order, which the tests repeat after each change, and helpers
// for the two things that alter the order most: bypass and dialogs.
struct OverlayFixture : EditorWindowFixture
{
    uitest::ManualFadeClock fades;

    /** Checks the stacking order of whatever is showing, lowest first. */
    void expectStackOrder (const char* step)
    {
        // The same checks run after many steps, so the step name is what tells one failure from
        // another.
        SCOPED_TRACE (step);
        auto& e = *editor;
        std::vector<std::pair<const char*, juce::Component*>> expected;
        // Appends a layer only if it is showing, so the list holds the present layers in their
        // required order and absent ones leave no gap.
        const auto add = [&] (const char* name, juce::Component& c, bool present) { if (present) expected.emplace_back (name, &c); };

        add ("widthMono", e.widthMonoOverlay, e.widthMonoOverlay.isVisible());
        add ("bypassDim", e.bypassDimOverlay, e.bypassDimOverlay.isVisible());
        add ("infoPanel", e.infoPanel, e.infoPanel.isVisible());
        add ("devPanel", e.devPanel, e.devPanel.isVisible());

        // The buttons go in one after another, so their order among themselves is checked as well
        // as their place above the panels.
        for (auto* b : { &e.prevPresetButton, &e.presetDisplayButton, &e.nextPresetButton, &e.slotAButton, &e.slotBButton,
                         &e.infoToggleButton, &e.bypassButton })
            add ("header", *b, true);

        // Listed by the links panel's visibility and not by the layer's own; the check further
        // down makes sure the two agree.
        add ("dismissLayer", e.linksPanelDismissLayer, e.linksPanel.isVisible());
        add ("linksPanel", e.linksPanel, e.linksPanel.isVisible());
        // Above the links panel and its dismiss layer, so the logo still takes clicks while the
        // panel is open and can close it.
        add ("hitbox", e.linksPanelHitbox, true);
        // Asked by parent and not by visibility: a component that is not a child of the editor has
        // index -1, which would fail the comparison.
        add ("clickFlash", e.clickFlashOverlay, e.clickFlashOverlay.getParentComponent() == &e);

        if (auto* top = e.topDialog.getComponent())
            add ("topDialog", *top, true);

        // The background has to be the lowest child in every state, so it is checked by its index
        // and not through the list.
        EXPECT_EQ (e.getIndexOfChildComponent (e.backgroundLayer.get()), 0);

        // Comparing neighbours is enough: if each layer is below the next, the whole list is in
        // order.
        for (size_t i = 1; i < expected.size(); ++i)
            EXPECT_LT (e.getIndexOfChildComponent (expected[i - 1].second), e.getIndexOfChildComponent (expected[i].second))
                << expected[i - 1].first << " should be below " << expected[i].first;

        EXPECT_EQ (e.linksPanelDismissLayer.isVisible(), e.linksPanel.isVisible());

        // While a dialog is up it covers the whole editor and the bypass dimming is hidden, even
        // with bypass on.
        if (auto* top = e.topDialog.getComponent())
        {
            EXPECT_EQ (top->getBounds(), e.getLocalBounds());
            EXPECT_FALSE (e.bypassDimOverlay.isVisible());
        }
    }

    // Setting the parameter does not change the display by itself; the message loop has to run
    // until the editor has noticed. The assertion leaves only this helper when it fails, so the
    // calling test carries on.
    void waitForBypassShown (bool on)
    {
        ASSERT_TRUE (testing_support::pumpUntil ([this, on] { return editor->shownBypassState == on; }));
    }

    // Returns the new dialog's host as the editor tracks it, or null if there is none or it is of
    // another type. The pointer must not be used once the host has been released.
    ZavDialog::EmbeddedDialogHost* showDialog()
    {
        ZavDialog::Factory::showConfirm (editor.get(), "Title", "Message.", "OK", "Cancel", [] (int) {});
        return dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor->topDialog.getComponent());
    }
};
}

// Each step builds on the state left by the one before, so later checks cover several layers at
// once. Bypass stays on from the first step until near the end, which lets the test see the
// dimming go away for a dialog and return after it.
TEST_F (OverlayFixture, OneStackingOrderWhateverOpensAndClosesInBetween)
{
    expectStackOrder ("start");

    setPlain (bypassParameterId, 1.0f);
    waitForBypassShown (true);
    expectStackOrder ("bypass on");

    click (editor->infoToggleButton);
    expectStackOrder ("info panel");

    editor->toggleLinksPanel();
    expectStackOrder ("links panel");

    auto* first = showDialog();
    ASSERT_NE (first, nullptr);
    // The argument true counts a focused child too, such as a button inside the dialog.
    EXPECT_TRUE (first->hasKeyboardFocus (true));
    expectStackOrder ("dialog over everything");

    // Sets the flag and the visibility by hand and then asks for a refresh, which has to slot the
    // panel in below the dialog already showing.
    editor->devPanelVisible = true;
    editor->devPanel.setVisible (true);
    editor->refreshOverlayStack();
    expectStackOrder ("developer panel under the dialog");

    auto* second = showDialog();
    expectStackOrder ("second dialog");
    // Closing the upper dialog has to hand the top place back to the one opened before it.
    editor->releaseDialogHost (second);
    EXPECT_EQ (editor->topDialog.getComponent(), first);
    expectStackOrder ("second dialog closed");

    // The links panel closes while a dialog is still up, so the set of layers has changed by the
    // time the last dialog goes.
    editor->toggleLinksPanel();
    editor->releaseDialogHost (first);
    expectStackOrder ("dialogs closed");

    // With no dialog left and bypass still on, the dimming is back at its held strength.
    EXPECT_TRUE (editor->bypassDimOverlay.isVisible());
    // Read without pumping the message loop after the release, so the dimming has to be back at
    // full strength at once and not fading in.
    EXPECT_FLOAT_EQ (editor->bypassDimOverlay.getAlpha(), 0.8f);

    click (editor->infoToggleButton);
    setPlain (bypassParameterId, 0.0f);
    waitForBypassShown (false);
    editor->setSize (848, 640);
    expectStackOrder ("panels closed, bypass off");
}

TEST_F (OverlayFixture, BypassDimsBelowTheHeaderAndFadesOnlyWhenItChanges)
{
    setPlain (bypassParameterId, 1.0f);
    waitForBypassShown (true);
    auto& dim = editor->bypassDimOverlay;
    EXPECT_TRUE (dim.isVisible());
    EXPECT_EQ (dim.getBounds(), juce::Rectangle<int> (0, 64, 848, 576));
    // Waits for the strength and for the timer to stop, because the next part takes a running
    // timer as the sign of a new fade.
    ASSERT_TRUE (testing_support::pumpUntil ([&dim] { return dim.getAlpha() > 0.79f && ! dim.isTimerRunning(); }));

    // On and off again within one poll: the overlay stays as it was.
    setPlain (bypassParameterId, 0.0f);
    // The message loop does not run between the two calls, so the editor's next look finds bypass
    // on, the same as what it shows.
    setPlain (bypassParameterId, 1.0f);
    testing_support::pumpSeveralTicks();
    EXPECT_TRUE (dim.isVisible());
    EXPECT_FALSE (dim.isTimerRunning());

    setPlain (bypassParameterId, 0.0f);
    // The fade has to end with the overlay hidden, not merely transparent.
    ASSERT_TRUE (testing_support::pumpUntil ([&dim] { return ! dim.isVisible(); }));
    EXPECT_FLOAT_EQ (dim.getAlpha(), 0.0f);
}

TEST_F (OverlayFixture, TheSlotMenuClosesWhenAskedFromAnotherThread)
{
    // Opens a box the way the slot menu needs it: the editor listens to it and holds it in
    // stateMenuBox, which is where the dismissal finds it. A box launched asynchronously deletes
    // itself after its dismissal, so the tests hold a SafePointer, which then turns null.
    auto openMenu = [this]
    {
        auto content = std::make_unique<juce::Component>();
        content->setSize (160, 128);
        auto& box = juce::CallOutBox::launchAsynchronously (std::move (content),
                                                            editor->slotAButton.getBounds().translated (0, -12), editor.get());
        box.setLookAndFeel (editor->calloutLookAndFeel.get());
        box.addComponentListener (editor.get());
        editor->stateMenuBox = &box;
        editor->refreshOverlayStack();
        return juce::Component::SafePointer<juce::CallOutBox> (&box);
    };

    auto box = openMenu();
    ASSERT_TRUE (box->isShowing());
    EXPECT_GT (editor->getIndexOfChildComponent (box.getComponent()), editor->getIndexOfChildComponent (&editor->linksPanelHitbox));

    // The thread is joined before the message loop runs again, so the request is already waiting
    // when the pump below starts.
    std::thread other ([this] { editor->dismissStateContextMenu(); });
    other.join();

    // Hidden at once on the message thread, no longer taking clicks, dismissed 250 ms later.
    ASSERT_TRUE (testing_support::pumpUntil ([&box] { return box == nullptr || ! box->isVisible(); }));
    // The editor lets go of the box when it hides it, without waiting for the deletion.
    EXPECT_EQ (editor->stateMenuBox.getComponent(), nullptr);

    // A slow pump may already have seen the box deleted, in which case there is nothing left to
    // ask.
    if (box != nullptr)
    {
        // Both start as true, so a flag that is still true after the call fails the check.
        bool self = true, children = true;
        box->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }

    EXPECT_TRUE (testing_support::pumpUntil ([&box] { return box == nullptr; }));

    // Asked from another thread, and the editor closes before the message thread gets to it:
    // the editor dismisses the box at once, without a fade, and the posted call finds nothing.
    box = openMenu();
    std::thread late ([this] { editor->dismissStateContextMenu(); });
    // Joining first guarantees that the request was made before the editor is destroyed on the
    // next line.
    late.join();
    editor.reset();
    ASSERT_NE (box.getComponent(), nullptr);
    EXPECT_FALSE (box->isVisible());
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating (box.getComponent()));
    EXPECT_TRUE (testing_support::pumpUntil ([&box] { return box == nullptr; }));
}

// Bringing layers to the front can move the keyboard focus, which would interrupt typing; the
// focused component has to be the very same one before and after a refresh.
TEST_F (OverlayFixture, ARefreshLeavesTheFocusInAnOpenDialogsTextField)
{
    ZavDialog::Factory::showTextInput (editor.get(), "Save preset", "Name:", "My preset", true, [] (int, const juce::String&) {});
    auto* host = editor->topDialog.getComponent();
    ASSERT_NE (host, nullptr);

    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr);
    // Makes sure the focused field belongs to this dialog and is not some other text editor.
    ASSERT_TRUE (host->isParentOf (field));

    // Automation of a refreshed parameter, and of bypass, while the user types.
    std::thread automation ([this]
    {
        // Flips the current value, so the parameter really changes whichever state it starts in.
        setPlain ("vintage", plain ("vintage") > 0.5f ? 0.0f : 1.0f);
        setPlain (bypassParameterId, 1.0f);
    });
    automation.join();
    waitForBypassShown (true);
    // Gives updates still waiting on the message thread time to run before the focus is checked.
    testing_support::pumpSeveralTicks();

    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
    expectStackOrder ("refreshed under a dialog");
}

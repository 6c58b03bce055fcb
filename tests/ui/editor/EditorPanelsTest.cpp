// The header bar and the floating panels as a user meets them: what construction shows,
// the info and links panels opening and closing (with their fades), the link buttons
// through their seam, the hit area's shade.

#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/EditorLinks.h"

namespace
{
using editortest::EditorWindowFixture;

// Replaces the function that opens addresses with one that records them, so the link buttons can
// be clicked without starting a browser.
struct PanelsFixture : EditorWindowFixture
{
    // Keeps the order and any repeats, so one click that opened an address twice would show.
    std::vector<juce::String> opened;

    void SetUp() override
    {
        EditorWindowFixture::SetUp();
        // The opener is shared by the whole program and this one captures the fixture, so it must
        // not outlive the test. Passing false leaves any query parameters out of the recorded
        // text.
        EditorLinks::opener() = [this] (const juce::URL& url) { opened.push_back (url.toString (false)); };
    }

    void TearDown() override
    {
        // Cleared before the base class tears down, while the fixture that the recorder points to
        // still exists.
        EditorLinks::opener() = nullptr;
        EditorWindowFixture::TearDown();
    }

    bool fadingProxyShown() const
    {
        for (auto* child : editor->getChildren())
            if (child->isVisible() && child->getBounds() == editor->linksPanel.getBounds() && child != &editor->linksPanel)
                return true;

        return false;
    }
};
}

// Runs the same checks once as a standalone and once as a VST3, because the subscription to the UI
// shortcuts depends on the wrapper type.
TEST (EditorConstruction, StartsClosedAndPlainAndSubscribesOutsideTheStandalone)
{
    juce::ScopedJuceInitialiser_GUI gui;

    for (auto type : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        std::unique_ptr<VortaneAudioProcessor> processor;
        {
            // JUCE's processor takes its wrapper type while it is being constructed, so the forced
            // type is needed for this block only.
            uitest::ScopedWrapperType forced (type);
            processor = std::make_unique<VortaneAudioProcessor>();
        }

        // The count is shared, so the checks look at the change from here and not at a fixed
        // number.
        const auto before = zavUiShortcuts::numSubscriptions();
        {
            VortaneAudioProcessorEditor editor (*processor);
            // A standalone adds nothing, while the VST3 adds exactly one.
            EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before + (type == juce::AudioProcessor::wrapperType_Standalone ? 0 : 1));

            EXPECT_FALSE (editor.isClosing);
            EXPECT_FALSE (editor.devPanelVisible);
            EXPECT_EQ (editor.gestureShield, nullptr);
            EXPECT_FLOAT_EQ (editor.backgroundLayer->softAlpha, 0.0f);

            for (auto* hidden : std::initializer_list<juce::Component*> { &editor.devPanel, &editor.infoPanel, &editor.linksPanel,
                                                                         &editor.linksPanelDismissLayer, &editor.bypassDimOverlay,
                                                                         &editor.presetFlashOverlay, &editor.clickFlashOverlay,
                                                                         &editor.widthMonoOverlay })
                EXPECT_FALSE (hidden->isVisible());

            // Exactly one slot is lit; the next check says which one it has to be.
            EXPECT_NE (editor.slotAButton.active, editor.slotBButton.active);
            EXPECT_EQ (editor.slotAButton.active, processor->activeSlot.load() == 0);
            EXPECT_EQ (editor.presetDisplayButton.getButtonText(), " Default ");
            EXPECT_EQ (editor.versionLabel.getText(), "vortane v1.5.4");
            bool self = true, children = true;
            editor.versionLabel.getInterceptsMouseClicks (self, children);
            EXPECT_FALSE (self || children);
        }
        // The block above has ended and the editor with it, so its subscription has to be gone.
        EXPECT_EQ (zavUiShortcuts::numSubscriptions(), before);

        // Opened while bypassed: dimmed at once, without a fade.
        auto* bypass = processor->parameters.getParameter (bypassParameterId);
        // Set while no editor is open, so the next one cannot learn of it from a change and has to
        // read the value during construction.
        bypass->setValueNotifyingHost (1.0f);
        VortaneAudioProcessorEditor bypassed (*processor);
        EXPECT_TRUE (bypassed.bypassDimOverlay.isVisible());
        EXPECT_FLOAT_EQ (bypassed.bypassDimOverlay.getAlpha(), 0.8f);
        EXPECT_FALSE (bypassed.bypassDimOverlay.isTimerRunning());
    }
}

TEST_F (PanelsFixture, TheInfoButtonShowsAtOnceAndFadesOut)
{
    auto& panel = editor->infoPanel;
    auto& button = editor->infoToggleButton;

    click (button);
    EXPECT_EQ (button.getButtonText(), "-");
    EXPECT_TRUE (panel.isVisible());
    // The first opening is at full strength straight away, unlike the one after a finished
    // fade-out further down.
    EXPECT_FLOAT_EQ (panel.getAlpha(), 1.0f);

    click (button);
    EXPECT_EQ (button.getButtonText(), "+");
    EXPECT_FALSE (panel.isVisible());
    EXPECT_TRUE (editor->panelAnimator.isAnimating (&panel));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! editor->panelAnimator.isAnimating (&panel); }));

    // After a finished fade-out, the next opening fades in.
    click (button);
    EXPECT_TRUE (panel.isVisible());
    // Read right after the click, before the message loop runs, so this is the start of the
    // fade-in.
    EXPECT_LT (panel.getAlpha(), 1.0f);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return panel.getAlpha() == 1.0f; }));

    // Reopened in the middle of its fade-out, it stays open.
    click (button);
    // No pump between the two clicks, so the fade-out has only just begun when the panel is opened
    // again.
    click (button);
    // Leaves time for the abandoned fade-out to end, in case its ending would hide the panel.
    testing_support::pumpSeveralTicks();
    testing_support::pumpSeveralTicks();
    testing_support::pumpSeveralTicks();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (button.getButtonText(), "-");
}

TEST_F (PanelsFixture, TheLinksPanelOpensFromTheLogoAndClosesOnAPressOutside)
{
    auto& panel = editor->linksPanel;

    click (editor->linksPanelHitbox);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_FLOAT_EQ (panel.getAlpha(), 1.0f);
    EXPECT_FALSE (editor->panelAnimator.isAnimating (&panel));

    // A press inside the open panel, between its buttons, leaves it open.
    window->click (at (panel, { 20, 20 }));
    EXPECT_TRUE (panel.isVisible());

    // A press anywhere else closes it with a fade, and does not reach the control below.
    const auto depthBefore = plain ("depth");
    // The knob's centre is at (384, 432), well outside the panel, whose right edge is at 248 and
    // bottom edge at 360. The press goes through the window, so the dismiss layer above the knob
    // receives it.
    window->click (centreOf (editor->depthKnob));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (editor->linksPanelDismissLayer.isVisible());
    EXPECT_TRUE (fadingProxyShown());
    // Exact equality, since even a slight change would mean that the knob had received the press.
    EXPECT_EQ (plain ("depth"), depthBefore);

    // Reopened during its fade-out: shown, and still shown once the fade would have ended;
    // its dismiss layer stays paired with it.
    click (editor->linksPanelHitbox);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! fadingProxyShown(); }));
    testing_support::pumpSeveralTicks();
    testing_support::pumpSeveralTicks();
    testing_support::pumpSeveralTicks();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_FLOAT_EQ (panel.getAlpha(), 1.0f);
    EXPECT_TRUE (editor->linksPanelDismissLayer.isVisible());

    // Closed by the hit area, after a finished fade it opens at full strength again.
    click (editor->linksPanelHitbox);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! editor->panelAnimator.isAnimating (&editor->linksPanel); }));
    click (editor->linksPanelHitbox);
    EXPECT_TRUE (panel.isVisible());
    // This panel opens at full strength even after a finished fade-out, where the info panel would
    // fade in.
    EXPECT_FLOAT_EQ (panel.getAlpha(), 1.0f);
}

TEST_F (PanelsFixture, TheLinkButtonsOpenTheirAddressesAndShortcutsSwitch)
{
    click (editor->linksPanelHitbox);
    click (editor->manualButton);
    click (editor->websiteButton);
    // Compares the whole list, so a missing, repeated or swapped address fails.
    EXPECT_EQ (opened, (std::vector<juce::String> { EditorLinks::manualAddress, EditorLinks::websiteAddress }));

    // The lowest bit holds whether the shortcuts are on.
    const auto before = processor.uiShortcutsEnabled.load() & 1;
    click (editor->shortcutsButton);
    // A click flips the lowest bit and sets the one above it: 0 in the low bit gives 3, and 1
    // gives 2.
    EXPECT_EQ (processor.uiShortcutsEnabled.load(), (before ^ 1) | 2);
    // The button shows the new state, so it is lit exactly when the shortcuts were off before.
    EXPECT_EQ (editor->shortcutsButton.getToggleState(), before == 0);
}

TEST_F (PanelsFixture, TheLogoAreaShadesOnlyUnderTheMouse)
{
    auto& hitbox = editor->linksPanelHitbox;
    EXPECT_TRUE (hitbox.getButtonText().isEmpty());
    EXPECT_FLOAT_EQ (hitbox.hover, 0.0f);

    window->mouse (centreOf (hitbox), 0);
    window->mouse (centreOf (hitbox) + juce::Point<float> (2.0f, 0.0f), 0);
    // The shade builds up from 0 to 1 over time, so the message loop has to run until it is
    // complete.
    ASSERT_TRUE (testing_support::pumpUntil ([&hitbox] { return hitbox.hover >= 1.0f; }));

    // The knob lies far below the logo area, which ends at y = 64, so moving there leaves the area
    // and the shade has to go back to 0.
    window->mouse (centreOf (editor->depthKnob), 0);
    EXPECT_TRUE (testing_support::pumpUntil ([&hitbox] { return hitbox.hover <= 0.0f; }));
}

// Every header and panel button clicked with the test display's pointer: what the click
// does, and whether the white flash lands on the button.

#include "tests/ui/OnEachDesktop.h"
#include <thread>

#include "processor/PresetLibrary.h"
#include "tests/ui/controls/PopupGestures.h"
#include "tests/ui/editor/EditorInputSupport.h"
#include "ui/editor/EditorLinks.h"

namespace
{
// Clicks the buttons of a live editor with the display's pointer and compares the outcome with a
// table. For each case open() brings up the panel that holds the button. Before each click the
// parameter values and the preset path are noted and a fresh host log is started; afterwards the
// flash, the gestures and the case's own check are judged against them. One editor serves the
// whole table, so a case starts from the state the earlier ones left. Separate tests cover the
// slot highlight, a closing editor, popup clicks and bypass changes that come from elsewhere.
struct ButtonsFixtureBase : editortest::RealInputFixture
{
    // Addresses handed to the opener since the current case began, in place of a browser launch.
    std::vector<juce::String> opened;
    bool lockedAtStart = false;
    // Borrowed from the click in progress for the case checks, and null between clicks.
    editortest::HostLog* log = nullptr;

    juce::String pathBeforeClick;

    juce::String currentPath() { return processor.getSlotPresetPath (processor.activeSlot.load()); }

    /** The preset next to a path in the browsing order, wrapping at both ends. */
    juce::String neighbour (const juce::String& path, int step)
    {
        const auto order = editor->buildPresetNavigationOrder();
        const auto n = (int) order.size();
        const auto it = std::find (order.begin(), order.end(), path);
        // A path missing from the order counts as position 0. Adding n keeps the sum from going
        // negative: with 5 presets, position 0 and step -1 give (0 + 5 - 1) % 5 = 4, and position
        // 4 with step 1 gives 0.
        const auto i = it == order.end() ? 0 : (int) (it - order.begin());
        return n == 0 ? juce::String() : order[(size_t) ((i + n + step) % n)];
    }

    /** Plain values of every parameter just before the click. */
    std::map<juce::String, float> beforeClick;

    void rememberValues()
    {
        beforeClick.clear();

        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                beforeClick[withId->paramID] = plain (withId->paramID);
    }

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        RealInputFixture::SetUp();
        // The opener is reached through a shared reference and the lambda holds this, so
        // TearDown() must take it away before the fixture goes.
        EditorLinks::opener() = [this] (const juce::URL& url) { opened.push_back (url.toString (false)); };
    }

    void TearDown() override
    {
        EditorLinks::opener() = nullptr;
        RealInputFixture::TearDown();
    }

    enum class Panel { none, info, dev, links };

    /** Opens the panel that holds the button and closes the others, which could cover it. */
    void open (Panel panel)
    {
        // Each toggle is used only when its panel is not yet as wanted, since using it then would
        // undo the state. Going from info to dev clicks the info button to close that panel and
        // then presses g; Panel::none just closes what is open.
        auto& e = *editor;

        if ((panel == Panel::links) != e.linksPanel.isVisible())
            input.click (e.linksPanelHitbox);

        if ((panel == Panel::info) != e.infoPanel.isVisible())
            input.click (e.infoToggleButton);

        if ((panel == Panel::dev) != e.devPanelVisible)
            input.key ('g');
    }
};

using Editor = VortaneAudioProcessorEditor;
using Fixture = ButtonsFixtureBase;

// A row of the table below. The rows exist before any editor does, so the button is given as a
// function that finds it in the editor of the running test.
struct ButtonCase
{
    const char* name;
    Fixture::Panel panel;
    juce::Button& (*button) (Editor&);
    bool flashes;

    /** Parameters the click writes, each inside one gesture of its own. */
    juce::StringArray writes;

    /** Checks what the click did; called after each click with the click's number (1...). */
    std::function<void (Fixture&, int click)> check;
    int clicks = 1;
};

float plainOf (Fixture& f, const char* id) { return f.plain (id); }

// The order matters. B comes before A, so that each of the two clicks changes the slot. BYP counts
// on bypass being off at its first click, and SHORTCUTS on shortcuts being on. The preset name
// comes last because it leaves its list open.
const ButtonCase buttonCases[] {
    { "+", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.infoToggleButton; }, true, {},
      [] (Fixture& f, int click)
      {
          EXPECT_EQ (f.editor->infoPanel.isVisible(), click == 1);
          EXPECT_EQ (f.editor->infoToggleButton.getButtonText(), click == 1 ? "-" : "+");
      }, 2 },
    { "LOCK", Fixture::Panel::info, [] (Editor& e) -> juce::Button& { return e.lockButton; }, true, {},
      [] (Fixture& f, int click)
      {
          // Two clicks bring the lock back to where the case found it, whichever state that was.
          const auto locked = f.processor.presetLibrary->controlsLocked.load();
          EXPECT_EQ (locked, click == 1 ? ! f.lockedAtStart : f.lockedAtStart);
          EXPECT_EQ (f.editor->lockButton.getToggleState(), locked);
      }, 2 },
    { "RANDO", Fixture::Panel::info, [] (Editor& e) -> juce::Button& { return e.randomiseButton; }, true, {},
      [] (Fixture& f, int) { EXPECT_FALSE (f.log->written().isEmpty()) << "nothing was randomised"; } },
    { "VINTAGE", Fixture::Panel::info, [] (Editor& e) -> juce::Button& { return e.vintageButton; }, true, { "vintage" },
      [] (Fixture& f, int)
      {
          EXPECT_EQ (plainOf (f, "vintage"), f.beforeClick["vintage"] > 0.5f ? 0.0f : 1.0f);
          EXPECT_EQ (f.editor->vintageButton.getToggleState(), plainOf (f, "vintage") > 0.5f);
      }, 2 },
    { "SAFE", Fixture::Panel::info, [] (Editor& e) -> juce::Button& { return e.safeLimiterButton; }, true, { "safeLimiterMode" },
      [] (Fixture& f, int)
      {
          // Each click goes one step round the three modes, so three clicks visit them all and end
          // where they began: from AGGRO, (2 + 1) % 3 = 0 is OFF.
          const char* texts[] { "OFF", "SAFE", "AGGRO" };
          const auto expected = ((int) f.beforeClick["safeLimiterMode"] + 1) % 3;
          EXPECT_EQ (plainOf (f, "safeLimiterMode"), (float) expected);
          EXPECT_EQ (f.editor->safeLimiterButton.getButtonText(), texts[expected]);
      }, 3 },
    { "ONE OFF", Fixture::Panel::dev, [] (Editor& e) -> juce::Button& { return e.devOneButton; }, true, {},
      [] (Fixture& f, int) { EXPECT_EQ (f.editor->devOneButton.getButtonText(), "ONE SOFT"); }, 2 },
    { "TWO OFF", Fixture::Panel::dev, [] (Editor& e) -> juce::Button& { return e.devTwoButton; }, true, {},
      [] (Fixture& f, int) { EXPECT_EQ (f.editor->devTwoButton.getButtonText(), "TWO SOFT"); } },
    { "SV TPT", Fixture::Panel::dev, [] (Editor& e) -> juce::Button& { return e.svTptButton; }, true, {},
      [] (Fixture& f, int)
      {
          EXPECT_EQ (f.editor->svTptButton.getButtonText(), "SV TPT");
          EXPECT_TRUE (f.editor->svTptButton.getToggleState());
          EXPECT_TRUE (f.editor->svTptButton.active);
      }, 2 },
    { "MANUAL", Fixture::Panel::links, [] (Editor& e) -> juce::Button& { return e.manualButton; }, true, {},
      [] (Fixture& f, int) { EXPECT_EQ (f.opened, std::vector<juce::String> { EditorLinks::manualAddress }); } },
    { "WEBSITE", Fixture::Panel::links, [] (Editor& e) -> juce::Button& { return e.websiteButton; }, true, {},
      [] (Fixture& f, int) { EXPECT_EQ (f.opened, std::vector<juce::String> { EditorLinks::websiteAddress }); } },
    { "SHORTCUTS", Fixture::Panel::links, [] (Editor& e) -> juce::Button& { return e.shortcutsButton; }, true, {},
      [] (Fixture& f, int click)
      {
          // The first click turns shortcuts off and the second on again, so the value reads 2 and
          // then 3. The setting is read back from its file straight away, so it must be on disk by
          // the time the click has been handled.
          const auto on = click == 2;
          EXPECT_EQ (f.processor.uiShortcutsEnabled.load(), (on ? 1 : 0) | 2);
          EXPECT_EQ (f.editor->shortcutsButton.getToggleState(), on);
          EXPECT_EQ (makeShortcutsFileOptions ("vortane").loadFileAsString(), on ? "1\n" : "0\n");
      }, 2 },
    { "B", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.slotBButton; }, true, {},
      [] (Fixture& f, int)
      {
          EXPECT_EQ (f.processor.activeSlot.load(), 1);
          EXPECT_FALSE (f.editor->slotAButton.active);
          EXPECT_TRUE (f.editor->slotBButton.active);
      } },
    { "A", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.slotAButton; }, true, {},
      [] (Fixture& f, int)
      {
          EXPECT_EQ (f.processor.activeSlot.load(), 0);
          EXPECT_TRUE (f.editor->slotAButton.active);
          EXPECT_FALSE (f.editor->slotBButton.active);
      } },
    { "BYP", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.bypassButton; }, true, { bypassParameterId },
      [] (Fixture& f, int click) { EXPECT_EQ (plainOf (f, bypassParameterId), click == 1 ? 1.0f : 0.0f); }, 2 },
    { "waveform One", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.waveformOneButton; }, false, { "waveformOne" },
      [] (Fixture& f, int)
      {
          // Five clicks go once round the five waveforms, with 4 leading back to 0. The button's
          // waveformIndex is awaited, as it may follow the parameter a little later.
          const auto expected = ((int) f.beforeClick["waveformOne"] + 1) % 5;
          EXPECT_EQ (plainOf (f, "waveformOne"), (float) expected);
          ASSERT_TRUE (testing_support::pumpUntil ([&f, expected]
                       { return (int) f.editor->waveformOneButton.getProperties()["waveformIndex"] == expected; }));
      }, 5 },
    { "waveform Two", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.waveformTwoButton; }, false, { "waveformTwo" },
      [] (Fixture& f, int) { EXPECT_EQ (plainOf (f, "waveformTwo"), (float) (((int) f.beforeClick["waveformTwo"] + 1) % 5)); } },
    { "power One", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.powerOneButton; }, false, { "powerOne" },
      [] (Fixture& f, int) { EXPECT_EQ (f.editor->powerOneButton.getToggleState(), plainOf (f, "powerOne") > 0.5f); } },
    { "Hz/BPM One", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.timeOneButton; }, false, { "timeOne" },
      [] (Fixture& f, int)
      {
          // The state after the click, the reverse of the one before. The caption is awaited
          // first, and by then the rate slider must be bound to the matching id.
          const auto synced = f.beforeClick["timeOne"] < 0.5f;
          EXPECT_EQ (plainOf (f, "timeOne") > 0.5f, synced);
          ASSERT_TRUE (testing_support::pumpUntil ([&f, synced]
                       { return f.editor->timeOneButton.getButtonText() == (synced ? "BPM" : "Hz"); }));
          EXPECT_EQ (f.editor->rateBoundParameterID[0], synced ? "rateBpmOne" : "rateOne");
      }, 2 },
    { ">", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.nextPresetButton; }, true, {},
      [] (Fixture& f, int) { EXPECT_EQ (f.currentPath(), f.neighbour (f.pathBeforeClick, 1)); }, 2 },
    { "<", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.prevPresetButton; }, true, {},
      [] (Fixture& f, int) { EXPECT_EQ (f.currentPath(), f.neighbour (f.pathBeforeClick, -1)); }, 3 },
    { "preset name", Fixture::Panel::none, [] (Editor& e) -> juce::Button& { return e.presetDisplayButton; }, false, {},
      [] (Fixture& f, int) { EXPECT_NE (f.editor->presetCalloutBox.getComponent(), nullptr) << "the preset list opens"; } },
};
}

using ButtonsFixture = uitest::OnEachDesktop<ButtonsFixtureBase>;
VORTANE_ON_EACH_DESKTOP (ButtonsFixture);

TEST_P (ButtonsFixture, EachButtonsClickAndItsFlash)
{
    for (const auto& c : buttonCases)
    {
        SCOPED_TRACE (c.name);
        open (c.panel);
        auto& button = c.button (*editor);
        ASSERT_TRUE (button.isShowing());

        // Taken once per case and not per click, so that a second click can be compared with the
        // start; the list of addresses likewise holds just this case's.
        lockedAtStart = processor.presetLibrary->controlsLocked.load();
        opened.clear();

        for (int click = 1; click <= c.clicks; ++click)
        {
            SCOPED_TRACE ("click " + juce::String (click));
            // The last click's flash could still be there and be taken for this one's.
            editortest::clearFlash (*editor);
            editortest::HostLog hostLog (processor);
            log = &hostLog;
            rememberValues();
            pathBeforeClick = currentPath();

            input.click (button);

            const auto [target, runs] = editortest::flashTarget (*editor);
            EXPECT_EQ (target, c.flashes ? &button : nullptr);

            if (c.flashes)
            {
                EXPECT_EQ (runs, 1);
            }

            // An empty list means unchecked here, not forbidden: RANDO writes parameters and looks
            // at the log in its own check.
            if (! c.writes.isEmpty())
            {
                EXPECT_EQ (hostLog.written(), c.writes);
            }

            for (const auto& id : c.writes)
            {
                const auto counts = hostLog.of (id);
                EXPECT_EQ (counts.begins, 1) << id;
                EXPECT_EQ (counts.ends, 1) << id;
            }

            // Runs while hostLog is alive, since a check may read it through log. A failed ASSERT
            // inside a check returns from the lambda only, so log is still reset.
            c.check (*this, click);
            log = nullptr;
        }
    }
}

TEST_P (ButtonsFixture, TheSlotHighlightPointsAtTheNamedOrTheInactiveSlot)
{
    // Argument 0 names A and 1 names B, whichever is active. The other numbers tried here pick the
    // slot not in use: 2 with A active points at B, 7 with B active at A.
    const struct
    {
        int active, argument;
        bool onA;
    } cases[] { { 0, 0, true }, { 0, 1, false }, { 0, 2, false }, { 0, -1, false },
                { 1, 0, true }, { 1, 1, false }, { 1, 7, true }, { 1, -5, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("active " + juce::String (c.active) + ", argument " + juce::String (c.argument));

        if (processor.activeSlot.load() != c.active)
            input.click (c.active == 0 ? editor->slotAButton : editor->slotBButton);

        ASSERT_EQ (processor.activeSlot.load(), c.active);
        // The click on the slot button flashes too, so that flash is cleared before the highlight
        // is asked for.
        editortest::clearFlash (*editor);
        editor->highlightStateButton (c.argument);

        const auto [target, runs] = editortest::flashTarget (*editor);
        EXPECT_EQ (target, c.onA ? &editor->slotAButton : &editor->slotBButton);
        // Two runs tell a highlight from a click, which has one.
        EXPECT_EQ (runs, 2);
    }
}

TEST_P (ButtonsFixture, NoClickActsWhileTheEditorCloses)
{
    editortest::HostLog hostLog (processor);
    const auto locked = processor.presetLibrary->controlsLocked.load();
    editor->isClosing = true;

    // The handler is called directly, so each button gets its click whatever is visible: the info
    // and links panels need not be open.
    for (auto* button : std::initializer_list<juce::Button*> {
             &editor->randomiseButton, &editor->lockButton, &editor->slotBButton, &editor->vintageButton,
             &editor->safeLimiterButton, &editor->waveformOneButton, &editor->shortcutsButton, &editor->manualButton,
             &editor->nextPresetButton, &editor->timeOneButton })
        editor->buttonClicked (button);

    // Gives anything put off to a later tick the chance to show before the checks.
    testing_support::pumpSeveralTicks();
    editor->isClosing = false;

    EXPECT_TRUE (hostLog.written().isEmpty());
    EXPECT_EQ (processor.activeSlot.load(), 0);
    EXPECT_EQ (processor.presetLibrary->controlsLocked.load(), locked);
    // 1 is the value before any click; in the table above even a click that ends with shortcuts on
    // leaves 3.
    EXPECT_EQ (processor.uiShortcutsEnabled.load(), 1);
    EXPECT_TRUE (opened.empty());
    EXPECT_FALSE (editor->clickFlashOverlay.isVisible());
}

TEST_P (ButtonsFixture, APopupClickNeverTogglesAVoiceSwitchHoweverThePointerMoves)
{
    auto& e = *editor;

    for (auto [id, button] : { std::pair { "powerOne", &e.powerOneButton }, { "phaseOne", &e.phaseOneButton },
                               { "timeOne", &e.timeOneButton }, { "orvelOne", &e.orvelOneButton },
                               { "powerTwo", &e.powerTwoButton }, { "phaseTwo", &e.phaseTwoButton },
                               { "timeTwo", &e.timeTwoButton }, { "orvelTwo", &e.orvelTwoButton } })
    {
        for (const auto& gesture : controls_test::popupGestures)
        {
            SCOPED_TRACE (juce::String (id) + ", " + gesture.name);
            const auto before = plain (id);
            editortest::HostLog hostLog (processor);

            controls_test::makePopupGesture (input, *button, gesture);
            testing_support::pumpSeveralTicks();

            EXPECT_EQ (plain (id), before);
            EXPECT_EQ (button->getToggleState(), before > 0.5f);
            // A toggle that came and went would restore the value, so the log has to be empty as
            // well; begins catches a gesture that was opened without a write.
            EXPECT_TRUE (hostLog.written().isEmpty()) << hostLog.written().joinIntoString (",");
            EXPECT_EQ (hostLog.of (id).begins, 0);
        }
    }
}

TEST_P (ButtonsFixture, BypassMovedByTheHostOrTheBKeyMovesTheButtonWithoutAFlash)
{
    auto* hostBypass = processor.getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);

    struct Case { const char* name; std::function<void (bool on)> change; };
    const Case cases[] {
        { "automation", [this] (bool on) { setPlain (bypassParameterId, on ? 1.0f : 0.0f); } },
        { "the host's bypass switch", [hostBypass] (bool on) { hostBypass->setValueNotifyingHost (on ? 1.0f : 0.0f); } },
        { "automation from another thread",
          [hostBypass] (bool on) { std::thread ([hostBypass, on] { hostBypass->setValueNotifyingHost (on ? 1.0f : 0.0f); }).join(); } },
        { "the B key", [this] (bool) { input.key ('b'); } },
    };

    // The B key can only toggle and ignores the state it is given. It fits in because the inner
    // loop goes on and then off, so each case leaves bypass off for the next.
    for (const auto& c : cases)
    {
        for (const auto on : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (on ? ", on" : ", off"));
            editortest::clearFlash (*editor);
            c.change (on);

            ASSERT_TRUE (testing_support::pumpUntil ([this, on] { return editor->bypassButton.getToggleState() == on; }));
            EXPECT_TRUE (testing_support::pumpUntil ([this, on] { return editor->bypassDimOverlay.isVisible() == on; }));
            // Read after the waits, since a look straight after the change could pass before the
            // editor had reacted.
            EXPECT_FALSE (editor->clickFlashOverlay.isVisible()) << "flashed with nobody clicking";
        }
    }

    // A real click still flashes.
    editortest::clearFlash (*editor);
    // Bypass is off after the loop, so this click turns it on and the parameter reads 1.
    input.click (editor->bypassButton);
    EXPECT_EQ (editortest::flashTarget (*editor).first, &editor->bypassButton);
    EXPECT_EQ (plain (bypassParameterId), 1.0f);
}

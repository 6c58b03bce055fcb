// Window tests of the rescaling shell: the editor sits in a fake host window on an X display
// (xvfb-run in CI), so measurement, fit-on-screen, the modal menu and real mouse events work.

#include "tests/ui/foundation/RescaleTestSupport.h"

using namespace rescaletest;

namespace
{
// Runs the shell in a real window under a FakeHost, so that the size the host shows decides each
// request. open() builds host and editor and puts the Surface on a clock the test moves; tick()
// runs its timer by hand, confirm() spends the two matching ticks that settle a request, and
// pump() delivers posted messages. A request passes from requestedScale to shownScale and, for a
// user's pick, on to committedScale and the settings file. The menu's states are 0 closed, 1
// fading in, 2 open and 3 fading out.
struct RescaleWindow : ::testing::Test
{
    bool displayReady = haveDisplay(); // before the initialiser
    juce::ScopedJuceInitialiser_GUI gui;
    BareProcessor processor;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<zavRescale::Editor> editor;
    zavRescale::Surface* surface = nullptr;
    double now = 0.0;

    void SetUp() override
    {
        // Skipping or failing here returns from SetUp, and GoogleTest then leaves out the test
        // body but still runs TearDown.
        RESCALE_REQUIRE_DISPLAY();
        settingsFileInHome().deleteFile();
    }

    void TearDown() override
    {
        // The editor is a child of the host and refers to the processor, so it goes first. After a
        // skipped SetUp both pointers are null and the resets do nothing.
        editor.reset();
        host.reset();
        settingsFileInHome().deleteFile();
    }

    // The host is shown before the editor is constructed, but the editor makes its opening request
    // in its constructor, before it has a parent. A stored scale must therefore be in the file
    // before this call. To open again within a test, reset the editor first.
    void open (FakeHost::Mode mode, int contentWidth = 848, int contentHeight = 640)
    {
        host = std::make_unique<FakeHost> (mode);
        host->setBounds (0, 0, contentWidth, contentHeight);
        host->addToDesktop (0);
        host->setVisible (true);

        editor = std::make_unique<zavRescale::Editor> (processor, std::make_unique<ContentEditor> (processor, contentWidth, contentHeight),
                                                       "vortane", juce::Font (18.0f));
        surface = &editor->surface;

        // The construction's request used the real clock; the test clock continues from there.
        now = juce::Time::getMillisecondCounterHiRes() + 1.0;
        surface->setClock ([this] { return now; });

        host->addAndMakeVisible (*editor);
        // The editor got its size before it became a child, so the host is told to adopt that size
        // now. A fixed host ignores this and stays at the content's size at 100 %.
        host->follow();
    }

    // Calling the timer callback directly makes the number of steps exact, which matters where one
    // matching tick must not be enough.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            surface->timerCallback();
    }

    /** Runs posted messages (the menu's modal exit). Timers may fire too; they read the test clock. */
    static void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    /** Lets a running fade finish. */
    void finishFade()
    {
        // Slightly more than the 250 ms a fade lasts, so one tick reaches its end.
        now += 260.0;
        tick();
    }

    // A requestedScale of 0 means that no request is waiting. The assertion only leaves this
    // helper; the calling test goes on after a failure.
    void confirm()
    {
        tick (2);
        ASSERT_EQ (surface->requestedScale, 0) << "the host did not confirm the size";
    }

    std::vector<juce::String> rowNames() const
    {
        std::vector<juce::String> names;

        if (surface->menu != nullptr)
            for (auto& row : surface->menu->rows)
                names.push_back (row->getName());

        return names;
    }

    // Feeds an event into the host's window peer, so JUCE does its usual hit testing and modal
    // checks. With down false it is a release if the button was held, and otherwise a plain move.
    void mouse (juce::Component& target, bool down)
    {
        auto* peer = host->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto centre = target.getLocalBounds().getCentre();
        const auto position = host->getLocalPoint (&target, centre).toFloat();
        juce::Desktop::setMousePosition (target.localPointToGlobal (centre)); // JUCE reads the real pointer
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    // True only if the component and its children both take clicks; a menu that is fading out must
    // let them through.
    static bool intercepts (const juce::Component& c)
    {
        bool self = false, children = false;
        c.getInterceptsMouseClicks (self, children);
        return self && children;
    }

    // Calls onClick directly, so it also reaches a disabled or outdated row that a real click
    // might not. An unknown name does nothing. The loop may go on after the click because a pick
    // only starts the fade-out and leaves the rows alive.
    void pickRow (const juce::String& name)
    {
        for (auto& row : surface->menu->rows)
            if (row->getName() == name && row->onClick != nullptr)
                row->onClick();
    }
};
} // namespace

TEST_F (RescaleWindow, FollowingHostConfirmsAfterTwoTicksAndPersistsOnlyPicks)
{
    open (FakeHost::Mode::follow);
    EXPECT_EQ (surface->detectCurrentScale(), 100);

    tick();
    // The first matching tick records that the host can show a requested size, but the request
    // itself stays open until the second.
    EXPECT_TRUE (surface->confirmedOnce);
    EXPECT_EQ (surface->requestedScale, 100);
    tick();
    EXPECT_EQ (surface->requestedScale, 0);
    EXPECT_EQ (surface->shownScale, 100);
    EXPECT_EQ (surface->committedScale, 100);
    EXPECT_FALSE (settingsFileInHome().exists()) << "the opening request does not persist";

    ASSERT_TRUE (surface->fitsOnScreen (150)) << "the display is too small for this test";
    surface->resizeButton.onClick();
    EXPECT_EQ (surface->menuState, 1);
    pickRow ("150%");
    EXPECT_EQ (surface->menuState, 3);
    EXPECT_EQ (surface->requestedScale, 150);
    // 848 * 150 / 100 = 1272 and 640 * 150 / 100 = 960; the host follows within the click, before
    // any tick.
    EXPECT_EQ (host->getWidth(), 1272);
    EXPECT_EQ (host->getHeight(), 960);

    tick();
    EXPECT_FALSE (settingsFileInHome().exists()) << "one matching tick is not yet a confirmation";
    tick();
    EXPECT_EQ (surface->committedScale, 150);
    EXPECT_EQ (surface->shownScale, 150);

    juce::PropertiesFile stored (settingsFileInHome(), surface->makeSettingsOptions());
    EXPECT_EQ (stored.getValue ("percent"), "150");

    // A new editor opens at the stored scale.
    editor.reset();
    // SetUp does not run again, so the file written by the pick is still there for the new editor.
    open (FakeHost::Mode::follow);
    EXPECT_EQ (surface->committedScale, 150);
    EXPECT_EQ (editor->getWidth(), 1272);
}

TEST_F (RescaleWindow, RefusingHostIsGivenUpAfterTheTimeoutWithoutWriting)
{
    open (FakeHost::Mode::fixed);
    confirm();
    ASSERT_EQ (surface->shownScale, 100);

    ASSERT_TRUE (surface->fitsOnScreen (150)) << "the display is too small for this test";
    surface->showMenu();
    pickRow ("150%");
    EXPECT_EQ (editor->getWidth(), 1272);
    // The wrapper has already grown to 1272 while the window is still 848 wide; 0 stands for no
    // scale being shown in full.
    EXPECT_EQ (surface->detectCurrentScale(), 0) << "the host's window still cuts the editor at its old size";

    // Many ticks alone do not end the wait; it is the clock that counts. The request is still
    // alive at 1000 ms, and the next step brings it to 1600 ms, past the limit of 1500.
    now += 1000.0;
    tick (3);
    EXPECT_EQ (surface->requestedScale, 150) << "still waiting within 1500 ms";

    now += 600.0;
    tick();
    EXPECT_EQ (surface->requestedScale, 0);
    // Cleared together with the request, so that going back to 100 % is not stored as if the user
    // had picked it.
    EXPECT_FALSE (surface->persistRequested);
    EXPECT_EQ (surface->shownScale, 100);
    EXPECT_EQ (editor->getWidth(), 848) << "asks again for the size actually shown";
    EXPECT_EQ (surface->committedScale, 100);
    EXPECT_FALSE (settingsFileInHome().exists());

    // The pick left the menu fading out; the fade and the posted modal exit are finished so that
    // the next showMenu builds on a closed menu.
    finishFade();
    pump();
    surface->showMenu();
    for (auto& row : surface->menu->rows)
        EXPECT_EQ (row->ticked, row->getName() == "100%") << row->getName();
}

TEST_F (RescaleWindow, MeasuresTheWrapperAsItsParentShowsIt)
{
    struct Case { const char* name; float hostScale; int hostWidth, hostHeight; int expected; };
    // The parent's size is judged in the wrapper's own pixels. At host scale 2, 1695 / 2 = 847.5
    // is less than a pixel short and passes, while 1692 / 2 = 846 is two pixels short and gives 0.
    // A larger parent passes, since it still shows the whole editor.
    const Case cases[] = {
        { "exact", 1.0f, 848, 640, 100 },
        { "one pixel larger", 1.0f, 849, 641, 100 },
        { "one pixel smaller", 1.0f, 847, 639, 100 },
        { "larger: the whole editor shows", 1.0f, 900, 700, 100 },
        { "two pixels narrower", 1.0f, 846, 640, 0 },
        { "two pixels lower", 1.0f, 848, 638, 0 },
        { "scaled view", 2.0f, 1696, 1280, 100 },
        { "scaled view, one pixel off", 2.0f, 1698, 1282, 100 },
        { "scaled view, one pixel short", 2.0f, 1695, 1279, 100 },
        { "scaled view, cut off", 2.0f, 1692, 1280, 0 },
    };

    open (FakeHost::Mode::fixed);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The transform stands for a host that zooms its view. The fixed host does not react to
        // it, so the size set next stays as the case gives it.
        editor->setTransform (juce::AffineTransform::scale (c.hostScale));
        host->setSize (c.hostWidth, c.hostHeight);
        EXPECT_EQ (surface->detectCurrentScale(), c.expected);
    }

    editor->setTransform ({});
    host->setSize (848, 640);
    editor->setSize (849, 640); // the wrapper's own size must match exactly
    EXPECT_EQ (surface->detectCurrentScale(), 0);
}

TEST_F (RescaleWindow, AParentThatAlsoHoldsANoticeBarMeasuresTheWrapperAlone)
{
    open (FakeHost::Mode::belowNotice);
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, FakeHost::noticeHeight, 848, 640));
    ASSERT_EQ (host->getHeight(), FakeHost::noticeHeight + 640);
    // The host is 30 + 640 = 670 high, so comparing the wrapper with the whole window would find
    // the wrong height.
    EXPECT_EQ (surface->detectCurrentScale(), 100);
    confirm();
    EXPECT_EQ (surface->shownScale, 100);

    surface->showMenu();
    for (auto& row : surface->menu->rows)
        EXPECT_EQ (row->ticked, row->getName() == "100%") << row->getName();

    pickRow ("150%");
    EXPECT_EQ (host->getHeight(), FakeHost::noticeHeight + 960);
    confirm();
    EXPECT_EQ (surface->committedScale, 150);
    EXPECT_EQ (juce::PropertiesFile (settingsFileInHome(), surface->makeSettingsOptions()).getValue ("percent"), "150");

    // Twice the 1500 ms limit: a pick that was confirmed must not be given up or undone later.
    now += 3000.0;
    tick (3);
    EXPECT_EQ (editor->getWidth(), 1272) << "the pick stays";
    EXPECT_EQ (surface->shownScale, 150);
}

TEST_F (RescaleWindow, AStoredScaleTooLargeForTheScreenShrinksBelowANoticeBar)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // With a usable height of 1032 this gives 960 * 100 / 160 = 600. The content is then 900 high
    // at 150 %, within the 960 left, and 1200 high at 200 %, beyond it.
    const auto height = (area.getHeight() - 72) * 100 / 160; // 150 % fits, 200 % does not
    settingsFileInHome().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFileInHome().replaceWithText (validSettingsXml ("200")));

    open (FakeHost::Mode::belowNotice, 200, height);
    ASSERT_EQ (surface->requestedScale, 200) << "the opening request is made before the editor shows";
    // These ticks first settle 200 %, the size the host really shows, and only then is it found
    // too large and the next request made.
    tick (2);
    EXPECT_EQ (surface->requestedScale, 150) << "the shown 200 % does not fit";
    tick (2);
    EXPECT_EQ (surface->shownScale, 150);
    EXPECT_EQ (editor->getHeight(), height * 150 / 100);
    // Shrinking to fit is not a pick, so the stored 200 must survive it.
    EXPECT_EQ (juce::PropertiesFile (settingsFileInHome(), surface->makeSettingsOptions()).getValue ("percent"), "200")
        << "the preference stays for a larger screen";
}

TEST_F (RescaleWindow, OnlyTheStandalonesWindowIsMovedOntoItsDisplayWhenItGrows)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    for (const auto standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "Standalone" : "plug-in");
        open (FakeHost::Mode::belowNotice);
        // Set by hand, as the fake host is not the Standalone's real window.
        surface->keepsWindowOnScreen = standalone;
        confirm();

        // Near the display's bottom right corner, as a window centred at 100 % is for 150 %
        // on a smaller screen.
        const juce::Point<int> start (area.getRight() - 1000, area.getBottom() - 800);
        host->setTopLeftPosition (start);
        ASSERT_TRUE (surface->fitsOnScreen (150)) << "the display is too small for this test";
        surface->setScale (150, true);
        confirm();
        ASSERT_EQ (host->getWidth(), 1272);

        // Kept at its start point, the grown window would reach 1272 - 1000 = 272 px past the
        // right edge and 990 - 800 = 190 px past the bottom. It is moved just far enough to end
        // flush with both.
        if (standalone)
            EXPECT_EQ (host->getBounds(), juce::Rectangle<int> (area.getRight() - 1272, area.getBottom() - FakeHost::noticeHeight - 960,
                                                                1272, FakeHost::noticeHeight + 960));
        else
            EXPECT_EQ (host->getPosition(), start) << "a plug-in host places its own windows";

        editor.reset();
        host.reset();
    }
}

TEST_F (RescaleWindow, MenuFadesInAndOutAndCloses)
{
    open (FakeHost::Mode::follow);
    confirm();

    surface->resizeButton.onClick();
    auto* box = surface->menuBox.get();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isCurrentlyModal (false));
    // The timer runs every 16 ms during a fade and drops back to 200 ms once the menu is fully
    // open.
    EXPECT_EQ (surface->getTimerInterval(), 16);

    now += 125.0;
    tick();
    // JUCE keeps a component's alpha in eight bits, so exactly 0.5 cannot be expected.
    EXPECT_NEAR (box->getAlpha(), 0.5f, 0.01f);
    finishFade();
    EXPECT_EQ (surface->menuState, 2);
    EXPECT_FLOAT_EQ (box->getAlpha(), 1.0f);
    EXPECT_EQ (surface->getTimerInterval(), 200);

    struct Case { const char* name; std::function<void()> close; };
    // The lambdas look up menuBox when they are called, because a new box exists in each pass. The
    // last one ends the modal state from outside, as another modal component could, and the tick
    // lets the surface notice it.
    const Case closers[] = {
        { "escape", [&] { EXPECT_TRUE (surface->menuBox->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "click outside", [&] { surface->menuBox->inputAttemptWhenModal(); } },
        { "resize button", [&] { surface->resizeButton.onClick(); } },
        { "another modal component", [&] { surface->menuBox->exitModalState (0); tick(); } },
    };

    for (const auto& c : closers)
    {
        SCOPED_TRACE (c.name);

        // The first pass uses the menu already opened above; the later ones need a new one, since
        // each pass ends with the box destroyed.
        if (surface->menuState != 2)
        {
            surface->showMenu();
            finishFade();
        }

        ASSERT_EQ (surface->menuState, 2);
        EXPECT_FALSE (surface->menuBox->keyPressed (juce::KeyPress ('a', {}, 'a'))) << "other keys pass on";

        c.close();
        EXPECT_EQ (surface->menuState, 3);
        EXPECT_FALSE (surface->resizeButton.menuOpen);
        // Clicks pass through the box from the moment it starts to fade, so it does not block the
        // content for the rest of the 250 ms.
        EXPECT_FALSE (intercepts (*surface->menuBox));

        // Closing only posts the end of the modal state, so the message loop has to run before it
        // can be checked.
        pump();
        EXPECT_FALSE (surface->menuBox->isCurrentlyModal (false)) << "the posted call ends the modal state";
        finishFade();
        EXPECT_EQ (surface->menuState, 0);
        EXPECT_EQ (surface->menuBox, nullptr);
        EXPECT_EQ (surface->requestedScale, 0) << "closing picks nothing";
    }
}

TEST_F (RescaleWindow, ReopeningReusesRowsUntilTheOfferedStepsChange)
{
    // Content this small is 800 by 600 at 200 %, so that all four steps are offered at first.
    open (FakeHost::Mode::follow, 400, 300);
    confirm();

    surface->showMenu();
    finishFade();
    const auto firstRows = rowNames();
    auto* firstRow = surface->menu->rows.front().get();

    surface->closeMenu();
    surface->showMenu(); // reopened while fading out: the same rows fade back in
    EXPECT_EQ (surface->menuState, 1);
    EXPECT_EQ (surface->menu->rows.front().get(), firstRow);
    EXPECT_TRUE (intercepts (*surface->menuBox));
    // The exit posted by closeMenu arrives only now, after the menu was reopened; it must not end
    // the modal state of a box that is in use again.
    pump();
    EXPECT_TRUE (surface->menuBox->isCurrentlyModal (false)) << "a reopened box stays modal";

    // The host now scales the view so much that fewer steps fit: the rows are rebuilt.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The view is zoomed until 120 % would just fill the height available. With a usable height of
    // 1032 the factor is 960 / 360, about 2.67: 100 % takes 800 px and fits, 150 % takes 1200 px
    // and does not.
    const auto hostScale = (float) (area.getHeight() - 72) / (300.0f * 1.2f);
    editor->setTransform (juce::AffineTransform::scale (hostScale));
    host->follow();
    ASSERT_TRUE (surface->fitsOnScreen (100));
    ASSERT_FALSE (surface->fitsOnScreen (150));

    // A stale 150 % row is refused because the click checks the fit again.
    pickRow ("150%");
    EXPECT_EQ (surface->requestedScale, 0);
    // The refused click still closes the menu, as a successful pick would.
    EXPECT_EQ (surface->menuState, 3);

    finishFade();
    pump();
    surface->showMenu();
    EXPECT_EQ (rowNames(), (std::vector<juce::String> { "75%", "100%" }));
    EXPECT_EQ (firstRows.size(), 4u);
}

TEST_F (RescaleWindow, ScreenDecidesTheOfferedSteps)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    {
        // 100 % fits and 150 % does not.
        const auto height = (area.getHeight() - 72) * 100 / 125;
        // With a usable height of 1032 the content is 960 * 100 / 125 = 768 high, within the limit
        // of 960 at 100 % but 1152 high at 150 %.
        open (FakeHost::Mode::follow, 200, height);
        surface->showMenu();
        EXPECT_EQ (rowNames(), (std::vector<juce::String> { "75%", "100%" }));
        surface->destroyMenu();

        // 200 is a valid step, so it is lowered to the largest fitting one, 100, rather than
        // rejected as an unknown value.
        surface->setScale (200, true);
        EXPECT_EQ (surface->requestedScale, 100) << "the largest step that fits";
        editor.reset();
        host.reset();
    }

    {
        // Not even 75 % fits: one row, disabled.
        open (FakeHost::Mode::follow, 200, area.getHeight() * 2);
        // At 75 % the content is still one and a half times as high as the usable area. The menu
        // keeps its smallest row all the same, so it is never empty.
        surface->showMenu();
        ASSERT_EQ (rowNames(), (std::vector<juce::String> { "75%" }));
        EXPECT_FALSE (surface->menu->rows.front()->isEnabled());
        // No tick has run since open(), so the opening request is still waiting; the check
        // compares with it instead of expecting 0.
        const auto requestBefore = surface->requestedScale;
        pickRow ("75%");
        EXPECT_EQ (surface->menuState, 3);
        EXPECT_EQ (surface->requestedScale, requestBefore) << "a step that does not fit is never requested";
        EXPECT_FALSE (surface->persistRequested);
    }
}

TEST_F (RescaleWindow, ShownScaleThatStopsFittingIsReducedOnce)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto height = (area.getHeight() - 72) * 100 / 160; // 150 % fits, 200 % does not
    open (FakeHost::Mode::follow, 200, height);
    // Requested without storing, so that a settings file found at the end could only come from the
    // automatic reduction.
    surface->setScale (150, false);
    confirm();
    ASSERT_EQ (surface->shownScale, 150);

    // The view grows (as on a move to a smaller display): 150 % no longer fits, 100 % does.
    editor->setTransform (juce::AffineTransform::scale (1.25f));
    host->follow();
    // For content 600 high and a limit of 960, 150 % now takes 900 * 1.25 = 1125 px, while 100 %
    // takes 750 px.
    ASSERT_FALSE (surface->fitsOnScreen (150));
    // Opened only to show that the reduction also closes a menu whose rows no longer match the
    // screen.
    surface->showMenu();

    tick();
    // This latch keeps a host that does not follow from being asked to shrink on every tick.
    EXPECT_TRUE (surface->shrunkForScreen);
    EXPECT_EQ (surface->menuState, 3) << "the menu closes";
    EXPECT_EQ (surface->requestedScale, 100);

    tick (2);
    EXPECT_EQ (surface->shownScale, 100);
    EXPECT_FALSE (surface->shrunkForScreen) << "the latch opens once the shown scale fits";
    EXPECT_FALSE (settingsFileInHome().exists());
}

TEST_F (RescaleWindow, ButtonClicksDuringARequestOrAnotherModalAreIgnored)
{
    open (FakeHost::Mode::follow);
    // open() leaves its own request unconfirmed, which serves as the request in flight.
    ASSERT_NE (surface->requestedScale, 0);
    surface->resizeButton.onClick();
    EXPECT_EQ (surface->menuState, 0) << "a request is in flight";

    confirm();
    juce::Component other;
    other.enterModalState (false);
    surface->resizeButton.onClick();
    EXPECT_EQ (surface->menuState, 0) << "another component is modal";
    // Ended before the last click, which shows that the same button works again once nothing else
    // is modal.
    other.exitModalState (0);

    surface->resizeButton.onClick();
    EXPECT_EQ (surface->menuState, 1);
    surface->destroyMenu();
}

TEST_F (RescaleWindow, PressOnTheButtonWhileTheMenuIsOpenOnlyClosesIt)
{
    open (FakeHost::Mode::follow);
    confirm();
    surface->resizeButton.onClick();
    finishFade();
    ASSERT_EQ (surface->menuState, 2);

    // The box is modal, so JUCE reports this press to it as an input attempt from outside and does
    // not hand it to the button.
    mouse (surface->resizeButton, true);
    EXPECT_EQ (surface->menuState, 3) << "the press outside the modal box closes the menu";
    // The button opens the menu only for a press that began on it, which is what keeps the coming
    // release from reopening it.
    EXPECT_FALSE (surface->resizeButton.pressStarted);
    // Ends the modal state first, so that the release below can reach the button; with the box
    // still modal the check would prove little.
    pump();

    mouse (surface->resizeButton, false);
    pump();
    EXPECT_EQ (surface->menuState, 3) << "the following mouse-up does not reopen it";
    EXPECT_NE (surface->resizeButton.getState(), juce::Button::buttonDown) << "no press is left hanging";

    finishFade();
    EXPECT_EQ (surface->menuState, 0);

    // A press and release that both land on the button open the menu, and the highlight
    // stays while the menu is open, even when the mouse leaves.
    mouse (surface->resizeButton, true);
    mouse (surface->resizeButton, false);
    pump();
    EXPECT_EQ (surface->menuState, 1);
    // A move without a button held, which takes the pointer off the resize button to the middle of
    // the content.
    mouse (*surface->content, false);
    surface->resizeButton.updateHover();
    EXPECT_FLOAT_EQ (surface->resizeButton.hoverTo, 1.0f);

    surface->closeMenu();
    // hoverTo is the target of the glide and changes at once; hover itself follows over the next
    // 250 ms.
    EXPECT_FLOAT_EQ (surface->resizeButton.hoverTo, 0.0f);
    now += 250.0;
    surface->resizeButton.timerCallback();
    EXPECT_FLOAT_EQ (surface->resizeButton.hover, 0.0f);
    pump();
}

TEST_F (RescaleWindow, HiddenSurfaceDropsItsMenu)
{
    open (FakeHost::Mode::follow);
    confirm();
    surface->showMenu();
    ASSERT_NE (surface->menuBox, nullptr);

    host->setVisible (false);
    // Noticed on the timer, not on the visibility change itself. The menu goes without a fade, and
    // its modal state ends too, since an invisible modal box would keep blocking input elsewhere.
    tick();
    EXPECT_EQ (surface->menuBox, nullptr);
    EXPECT_EQ (surface->menuState, 0);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

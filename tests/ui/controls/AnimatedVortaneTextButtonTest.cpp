// The voice toggle: colour glides polled from the state, popup clicks that never toggle
// (real pointer and keys of the test display).

#include "tests/ui/OnEachDesktop.h"
#include "tests/ui/controls/ControlWindow.h"
#include "tests/ui/controls/PopupGestures.h"

#include "ui/controls/AnimatedVortaneTextButton.h"
#include "ui/controls/Palette.h"

namespace
{
// Checks the toggle's colour glide with a clock the tests move by hand, and its click rules with
// pointer input in a window. A silent change of toggle state is found by the next tick(), which
// starts a glide from the colours shown at that moment. So the tests tick once to start a glide
// and again, with the clock moved on, to advance or finish it. The popup test ignores colours and
// looks at clicks, toggle state and pressed state after each gesture.
const juce::Colour teal { 0xff64c6b1 };
const juce::Colour offFill { 0xff414042 };
const juce::Colour offText { 0xff717376 };

using Pair = AnimatedVortaneTextButton::StateColours;

struct ToggleFixture : ::testing::Test
{
    // Declared before the button: JUCE has to be running before a component is built and may shut
    // down only after it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::uint32 now = 1000;
    AnimatedVortaneTextButton button { "powerOne" };

    ToggleFixture() { button.clock = [this] { return now; }; }

    // Makes one tick see the whole jump in time; after (0) lets the button notice a change of
    // state while no time passes.
    void after (juce::uint32 ms) { now += ms; button.tick(); }
    Pair shown() const { return { button.currentFill, button.currentText }; }
};

using ToggleWindowFixture = uitest::OnEachDesktop<controls_test::RealPointerFixture>;
}

TEST_F (ToggleFixture, StartsAtItsStateColoursAndStaysOnTheTickerForItsWholeLife)
{
    EXPECT_EQ (shown(), (Pair { offFill, offText }));
    EXPECT_TRUE (ZavUiTicker::instance().contains (&button));

    after (16); // an idle tick changes nothing
    EXPECT_FALSE (button.animating);

    auto other = std::make_unique<AnimatedVortaneTextButton> ("x");
    // Kept only as an address to look up. An entry left behind by the destructor would make the
    // ticker call a deleted button.
    auto* raw = other.get();
    other.reset();
    EXPECT_FALSE (ZavUiTicker::instance().contains (raw));
}

TEST_F (ToggleFixture, AnOutsideToggleGlidesWithSmoothstepOverAQuarterSecond)
{
    button.setToggleState (true, juce::dontSendNotification);
    after (0);
    EXPECT_TRUE (button.animating);
    EXPECT_EQ (shown(), (Pair { offFill, offText }));

    after (125); // smoothstep is one half at half time
    // 125 of 250 ms is 0.5, and 0.5 * 0.5 * (3 - 2 * 0.5) is 0.5 again.
    EXPECT_EQ (button.currentFill, offFill.interpolatedWith (teal, 0.5f));
    EXPECT_EQ (button.currentText, offText.interpolatedWith (juce::Colours::white, 0.5f));

    after (125);
    EXPECT_EQ (shown(), (Pair { teal, juce::Colours::white }));
    EXPECT_FALSE (button.animating);
}

TEST_F (ToggleFixture, AChangeDuringAGlideStartsFromTheColoursReached)
{
    button.setToggleState (true, juce::dontSendNotification);
    after (0);
    // 100 of 250 ms is 0.4, so smoothstep has covered 0.4 * 0.4 * (3 - 0.8) = 0.352 of the way
    // when the state flips back.
    after (100);
    const auto reached = shown();

    button.setToggleState (false, juce::dontSendNotification);
    after (0);
    EXPECT_EQ (button.startFill, reached.fill);
    EXPECT_EQ (shown(), reached);
    // The way back takes a full 250 ms, not just the 100 ms already spent.
    after (250);
    EXPECT_EQ (shown(), (Pair { offFill, offText }));
}

TEST_F (ToggleFixture, NewStateColoursShowAtOnceAndNewHotColoursGlide)
{
    // The button is off, so its text takes the third colour and its fill the fourth; Pair lists
    // the fill first.
    button.setStateColours (juce::Colours::black, juce::Colours::red, juce::Colours::green, juce::Colours::blue);
    EXPECT_EQ (shown(), (Pair { juce::Colours::blue, juce::Colours::green }));
    EXPECT_FALSE (button.animating);

    // Held down, the button is hot: changing the hot pair glides to it.
    button.setState (juce::Button::buttonDown);
    after (0);
    after (250);
    EXPECT_EQ (shown(), (Pair { juce::Colours::white, Palette::background }));

    // Unlike a change of state, this setter starts the glide itself, so no after (0) is needed
    // before the 250 ms.
    button.setHotStateColours (juce::Colours::black, juce::Colours::red, juce::Colours::yellow, juce::Colours::orange);
    EXPECT_TRUE (button.animating);
    after (250);
    EXPECT_EQ (shown(), (Pair { juce::Colours::orange, juce::Colours::yellow }));
}

TEST (AnimatedVortaneTextButtonWindow, HoverClickAndLeaveGlideThroughTheFourPairs)
{
    // Comes before the JUCE initialiser, because the display must exist by the time JUCE connects
    // to it.
    if (! uitest::prepareDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    juce::ScopedJuceInitialiser_GUI juce;
    controls_test::ControlWindow w;
    juce::uint32 now = 1000;
    AnimatedVortaneTextButton button ("powerOne");
    button.clock = [&] { return now; };
    button.setClickingTogglesState (true);
    w.window.addAndMakeVisible (button);
    button.setBounds (20, 20, 60, 40);

    // The first tick notices the new state and starts the glide, the second finds 250 ms gone and
    // ends it. Moving the clock before a single tick would only start it.
    const auto settle = [&] { button.tick(); now += 250; button.tick(); return Pair { button.currentFill, button.currentText }; };
    const auto over = w.pointIn (button, { 30, 20 });

    w.mouse (over, 0);
    EXPECT_EQ (settle(), (Pair { juce::Colours::white, Palette::background })) << "hover, off";

    w.mouse (over, juce::ModifierKeys::leftButtonModifier, 20);
    w.mouse (over, 0, 20);
    ASSERT_TRUE (button.getToggleState());
    EXPECT_EQ (settle(), (Pair { juce::Colours::white, teal })) << "hover, on";

    w.mouse ({ 400.0f, 300.0f }, 0);
    EXPECT_EQ (settle(), (Pair { teal, juce::Colours::white })) << "away, on";
}

VORTANE_ON_EACH_DESKTOP (ToggleWindowFixture);

TEST_P (ToggleWindowFixture, PopupClicksNeverToggleHoweverThePointerMoves)
{
    AnimatedVortaneTextButton button ("powerOne");
    button.setClickingTogglesState (true);
    show (button, { 20, 20, 60, 40 });
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    for (auto withCallback : { false, true })
    {
        int popups = 0;
        button.onPopupClick = nullptr;

        if (withCallback)
            button.onPopupClick = [&] (const juce::MouseEvent&) { ++popups; };

        // Checked after each gesture: two toggles would cancel out.
        for (const auto& gesture : controls_test::popupGestures)
        {
            SCOPED_TRACE (juce::String (gesture.name) + (withCallback ? ", with onPopupClick" : ", without onPopupClick"));
            // The count runs on through all gestures of a pass, so each one is judged by what it
            // adds.
            const auto popupsBefore = popups;
            controls_test::makePopupGesture (input, button, gesture);

            EXPECT_EQ (clicks, 0);
            EXPECT_FALSE (button.getToggleState());
            EXPECT_NE (button.getState(), juce::Button::buttonDown) << "not left looking pressed";
            EXPECT_EQ (popups, popupsBefore + (withCallback ? 1 : 0));
        }
    }

    // An ordinary click, also one that moves a little, still toggles.
    input.click (button);
    EXPECT_TRUE (button.getToggleState());
    const auto centre = button.getScreenBounds().getCentre();
    // Two one-pixel steps, still inside the 60 pixel wide button, so the release switches off what
    // the click above switched on.
    input.drag (centre, centre + juce::Point<int> (2, 0));
    EXPECT_FALSE (button.getToggleState());
}

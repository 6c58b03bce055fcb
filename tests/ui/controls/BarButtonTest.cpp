// BarButton: the hover glide on the shared ticker, the popup-click rule and the styles.

#include "tests/ui/OnEachDesktop.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/controls/PopupGestures.h"

#include "ui/controls/BarButton.h"
#include "ui/controls/Palette.h"

namespace
{
// Covers the bar button's hover amount, its popup-click rule, its parameter echoes and its painted
// styles. The hover amount runs from 0 to 1, and the button is on the shared ticker only while a
// glide is under way; the glide tests move a fake clock and call tick() themselves. The window
// tests send real pointer input and read back clicks and flags, while the paint tests set the
// hover amount directly and compare single pixels, so they need neither clock nor window. In this
// fixture the JUCE initialiser comes first because the button depends on it.
struct GlideFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::uint32 now = 5000;
    BarButton button { "b", juce::Font (14.0f) };

    GlideFixture() { button.clock = [this] { return now; }; }

    void after (juce::uint32 ms) { now += ms; button.tick(); }
};

/** A toggling bar button in a real window. */
struct BarButtonWindowBase : controls_test::RealPointerFixture
{
    BarButton button { "b", juce::Font (14.0f) };

    // The base class has to run first, since it makes the window. Without one, w stays null and
    // the button is not shown.
    void SetUp() override
    {
        RealPointerFixture::SetUp();
        button.setClickingTogglesState (true);

        if (w != nullptr)
            show (button, { 10, 10, 120, 40 });
    }
};

// Calls paintButton() directly with both state flags false, so a hover look can only come from
// b.hover. The image starts out transparent, which makes alpha 0 mean that nothing was drawn
// there.
juce::Image render (BarButton& b)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    b.paintButton (g, false, false);
    return image;
}
}

TEST_F (GlideFixture, GlidesOverAQuarterSecondOnTheTickerThenLeavesIt)
{
    auto& ticker = ZavUiTicker::instance();
    EXPECT_FALSE (ticker.contains (&button));

    button.animateTo (1.0f);
    EXPECT_TRUE (button.animating);
    EXPECT_TRUE (ticker.contains (&button));

    after (125);
    EXPECT_NEAR (button.hover, 0.5f, 1.0e-5f);
    after (62);
    EXPECT_GT (button.hover, 0.5f);
    // 125 + 62 + 63 is exactly 250 ms: this tick lands on the target, ends the glide and takes the
    // button off the ticker.
    after (63);
    EXPECT_FLOAT_EQ (button.hover, 1.0f);
    EXPECT_FALSE (button.animating);
    EXPECT_FALSE (ticker.contains (&button));
}

TEST_F (GlideFixture, AReversalStartsFromTheAmountReached)
{
    button.animateTo (1.0f);
    after (100);
    const auto reached = button.hover;
    ASSERT_GT (reached, 0.0f);
    ASSERT_LT (reached, 1.0f);

    button.animateTo (0.0f);
    // Starting from 1 instead would make the hover jump when the pointer leaves halfway through a
    // glide.
    EXPECT_FLOAT_EQ (button.hoverStart, reached);
    after (250);
    EXPECT_FLOAT_EQ (button.hover, 0.0f);
}

TEST_F (GlideFixture, TargetsAreClampedAndTheDestructorLeavesTheTicker)
{
    auto other = std::make_unique<BarButton> ("o", juce::Font (12.0f));
    other->animateTo (7.0f);
    EXPECT_FLOAT_EQ (other->hoverTarget, 1.0f);
    auto* raw = other.get();
    // Destroyed in mid-glide, while still on the ticker, so the destructor itself has to take it
    // off.
    other.reset();
    EXPECT_FALSE (ZavUiTicker::instance().contains (raw));
}

TEST_F (GlideFixture, MenuHoverLockKeepsTheHoverAfterLeaving)
{
    button.hover = 1.0f;
    button.getProperties().set ("menuHoverLock", true);
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &button, &button, juce::Time(), {}, juce::Time(), 0, false);
    button.mouseExit (event);
    EXPECT_FALSE (button.animating);
    // 300 ms is longer than a whole glide, so a fade that had started in spite of the lock would
    // have finished by now.
    after (300);
    EXPECT_FLOAT_EQ (button.hover, 1.0f);

    button.getProperties().set ("menuHoverLock", false);
    // The same leave event again: with the lock off it starts the glide down to 0.
    button.mouseExit (event);
    after (300);
    EXPECT_FLOAT_EQ (button.hover, 0.0f);
}

TEST (BarButtonPopupClick, RightButtonOrCtrlIsAPopupClick)
{
    using MK = juce::ModifierKeys;
    struct Case { const char* name; int flags; bool popup; };
    const Case cases[] = {
        { "left",           MK::leftButtonModifier, false },
        { "right",          MK::rightButtonModifier, true },
        { "ctrl + left",    MK::ctrlModifier | MK::leftButtonModifier, true },
        { "shift + left",   MK::shiftModifier | MK::leftButtonModifier, false },
        { "alt + left",     MK::altModifier | MK::leftButtonModifier, false },
        { "middle",         MK::middleButtonModifier, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BarButton::isPopupClick (MK (c.flags)), c.popup) << c.name;
}

using BarButtonWindow = uitest::OnEachDesktop<BarButtonWindowBase>;
VORTANE_ON_EACH_DESKTOP (BarButtonWindow);

TEST_P (BarButtonWindow, APopupClickNeverClicksHoweverThePointerMoves)
{
    int clicks = 0;
    // One entry for each callback, so a single comparison checks both how often it ran and which
    // buttons or keys it saw.
    std::vector<bool> popupsHadCtrlOrRight;
    button.onClick = [&] { ++clicks; };

    for (auto withCallback : { false, true })
    {
        popupsHadCtrlOrRight.clear();
        button.onPopupClick = nullptr;

        if (withCallback)
            button.onPopupClick = [&] (const juce::MouseEvent& e)
            {
                popupsHadCtrlOrRight.push_back (e.mods.isRightButtonDown() || e.mods.isCtrlDown());
            };

        for (const auto& gesture : controls_test::popupGestures)
        {
            SCOPED_TRACE (juce::String (gesture.name) + (withCallback ? ", with onPopupClick" : ", without onPopupClick"));
            controls_test::makePopupGesture (input, button, gesture);

            EXPECT_EQ (clicks, 0);
            EXPECT_FALSE (button.getToggleState());
            // A flag left up would outlast its gesture; the ordinary click after the loop confirms
            // that the next press counts as a click again.
            EXPECT_FALSE (button.popupClickInProgress);
            EXPECT_NE (button.getState(), juce::Button::buttonDown) << "not left looking pressed";
        }

        if (withCallback)
        {
            // Equal only if each gesture made exactly one callback and each of those had Ctrl or
            // the right button down.
            EXPECT_EQ (popupsHadCtrlOrRight, std::vector<bool> (std::size (controls_test::popupGestures), true));
        }

        // The next ordinary press clicks.
        input.click (button);
        EXPECT_EQ (clicks, 1);
        clicks = 0;
        // The click switched the button on. It is switched off silently, so the next pass can
        // again expect it off and no click is counted.
        button.setToggleState (false, juce::dontSendNotification);
    }
}

TEST_P (BarButtonWindow, OnlyAClickOfItsOwnIsNoParameterEcho)
{
    button.boundToParameter = true;

    std::vector<bool> echoes;
    button.onClick = [&] { echoes.push_back (button.isParameterEcho()); };

    // The synchronous notification runs onClick inside this call, while no click of the button's
    // own is being handled: the first entry is true.
    button.setToggleState (true, juce::sendNotificationSync);   // as an attachment follows its parameter
    input.click (button);                                        // the pointer
    button.triggerClick();                                       // Return while focused, accessibility
    // triggerClick() only posts a message, so the click happens here. Without the pump its entry
    // would be missing or come after that of the drag.
    uitest::pumpMessages (20);
    const auto centre = button.getScreenBounds().getCentre();
    input.drag (centre, centre + juce::Point<int> (3, 0));       // a click that moves a little

    EXPECT_EQ (echoes, (std::vector<bool> { true, false, false, false }));
    EXPECT_FALSE (button.isHandlingOwnClick());

    button.boundToParameter = false;
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    EXPECT_FALSE (echoes.back()) << "an unbound button has no parameter to echo";
}

TEST (BarButtonPaint, StylesPickTheirColours)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Empty text keeps glyphs off the centre pixel (20, 10) that the checks read.
    BarButton button ("", juce::Font (12.0f));
    button.setSize (40, 20);
    button.setHoverOutline (false);

    EXPECT_EQ (render (button).getPixelAt (20, 10), Palette::buttonFill);

    button.setFilledStyle (true);
    button.setCustomHoverColour (Palette::accentMagenta);
    button.hover = 1.0f;
    EXPECT_EQ (render (button).getPixelAt (20, 10), Palette::accentMagenta);

    button.setFilledStyle (false);
    button.setToggleStyle (true);
    EXPECT_EQ (render (button).getPixelAt (20, 10), Palette::toggleFillHover);
    // The hover amount is still 1, so the plain toggle fill shows that a disabled button ignores
    // it.
    button.setEnabled (false);
    EXPECT_EQ (render (button).getPixelAt (20, 10), Palette::toggleFill);

    // Square corners: the body reaches the very corner pixel; rounded ones leave it empty.
    button.setEnabled (true);
    button.setToggleStyle (false);
    button.hover = 0.0f;
    EXPECT_EQ (render (button).getPixelAt (0, 0).getAlpha(), 0);
    button.setCornerRounding (12.0f, false, false, false, false);
    EXPECT_EQ (render (button).getPixelAt (0, 0), Palette::buttonFill);
    // The first flag rounds the top left corner and the second the top right: (0, 0) is now empty,
    // while (38, 1), one pixel in from the right edge, stays filled.
    button.setCornerRounding (12.0f, true, false, true, false);
    EXPECT_EQ (render (button).getPixelAt (38, 1), Palette::buttonFill);
    EXPECT_EQ (render (button).getPixelAt (0, 0).getAlpha(), 0);
}

TEST (BarButtonPaint, HoverOutlineOnlyInThePlainStyle)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BarButton button ("", juce::Font (12.0f));
    button.setSize (60, 30);
    button.hover = 1.0f;

    // Renders afresh on each call, so it follows the current style and hover; (30, 0) is the
    // middle of the top edge, where the outline runs.
    const auto edge = [&] { return render (button).getPixelAt (30, 0); };
    const auto plainEdge = edge();
    EXPECT_GT (plainEdge.getBrightness(), Palette::buttonFill.getBrightness());

    button.setFilledStyle (true);
    EXPECT_LT (edge().getBrightness(), plainEdge.getBrightness());

    button.setFilledStyle (false);
    // Nearly no hover: the outline must be fainter than at full hover, not switched on at full
    // strength by any value above 0.
    button.hover = 0.0005f;
    EXPECT_LT (edge().getBrightness(), plainEdge.getBrightness());
}

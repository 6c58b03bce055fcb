// InteractiveSlider: text and parse rules, drag maths with and without Shift, the readouts
// stepped by hand through the slider's clocks.

#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

#include "ui/controls/InteractiveSlider.h"

namespace
{
// Checks text conversion, drag maths and the readout states by calling the slider's methods
// directly, without a window and without pumping messages. Text tests set up a fresh slider per
// case from a SliderSetup. Drag tests feed in mouse events made here; each event gives its own
// position as the press point, so the travel has to come from positions the slider remembers
// itself. Readout tests add to that two hand-moved clocks and call the timer callback themselves,
// so each state is reached at an exact time.
juce::MouseEvent mouseEventFor (juce::Component& c, juce::Point<float> position, int flags)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (flags),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), position,
                             juce::Time::getCurrentTime(), 1, false);
}

constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// The setups below fill this by position, so a new field belongs at the end; one put in the middle
// would shift their values without an error as long as the types convert.
struct SliderSetup
{
    double minimum = 0.0, maximum = 1.0;
    const char* filter = nullptr;
    bool percent = false;
    bool percentProperty = false;
    int decimals = 2;
    bool wholeNumbers = false;

    // Sets properties but does not remove any, so it needs a fresh slider. Percent display can be
    // asked for in two ways, through the slider's field or through a property, and both have a
    // setup.
    void applyTo (InteractiveSlider& s) const
    {
        // No interval is given, so the slider does not snap values itself and any rounding seen in
        // the tests comes from the text rules.
        s.setRange (minimum, maximum);
        s.decimals = decimals;
        s.wholeNumbers = wholeNumbers;
        s.percentMode = percent;

        if (filter != nullptr)
            s.getProperties().set ("filterParam", filter);

        if (percentProperty)
            s.getProperties().set ("percentDisplay", true);
    }
};

// The filters are off at one end of their range: hpf and inputHpf at 0, lpf at 20001, one above
// its highest frequency. A plain setup is 0 to 1 with two decimals.
const SliderSetup plain, hpf { 0.0, 20000.0, "hpf" }, lpf { 10.0, 20001.0, "lpf" },
                  inputHpf { 0.0, 20000.0, "inputHpf" }, percentUnit { 0.0, 1.0, nullptr, true },
                  percentBipolar { -1.0, 1.0, nullptr, false, true }, percentWide { 0.0, 2.0, nullptr, true },
                  bipolar { -1.0, 1.0 }, whole { -10.0, 10.0, nullptr, false, false, 2, true },
                  threePlaces { -1.0, 1.0, nullptr, false, false, 3 }, noPlaces { 0.0, 10.0, nullptr, false, false, 0 };
}

TEST (InteractiveSliderText, ValuesToText)
{
    juce::ScopedJuceInitialiser_GUI juce;

    struct Case { const SliderSetup* setup; double value; const char* text; };
    // The pairs 9.49 and 9.5, and 20000.49 and 20000.5, lie on either side of the limits for OFF.
    // In percent, 0.257 times 100 is 25.7 and rounds to 26%, while 1.5 in the range up to 2 is not
    // multiplied and rounds to 2%.
    const Case cases[] = {
        { &hpf,            9.49,     "OFF" },
        { &hpf,            9.5,      "9.50" },
        { &inputHpf,       0.0,      "OFF" },
        { &lpf,            20000.49, "20000.49" },
        { &lpf,            20000.5,  "OFF" },
        { &percentUnit,    0.257,    "26%" },
        { &percentUnit,    1.7,      "100%" },   // clamped to the range first
        { &percentBipolar, -0.5,     "-50%" },
        { &percentWide,    1.5,      "2%" },     // a range beyond 1 has factor 1
        { &plain,          0.5,      "0.50" },
        { &bipolar,        -0.004,   "0.00" },   // never a negative zero
        { &whole,          -0.4,     "0" },
        { &whole,          2.5,      "3" },      // half away from zero
        { &whole,          -2.5,     "-3" },
        { &threePlaces,    -0.0004,  "0.000" },
        { &noPlaces,       0.5,      "0.5" },    // no places: the general form
        { &noPlaces,       12.0,     "12" },
    };

    for (const auto& c : cases)
    {
        // A reused slider would carry the filter or percent property of one case into the next.
        InteractiveSlider slider;
        c.setup->applyTo (slider);
        EXPECT_EQ (slider.getTextFromValue (c.value), juce::String (c.text)) << c.value;
    }
}

// At 20001 the formatter alone would give "20.0 kHz", so OFF shows that the filter end is decided
// before it is asked. Elsewhere it replaces the built-in text: 1500 / 1000 gives "1.5 kHz".
TEST (InteractiveSliderText, CreatorFormatterRunsAfterTheFilterEnds)
{
    juce::ScopedJuceInitialiser_GUI juce;
    InteractiveSlider slider;
    lpf.applyTo (slider);
    slider.textFromValue = [] (double v) { return juce::String (v / 1000.0, 1) + " kHz"; };
    EXPECT_EQ (slider.getTextFromValue (1500.0), "1.5 kHz");
    EXPECT_EQ (slider.getTextFromValue (20001.0), "OFF");
}

TEST (InteractiveSliderText, TypedTextToValues)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Text that is no number has to return this, the value the slider already has.
    const auto current = 0.5;
    // About 1.1e999, far beyond what a double can hold, so it counts as no number.
    const auto longDigits = juce::String::repeatedString ("1", 1000);
    const auto longGarbage = juce::String::repeatedString ("x9", 500);

    struct Case { const SliderSetup* setup; juce::String text; double expected; };
    // Size decides between clamping and refusing. 1e308 still fits a double and is clamped to 1.0,
    // but 1e400 does not fit and leaves the value. Likewise 1e-300 rounds to 0, while 1e-320,
    // below the normal range of a double, and 1e-400 are refused. Filters take whole numbers, so
    // 440.4 becomes 440, and percent rounds to whole percent first: 26.5 becomes 27, then 0.27.
    const Case cases[] = {
        // Filter ends: "off" in any case, typed numbers beyond the ends, not clamped to the range.
        { &lpf,            " Off ",      20001.0 },
        { &hpf,            "OFF",        0.0 },
        { &plain,          "off",        current },
        { &hpf,            "9.7",        0.0 },
        { &hpf,            "25000",      20000.0 },
        { &hpf,            "440.4",      440.0 },
        { &lpf,            "25000",      20001.0 },
        { &lpf,            "5",          10.0 },
        // Percent.
        { &percentUnit,    "26",         0.26 },
        { &percentUnit,    "26 %",       0.26 },
        { &percentUnit,    "26.5",       0.27 },
        { &percentUnit,    "150",        1.0 },
        { &percentBipolar, "-50%",       -0.5 },
        // Plain numbers at the set precision, clamped to the range.
        { &bipolar,        "0.123",      0.12 },
        { &bipolar,        " -0.756 ",   -0.76 },
        { &bipolar,        "1e308",      1.0 },
        { &bipolar,        "-1e308",     -1.0 },
        { &bipolar,        "1e-300",     0.0 },
        { &bipolar,        "+.5",        0.5 },
        { &bipolar,        "5e-1",       0.5 },
        { &whole,          "3.5",        4.0 },
        // No number: the value stays.
        { &bipolar,        "",           current },
        { &bipolar,        "   ",        current },
        { &bipolar,        "5abc",       current },
        { &bipolar,        "abc",        current },
        { &bipolar,        "0,25",       current },
        { &bipolar,        "nan",        current },
        { &bipolar,        "-inf",       current },
        { &bipolar,        "infinity",   current },
        { &bipolar,        "1e400",      current },
        { &bipolar,        "1e-400",     current },
        { &bipolar,        "1e-320",     current },
        { &bipolar,        "1e",         current },
        { &bipolar,        ".",          current },
        { &bipolar,        "0x10",       current },
        { &bipolar,        longDigits,   current },
        { &bipolar,        longGarbage,  current },
        { &percentUnit,    "%",          current },
    };

    for (const auto& c : cases)
    {
        InteractiveSlider slider;
        c.setup->applyTo (slider);
        slider.setValue (current, juce::dontSendNotification);
        const auto v = slider.getValueFromText (c.text);
        // The tolerance covers the last bits of decimal rounding and is far smaller than one step
        // at any precision used here. The text is cut to 40 characters because two of the cases
        // are 1000 long.
        EXPECT_NEAR (v, c.expected, 1.0e-12) << "\"" << c.text.substring (0, 40) << "\"";
        EXPECT_TRUE (std::isfinite (v));
    }
}

// Each text rounds to zero from below, for example -0.001 at two places or -0.3 as a whole
// percent. The slider starts at 0.5, so a refused text could not pass for a zero.
TEST (InteractiveSliderText, NegativeZeroIsTypedAsZero)
{
    juce::ScopedJuceInitialiser_GUI juce;

    struct Case { const SliderSetup* setup; const char* text; };
    const Case cases[] = { { &bipolar, "-0" }, { &bipolar, "-0.001" }, { &whole, "-0.4" },
                           { &percentBipolar, "-0%" }, { &percentBipolar, "-0.3" } };

    for (const auto& [setup, text] : cases)
    {
        InteractiveSlider slider;
        setup->applyTo (slider);
        slider.setValue (0.5, juce::dontSendNotification);

        {
            const auto v = slider.getValueFromText (text);
            EXPECT_EQ (v, 0.0) << text;
            // The comparison above cannot see the sign, since -0.0 equals 0.0.
            EXPECT_FALSE (std::signbit (v)) << text;
        }
    }
}

// A finite result beyond the range is clamped, 7.0 to 1.0, but an infinite one is refused like NaN
// and leaves 0.25 instead of going to an end of the range.
TEST (InteractiveSliderText, CreatorParserResultsAreCheckedAndClamped)
{
    juce::ScopedJuceInitialiser_GUI juce;
    InteractiveSlider slider;
    bipolar.applyTo (slider);
    slider.setValue (0.25, juce::dontSendNotification);

    struct Case { double parsed; double expected; };
    const Case cases[] = {
        { 0.3, 0.3 }, { 7.0, 1.0 }, { std::nan (""), 0.25 }, { HUGE_VAL, 0.25 }, { -HUGE_VAL, 0.25 },
    };

    for (const auto& c : cases)
    {
        // Set again in each turn because it refers to that turn's case.
        slider.valueFromText = [&] (const juce::String&) { return c.parsed; };
        EXPECT_EQ (slider.getValueFromText ("x"), c.expected) << c.parsed;
    }
}

// Under a German locale the C library reads a comma as the decimal sign. Parsing that followed the
// locale would stop "0.25" at the point and accept "0,25", the reverse of what is expected here.
TEST (InteractiveSliderText, NumbersReadTheSameUnderACommaLocale)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const char* german = nullptr;

    // The same locale goes by different names on different systems; setlocale returns null for a
    // name that is not installed and leaves the locale as it was.
    for (auto name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE" })
        if (std::setlocale (LC_ALL, name) != nullptr)
        {
            german = name;
            break;
        }

    if (german == nullptr)
        GTEST_SKIP() << "no German locale installed";

    InteractiveSlider slider;
    bipolar.applyTo (slider);
    slider.setValue (0.5, juce::dontSendNotification);
    const auto point = slider.getValueFromText ("0.25");
    const auto comma = slider.getValueFromText ("0,25");
    const auto text = slider.getTextFromValue (-0.25);
    // The locale belongs to the whole process, so the results are gathered first and it is put
    // back before they are checked. Otherwise it would carry over into later tests.
    std::setlocale (LC_ALL, "C");

    EXPECT_EQ (point, 0.25);
    EXPECT_EQ (comma, 0.5);
    EXPECT_EQ (text, "-0.25");
}

//==============================================================================
namespace
{
struct DragFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    InteractiveSlider slider;

    // Not the SetUp that the test framework calls: the tests call this one themselves, and again
    // for each case, to return the slider to 0.5.
    void setUp (juce::Slider::SliderStyle style, float scale = 1.0f)
    {
        slider.setSliderStyle (style);
        slider.setSliderSnapsToMousePosition (false);
        slider.setRange (0.0, 1.0);
        // The size does not enter the drag maths: the slider is 300 px wide, yet a coarse drag
        // needs 500 px for the whole range.
        slider.setBounds (0, 0, 300, 300);
        slider.dragScale = scale;
        slider.setValue (0.5, juce::dontSendNotification);
    }

    void press (juce::Point<float> p, int mods = 0)  { slider.mouseDown (mouseEventFor (slider, p, left | mods)); }
    void drag (juce::Point<float> p, int mods = 0)   { slider.mouseDrag (mouseEventFor (slider, p, left | mods)); }
    // The left button is left out, since it is already up when a release is reported.
    void release (juce::Point<float> p, int mods = 0) { slider.mouseUp (mouseEventFor (slider, p, mods)); }
};
}

TEST_F (DragFixture, TravelForTheWholeRangeWithAndWithoutShift)
{
    struct Case { juce::Slider::SliderStyle style; float scale; int mods; juce::Point<float> delta; double expected; const char* name; };
    // The change is the travel divided by the length for the whole range, which is 500 px times
    // the scale, and 8 times that with Shift. For the knob, 30 right and 20 up make 50, and 50 /
    // 250 adds 0.2. With Shift, -50 / 2000 takes away 0.025.
    const Case cases[] = {
        { juce::Slider::LinearHorizontal,             1.0f, 0,     { 50, 0 },    0.6,    "500 px for the range" },
        { juce::Slider::LinearHorizontal,             1.0f, shift, { 50, 0 },    0.5125, "Shift: 4000 px" },
        { juce::Slider::LinearHorizontal,             0.5f, 0,     { 50, 0 },    0.7,    "the editor's scale: 250 px" },
        { juce::Slider::LinearHorizontal,             0.5f, shift, { 50, 0 },    0.525,  "the editor's scale with Shift: 2000 px" },
        { juce::Slider::LinearVertical,               1.0f, 0,     { 0, -50 },   0.6,    "vertical: up raises" },
        { juce::Slider::RotaryHorizontalVerticalDrag, 0.5f, 0,     { 30, -20 },  0.7,    "knob: right and up both count" },
        { juce::Slider::RotaryHorizontalVerticalDrag, 0.5f, shift, { -30, 20 },  0.475,  "knob with Shift: 8 times less" },
    };

    for (const auto& c : cases)
    {
        setUp (c.style, c.scale);
        const juce::Point<float> start (150, 150);
        press (start, c.mods);
        drag (start + c.delta, c.mods);
        EXPECT_NEAR (slider.getValue(), c.expected, 1.0e-9) << c.name;
        release (start + c.delta, c.mods);
    }
}

// Each change of Shift starts a new stretch from the current value. Counting all 90 px from the
// press at the fine rate would give 0.5225, a jump back from 0.6.
TEST_F (DragFixture, ShiftDuringADragContinuesFromTheCurrentValue)
{
    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearVertical, juce::Slider::RotaryHorizontalVerticalDrag })
    {
        SCOPED_TRACE (style);
        setUp (style);
        const auto vertical = style == juce::Slider::LinearVertical;
        // Positive travel raises the value in each style; the vertical one subtracts it because y
        // grows downwards.
        const auto at = [&] (float travel) { return vertical ? juce::Point<float> (150, 150 - travel) : juce::Point<float> (150 + travel, 150); };

        press (at (0));
        drag (at (50));
        EXPECT_NEAR (slider.getValue(), 0.6, 1.0e-9);

        drag (at (50), shift); // pressing Shift alone moves nothing
        EXPECT_NEAR (slider.getValue(), 0.6, 1.0e-9);
        // 40 px at 4000 px for the range add 0.01 to the 0.6 reached before.
        drag (at (90), shift);
        EXPECT_NEAR (slider.getValue(), 0.61, 1.0e-9);

        drag (at (100)); // Shift released: coarse again from here
        // The 10 px since the last event count as coarse, 10 / 500 = 0.02, although Shift was down
        // when they began.
        EXPECT_NEAR (slider.getValue(), 0.63, 1.0e-9);
        drag (at (-100));
        // 200 px back at the coarse rate take away 0.4.
        EXPECT_NEAR (slider.getValue(), 0.23, 1.0e-9);
        release (at (-100));

        press (at (0)); // the next press starts afresh
        drag (at (10));
        EXPECT_NEAR (slider.getValue(), 0.25, 1.0e-9);
        release (at (10));
    }
}

// Both callbacks see mouseHeld as 0, so onMouseDown runs before the flag is set and onMouseUp
// after it is cleared.
TEST_F (DragFixture, PressAndReleaseCallbacksAndDisabledDrags)
{
    setUp (juce::Slider::LinearHorizontal);
    std::vector<juce::String> calls;
    slider.onMouseDown = [&] { calls.push_back ("down " + juce::String ((int) slider.mouseHeld)); };
    slider.onMouseUp = [&] { calls.push_back ("up " + juce::String ((int) slider.mouseHeld)); };

    juce::Component parent;
    parent.addAndMakeVisible (slider);
    press ({ 100, 10 });
    // Disabling the parent disables the slider too. The drag of 100 px would otherwise add 0.2.
    parent.setEnabled (false);
    drag ({ 200, 10 });
    EXPECT_EQ (slider.getValue(), 0.5);
    parent.setEnabled (true);
    release ({ 200, 10 });

    EXPECT_EQ (calls, (std::vector<juce::String> { "down 0", "up 0" }));
}

//==============================================================================
namespace
{
// Puts the readout under two clocks moved by hand. As no messages are pumped, the slider's real
// timer does not fire in between, and a state changes just when after() or a mouse event makes it.
struct ReadoutFixture : DragFixture
{
    // The two clocks start 40000 ms apart, so a time taken from one and compared with the other
    // would be far out.
    juce::uint32 now = 10000;
    juce::int64 wall = 50000;
    juce::Label caption { {}, "depth" };

    ReadoutFixture()
    {
        setUp (juce::Slider::LinearHorizontal);
        slider.clock = [this] { return now; };
        slider.wallClock = [this] { return wall; };
    }

    // Call this before the first press. Without it the slider shows its value in the overlay
    // instead.
    void useCaption()
    {
        slider.valueLabel = &caption;
        slider.restingText = caption.getText();
        slider.overlayEnabled = false;
    }

    // Moves both clocks together and then makes one timer call, however long the step. A phase
    // that ends in that call is followed by the next one, which needs another step to get on.
    void after (juce::uint32 ms) { now += ms; wall += ms; slider.timerCallback(); }
    int state() const { return slider.readoutState; }
};
}

// The full course: the resting text fades out in 100 ms, the value fades in over 50, stays while
// held and for 2500 after the release, fades out in 100, and the resting text comes back in 50.
// The text is swapped while the caption is at alpha 0, so neither swap can be seen.
TEST_F (ReadoutFixture, CaptionTradesItsTextForTheValueWhileTouched)
{
    useCaption();
    press ({ 100, 10 });
    EXPECT_EQ (state(), InteractiveSlider::restFadeOut);
    EXPECT_EQ (caption.getText(), "depth");
    EXPECT_TRUE (slider.isTimerRunning());

    after (50);
    EXPECT_NEAR (caption.getAlpha(), 0.5f, 0.01f); // a component keeps its alpha in 8 bits
    after (50);
    EXPECT_EQ (state(), InteractiveSlider::valueFadeIn);
    EXPECT_EQ (caption.getText(), "0.50");

    // 50 px make the value 0.6, but the caption is at alpha 0 at this moment and keeps its text.
    // The drag to 200, once it is half visible, shows 0.70.
    drag ({ 150, 10 });
    EXPECT_EQ (caption.getText(), "0.50") << "faded out: the label still waits";
    after (25);
    EXPECT_FLOAT_EQ (slider.valueAlpha, 0.5f);
    drag ({ 200, 10 });
    EXPECT_EQ (caption.getText(), "0.70") << "showing: the label follows the value";

    after (25);
    EXPECT_EQ (state(), InteractiveSlider::waitForRelease);
    after (5000);
    EXPECT_EQ (state(), InteractiveSlider::waitForRelease) << "held: the value stays";

    release ({ 200, 10 });
    EXPECT_EQ (state(), InteractiveSlider::valueHold);
    after (2499);
    EXPECT_EQ (state(), InteractiveSlider::valueHold);
    after (1);
    EXPECT_EQ (state(), InteractiveSlider::valueFadeOut);
    after (100);
    EXPECT_EQ (state(), InteractiveSlider::restFadeIn);
    EXPECT_EQ (caption.getText(), "depth");
    EXPECT_FLOAT_EQ (caption.getAlpha(), 0.0f);
    after (50);
    EXPECT_EQ (state(), InteractiveSlider::idle);
    EXPECT_FLOAT_EQ (caption.getAlpha(), 1.0f);
    EXPECT_FALSE (slider.isTimerRunning());
}

TEST_F (ReadoutFixture, ASecondPressDuringTheHoldOnlyProlongsIt)
{
    useCaption();
    press ({ 100, 10 });
    release ({ 100, 10 });
    // The button is already up, but the fades still run their course: 100 ms for the resting text,
    // 50 for the value. The next call then finds nothing held and starts the hold.
    after (100);
    after (50);
    after (1);
    ASSERT_EQ (state(), InteractiveSlider::valueHold);
    after (2000);

    press ({ 100, 10 });
    EXPECT_EQ (state(), InteractiveSlider::valueHold);
    EXPECT_EQ (caption.getText(), "0.50") << "the resting text does not flash";
    release ({ 100, 10 });
    // 4000 ms after the hold first began it still lasts, as it counts from the second press; 500
    // ms more complete its 2500.
    after (2000);
    EXPECT_EQ (state(), InteractiveSlider::valueHold) << "the hold restarted at the press";
    after (500);
    EXPECT_EQ (state(), InteractiveSlider::valueFadeOut);
}

// The slider is still a horizontal one here; the overlay form comes from leaving out useCaption.
// The value appears at once, with no timer running while the button is held.
TEST_F (ReadoutFixture, KnobOverlayShowsHoldsAndFades)
{
    press ({ 100, 10 });
    EXPECT_FLOAT_EQ (slider.valueAlpha, 1.0f);
    EXPECT_FALSE (slider.isTimerRunning());

    release ({ 100, 10 });
    EXPECT_EQ (slider.getTimerInterval(), 2500);
    // The first timer call after the hold just starts the fade and switches to short intervals, so
    // the alpha is still 1.
    after (2500);
    EXPECT_TRUE (slider.overlayFading);
    EXPECT_EQ (slider.getTimerInterval(), 33);
    EXPECT_FLOAT_EQ (slider.valueAlpha, 1.0f);

    // The fade lasts 500 ms, so half of it leaves an alpha of 0.5.
    after (250);
    EXPECT_FLOAT_EQ (slider.valueAlpha, 0.5f);
    after (250);
    EXPECT_FLOAT_EQ (slider.valueAlpha, 0.0f);
    EXPECT_FALSE (slider.isTimerRunning());
}

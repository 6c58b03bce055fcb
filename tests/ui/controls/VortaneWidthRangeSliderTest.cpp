// The band control over the processor's real "hpf" and "lpf" parameters: scale, picking,
// thumb limits, gestures, the popup readout and changes arriving from other threads.

#include <thread>

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/VortaneWidthRangeSlider.h"

namespace
{
// Builds an event without moving a real pointer. The height of 30 is the middle of the 60 px
// control, so tests vary only x.
juce::MouseEvent eventAt (juce::Component& c, float x, int mods = juce::ModifierKeys::leftButtonModifier)
{
    const juce::Point<float> p (x, 30.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), p,
                             juce::Time::getCurrentTime(), 1, false);
}

// Counts gestures and ignores values, because setBand() writes parameters without opening a
// gesture and must not disturb the counts.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    int begins = 0, ends = 0;
};

struct RangeFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor;
    juce::RangedAudioParameter& hpf = *processor.parameters.getParameter ("hpf");
    juce::RangedAudioParameter& lpf = *processor.parameters.getParameter ("lpf");
    // Comes after the processor because it uses the processor's parameters, and so is destroyed
    // before them.
    VortaneWidthRangeSlider slider { processor.parameters, "hpf", "lpf" };
    GestureCounter lowGestures, highGestures;

    RangeFixture()
    {
        slider.setSize (448, 60); // the track runs from x = 24 to 424 without thumb images
        hpf.addListener (&lowGestures);
        lpf.addListener (&highGestures);
    }

    ~RangeFixture() override
    {
        // The counters are destroyed before the processor, so its parameters must drop them here.
        hpf.removeListener (&lowGestures);
        lpf.removeListener (&highGestures);
    }

    void setBand (float low, float high)
    {
        hpf.setValueNotifyingHost (hpf.convertTo0to1 (low));
        lpf.setValueNotifyingHost (lpf.convertTo0to1 (high));
        // Copies the new values into the slider at once. Otherwise it would go on showing the old
        // band until the message loop ran.
        slider.syncFromParameters();
    }

    float low() const  { return hpf.convertFrom0to1 (hpf.getValue()); }
    float high() const { return lpf.convertFrom0to1 (lpf.getValue()); }

    // A whole drag as one jump: press, a single move, then release with no buttons held. Tests
    // rely on the slider handling large moves, including ones that end outside its bounds.
    void dragBy (float startX, float dx, int mods = juce::ModifierKeys::leftButtonModifier)
    {
        slider.mouseDown (eventAt (slider, startX, mods));
        slider.mouseDrag (eventAt (slider, startX + dx, mods));
        slider.mouseUp (eventAt (slider, startX + dx, 0));
    }

    float xOf (float hz) const { return (float) slider.thumbX (hz); }
};
}

TEST (WidthRangeScale, TwoLogarithmicHalvesAndTheirText)
{
    struct Point { float hz, p; };
    // 2 kHz sits at the middle, with 10 Hz to 2 kHz below it and 2 to 20 kHz above. For 200 Hz,
    // log(20) / log(200) is 0.5654 of the lower half, so 0.2827 of the whole.
    for (auto [hz, p] : { Point { 10.0f, 0.0f }, Point { 2000.0f, 0.5f }, Point { 20000.0f, 1.0f },
                          Point { 5.0f, 0.0f }, Point { 90000.0f, 1.0f }, Point { 200.0f, 0.282706f } })
    {
        EXPECT_NEAR (VortaneWidthRangeSlider::frequencyToProportion (hz), p, 1.0e-4f) << hz;
        // The way back returns the clamped frequency, so 5 Hz comes back as 10 Hz and 90 kHz as 20
        // kHz.
        EXPECT_NEAR (VortaneWidthRangeSlider::proportionToFrequency (VortaneWidthRangeSlider::frequencyToProportion (hz)),
                     juce::jlimit (10.0f, 20000.0f, hz), juce::jlimit (10.0f, 20000.0f, hz) * 1.0e-4f) << hz;
    }

    struct Text { float hz; const char* text; };
    // The unit is chosen before rounding, which is why 999.5 gives 1000Hz and not 1kHz. Exact
    // halves round to the even number, so 998.5 becomes 998.
    for (auto [hz, text] : { Text { 1500.0f, "1.5kHz" }, Text { 20000.0f, "20kHz" }, Text { 1000.0f, "1kHz" },
                             Text { 1234.5f, "1.23kHz" }, Text { 200.0f, "200Hz" }, Text { 999.5f, "1000Hz" },
                             Text { 998.5f, "998Hz" }, Text { 10.0f, "10Hz" } })
        EXPECT_EQ (VortaneWidthRangeSlider::formatFrequency (hz), juce::String (text)) << hz;
}

TEST_F (RangeFixture, DefaultsOpenTheBandAndAltClickRestoresThem)
{
    EXPECT_EQ (slider.getRangeText(), "10Hz to 20kHz");

    setBand (300.0f, 4000.0f);
    EXPECT_EQ (slider.getRangeText(), "300Hz to 4kHz");

    // The press is far from a deliberate thumb pick, yet both ends reset: the Alt key decides, not
    // the position.
    slider.mouseDown (eventAt (slider, 300.0f, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    slider.mouseUp (eventAt (slider, 300.0f, 0));
    EXPECT_EQ (slider.getRangeText(), "10Hz to 20kHz");
    EXPECT_EQ (hpf.getValue(), hpf.getDefaultValue());
    EXPECT_EQ (lpf.getValue(), lpf.getDefaultValue());
    EXPECT_EQ (slider.dragMode, 0);
    // Each parameter gets one complete gesture for the reset. The earlier setBand() adds none.
    EXPECT_EQ (lowGestures.begins, 1);
    EXPECT_EQ (lowGestures.ends, 1);
    EXPECT_EQ (highGestures.begins, 1);
    EXPECT_EQ (highGestures.ends, 1);
}

TEST_F (RangeFixture, ThePressPicksTheNearThumbOrBoth)
{
    setBand (100.0f, 1000.0f);
    const auto xl = xOf (100.0f), xh = xOf (1000.0f);
    // The middle must lie more than 30 px from either thumb to count as far from both. Here the
    // thumbs are about 87 px apart, so it is about 43 px from each.
    ASSERT_GT (xh - xl, 60.0f);

    struct Case { float x; int mode; const char* name; };
    const Case cases[] = {
        { xl + 10.0f,        1, "10 px from the low thumb" },
        { xh - 10.0f,        2, "10 px from the high thumb" },
        { (xl + xh) / 2.0f,  3, "between, far from both" },
        { xl - 30.0f,        1, "left of the band" },
        { xh + 30.0f,        2, "right of the band" },
    };

    for (const auto& c : cases)
    {
        slider.mouseDown (eventAt (slider, c.x));
        EXPECT_EQ (slider.dragMode, c.mode) << c.name;
        EXPECT_TRUE (slider.dragging) << c.name;
        slider.mouseUp (eventAt (slider, c.x, 0));
        EXPECT_EQ (slider.dragMode, 0) << c.name;
    }

    // One gesture per dragged parameter and press; the press itself moves nothing.
    EXPECT_EQ (lowGestures.begins, 3);
    // The low end is held in the first, third and fourth cases and the high end in the second,
    // third and fifth, which makes three gestures each.
    EXPECT_EQ (lowGestures.ends, 3);
    EXPECT_EQ (highGestures.begins, 3);
    EXPECT_EQ (highGestures.ends, 3);
    // Some presses land 30 px from their thumb. The thumb must not jump to the pointer, as only
    // movement after the press counts.
    EXPECT_NEAR (low(), 100.0f, 0.5f);
    EXPECT_NEAR (high(), 1000.0f, 0.5f);
}

TEST_F (RangeFixture, ThumbsStopAtTheMinimumGap)
{
    struct Case { float low, high; int thumb; float dx; float expectLow, expectHigh; const char* name; };
    // The larger of two gaps applies, 20 Hz or a ratio of 1.1. Below 1000 Hz the ratio gives 909
    // Hz, well under 980. Below 200 Hz it would allow 181.8, so the 20 Hz rule stops the thumb at
    // 180.
    const Case cases[] = {
        { 100.0f,  1000.0f,  1, 600.0f,  909.0f, 1000.0f, "low up: stops 10 % below the high end" },
        { 100.0f,  200.0f,   1, 600.0f,  180.0f, 200.0f,  "low up: stops 20 Hz below a low high end" },
        { 100.0f,  1000.0f,  2, -600.0f, 100.0f, 120.0f,  "high down: stops 20 Hz above" },
        { 5000.0f, 15000.0f, 2, -800.0f, 5000.0f, 5500.0f, "high down: stops 10 % above" },
        { 100.0f,  1000.0f,  1, -600.0f, 10.0f,  1000.0f, "low down to the bottom of the scale" },
        { 100.0f,  1000.0f,  2, 900.0f,  100.0f, 20000.0f, "high up to the top of the scale" },
    };

    for (const auto& c : cases)
    {
        setBand (c.low, c.high);
        // The travel is far longer than needed, so the limit sets the end position and not the
        // distance dragged.
        dragBy (xOf (c.thumb == 1 ? c.low : c.high), c.dx);
        EXPECT_NEAR (low(), c.expectLow, 1.0f) << c.name;
        EXPECT_NEAR (high(), c.expectHigh, 1.0f) << c.name;
    }
}

TEST_F (RangeFixture, DraggingBothKeepsTheirDistanceOnTheScale)
{
    setBand (100.0f, 1000.0f);
    const auto middle = (xOf (100.0f) + xOf (1000.0f)) / 2.0f;

    // A full track width of travel moves the band by half the scale: 100 Hz .. 1 kHz up a
    // quarter of the scale lands a quarter-scale higher at both ends.
    dragBy (middle, 200.0f);
    const auto quarterUp = [] (float hz)
    {
        return VortaneWidthRangeSlider::proportionToFrequency (VortaneWidthRangeSlider::frequencyToProportion (hz) + 0.25f);
    };
    // In numbers, the ends arrive at about 1414 Hz and 4680 Hz. Their distance in Hz grows, while
    // their distance on the scale stays the same.
    EXPECT_NEAR (low(), quarterUp (100.0f), 1.0f);
    EXPECT_NEAR (high(), quarterUp (1000.0f), quarterUp (1000.0f) * 1.0e-3f);

    // Pushed past the bottom: the low end stops at 10 Hz and the high end keeps the distance.
    setBand (100.0f, 1000.0f);
    // The move asks for 0.375 of the scale, but the low end has only 0.2173 below it. Both ends
    // move by that smaller amount, which takes 1 kHz down to exactly where 100 Hz was.
    dragBy (middle, -300.0f);
    EXPECT_NEAR (low(), 10.0f, 0.5f);
    EXPECT_NEAR (high(), 100.0f, 1.0f);
}

TEST_F (RangeFixture, ASweepAcrossTheScaleTakesTwiceTheTrackWidth)
{
    setBand (10.0f, 20000.0f);
    const auto track = slider.getTrackBounds();
    // The distances below are written in pixels for a 400 px track, so another width would make
    // them wrong.
    ASSERT_EQ (track.getWidth(), 400);

    slider.mouseDown (eventAt (slider, xOf (20000.0f)));
    slider.mouseDrag (eventAt (slider, xOf (20000.0f) - 400.0f));
    EXPECT_NEAR (high(), 2000.0f, 2.0f) << "one track width: half the scale";
    // The pointer is now far left of the control, at a negative x, and the drag must go on. The
    // low end at 10 Hz holds the high end at 10 + 20 = 30 Hz.
    slider.mouseDrag (eventAt (slider, xOf (20000.0f) - 800.0f));
    EXPECT_NEAR (high(), 30.0f, 0.5f) << "two: the whole scale, down to the minimum gap";
    slider.mouseUp (eventAt (slider, 0.0f, 0));
}

TEST_F (RangeFixture, HitTestNamesTheParameterUnderTheMouse)
{
    setBand (100.0f, 1000.0f);
    EXPECT_EQ (slider.getParameterIndexAt ({ (int) xOf (100.0f) + 5, 30 }), hpf.getParameterIndex());
    EXPECT_EQ (slider.getParameterIndexAt ({ (int) xOf (1000.0f) - 18, 30 }), lpf.getParameterIndex());
    // A press here would drag both ends, but only one parameter can be named, so the answer is -1
    // for none.
    EXPECT_EQ (slider.getParameterIndexAt ({ (int) ((xOf (100.0f) + xOf (1000.0f)) / 2.0f), 30 }), -1);
}

TEST_F (RangeFixture, ChangesFromOtherThreadsOnlyPokeThePoller)
{
    setBand (100.0f, 1000.0f);
    std::thread automation ([this] { hpf.setValueNotifyingHost (hpf.convertTo0to1 (440.0f)); });
    // Waiting for the thread to finish makes the next checks certain: the change has happened, but
    // the message loop has not run since.
    automation.join();

    EXPECT_TRUE (slider.rtAsync.isPoked());
    EXPECT_NEAR (slider.lowHz, 100.0f, 0.5f) << "nothing but the flag on the other thread";
    // Running the message loop lets the poller notice the flag and copy the value on the message
    // thread, which also clears the flag.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return std::abs (slider.lowHz - 440.0f) < 0.5f; }));
    EXPECT_FALSE (slider.rtAsync.isPoked());
}

TEST_F (RangeFixture, PopupFadesInHoldsAndReturnsToItsRestingText)
{
    juce::uint32 now = 1000;
    // Replaces the real time with a variable, so seconds of fading and holding pass without
    // waiting.
    slider.clock = [&] { return now; };
    juce::Label label;
    slider.popupLabel = &label;
    slider.popupRestText = "band";
    // Moves the clock first and then runs the timer callback by hand, since no message loop runs
    // in this test to fire the real timer.
    const auto step = [&] (juce::uint32 ms) { now += ms; slider.timerCallback(); };

    setBand (100.0f, 1000.0f);
    slider.mouseDown (eventAt (slider, xOf (100.0f)));
    // The states run 1 fading in, 2 shown during the drag, 3 holding after release, 4 fading out
    // and 0 at rest.
    EXPECT_EQ (slider.popupState, 1);
    EXPECT_EQ (label.getText(), "100Hz to 1kHz");
    EXPECT_FLOAT_EQ (label.getAlpha(), 0.0f);

    step (50);
    EXPECT_EQ (slider.popupState, 2) << "shown while dragging";
    slider.mouseDrag (eventAt (slider, xOf (100.0f) + 100.0f));
    // The expected text comes from the slider's own value, because the exact frequency after a 100
    // px move is not a round number.
    EXPECT_TRUE (label.getText().startsWith (VortaneWidthRangeSlider::formatFrequency (slider.lowHz)));
    // Five seconds is twice the step that ends the hold further down, so the hold must only start
    // counting at release.
    step (5000);
    EXPECT_EQ (slider.popupState, 2);

    slider.mouseUp (eventAt (slider, 0.0f, 0));
    EXPECT_EQ (slider.popupState, 3);
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);

    // An automation change while the text is shown updates it.
    hpf.setValueNotifyingHost (hpf.convertTo0to1 (200.0f));
    // Called directly to deliver the change now, in place of the poller.
    slider.handleAsyncUpdate();
    EXPECT_EQ (label.getText(), "200Hz to 1kHz");

    step (2500);
    EXPECT_EQ (slider.popupState, 4);
    step (100);
    EXPECT_EQ (slider.popupState, 0);
    EXPECT_EQ (label.getText(), "band");
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);
    EXPECT_FALSE (slider.popupShown);
    // The timer has to stop at rest, or it would go on firing with nothing to animate.
    EXPECT_FALSE (slider.isTimerRunning());

    hpf.setValueNotifyingHost (hpf.convertTo0to1 (300.0f));
    slider.handleAsyncUpdate();
    EXPECT_EQ (label.getText(), "band") << "at rest the label keeps its own text";
}

TEST_F (RangeFixture, AMissingParameterIsSkipped)
{
    VortaneWidthRangeSlider partial (processor.parameters, "noSuchParameter", "lpf");
    partial.setSize (448, 60);
    EXPECT_FLOAT_EQ (partial.lowHz, 4500.0f) << "the missing end keeps its stored value";

    // Presses and drags on the end that has no parameter. The value must stay at 4500, and none of
    // the three calls may rely on the parameter being there.
    partial.mouseDown (eventAt (partial, (float) partial.thumbX (partial.lowHz)));
    partial.mouseDrag (eventAt (partial, 10.0f));
    partial.mouseUp (eventAt (partial, 10.0f, 0));
    EXPECT_FLOAT_EQ (partial.lowHz, 4500.0f);
    EXPECT_EQ (partial.getParameterIndexAt ({ partial.thumbX (partial.lowHz), 30 }), -1);
}

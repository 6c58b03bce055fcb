// The tempo-division slider binding: note-length order on the slider, one host gesture per
// drag or click, host changes shown without being written back.

#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/OrvelBpmAttachment.h"

namespace
{
// Records what a host would see. Writes are normalised values and include the test's own calls to
// setValueNotifyingHost, not just those of the attachment.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    std::vector<float> writes;

    void parameterValueChanged (int, float value) override { writes.push_back (value); }
    // The conditional picks the counter itself, so the increment applies to either begins or ends.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

struct DivisionFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    VortaneAudioProcessor processor;
    juce::RangedAudioParameter* parameter = processor.parameters.getParameter ("rateBpmOne");
    juce::Slider slider;
    GestureLog log;

    DivisionFixture()
    {
        // Every test starts from the default division. No listener is attached yet, so this write
        // is not in the log.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    float plain() const { return parameter->convertFrom0to1 (parameter->getValue()); }

    // Called after the attachment is built, which keeps anything done during its construction out
    // of the counts.
    void listen()   { parameter->addListener (&log); }
    // The log is destroyed before the processor, being declared later, so the parameter has to let
    // go of it here.
    ~DivisionFixture() override { parameter->removeListener (&log); }

    // Nineteen divisions make 18 steps, so index 12 has the value 12/18.
    static float division (int index) { return (float) index / 18.0f; }
};
}

TEST (OrvelBpmOrder, PositionsAndIndicesMapBothWays)
{
    std::set<int> seen;

    for (int p = 0; p < 19; ++p)
    {
        const auto index = OrvelBpmAttachment::positionOrder[(size_t) p];
        // The table is its own inverse, so one array serves both directions. Position 10 holds
        // index 11 and position 11 holds index 10. An edit that breaks this symmetry breaks one of
        // the two mappings.
        EXPECT_EQ (OrvelBpmAttachment::positionOrder[(size_t) index], p);
        EXPECT_EQ (OrvelBpmAttachment::positionForValue ((float) index / 18.0f), p);
        seen.insert (index);
    }

    // Nineteen different indices mean that no division is repeated or unreachable.
    EXPECT_EQ (seen.size(), 19u);

    // Out of range (or not a number) shows the default division's position.
    for (auto outside : { -0.2f, 1.5f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (OrvelBpmAttachment::positionForValue (outside), 12);

    // Between steps the slider value rounds to the nearer position first.
    EXPECT_FLOAT_EQ (OrvelBpmAttachment::valueForSliderValue (0.53), 11.0f / 18.0f);
    // Values off the slider's range go to the end positions, 0 and 18, which hold the indices of
    // the same number. The 0.53 above is 9.54 steps, so it rounds to position 10 and gives index
    // 11.
    EXPECT_FLOAT_EQ (OrvelBpmAttachment::valueForSliderValue (-3.0), 0.0f);
    EXPECT_FLOAT_EQ (OrvelBpmAttachment::valueForSliderValue (7.0), 1.0f);
}

TEST_F (DivisionFixture, SliderShowsTheParameterAndWritesInNoteLengthOrder)
{
    OrvelBpmAttachment attachment (*parameter, slider);
    EXPECT_DOUBLE_EQ (slider.getValue(), 12.0 / 18.0);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 1.0 / 18.0);
    listen();

    struct Case { double sliderValue; int index; };
    // The slider value is a position and the parameter value an index. The first three pairs
    // differ between the two, so writing the slider value straight through would fail on them.
    for (auto c : { Case { 10.0 / 18.0, 11 }, Case { 11.0 / 18.0, 10 }, Case { 1.0 / 18.0, 2 }, Case { 18.0 / 18.0, 18 } })
    {
        SCOPED_TRACE (c.sliderValue);
        log = {};
        // The synchronous notification runs the attachment's callback before setValue returns, so
        // the log can be read on the next line. Outside a drag, a single change must open and
        // close its own gesture.
        slider.setValue (c.sliderValue, juce::sendNotificationSync);
        EXPECT_NEAR (plain(), division (c.index), 1.0e-4f);
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
        EXPECT_EQ (log.writes.size(), 1u);
    }

    // The host moves the parameter: the slider follows and nothing is written back.
    log = {};
    // Index 4 sits at position 5, hence the 5/18 below. The single write in the log is this call
    // itself; a second would mean the slider had echoed the change back.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (division (4)));
    EXPECT_DOUBLE_EQ (slider.getValue(), 5.0 / 18.0);
    EXPECT_EQ (log.writes.size(), 1u);
    EXPECT_EQ (log.begins, 0);
}

TEST_F (DivisionFixture, ADragIsOneGestureAndAStillClickWritesNothing)
{
    OrvelBpmAttachment attachment (*parameter, slider);
    listen();

    {
        // The object starts a drag when built and ends it when destroyed, so the braces mark how
        // long the mouse is held.
        juce::Slider::ScopedDragNotification drag (slider);
        for (int p : { 13, 14, 15, 16 })
            slider.setValue (p / 18.0, juce::sendNotificationSync);
    }

    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_EQ (log.writes.size(), 4u);
    EXPECT_NEAR (plain(), division (16), 1.0e-4f);

    log = {};
    {
        juce::Slider::ScopedDragNotification click (slider);
    }
    EXPECT_TRUE (log.writes.empty());
    // Only the balance matters: a still click may or may not open a gesture, but an opened one
    // must be closed.
    EXPECT_EQ (log.begins, log.ends);
}

TEST_F (DivisionFixture, AltClickReturnsToTheDefaultDivisionInOneGesture)
{
    OrvelBpmAttachment attachment (*parameter, slider);
    slider.setSize (200, 40);
    // Moves away from the default before the log is attached, so the counts below belong to the
    // click alone.
    slider.setValue (3.0 / 18.0, juce::sendNotificationSync);
    listen();

    const juce::Point<float> at (50.0f, 20.0f);
    const juce::ModifierKeys altLeft (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    // No mouse-up follows, so the reset and its whole gesture must be complete within mouseDown.
    slider.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, altLeft, 0.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, &slider, &slider, juce::Time::getCurrentTime(), at,
                                        juce::Time::getCurrentTime(), 1, false));

    EXPECT_DOUBLE_EQ (slider.getValue(), 12.0 / 18.0);
    EXPECT_NEAR (plain(), division (12), 1.0e-4f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_EQ (log.writes.size(), 1u);
}

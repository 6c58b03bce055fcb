// Every slider's text form, as its readout shows a value and its inline entry reads typed
// text: value -> text -> value round trips, and what typed garbage does to each.

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"

namespace
{
// Members are built top to bottom and destroyed in reverse, so JUCE is running before the
// processor exists and the editor goes before the processor it refers to. Keep this order.
struct SliderTextFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    VortaneAudioProcessor processor;
    VortaneAudioProcessorEditor editor { processor };

    // Switches both time parameters together, which decides whether the rate sliders speak in note
    // lengths or in Hz.
    void setSync (bool on)
    {
        for (auto* id : { "timeOne", "timeTwo" })
            processor.parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);

        // Called directly, since no message loop runs here to deliver a pending update before the
        // texts are read.
        editor.handleAsyncUpdate();
    }
};

// One round trip: value must show as text, and text must read back to within tolerance of value.
struct Form
{
    const char* name;
    InteractiveSlider* slider;
    double value;
    const char* text;
    // Rounding sets it: 0.1234 shows as "12.3%" and reads back as 0.123, so half of the last shown
    // digit, 0.0005, is allowed. Texts that hold the whole value get 1.0e-9.
    double tolerance; // of the value read back from the text
};
}

TEST_F (SliderTextFixture, ValuesRoundTripThroughTheirText)
{
    auto& e = editor;

    for (const bool synced : { false, true })
    {
        setSync (synced);

        // These forms must hold in both modes, so they run twice. "hpf off" allows 9.49 because
        // 9.49 shows as "OFF", which reads back as 0.
        std::vector<Form> forms {
            { "depthOne", &e.depthOneSlider, 0.257, "25.7%", 1.0e-9 },     { "detuneOne", &e.detuneOneSlider, 1.0, "100.0%", 1.0e-9 },
            { "reactOne", &e.reactOneSlider, 0.5, "50.0%", 1.0e-9 },       { "swirlOne", &e.swirlOneSlider, 0.0, "0.0%", 1.0e-9 },
            { "depthTwo", &e.depthTwoSlider, 0.0004, "0.0%", 0.0005 },     { "detuneTwo", &e.detuneTwoSlider, 0.1234, "12.3%", 0.0005 },
            { "reactTwo", &e.reactTwoSlider, 0.999, "99.9%", 1.0e-9 },     { "swirlTwo", &e.swirlTwoSlider, 0.07, "7.0%", 1.0e-9 },
            { "spaceOne", &e.spaceOneSlider, 16.0, "16.0 ms", 1.0e-9 },    { "spaceTwo", &e.spaceTwoSlider, 500.0, "500.0 ms", 1.0e-9 },
            { "panOne", &e.panOneKnob, -0.25, "-25.0%", 1.0e-9 },          { "panTwo", &e.panTwoKnob, -0.0004, "0.0%", 0.0005 },
            { "levelOne", &e.levelOneKnob, -3.5, "-3.50", 1.0e-9 },        { "levelTwo", &e.levelTwoKnob, -0.004, "0.00", 0.005 },
            { "level", &e.levelKnob, 24.0, "24.00", 1.0e-9 },              { "mix", &e.mixKnob, 0.5, "50.0%", 1.0e-9 },
            { "depth", &e.depthKnob, -12.0, "-12.0", 1.0e-9 },             { "tilt", &e.tiltKnob, 0.04, "0.0", 0.05 },
            { "sat", &e.satFader, 0.3, "30.0%", 1.0e-9 },                  { "width", &e.widthFader, 1.5, "150.0%", 1.0e-9 },
            { "hpf off", &e.hpfKnob, 9.49, "OFF", 9.49 },                  { "hpf", &e.hpfKnob, 120.0, "120", 1.0e-9 },
            { "lpf off", &e.lpfKnob, 20001.0, "OFF", 1.0e-9 },             { "lpf", &e.lpfKnob, 8000.0, "8000", 1.0e-9 },
        };

        if (synced)
        {
            // Synced positions are steps of 1/18, from "1/64" at 0 to "2 Bars" at 1; "1/4T" is
            // step 10.
            forms.push_back ({ "rateOne 1/4T", &e.rateOneSlider, 10.0 / 18.0, "1/4T", 1.0e-9 });
            forms.push_back ({ "rateTwo 2 Bars", &e.rateTwoSlider, 1.0, "2 Bars", 1.0e-9 });
            forms.push_back ({ "rateTwo 1/64", &e.rateTwoSlider, 0.0, "1/64", 1.0e-9 });
        }
        else
        {
            // Two decimals are coarse at the slow end: many positions near 0.1 share "0.02 Hz",
            // hence the wide 0.03.
            forms.push_back ({ "rateOne", &e.rateOneSlider, 0.1, "0.02 Hz", 0.03 });
            forms.push_back ({ "rateTwo", &e.rateTwoSlider, 0.46093976, "0.23 Hz", 0.01 });
            forms.push_back ({ "rateTwo top", &e.rateTwoSlider, 1.0, "50.00 Hz", 1.0e-9 });
        }

        for (const auto& f : forms)
        {
            SCOPED_TRACE (f.name);
            const auto text = f.slider->getTextFromValue (f.value);
            EXPECT_EQ (text, f.text);

            const auto back = f.slider->getValueFromText (text);
            EXPECT_NEAR (back, f.value, f.tolerance);
            // Even where rounding moved the value, its text must stay put: -0.0004 shows "0.0%",
            // reads back as 0 and shows "0.0%" again.
            EXPECT_EQ (f.slider->getTextFromValue (back), text);
        }
    }
}

TEST_F (SliderTextFixture, TypedTextWithUnitsAndGarbage)
{
    auto& e = editor;
    // The rate rows below expect Hz, so sync has to be off first.
    setSync (false);

    struct Typed { const char* name; InteractiveSlider* slider; const char* text; double value; };

    // Percent forms divide by 100 and then stop at the slider's end: "150" gives 1.0 for swirlOne,
    // and "250" gives 2.0 for the width, not 2.5.
    for (const auto& t : std::initializer_list<Typed> {
             { "ms in any case", &e.spaceOneSlider, "16 MS", 16.0 },         { "foreign unit", &e.spaceTwoSlider, "5 Hz", 5.0 },
             { "percent sign", &e.depthOneSlider, "26 %", 0.26 },            { "beyond the range", &e.swirlOneSlider, "150", 1.0 },
             { "level in dB", &e.levelKnob, "-3.5 dB", -3.5 },               { "scaled percent", &e.widthFader, "250", 2.0 },
             { "rate in hz", &e.rateOneSlider, "0.3 hz", 0.5 },              { "hpf off", &e.hpfKnob, " off ", 0.0 },
             { "lpf off", &e.lpfKnob, "OFF", 20001.0 },                      { "hpf below 10", &e.hpfKnob, "9.7", 0.0 },
             // not numbers: the editor's forms read 0, which the slider keeps in its range
             { "letters", &e.panOneKnob, "abc", 0.0 },                       { "exponent", &e.levelKnob, "1e3", 0.0 },
             { "two points", &e.depthOneSlider, "1.2.3", 0.0 },              { "trailing letters", &e.spaceOneSlider, "12a", 0.0 },
             { "lone sign", &e.tiltKnob, "-", 0.0 },                          { "unit only", &e.mixKnob, "%", 0.0 },
             { "rate garbage", &e.rateTwoSlider, "fast", 0.0 },              { "kHz is no unit here", &e.rateTwoSlider, "2 kHz", 0.0 },
             { "width garbage", &e.widthFader, "wide", 0.0 } })
    {
        // Only the reading is tested; no slider is moved by it.
        EXPECT_NEAR (t.slider->getValueFromText (t.text), t.value, 1.0e-9) << t.name;
    }

    // The filter knobs keep their own rules: text that is no number leaves the value alone.
    e.hpfKnob.setValue (250.0, juce::dontSendNotification);
    // 250 was set beforehand so that a kept value can be told from a fallback to 0.
    EXPECT_DOUBLE_EQ (e.hpfKnob.getValueFromText ("abc"), 250.0);

    setSync (true);
    // Case and a missing plural do not matter: "1/8d" is step 11 and "2 bar" the top step.
    EXPECT_NEAR (e.rateOneSlider.getValueFromText ("1/8d"), 11.0 / 18.0, 1.0e-9);
    EXPECT_NEAR (e.rateOneSlider.getValueFromText ("2 bar"), 1.0, 1.0e-9);
    // A bare number is taken as a position, 0.5 being step 9 of 18, while garbage falls to 0, the
    // "1/64" step.
    EXPECT_NEAR (e.rateOneSlider.getValueFromText ("0.5"), 9.0 / 18.0, 1.0e-9);
    EXPECT_NEAR (e.rateOneSlider.getValueFromText ("abc"), 0.0, 1.0e-9);
}

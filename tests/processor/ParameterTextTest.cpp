/*
 * Checks how parameter values turn into the texts a host shows and how typed texts turn back into
 * values. Most tests go through a real processor: the fixture finds a parameter by id and converts
 * between plain units and the normalised 0 to 1 scale that the host calls use, so the tables can
 * be written in dB, hertz or fractions. Further tests feed in NaN, infinite, huge and out-of-range
 * input and compare what the parameter holds afterwards. The last two call the ParameterText
 * functions directly, without a processor, to pin down rounding and the shape of the filter
 * ranges.
 */
#include <limits>

#include <gtest/gtest.h>

#include "processor/ParameterText.h"
#include "processor/VortaneAudioProcessor.h"

namespace
{
struct ProcessorFixture : ::testing::Test
{
    // Declared before the processor because members are built in this order and destroyed in
    // reverse, so JUCE is initialised before the processor exists and shut down after it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor;

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    /** The host's view: the text shown for a plain value. */
    juce::String textFor (const char* id, float plainValue)
    {
        // getText expects a normalised value, so the plain one is converted first.
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (plainValue), 0);
    }

    /** The host's view: the plain value a typed text lands on. */
    float valueFor (const char* id, const juce::String& text)
    {
        // The typed text gives a normalised value, which is turned back into plain units for
        // comparison with the tables.
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};

struct TextCase { const char* id; float plain; const char* text; };
struct ParseCase { const char* id; const char* text; float plain; };
}

using ParameterTextThroughHost = ProcessorFixture;

TEST_F (ParameterTextThroughHost, ValueToText)
{
    // The small negatives round to zero at the shown precision and must lose their minus sign:
    // -0.0004 is -0.04%, shown as "0.0%". The rate is a position from 0 to 1 that stands for 0.01
    // to 50 Hz, with 0.30 Hz at the middle. The BPM rate picks one of 19 entries: 0.5 * 18 = 9
    // gives "1/8" and 0.6666667 * 18 = 12 gives "1/4". The high-pass is off at 0, the low-pass at
    // 20001, one above its top cutoff.
    const TextCase cases[] = {
        { "panOne", -0.0004f, "0.0%" },  { "panOne", -0.5f, "-50.0%" },
        { "level", -0.004f, "0.00 dB" }, { "level", -3.5f, "-3.50 dB" },
        { "tilt", -0.04f, "0.0 dB" },    { "depth", 6.0f, "6.0 dB" },
        { "spaceOne", 5.0f, "5.0 ms" },  { "mix", 0.5f, "50.0%" },
        { "width", 1.5f, "150.0%" },
        { "rateOne", 0.0f, "0.01 Hz" },  { "rateOne", 0.5f, "0.30 Hz" }, { "rateOne", 1.0f, "50.00 Hz" },
        { "rateOne", 0.1f, "0.02 Hz" },
        { "rateBpmOne", 0.5f, "1/8" },   { "rateBpmOne", 0.6666667f, "1/4" }, { "rateBpmOne", 1.0f, "2 Bars" },
        { "powerOne", 1.0f, "On" },      { "powerOne", 0.0f, "Off" },
        { "timeOne", 1.0f, "BPM" },      { "timeOne", 0.0f, "Hz" },
        { "hpf", 0.0f, "Off" },          { "hpf", 200.0f, "200 Hz" }, { "hpf", 20000.0f, "20000 Hz" },
        { "lpf", 20001.0f, "Off" },      { "lpf", 2000.0f, "2000 Hz" }, { "lpf", 10.0f, "10 Hz" },
        { "waveformOne", 4.0f, "Random" }, { "safeLimiterMode", 2.0f, "Aggro" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.plain), c.text) << c.id << " at " << c.plain;
}

TEST_F (ParameterTextThroughHost, TextToValue)
{
    // A bare number typed into a percentage is a percentage, so "0.5" means 0.005. Numbers outside
    // the range stop at its ends, and text without a number counts as 0, which for the low-pass
    // becomes 10. The BPM rate tries its labels first, ignoring case; otherwise the leading number
    // is an index, so "12" gives 12/18 and "1/3", which is no label, gives 1/18. Switches go by
    // their words alone: "1" and "true" leave them off.
    const ParseCase cases[] = {
        { "mix", "50", 0.5f }, { "mix", "50%", 0.5f }, { "mix", " 50 % ", 0.5f }, { "mix", "0.5", 0.005f }, { "mix", "abc", 0.0f },
        { "width", "300", 2.0f }, { "width", "150%", 1.5f },
        { "panOne", "-250", -1.0f },
        { "rateOne", "100 Hz", 1.0f }, { "rateOne", "0.001", 0.0f }, { "rateOne", "0.3", 0.5f },
        { "rateBpmOne", "2 bar", 1.0f }, { "rateBpmOne", "2 BARS", 1.0f }, { "rateBpmOne", "1/4d", 13.0f / 18.0f },
        { "rateBpmOne", "12", 12.0f / 18.0f }, { "rateBpmOne", "1/3", 1.0f / 18.0f },
        { "timeOne", "BPM", 1.0f }, { "timeOne", "bpm", 1.0f }, { "timeOne", "On", 1.0f }, { "timeOne", "1", 0.0f }, { "timeOne", "Hz", 0.0f },
        { "powerOne", " oN ", 1.0f }, { "powerOne", "1", 0.0f }, { "powerOne", "true", 0.0f },
        { "hpf", "OFF", 0.0f }, { "hpf", "5", 0.0f }, { "hpf", "-50", 0.0f }, { "hpf", "200 Hz", 200.0f },
        { "lpf", "off", 20001.0f }, { "lpf", "30000", 20001.0f }, { "lpf", "abc", 10.0f }, { "lpf", "5", 10.0f },
        { "spaceOne", "900", 500.0f }, { "level", "30", 24.0f }, { "tilt", "-20 dB", -12.0f },
    };

    // Floats near 20001 are about 0.002 apart, so there this tolerance asks for the exact value.
    for (const auto& c : cases)
        EXPECT_NEAR (valueFor (c.id, c.text), c.plain, 1.0e-4f) << c.id << " from \"" << c.text << "\"";
}

TEST_F (ParameterTextThroughHost, TextsAndValuesThatAreNotFiniteChangeNothing)
{
    // Host texts: NaN and infinities, and exponents that overflow the framework's reader
    // (it wraps "1e4294967297" to 1e1).
    const char* ids[] = { "mix", "width", "panOne", "rateOne", "rateBpmOne", "spaceOne", "level", "tilt", "hpf", "lpf" };
    const char* texts[] = { "nan", "NaN", "inf", "-inf", "+Inf %", "1e4294967297", "-1e4294967297 Hz", "1e999" };

    for (auto* id : ids)
    {
        // The starting value is read back instead of assumed to be 0.25, which allows for a
        // parameter that stores a stepped value.
        auto& p = param (id);
        p.setValueNotifyingHost (0.25f);
        const auto before = p.getValue();

        for (auto* text : texts)
        {
            // The parsed result is written straight back, so a text changes nothing only if it
            // yields exactly the value already held.
            p.setValueNotifyingHost (p.getValueForText (text));
            EXPECT_EQ (p.getValue(), before) << id << " from \"" << text << "\"";
        }
    }

    // A NaN a host sends, to every parameter (a list rounds any value to an entry).
    for (auto* parameter : processor.getParameters())
    {
        if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            continue;

        // Starts at the top of the range, a value that stepped parameters also hold exactly, so
        // the comparison after the NaN can be exact.
        parameter->setValueNotifyingHost (1.0f);
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (parameter->getValue(), 1.0f) << parameter->getName (64);
    }
}

TEST_F (ParameterTextThroughHost, SwitchesHoldZeroOrOneWhateverTheHostSends)
{
    // The framework's switch keeps any value it is given; hosts read it back and save it.
    struct Case { float sent, kept; };
    // The threshold is 0.5 and belongs to the on side: 0.4 is kept as 0, 0.5 as 1.
    const Case cases[] = { { -1.0f, 0.0f }, { 2.0f, 1.0f }, { 1.0e30f, 1.0f }, { -1.0e30f, 0.0f },
                           { 0.4f, 0.0f }, { 0.5f, 1.0f }, { 0.6f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f } };
    // Counted so that the test cannot pass by finding no switches at all.
    auto switches = 0;

    for (auto* parameter : processor.getParameters())
    {
        auto* asSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter);

        if (asSwitch == nullptr)
            continue;

        ++switches;
        // AudioParameterBool makes getValue and setValue private, so they are called through the
        // base class pointer.
        auto* onOff = parameter;   // the host's view
        const auto id = asSwitch->getParameterID();

        for (const auto& c : cases)
        {
            for (const auto notifying : { true, false })
            {
                // Puts the switch in the opposite state first, so the value sent has to cause the
                // change. For 0.4, which is kept as 0, it starts at 1.
                onOff->setValueNotifyingHost (1.0f - c.kept);

                if (notifying)
                    onOff->setValueNotifyingHost (c.sent);
                else
                    onOff->setValue (c.sent);

                EXPECT_EQ (onOff->getValue(), c.kept) << id << " sent " << c.sent;
                EXPECT_EQ (asSwitch->get(), c.kept > 0.5f) << id << " sent " << c.sent;
                // The tree the state is saved from hears of notified changes only.
                if (notifying)
                    EXPECT_EQ ((double) processor.parameters.copyState().getChildWithProperty ("id", id).getProperty ("value"),
                               (double) c.kept) << id << " sent " << c.sent;
            }
        }
    }

    EXPECT_EQ (switches, 10);   // power, phase, BPM and orvel of each voice, bypass, vintage
}

TEST_F (ParameterTextThroughHost, HugeAndTinyNumbersLandOnTheRangeEnds)
{
    // These are finite, so unlike "1e999" they move the value. An exponent of -4294967297 wrapped
    // to 32 bits would be -1 and give 0.1%, and 4294967296 cut to 32 bits would pick entry 0
    // instead of the last.
    const ParseCase cases[] = {
        { "mix", "1e-4294967297", 0.0f }, { "level", "1e30", 24.0f }, { "tilt", "-1e30", -12.0f },
        { "rateBpmOne", "1e12", 1.0f }, { "rateBpmOne", "1e30", 1.0f }, { "rateBpmOne", "-1e12", 0.0f },
        { "rateBpmOne", "4294967296", 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueFor (c.id, c.text), c.plain, 1.0e-4f) << c.id << " from \"" << c.text << "\"";
}

TEST (ParameterText, RoundingRulesAtTheEdges)
{
    using namespace ParameterText;

    // Filters round halves away from zero.
    EXPECT_EQ (hpfToText (9.4f), "Off");
    // 9.5 rounds to 10, the lowest cutoff, while 9.4 rounds to 9, which lies below it and counts
    // as off.
    EXPECT_EQ (hpfToText (9.5f), "10 Hz");
    EXPECT_EQ (hpfToText (25000.0f), "20000 Hz");
    EXPECT_EQ (lpfToText (20000.4f), "20000 Hz");
    // Rounds to 20001, the position that means off.
    EXPECT_EQ (lpfToText (20000.5f), "Off");

    // Subdivisions round halves to even.
    EXPECT_EQ (subdivisionIndex (0.5f / 18.0f), 0);
    // Half to even takes 1.5 up to 2 but 0.5 down to 0; rounding away from zero would have made
    // the latter 1.
    EXPECT_EQ (subdivisionIndex (1.5f / 18.0f), 2);
    EXPECT_EQ (subdivisionIndex (-1.0f), 0);
    EXPECT_EQ (subdivisionIndex (2.0f), 18);

    EXPECT_FLOAT_EQ (rateToHz (hzToRate (1.0f)), 1.0f);
    EXPECT_EQ (rateToText (0.6176675f), "1.00 Hz");
}

TEST (ParameterText, FilterRanges)
{
    // Each range gives 2% of its travel to "off": the high-pass below 0.02, the low-pass above
    // 0.98. The middle of the remaining 98% is 200 Hz for the high-pass (0.02 + 0.49 = 0.51) and
    // 2000 Hz for the low-pass (0.49).
    const auto hpf = ParameterText::makeHpfRange();
    const auto lpf = ParameterText::makeLpfRange();

    struct Case { const juce::NormalisableRange<float>* range; float normalised; float hz; };
    const Case cases[] = {
        { &hpf, 0.0f, 0.0f }, { &hpf, 0.019f, 0.0f }, { &hpf, 0.02f, 10.0f }, { &hpf, 0.51f, 200.0f }, { &hpf, 1.0f, 20000.0f },
        { &lpf, 0.0f, 10.0f }, { &lpf, 0.49f, 2000.0f }, { &lpf, 0.98f, 20000.0f }, { &lpf, 0.981f, 20001.0f }, { &lpf, 1.0f, 20001.0f },
    };

    // The tolerance is 1% of the frequency; the added 0.001 keeps it above zero for the rows at 0
    // Hz.
    for (const auto& c : cases)
        EXPECT_NEAR (c.range->convertFrom0to1 (c.normalised), c.hz, 0.01f * c.hz + 1.0e-3f) << c.normalised;

    EXPECT_FLOAT_EQ (lpf.convertTo0to1 (20001.0f), 1.0f);
    EXPECT_FLOAT_EQ (hpf.convertTo0to1 (0.0f), 0.0f);
    EXPECT_NEAR (hpf.convertTo0to1 (200.0f), 0.51f, 1.0e-5f);
    EXPECT_NEAR (lpf.convertTo0to1 (2000.0f), 0.49f, 1.0e-5f);

    // Round trips stay on whole hertz across the travel.
    for (float p = 0.0f; p <= 1.0f; p += 0.01f)
    {
        // Starts from a snapped frequency, goes to its position and back, and snaps again, as a
        // saved and reloaded value would. The travel includes both "off" zones.
        const auto hz = hpf.snapToLegalValue (hpf.convertFrom0to1 (p));
        EXPECT_NEAR (hpf.snapToLegalValue (hpf.convertFrom0to1 (hpf.convertTo0to1 (hz))), hz, 1.0f) << p;
        const auto lz = lpf.snapToLegalValue (lpf.convertFrom0to1 (p));
        EXPECT_NEAR (lpf.snapToLegalValue (lpf.convertFrom0to1 (lpf.convertTo0to1 (lz))), lz, 1.0f) << p;
    }
}

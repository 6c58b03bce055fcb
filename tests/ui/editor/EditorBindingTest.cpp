// Every one of the 39 parameters has its control, both ways: the host's value shows on the
// control, and a drag or a click on the control reaches the host inside one gesture and
// writes nothing else.

#include <set>
#include <thread>

#include "tests/ui/editor/EditorTestSupport.h"

namespace
{
using editortest::EditorWindowFixture;

// Walks a table of parameter ids, controls and ways to operate them, which bindings() builds from
// the live editor. One test checks that the table covers the processor's parameters. The second
// sends values from a host thread and compares them with shown(), and the third operates the
// controls and reads the resulting gestures from a HostLog. The two rate ids of a voice share one
// slider, so setSync() has to bind it to the right one before either is tested.
enum class Operate { dragRight, dragUp, click, clickInInfoPanel };

// The control is not owned: it points into the running test's editor, so a Binding is good only as
// long as that editor.
struct Binding
{
    const char* id;
    juce::Component* control;
    Operate operate;
};

struct BindingFixture : EditorWindowFixture
{
    // Each rate slider is listed twice, once for each id it can be bound to, so the 39 rows name
    // 37 controls.
    std::vector<Binding> bindings()
    {
        auto& e = *editor;
        return {
            { "powerOne", &e.powerOneButton, Operate::click },       { "phaseOne", &e.phaseOneButton, Operate::click },
            { "timeOne", &e.timeOneButton, Operate::click },         { "waveformOne", &e.waveformOneButton, Operate::click },
            { "orvelOne", &e.orvelOneButton, Operate::click },       { "rateOne", &e.rateOneSlider, Operate::dragRight },
            { "rateBpmOne", &e.rateOneSlider, Operate::dragRight },  { "depthOne", &e.depthOneSlider, Operate::dragRight },
            { "detuneOne", &e.detuneOneSlider, Operate::dragRight }, { "reactOne", &e.reactOneSlider, Operate::dragRight },
            { "spaceOne", &e.spaceOneSlider, Operate::dragRight },   { "swirlOne", &e.swirlOneSlider, Operate::dragRight },
            { "panOne", &e.panOneKnob, Operate::dragUp },            { "levelOne", &e.levelOneKnob, Operate::dragUp },
            { "powerTwo", &e.powerTwoButton, Operate::click },       { "phaseTwo", &e.phaseTwoButton, Operate::click },
            { "timeTwo", &e.timeTwoButton, Operate::click },         { "waveformTwo", &e.waveformTwoButton, Operate::click },
            { "orvelTwo", &e.orvelTwoButton, Operate::click },       { "rateTwo", &e.rateTwoSlider, Operate::dragRight },
            { "rateBpmTwo", &e.rateTwoSlider, Operate::dragRight },  { "depthTwo", &e.depthTwoSlider, Operate::dragRight },
            { "detuneTwo", &e.detuneTwoSlider, Operate::dragRight }, { "reactTwo", &e.reactTwoSlider, Operate::dragRight },
            { "spaceTwo", &e.spaceTwoSlider, Operate::dragRight },   { "swirlTwo", &e.swirlTwoSlider, Operate::dragRight },
            { "panTwo", &e.panTwoKnob, Operate::dragUp },            { "levelTwo", &e.levelTwoKnob, Operate::dragUp },
            { "level", &e.levelKnob, Operate::dragUp },              { "mix", &e.mixKnob, Operate::dragUp },
            { "depth", &e.depthKnob, Operate::dragUp },              { "tilt", &e.tiltKnob, Operate::dragUp },
            { "sat", &e.satFader, Operate::dragUp },                 { "width", &e.widthFader, Operate::dragUp },
            { "hpf", &e.hpfKnob, Operate::dragUp },                  { "lpf", &e.lpfKnob, Operate::dragUp },
            { "vintage", &e.vintageButton, Operate::clickInInfoPanel },
            { "safeLimiterMode", &e.safeLimiterButton, Operate::clickInInfoPanel },
            { bypassParameterId, &e.bypassButton, Operate::click },
        };
    }

    /** What the control shows, in the parameter's plain units. */
    float shown (const Binding& b)
    {
        const juce::String id (b.id);

        // A rate slider bound to the divisions has its own order: its 0 to 1 position times 18
        // gives a place, and positionOrder turns the place into the parameter's index. At 0.5 that
        // is place 9, so the result is positionOrder[9] / 18. Other sliders hold the plain value
        // itself.
        if (auto* slider = dynamic_cast<juce::Slider*> (b.control))
            return id.startsWith ("rateBpm") ? (float) OrvelBpmAttachment::positionOrder[(size_t) juce::roundToInt (slider->getValue() * 18.0)] / 18.0f
                                             : (float) slider->getValue();

        if (id.startsWith ("waveform"))
            return (float) (int) b.control->getProperties()["waveformIndex"];

        if (id == "safeLimiterMode")
            return (float) juce::StringArray { "OFF", "SAFE", "AGGRO" }.indexOf (editor->safeLimiterButton.getButtonText());

        return dynamic_cast<juce::Button*> (b.control)->getToggleState() ? 1.0f : 0.0f;
    }

    void setSync (bool on)
    {
        setPlain ("timeOne", on ? 1.0f : 0.0f);
        setPlain ("timeTwo", on ? 1.0f : 0.0f);
        // Waits until both voices have switched: with sync on each has a division attachment, with
        // it off neither has. A caller going on sooner could meet a slider still bound to the
        // other rate.
        ASSERT_TRUE (testing_support::pumpUntil ([this, on]
        {
            return (editor->rateBpmAttachment[0] != nullptr) == on && (editor->rateBpmAttachment[1] != nullptr) == on;
        }));
    }

    /** A value other than the current one, as automation would send it. */
    float otherValue (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        const auto steps = p->getNumSteps();
        const auto current = p->getValue();

        // One place up among 0 to 18, or one down from the top: 4 gives 5/18 and 18 gives 17/18.
        if (id.startsWith ("rateBpm"))
        {
            const auto index = juce::roundToInt (current * 18.0f);
            return (float) (index < 18 ? index + 1 : index - 1) / 18.0f;
        }

        // Short lists move by one step: with 5 steps the step is 0.25, so 0.5 becomes 0.75, and 1
        // falls back to 0.75. A switch has 2 steps and flips.
        if (steps > 1 && steps < 100)
        {
            const auto step = 1.0f / (float) (steps - 1);
            return current + step <= 1.0f ? current + step : current - step;
        }

        // Jumps across the middle, which moves the value by at least 0.2 of the normalised range.
        return current < 0.5f ? 0.7f : 0.3f;
    }
};
}

TEST_F (BindingFixture, EveryParameterHasItsControl)
{
    std::set<juce::String> ids;

    for (const auto& b : bindings())
    {
        ids.insert (b.id);
        EXPECT_NE (processor.parameters.getParameter (b.id), nullptr) << b.id;
        EXPECT_EQ (b.control->getParentComponent() == editor.get() || b.control->getParentComponent() == &editor->infoPanel, true) << b.id;
    }

    // The set drops repeated ids, so 39 distinct ids that all resolve, against 39 processor
    // parameters, leave no parameter out.
    EXPECT_EQ (ids.size(), 39u);
    EXPECT_EQ ((int) processor.getParameters().size(), 39);
}

TEST_F (BindingFixture, HostValuesShowOnTheirControls)
{
    for (const bool synced : { false, true })
    {
        setSync (synced);

        std::vector<std::pair<Binding, float>> sent;

        for (const auto& b : bindings())
        {
            const juce::String id (b.id);

            // The tempo switches are set above; the rate slider shows the bound rate only.
            if (id.startsWith ("time") || (id.startsWith ("rate") && id.startsWith ("rateBpm") != synced))
                continue;

            auto* p = processor.parameters.getParameter (id);
            sent.emplace_back (b, p->convertFrom0to1 (otherValue (id)));
        }

        // Automation arrives on another thread.
        std::thread host ([&]
        {
            for (auto& [b, value] : sent)
            {
                auto* p = processor.parameters.getParameter (b.id);
                p->setValueNotifyingHost (p->convertTo0to1 (value));
            }
        });
        // join() blocks the message thread, so the writes have to finish without its help; the
        // controls can catch up in pumpUntil() below.
        host.join();

        for (auto& [b, value] : sent)
        {
            // A lambda can't capture a structured binding before C++20, hence the plain reference.
            const auto& binding = b;
            // Read back from the parameter, so that any rounding to its legal values is part of
            // the expectation.
            const auto expected = plain (binding.id);
            EXPECT_TRUE (testing_support::pumpUntil ([&] { return std::abs (shown (binding) - expected) < 1.0e-3f; }))
                << binding.id << " shows " << shown (binding) << " for " << expected;
        }
    }
}

TEST_F (BindingFixture, ADragOrAClickIsOneGestureOnItsParameterOnly)
{
    editortest::HostLog log (processor);
    setSync (false);

    // Every control in Hz mode, then the rate sliders again bound to the divisions.
    for (const bool synced : { false, true })
    {
        setSync (synced);

        for (const auto& b : bindings())
        {
            const juce::String id (b.id);

            // The first pass takes 35 rows and the second just the two division rates; the two
            // tempo switches follow after the loop, which makes 39.
            if (id.startsWith ("time") || (synced && ! id.startsWith ("rateBpm")) || (! synced && id.startsWith ("rateBpm")))
                continue;

            SCOPED_TRACE (id);
            const auto before = plain (id);
            log.clear();

            // Drags head away from the nearer end, so that the value can move.
            auto* slider = dynamic_cast<juce::Slider*> (b.control);
            // A knob at 0.8 of its travel gives -1, so dragUp becomes 40 pixels down, as y grows
            // downwards; at 0.5 or less it goes up.
            const auto away = slider != nullptr && slider->valueToProportionOfLength (slider->getValue()) > 0.5 ? -1.0f : 1.0f;

            if (b.operate == Operate::clickInInfoPanel)
            {
                click (editor->infoToggleButton);
                ASSERT_TRUE (editor->infoPanel.isVisible());
                log.clear();
            }

            switch (b.operate)
            {
                case Operate::dragRight:        drag (*b.control, { 40.0f * away, 0.0f }); break;
                case Operate::dragUp:           drag (*b.control, { 0.0f, -40.0f * away }); break;
                case Operate::click:
                case Operate::clickInInfoPanel: click (*b.control); break;
            }

            // Closed before the log is read, so this click must write nothing either. It also
            // leaves the panel shut for the next row, whose opening click would otherwise hide it.
            if (b.operate == Operate::clickInInfoPanel)
                click (editor->infoToggleButton);

            uitest::pumpMessages (10);
            const auto counts = log.of (id);
            EXPECT_NE (plain (id), before);
            EXPECT_EQ (counts.begins, 1);
            EXPECT_EQ (counts.ends, 1);
            EXPECT_GE (counts.writes, 1);
            EXPECT_EQ (log.written(), juce::StringArray (id)) << log.written().joinIntoString (",");
        }
    }

    // The rate switches: one gesture each, and the rate slider follows without writing.
    for (auto [id, button] : { std::pair { "timeOne", &editor->timeOneButton }, { "timeTwo", &editor->timeTwoButton } })
    {
        // Sync is still on from the last pass, so these clicks take the voices back to Hz.
        log.clear();
        click (*button);
        uitest::pumpMessages (20);
        EXPECT_EQ (log.of (id).begins, 1) << id;
        EXPECT_EQ (log.written(), juce::StringArray (id)) << log.written().joinIntoString (",");
    }
}

#pragma once

// Shared by the main editor's tests: the editor in a real window on the private display,
// driven through its peer, and a log of what reached the host through each parameter.

#include <map>

#include "processor/VortaneAudioProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/controls/ControlWindow.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"

namespace editortest
{
/** Begins, ends and writes of every parameter, as a host sees them. */
struct HostLog : juce::AudioProcessorParameter::Listener
{
    struct Counts
    {
        int begins = 0, ends = 0, writes = 0;
    };

    explicit HostLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~HostLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override   { const juce::ScopedLock l (lock); ++counts[index].writes; }
    void parameterGestureChanged (int index, bool starting) override
    {
        const juce::ScopedLock l (lock);
        ++(starting ? counts[index].begins : counts[index].ends);
    }

    void clear() { const juce::ScopedLock l (lock); counts.clear(); }

    Counts of (const juce::String& id) const
    {
        const juce::ScopedLock l (lock);
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (find (id));
        const auto it = parameter != nullptr ? counts.find (parameter->getParameterIndex()) : counts.end();
        return it != counts.end() ? it->second : Counts {};
    }

    /** IDs of every parameter written since the last clear. */
    juce::StringArray written() const
    {
        const juce::ScopedLock l (lock);
        juce::StringArray ids;

        for (const auto& [index, c] : counts)
            if (c.writes > 0)
                if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
                    ids.add (p->paramID);

        return ids;
    }

    juce::AudioProcessorParameter* find (const juce::String& id) const
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == id)
                return parameter;

        return nullptr;
    }

    juce::AudioProcessor& processor;
    juce::CriticalSection lock;
    std::map<int, Counts> counts;
};

/** A slider's value readout on a clock the test moves, in steps of 200 ms. */
struct ReadoutClock
{
    explicit ReadoutClock (InteractiveSlider& s) : slider (s) { slider.clock = [this] { return now; }; }
    ~ReadoutClock() { slider.clock = nullptr; }

    /** Moves the clock on and lets the readout follow: 600 ms take a fresh readout to its hold. */
    void advance (int ms = 600)
    {
        for (int passed = 0; passed < ms; passed += 200)
        {
            now += 200;
            slider.timerCallback();
        }
    }

    InteractiveSlider& slider;
    juce::uint32 now = 1000;

    JUCE_DECLARE_NON_COPYABLE (ReadoutClock)
};

/** The editor at 100 % in a real window on the test display. */
struct EditorWindowFixture : ::testing::Test
{
    bool displayReady = uitest::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    VortaneAudioProcessor processor;
    std::unique_ptr<controls_test::ControlWindow> window;
    std::unique_ptr<VortaneAudioProcessorEditor> editor;

    void SetUp() override
    {
        if (! displayReady)
            GTEST_SKIP() << "needs a display";

        window = std::make_unique<controls_test::ControlWindow>();
        editor = std::make_unique<VortaneAudioProcessorEditor> (processor);
        window->window.setSize (editor->getWidth(), editor->getHeight());
        window->window.addAndMakeVisible (*editor);
        uitest::pumpMessages (20);
    }

    void TearDown() override
    {
        editor.reset();
        window.reset();
    }

    juce::Point<float> at (juce::Component& c, juce::Point<int> local) const { return window->pointIn (c, local); }
    juce::Point<float> centreOf (juce::Component& c) const { return at (c, c.getLocalBounds().getCentre()); }

    void click (juce::Component& c) { window->click (centreOf (c)); }

    /** Press, move in steps and release, as a hand would drag. */
    void drag (juce::Component& c, juce::Point<float> by)
    {
        const auto from = centreOf (c);
        window->mouse (from, 0);
        window->mouse (from, juce::ModifierKeys::leftButtonModifier, 20);

        for (int step = 1; step <= 4; ++step)
            window->mouse (from + by * ((float) step / 4.0f), juce::ModifierKeys::leftButtonModifier, 20);

        window->mouse (from + by, 0, 20);
    }

    float plain (const juce::String& id) const
    {
        auto* p = processor.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};
}

#pragma once

// Small fixtures shared by the rescaling-shell tests: a bare processor, a content editor that
// records what the shell forwards, a host parent that follows or refuses size changes, a
// settings file in the temporary home, and a clock the test moves by hand.

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/BareProcessor.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/foundation/rescale/Editor.h"
#include "ui/foundation/rescale/ScaleMenu.h"

namespace rescaletest
{
using testing_support::BareProcessor;

/** The wrapped editor: a plain editor of a given design size that records forwarded calls. */
struct ContentEditor : juce::AudioProcessorEditor
{
    ContentEditor (juce::AudioProcessor& p, int width, int height) : juce::AudioProcessorEditor (p)
    {
        setSize (width, height);
    }

    int getControlParameterIndex (juce::Component& c) override   { return &c == this ? 7 : 3; }
    bool supportsHostMIDIControllerPresence (bool b) override      { lastMidiQuery = b; return true; }
    void setControlHighlight (ParameterControlHighlightInfo info) override { lastHighlight = info.parameterIndex; }

    bool lastMidiQuery = false;
    int lastHighlight = -1;
};

/** Host stand-ins: Follow resizes its window to the editor (through any transform the host
    puts on it); Fixed keeps its own size whatever the editor asks; BelowNotice follows with a
    notice bar above the editor, as the Standalone's window does while its input is muted. */
struct FakeHost : juce::Component
{
    enum class Mode { follow, fixed, belowNotice };
    static constexpr int noticeHeight = 30;

    explicit FakeHost (Mode m) : mode (m)
    {
        if (mode == Mode::belowNotice)
            addAndMakeVisible (notice);
    }

    ~FakeHost() override { removeAllChildren(); }

    void childBoundsChanged (juce::Component* child) override
    {
        if (mode == Mode::fixed || child == nullptr || child == &notice)
            return;

        const auto top = mode == Mode::belowNotice ? noticeHeight : 0;
        child->setTopLeftPosition (0, top);
        setSize (child->getBoundsInParent().getWidth(), top + child->getBoundsInParent().getHeight());
        notice.setBounds (0, 0, getWidth(), noticeHeight);
    }

    void follow()
    {
        if (auto* child = getChildComponent (getNumChildComponents() - 1); child != &notice)
            childBoundsChanged (child);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    Mode mode;
    juce::Component notice;
};

/** Where the shell keeps the scale on Linux: beside the presets, under ~/.config/nalvex. */
inline juce::File settingsFileInHome()
{
    return juce::File ("~").getChildFile (".config/nalvex").getChildFile ("Rescale-vortane.settings");
}

inline juce::String validSettingsXml (const juce::String& percent)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"percent\" val=\""
           + percent + "\"/>\n</PROPERTIES>\n";
}

/** Whether window tests can run: they get a virtual X display of their own (or the one given).
    Call before the JUCE initialiser. */
inline bool haveDisplay()
{
    return uitest::prepareDisplay();
}

#define RESCALE_REQUIRE_DISPLAY()                                                                      \
    do                                                                                                 \
    {                                                                                                  \
        if (! rescaletest::haveDisplay())                                                              \
        {                                                                                              \
            if (std::getenv ("CI") != nullptr)                                                         \
                FAIL() << "window tests need an X display: run the tests under xvfb-run";              \
            GTEST_SKIP() << "window tests need an X display: run the tests under xvfb-run";            \
        }                                                                                              \
    } while (false)
} // namespace rescaletest

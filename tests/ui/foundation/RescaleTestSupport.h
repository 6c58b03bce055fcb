#pragma once

// Small fixtures shared by the rescaling-shell tests: a bare processor, a content editor that
// records what the shell forwards, a host parent that follows or refuses size changes, a
// settings file in the temporary home, and a clock the test moves by hand.

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/foundation/rescale/Editor.h"
#include "ui/foundation/rescale/ScaleMenu.h"

namespace rescaletest
{
struct BareProcessor : juce::AudioProcessor
{
    BareProcessor()
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo())) {}

    const juce::String getName() const override                   { return "bare"; }
    void prepareToPlay (double, int) override                      {}
    void releaseResources() override                               {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                   { return 0.0; }
    bool acceptsMidi() const override                              { return false; }
    bool producesMidi() const override                             { return false; }
    juce::AudioProcessorEditor* createEditor() override            { return nullptr; }
    bool hasEditor() const override                                { return false; }
    int getNumPrograms() override                                  { return 1; }
    int getCurrentProgram() override                               { return 0; }
    void setCurrentProgram (int) override                          {}
    const juce::String getProgramName (int) override               { return {}; }
    void changeProgramName (int, const juce::String&) override     {}
    void getStateInformation (juce::MemoryBlock&) override         {}
    void setStateInformation (const void*, int) override           {}
};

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
    puts on it); Fixed keeps its own size whatever the editor asks. */
struct FakeHost : juce::Component
{
    enum class Mode { follow, fixed };

    explicit FakeHost (Mode m) : mode (m) {}
    ~FakeHost() override { removeAllChildren(); }

    void childBoundsChanged (juce::Component* child) override
    {
        if (mode == Mode::follow && child != nullptr)
            setSize (child->getBoundsInParent().getWidth(), child->getBoundsInParent().getHeight());
    }

    void follow()
    {
        if (auto* child = getChildComponent (0))
            childBoundsChanged (child);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    Mode mode;
};

inline juce::File settingsFileInHome()
{
    return juce::File ("~").getChildFile ("nalvex").getChildFile ("Rescale-vortane.settings");
}

inline juce::String validSettingsXml (const juce::String& percent)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"percent\" val=\""
           + percent + "\"/>\n</PROPERTIES>\n";
}

/** Whether window tests can run: they need an X display (xvfb-run in CI).

    JUCE 7 looks up a few window-manager atoms without creating them and then sets window
    properties with them; on a bare X server (no window manager) the first window then fails
    with BadAtom. The atoms are created here first, on a connection that stays open so the
    server does not reset and drop them. Call before the JUCE initialiser. */
inline bool haveDisplay()
{
    static const bool ready = []
    {
        const auto* name = std::getenv ("DISPLAY");

        if (name == nullptr || *name == 0)
            return false;

        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return false;

        using OpenFn = void* (*) (const char*);
        using InternFn = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenFn> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternFn> (dlsym (x11, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return false;

        auto* display = openDisplay (nullptr);

        if (display == nullptr)
            return false;

        for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            internAtom (display, atom, 0);

        return true;
    }();

    return ready;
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

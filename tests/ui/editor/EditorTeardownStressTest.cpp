// The window closed with something open, over and over, while audio runs on one thread and
// a host automates parameters on another: a menu, the waveform picker, the preset list, a
// preset's flash, a dialog, a text field, a knob's value entry, panels mid-fade, a slider
// mid-drag. Nothing may crash or reach the closed editor: dialog results never arrive, every
// call-out box is gone soon after, the processor's drag flags are clear. Run under the
// sanitizers by scripts/sanitize.
//
// VORTANE_STRESS_CYCLES sets the number of cycles of each kind (200 unless given).

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/WaveformMenu.h"
#include "ui/editor/ZavStateMenu.h"
#include "ui/foundation/dialogs/Factory.h"
#include "ui/foundation/rescale/Editor.h"

namespace
{
int cyclesOfEachKind()
{
    if (const auto* text = std::getenv ("VORTANE_STRESS_CYCLES"))
        return juce::jmax (1, juce::String (text).getIntValue());

    return 200;
}

/** Runs a step again and again on a thread of its own until destroyed, pausing after each
    (paced, not timed: the pause only leaves the message thread a core). */
struct LoopingThread
{
    LoopingThread (std::function<void()> step, std::chrono::microseconds pause)
        : thread ([this, step = std::move (step), pause]
          {
              while (! stop.load())
              {
                  step();
                  ++steps;
                  std::this_thread::sleep_for (pause);
              }
          })
    {
    }

    ~LoopingThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> steps { 0 };
    std::thread thread;
};

/** Blocks through the processor, as a host's audio thread does, about five times faster than real time. */
std::function<void()> audioBlocks (VortaneAudioProcessor& processor)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, 256);
    auto phase = std::make_shared<float> (0.0f);

    return [&processor, buffer, phase]
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < buffer->getNumSamples(); ++i, *phase += 0.05f)
        {
            buffer->setSample (0, i, 0.3f * std::sin (*phase));
            buffer->setSample (1, i, 0.3f * std::cos (*phase));
        }

        processor.processBlock (*buffer, midi);
    };
}

/** A host moving parameters, the ones the editor refreshes among them, in gestures. */
std::function<void()> automationMoves (VortaneAudioProcessor& processor)
{
    auto random = std::make_shared<juce::Random> (1234);

    return [&processor, random]
    {
        const char* ids[] { bypassParameterId, "waveformOne", "waveformTwo", "vintage", "safeLimiterMode",
                            "timeOne", "timeTwo", "depthOne", "mix", "width", "spaceTwo", "rateOne" };

        auto* parameter = processor.parameters.getParameter (ids[random->nextInt ((int) std::size (ids))]);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random->nextFloat());
        parameter->endChangeGesture();
    };
}

struct Kind
{
    const char* name;
    void (*open) (VortaneAudioProcessorEditor&, controls_test::ControlWindow&, std::atomic<int>& lateResults);

    /** Whether what the kind opens is there right after opening. */
    bool (*isOpen) (VortaneAudioProcessorEditor&);
};

bool hasTextField (juce::Component& c)
{
    if (dynamic_cast<juce::TextEditor*> (&c) != nullptr && c.isShowing())
        return true;

    for (auto* child : c.getChildren())
        if (hasTextField (*child))
            return true;

    return false;
}

/** A mouse event through the window's peer at a point of a component, without moving the
    real pointer (which would wait for the server). The framework looks for the component
    under the mouse only when the position changes. */
void mouseAt (controls_test::ControlWindow& w, juce::Component& c, juce::Point<float> offset, int flags)
{
    if (auto* peer = w.window.getPeer())
    {
        w.time += 30;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                w.pointIn (c, c.getLocalBounds().getCentre()) + offset, juce::ModifierKeys (flags),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, w.time);
    }
}

template <typename T>
T* contentOfShowingBox (VortaneAudioProcessorEditor& e)
{
    for (auto* child : e.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child); box != nullptr && box->isVisible())
            for (auto* inner : box->getChildren())
                if (auto* content = dynamic_cast<T*> (inner))
                    return content;

    return nullptr;
}

const Kind kinds[] {
    { "slot menu", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>&)
      {
          e.slotBButton.onPopupClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                         &e.slotBButton, &e.slotBButton, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
      },
      [] (VortaneAudioProcessorEditor& e) { return e.stateMenuBox != nullptr; } },
    { "slot menu row clicked, fading out", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>&)
      {
          e.showStateContextMenuForSlot (0, e.slotAButton);

          if (auto* menu = contentOfShowingBox<ZavDialog::ZavStateMenu> (e))
              menu->copyStateButton.onClick(); // what the row's click runs
      },
      [] (VortaneAudioProcessorEditor& e) { return e.stateMenuBox == nullptr && juce::Desktop::getInstance().getAnimator().isAnimating(); } },
    { "waveform picker", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>&)
      {
          e.showWaveformMenu (e.waveformOneButton, "waveformOne");
      },
      [] (VortaneAudioProcessorEditor& e) { return e.waveformMenuBox != nullptr && e.waveformMenuBox->isVisible(); } },
    { "waveform picked, box on its way out", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>&)
      {
          e.showWaveformMenu (e.waveformTwoButton, "waveformTwo");
          uitest::pumpMessages (1);

          if (auto* picker = contentOfShowingBox<ZavDialog::WaveformMenu> (e))
              picker->rows[2]->onClick();
      },
      [] (VortaneAudioProcessorEditor& e) { return e.waveformMenuBox == nullptr || ! e.waveformMenuBox->isVisible(); } },
    { "preset list", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>&)
      {
          e.togglePresetCallout();
      },
      [] (VortaneAudioProcessorEditor& e) { return e.presetCalloutBox != nullptr; } },
    { "next preset loaded, its flash running", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>&)
      {
          e.buttonClicked (&e.nextPresetButton);
      },
      [] (VortaneAudioProcessorEditor& e) { return e.presetFlashOverlay.isVisible() && e.clickFlashOverlay.isVisible(); } },
    { "confirmation dialog", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>& late)
      {
          ZavDialog::Factory::showConfirm (&e, "Title", "Message.", "OK", "Cancel", [&late] (int) { ++late; });
      },
      [] (VortaneAudioProcessorEditor& e) { return e.openDialogCount.load() == 1; } },
    { "name dialog with its field focused", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>& late)
      {
          ZavDialog::Factory::showTextInput (&e, "Save preset", "Name:", "typed", true, [&late] (int, const juce::String&) { ++late; });
      },
      [] (VortaneAudioProcessorEditor&) { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; } },
    { "knob value entry", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow& w, std::atomic<int>&)
      {
          mouseAt (w, e.levelKnob, { -3.0f, 0.0f }, 0);

          for (int click = 0; click < 2; ++click)
          {
              mouseAt (w, e.levelKnob, {}, juce::ModifierKeys::leftButtonModifier);
              mouseAt (w, e.levelKnob, {}, 0);
          }
      },
      [] (VortaneAudioProcessorEditor& e) { return hasTextField (e.levelKnob); } },
    { "panels fading, links panel open", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow&, std::atomic<int>&)
      {
          e.infoToggleButton.setToggleState (true, juce::sendNotificationSync);
          e.infoToggleButton.setToggleState (false, juce::sendNotificationSync);
          e.toggleLinksPanel();
      },
      [] (VortaneAudioProcessorEditor& e) { return e.linksPanel.isVisible() && ! e.infoPanel.isVisible(); } },
    { "space slider held, rate unit switched", [] (VortaneAudioProcessorEditor& e, controls_test::ControlWindow& w, std::atomic<int>&)
      {
          mouseAt (w, e.spaceOneSlider, { -3.0f, 0.0f }, 0);
          mouseAt (w, e.spaceOneSlider, {}, juce::ModifierKeys::leftButtonModifier);
          mouseAt (w, e.spaceOneSlider, { 12.0f, 0.0f }, juce::ModifierKeys::leftButtonModifier);
          e.buttonClicked (&e.timeOneButton);
      },
      [] (VortaneAudioProcessorEditor& e) { return e.processorRef.dragFlags[0].load() == 1; } },
};
}

TEST (EditorTeardownStress, ClosingWithEachKindOfPopupOpenWhileAudioAndAutomationRun)
{
    if (! uitest::prepareDisplay())
        GTEST_SKIP() << "needs a display";

    juce::ScopedJuceInitialiser_GUI gui;
    VortaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    controls_test::ControlWindow window;
    window.window.setSize (848, 640);

    const auto cycles = cyclesOfEachKind();
    std::atomic<int> lateResults { 0 };
    int closed = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    {
        LoopingThread audio (audioBlocks (processor), std::chrono::milliseconds (1));
        LoopingThread automation (automationMoves (processor), std::chrono::microseconds (100));

        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (kind.name);

            for (int cycle = 0; cycle < cycles; ++cycle)
            {
                std::unique_ptr<juce::AudioProcessorEditor> shell (processor.createEditor());
                auto* editor = dynamic_cast<VortaneAudioProcessorEditor*> (dynamic_cast<zavRescale::Editor&> (*shell).getWrappedEditor());
                ASSERT_NE (editor, nullptr);
                window.window.addAndMakeVisible (*shell);
                editor->grabKeyboardFocus();

                kind.open (*editor, window, lateResults);
                EXPECT_TRUE (kind.isOpen (*editor)) << "cycle " << cycle;

                // The host closes the window at once, or after a fade step or a poller period.
                if (const int wait[] { 0, 1, 3, 0, 8, 17 }; wait[cycle % 6] > 0)
                    uitest::pumpMessages (wait[cycle % 6]);

                std::vector<juce::Component::SafePointer<juce::Component>> boxes;

                for (auto* child : editor->getChildren())
                    if (dynamic_cast<juce::CallOutBox*> (child) != nullptr)
                        boxes.emplace_back (child);

                shell.reset();
                ++closed;

                EXPECT_EQ (processor.getActiveEditor(), nullptr);

                for (auto& flag : processor.dragFlags)
                    EXPECT_EQ (flag.load(), 0);

                for (auto& box : boxes)
                    EXPECT_TRUE (box == nullptr || ! box->isVisible());

                // Every box the editor had goes within a few messages.
                const auto deadline = juce::Time::getMillisecondCounter() + 2000;

                while (! std::all_of (boxes.begin(), boxes.end(), [] (auto& b) { return b == nullptr; })
                       && juce::Time::getMillisecondCounter() < deadline)
                    uitest::pumpMessages (1);

                EXPECT_TRUE (std::all_of (boxes.begin(), boxes.end(), [] (auto& b) { return b == nullptr; }));
            }
        }

        // The timers and posted calls of the last editor have run out.
        uitest::pumpMessages (300);
        EXPECT_GT (audio.steps.load(), 0);
        EXPECT_GT (automation.steps.load(), 0);
        std::printf ("[ stress   ] %d closes, %d audio blocks, %d automation moves in %.1f s\n", closed, audio.steps.load(),
                     automation.steps.load(), (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    }

    EXPECT_EQ (closed, cycles * (int) std::size (kinds));
    EXPECT_EQ (lateResults.load(), 0) << "a dialog answered after its editor closed";
    EXPECT_EQ (window.window.getNumChildComponents(), 0);
}

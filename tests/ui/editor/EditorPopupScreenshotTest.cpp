// Pictures of the editor's popups as a user opens them: the A/B slot menu and the waveform
// picker, each opened with a right-click in a real window, through the rescaling shell at
// 100 % and 200 %, into <build folder>/screenshots/editor for a person to look at.

#include "tests/support/Screenshots.h"
#include "tests/ui/XTestInput.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/StateClipboard.h"
#include "ui/foundation/rescale/Editor.h"

namespace
{
struct Popup
{
    const char* name;
    juce::Component& (*button) (VortaneAudioProcessorEditor&);
};

const Popup popups[] {
    { "slot-menu", [] (VortaneAudioProcessorEditor& e) -> juce::Component& { return e.slotBButton; } },
    { "waveform-picker", [] (VortaneAudioProcessorEditor& e) -> juce::Component& { return e.waveformOneButton; } },
};
}

TEST (EditorPopupScreenshot, SlotMenuAndWaveformPickerAtEachScale)
{
    if (! uitest::prepareDisplay())
        GTEST_SKIP() << "needs a display";

    juce::ScopedJuceInitialiser_GUI gui;
    uitest::XTestInput input;

    if (! input.isAvailable())
        GTEST_SKIP() << "needs the XTEST extension";

    VortaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // Something copied, so that every row of the slot menu is enabled; voice One on "Square".
    {
        juce::MemoryBlock state;
        ASSERT_TRUE (processor.getSlotState (0, state));
        auto& clipboard = stateClipboard();
        const std::scoped_lock lock (clipboard.lock);
        clipboard.state = state;
    }

    auto* waveform = processor.parameters.getParameter ("waveformOne");
    waveform->setValueNotifyingHost (waveform->convertTo0to1 (3.0f));

    for (const auto& popup : popups)
    {
        for (const int scale : { 100, 200 })
        {
            SCOPED_TRACE (juce::String (popup.name) + " " + juce::String (scale));
            controls_test::ControlWindow window;
            std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
            auto* shell = dynamic_cast<zavRescale::Editor*> (created.get());
            ASSERT_NE (shell, nullptr);
            auto* editor = dynamic_cast<VortaneAudioProcessorEditor*> (shell->getWrappedEditor());
            ASSERT_NE (editor, nullptr);

            window.window.setBounds (0, 0, 848 * scale / 100, 640 * scale / 100);
            window.window.addAndMakeVisible (*shell);
            shell->surface.setScale (scale, false);
            ASSERT_TRUE (testing_support::pumpUntil ([shell, scale] { return shell->getWidth() == 848 * scale / 100; }));
            uitest::pumpMessages (100);

            input.click (popup.button (*editor), 3);

            // Open and fully faded in, the row under the pointer done gliding.
            ASSERT_TRUE (testing_support::pumpUntil ([editor]
            {
                for (auto* child : editor->getChildren())
                    if (auto* box = dynamic_cast<juce::CallOutBox*> (child); box != nullptr && box->isVisible() && box->getAlpha() == 1.0f)
                        return true;

                return false;
            }));
            uitest::pumpMessages (300);

            const auto image = shell->createComponentSnapshot (shell->getLocalBounds(), true, 1.0f);
            EXPECT_EQ (image.getWidth(), 848 * scale / 100);

            EXPECT_TRUE (testing_support::writeScreenshot (image, "editor", "editor-" + juce::String (popup.name) + "-" + juce::String (scale)));
        }
    }
}

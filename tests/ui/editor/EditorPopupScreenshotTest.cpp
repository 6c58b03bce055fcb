// Pictures of the editor's popups as a user opens them: the A/B slot menu and the waveform
// picker, each opened with a right-click in a real window, through the rescaling shell at
// every scale it offers, into <build folder>/screenshots/editor for a person to look at.
// What they show is measured too: rows joined without seams, the current waveform lit.

#include "tests/support/Screenshots.h"
#include "tests/ui/XTestInput.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/controls/Palette.h"
#include "ui/editor/StateClipboard.h"
#include "ui/editor/WaveformMenu.h"
#include "ui/foundation/rescale/Editor.h"

namespace
{
struct Popup
{
    const char* name;
    juce::Component& (*button) (VortaneAudioProcessorEditor&);
};

/** The menu inside the showing call-out box. */
juce::Component* shownMenu (VortaneAudioProcessorEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child); box != nullptr && box->isVisible())
            return box->getChildComponent (0);

    return nullptr;
}

/** Down a column near the menu's right edge, clear of text and of the rounded ends, every
    pixel is the rows' fill: where two rows meet on a fraction of a pixel they blend with
    what lies behind into a seam. */
::testing::AssertionResult rowsJoinWithoutSeams (const juce::Image& image, juce::Component& shell, juce::Component& menu, float scale)
{
    const auto area = shell.getLocalArea (&menu, menu.getLocalBounds().toFloat());
    const auto x = (int) std::floor (area.getRight() - 3.0f * scale);

    for (auto y = (int) std::ceil (area.getY() + 14.0f * scale); y < (int) std::floor (area.getBottom() - 14.0f * scale); ++y)
    {
        const auto pixel = image.getPixelAt (x, y);
        const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };

        if (! near (pixel.getRed(), Palette::toggleFill.getRed()) || ! near (pixel.getGreen(), Palette::toggleFill.getGreen())
            || ! near (pixel.getBlue(), Palette::toggleFill.getBlue()))
            return ::testing::AssertionFailure() << "a seam at (" << x << ", " << y << "): " << pixel.toDisplayString (true);
    }

    return ::testing::AssertionSuccess();
}

/** The brightest channel of any pixel of a component's area in the picture. */
int brightest (const juce::Image& image, juce::Component& shell, juce::Component& c)
{
    const auto area = shell.getLocalArea (&c, c.getLocalBounds());
    int most = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            most = juce::jmax (most, (int) p.getRed(), (int) p.getGreen(), (int) p.getBlue());
        }

    return most;
}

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
        for (const int scale : { 75, 100, 150, 200 })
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

            auto* menu = shownMenu (*editor);
            ASSERT_NE (menu, nullptr);
            EXPECT_TRUE (rowsJoinWithoutSeams (image, *shell, *menu, (float) scale / 100.0f));

            // The picker lights the current waveform's row alone.
            if (auto* picker = dynamic_cast<ZavDialog::WaveformMenu*> (menu))
                for (size_t i = 0; i < picker->rows.size(); ++i)
                {
                    const auto lit = brightest (image, *shell, *picker->rows[i]);

                    if (i == 3)
                        EXPECT_GE (lit, 0xd0) << picker->rows[i]->getButtonText();
                    else
                        EXPECT_LE (lit, 0x60) << picker->rows[i]->getButtonText();
                }
        }
    }
}

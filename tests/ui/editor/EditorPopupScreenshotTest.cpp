// Pictures of the editor's popups as a user opens them: the A/B slot menu and the waveform
// picker, each opened with a right-click in a real window, through the rescaling shell at
// every scale it offers, into <build folder>/screenshots/editor for a person to look at.
// What they show is measured too: rows joined without seams; every waveform legible at rest
// and hovered, the current one marked.

#include "tests/ui/OnEachDesktop.h"
#include "tests/support/Contrast.h"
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

/** A row of the picker as the picture shows it: the fill at its right end, the contrast of
    its text (the left half) and of its mark (where the current row's dot is) against it. */
struct PickerRow
{
    juce::Colour fill;
    double text = 1.0, mark = 1.0;
};

PickerRow measureRow (const juce::Image& image, juce::Component& shell, ZavDialog::WaveformMenu& menu, size_t index, float scale)
{
    auto& row = *menu.rows[index];
    const auto area = shell.getLocalArea (&row, row.getLocalBounds());
    const auto mark = shell.getLocalArea (&menu, juce::Rectangle<float> (ZavDialog::WaveformMenu::markSize, ZavDialog::WaveformMenu::markSize)
                                                     .withCentre ({ (float) row.getRight() - ZavDialog::WaveformMenu::markInset,
                                                                    (float) row.getBounds().getCentreY() }))
                          .getSmallestIntegerContainer();

    PickerRow measured;
    measured.fill = image.getPixelAt ((int) std::floor ((float) area.getRight() - 3.0f * scale), area.getCentreY());
    measured.text = testing_support::strongestContrast (image, area.withWidth (area.getWidth() / 2), measured.fill);
    measured.mark = testing_support::strongestContrast (image, mark, measured.fill);
    return measured;
}

/** Every row's text reads at 4.5:1 or more on its fill; the current row alone shows the mark. */
void expectLegibleRowsWithCurrentMarked (const juce::Image& image, juce::Component& shell, ZavDialog::WaveformMenu& menu, float scale)
{
    for (size_t i = 0; i < menu.rows.size(); ++i)
    {
        SCOPED_TRACE (menu.rows[i]->getButtonText());
        const auto row = measureRow (image, shell, menu, i, scale);
        EXPECT_GE (row.text, 4.5);

        if ((int) i == menu.currentIndex)
            EXPECT_GE (row.mark, 3.0);
        else
            EXPECT_LT (row.mark, 1.2);
    }
}

const Popup popups[] {
    { "slot-menu", [] (VortaneAudioProcessorEditor& e) -> juce::Component& { return e.slotBButton; } },
    { "waveform-picker", [] (VortaneAudioProcessorEditor& e) -> juce::Component& { return e.waveformOneButton; } },
};
}

using EditorPopupScreenshot = uitest::DesktopTest;
VORTANE_ON_EACH_DESKTOP (EditorPopupScreenshot);

TEST_P (EditorPopupScreenshot, SlotMenuAndWaveformPickerAtEachScale)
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

            // Open and fully faded in, the row under the pointer done gliding. A 200 % editor
            // paints slowly on a busy machine, so the fade may take a while.
            ASSERT_TRUE (testing_support::pumpUntil ([editor]
            {
                for (auto* child : editor->getChildren())
                    if (auto* box = dynamic_cast<juce::CallOutBox*> (child); box != nullptr && box->isVisible() && box->getAlpha() == 1.0f)
                        return true;

                return false;
            }, 15000));
            uitest::pumpMessages (300);

            const auto image = shell->createComponentSnapshot (shell->getLocalBounds(), true, 1.0f);
            EXPECT_EQ (image.getWidth(), 848 * scale / 100);

            // Rendered, so the same on both desktops: one copy of the pictures.
            const auto keepPictures = GetParam() == uitest::Desktop::bareServer;

            if (keepPictures)
            {
                EXPECT_TRUE (testing_support::writeScreenshot (image, "editor", "editor-" + juce::String (popup.name) + "-" + juce::String (scale)));
            }

            auto* menu = shownMenu (*editor);
            ASSERT_NE (menu, nullptr);
            EXPECT_TRUE (rowsJoinWithoutSeams (image, *shell, *menu, (float) scale / 100.0f));

            auto* picker = dynamic_cast<ZavDialog::WaveformMenu*> (menu);

            if (picker == nullptr)
                continue;

            ASSERT_EQ (picker->currentIndex, 3);
            expectLegibleRowsWithCurrentMarked (image, *shell, *picker, (float) scale / 100.0f);

            // A row under the pointer, done gliding to the hover fill, reads as well. The glide
            // ends on a tick of the shared clock, late on a busy machine.
            auto& hoveredRow = *picker->rows[1];
            input.moveTo (hoveredRow.getScreenBounds().getCentre());
            ASSERT_TRUE (testing_support::pumpUntil ([&hoveredRow] { return hoveredRow.hover == 1.0f && ! hoveredRow.animating; }, 15000));
            const auto hovered = shell->createComponentSnapshot (shell->getLocalBounds(), true, 1.0f);

            if (keepPictures)
            {
                EXPECT_TRUE (testing_support::writeScreenshot (hovered, "editor", "editor-waveform-picker-hovered-" + juce::String (scale)));
            }

            const auto row = measureRow (hovered, *shell, *picker, 1, (float) scale / 100.0f);
            EXPECT_NEAR (row.fill.getRed(), Palette::toggleFillHover.getRed(), 2);
            EXPECT_GE (row.text, 4.5);
        }
    }
}

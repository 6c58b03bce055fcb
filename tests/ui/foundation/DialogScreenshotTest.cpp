// Renders a confirm dialog and the text-input dialog over the plug-in's editor. With
// VORTANE_SCREENSHOT_DIR set, the pictures are written there as PNG files.

#include "tests/ui/UiTestSupport.h"

#include "ui/foundation/dialogs/Factory.h"
#include "ui/foundation/rescale/Editor.h"

namespace
{
/** The plug-in's own editor (the rescaling shell) and the main editor inside it. */
struct PluginWindow
{
    explicit PluginWindow (VortaneAudioProcessor& processor)
        : shell (processor.createEditor())
    {
        auto* rescale = dynamic_cast<zavRescale::Editor*> (shell.get());
        editor = rescale != nullptr ? dynamic_cast<VortaneAudioProcessorEditor*> (rescale->getWrappedEditor()) : nullptr;
    }

    juce::Image settleAndSnapshot (uitest::ManualFadeClock& clock)
    {
        clock.advance (300);

        for (auto& host : editor->dialogHosts)
            if (auto* t = dynamic_cast<juce::Timer*> (host.get()))
                t->timerCallback();

        return shell->createComponentSnapshot (shell->getLocalBounds());
    }

    std::unique_ptr<juce::AudioProcessorEditor> shell;
    VortaneAudioProcessorEditor* editor = nullptr;
};

void writeIfAsked (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("VORTANE_SCREENSHOT_DIR", {});

    if (dir.isEmpty())
        return;

    auto file = juce::File (dir).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}
}

TEST (DialogScreenshots, ConfirmAndTextInputOverTheEditor)
{
    juce::ScopedJuceInitialiser_GUI juce;
    uitest::ManualFadeClock clock;
    VortaneAudioProcessor processor;

    {
        PluginWindow window (processor);
        ASSERT_NE (window.editor, nullptr);
        ZavDialog::Factory::showConfirm (window.editor, "Delete preset",
                                         "Do you really want to delete \"Wide Shimmer\"? This cannot be undone.",
                                         "delete", "cancel", nullptr);
        const auto shot = window.settleAndSnapshot (clock);
        // The backdrop dims the editor; the panel in the middle is drawn over it.
        EXPECT_NE (shot.getPixelAt (10, 10), juce::Colour (0xff1c1c1c));
        EXPECT_NE (shot.getPixelAt (424, 320), shot.getPixelAt (10, 10));
        writeIfAsked (shot, "dialog-confirm.png");
    }

    {
        PluginWindow window (processor);
        ASSERT_NE (window.editor, nullptr);
        ZavDialog::Factory::showTextInput (window.editor, "Save preset", "Give your preset a name.", "My chorus", true, nullptr);
        const auto shot = window.settleAndSnapshot (clock);
        EXPECT_NE (shot.getPixelAt (424, 320), shot.getPixelAt (10, 10));
        writeIfAsked (shot, "dialog-text-input.png");
    }
}

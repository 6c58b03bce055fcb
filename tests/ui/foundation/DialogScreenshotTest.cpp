// Renders a confirm dialog and the text-input dialog over the plug-in's editor, into
// <build folder>/screenshots/dialogs for a person to look at.

#include "tests/support/Screenshots.h"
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

    /** Ends the fade-in and writes the picture at 100 % and 200 %; returns the 100 % one. */
    juce::Image settleAndSnapshot (uitest::ManualFadeClock& clock, const juce::String& name)
    {
        clock.advance (300);

        for (auto& host : editor->dialogHosts)
            if (auto* t = dynamic_cast<juce::Timer*> (host.get()))
                t->timerCallback();

        for (const auto scale : { 1.0f, 2.0f })
            EXPECT_TRUE (testing_support::writeScreenshot (shell->createComponentSnapshot (shell->getLocalBounds(), true, scale),
                                                           "dialogs", name + "-" + juce::String (juce::roundToInt (scale * 100))));

        return shell->createComponentSnapshot (shell->getLocalBounds());
    }

    std::unique_ptr<juce::AudioProcessorEditor> shell;
    VortaneAudioProcessorEditor* editor = nullptr;
};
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
        const auto shot = window.settleAndSnapshot (clock, "dialog-confirm");
        // The backdrop dims the editor; the panel in the middle is drawn over it.
        EXPECT_NE (shot.getPixelAt (10, 10), juce::Colour (0xff1c1c1c));
        EXPECT_NE (shot.getPixelAt (424, 320), shot.getPixelAt (10, 10));
    }

    {
        PluginWindow window (processor);
        ASSERT_NE (window.editor, nullptr);
        ZavDialog::Factory::showTextInput (window.editor, "Save preset", "Give your preset a name.", "My chorus", true, nullptr);
        const auto shot = window.settleAndSnapshot (clock, "dialog-text-input");
        EXPECT_NE (shot.getPixelAt (424, 320), shot.getPixelAt (10, 10));
    }

    {
        // A several-line field with more text than it shows, so its scroll bar is drawn.
        PluginWindow window (processor);
        ASSERT_NE (window.editor, nullptr);
        juce::StringArray lines;

        for (int i = 1; i <= 30; ++i)
            lines.add ("Line " + juce::String (i) + " of a long pasted text");

        ZavDialog::Factory::showTextInput (window.editor, "Import", "Paste the text to import.", lines.joinIntoString ("\n"), false, nullptr);
        window.settleAndSnapshot (clock, "dialog-text-input-scrolling");
    }
}

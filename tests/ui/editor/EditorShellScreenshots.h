#pragma once

// The editor as a host shows it, inside the rescaling shell in a real window, and its
// pictures at 100 % and 200 % for a person to look at.

#include "tests/ui/controls/ControlWindow.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/foundation/rescale/Editor.h"

namespace editortest
{
/** <build folder>/screenshots/<name>, made when missing (by this test or another one
    running beside it). */
inline juce::File screenshotFolderNamed (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory().getChildFile ("screenshots").getChildFile (name);
    folder.createDirectory();
    return folder;
}

/** The processor's editor in its shell at a scale (100 % unless asked), in a real window
    on the test display. */
struct ShellWindow
{
    explicit ShellWindow (VortaneAudioProcessor& processor, int scale = 100)
        : created (processor.createEditor()),
          shell (dynamic_cast<zavRescale::Editor*> (created.get())),
          editor (shell != nullptr ? dynamic_cast<VortaneAudioProcessorEditor*> (shell->getWrappedEditor()) : nullptr)
    {
        if (shell == nullptr)
            return;

        shell->surface.setScale (scale, false);

        for (int i = 0; i < 200 && shell->getWidth() != 848 * scale / 100; ++i)
            uitest::pumpMessages (10);

        window.window.setSize (shell->getWidth(), shell->getHeight());
        window.window.addAndMakeVisible (*shell);
        uitest::pumpMessages (50);
    }

    ~ShellWindow()
    {
        if (shell != nullptr)
            window.window.removeChildComponent (shell);

        created.reset();
        uitest::pumpMessages (20);
    }

    /** Writes <folder>/<baseName>-100.png and -200.png. The 200 % picture renders the window
        at twice the resolution, as the shell's transform does (a 200 % window would not fit
        the screen). */
    void writePictures (const juce::File& folder, const juce::String& baseName) const
    {
        for (const int scale : { 100, 200 })
        {
            const auto image = shell->createComponentSnapshot (shell->getLocalBounds(), true, (float) scale / 100.0f);
            EXPECT_EQ (image.getWidth(), 848 * scale / 100);

            const auto file = folder.getChildFile (baseName + "-" + juce::String (scale) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    }

    controls_test::ControlWindow window;
    std::unique_ptr<juce::AudioProcessorEditor> created;
    zavRescale::Editor* shell = nullptr;
    VortaneAudioProcessorEditor* editor = nullptr;
};
}

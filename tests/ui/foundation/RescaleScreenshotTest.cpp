// Writes pictures of the editor shell with its scale menu open, at 100 % and 200 %, into
// <build folder>/screenshots for a person to look at. Headless: nothing is measured on a
// screen, so the test sets the shown scale the menu ticks.

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "tests/support/Screenshots.h"
#include "ui/foundation/rescale/Editor.h"
#include "ui/foundation/rescale/ScaleMenu.h"

TEST (RescaleScreenshot, ShellWithOpenScaleMenu)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VortaneAudioProcessor processor;

    for (const int scale : { 100, 200 })
    {
        SCOPED_TRACE (scale);
        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
        auto* shell = dynamic_cast<zavRescale::Editor*> (created.get());
        ASSERT_NE (shell, nullptr);
        auto& surface = shell->surface;

        surface.setScale (scale, false);
        surface.shownScale = scale;
        surface.showMenu();
        ASSERT_NE (surface.menuBox, nullptr);
        surface.menuBox->setAlpha (1.0f); // the end of the fade-in
        surface.menu->rows[1]->hover = 1.0f; // one row under the mouse

        const auto image = shell->createComponentSnapshot (shell->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), 848 * scale / 100);
        EXPECT_EQ (image.getHeight(), 640 * scale / 100);

        // The menu panel is drawn where the box sits, in the menu's grey.
        const auto panel = shell->getLocalArea (surface.menu.get(), juce::Rectangle<int> (40, 2, 1, 1)).getPosition();
        EXPECT_EQ (image.getPixelAt (panel.x, panel.y).getARGB(), 0xff383838u);

        EXPECT_TRUE (testing_support::writeScreenshot (image, {}, "rescale-menu-" + juce::String (scale)));

        surface.destroyMenu();
    }
}

// Writes pictures of the whole editor, through the rescaling shell the host sees, at every
// scale the shell offers, into <build folder>/screenshots/editor for a person to look at:
// the default preset, every switch on, the same with the info, developer and links panels
// open, bypass on, and a mono track (the width fader covered). Headless: nothing is
// measured on a screen.

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/foundation/rescale/Editor.h"

namespace
{
void setPlain (VortaneAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void everySwitchOn (VortaneAudioProcessor& processor)
{
    for (auto* id : { "powerOne", "phaseOne", "timeOne", "orvelOne", "powerTwo", "phaseTwo", "timeTwo", "orvelTwo", "vintage" })
        setPlain (processor, id, 1.0f);

    setPlain (processor, "waveformOne", 3.0f);
    setPlain (processor, "waveformTwo", 4.0f);
    setPlain (processor, "safeLimiterMode", 2.0f);
    setPlain (processor, "hpf", 120.0f);
    setPlain (processor, "lpf", 8000.0f);
    setPlain (processor, "panOne", -0.6f);
    setPlain (processor, "levelTwo", -3.5f);
}

void openPanels (VortaneAudioProcessorEditor& editor)
{
    editor.infoToggleButton.setToggleState (true, juce::sendNotificationSync);
    editor.devPanelVisible = true;
    editor.devPanel.setVisible (true);
    editor.toggleLinksPanel();
}

/** Prepared as a host prepares it on a mono track. */
void prepareMono (VortaneAudioProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 512);
}

juce::File screenshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getChildFile ("screenshots").getChildFile ("editor");
}
}

TEST (EditorScreenshot, EveryScaleOfEachState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = screenshotFolder();
    ASSERT_TRUE (folder.createDirectory());

    for (const juce::String state : { "default", "all-on", "panels", "bypass", "mono" })
    {
        VortaneAudioProcessor processor;

        if (state == "all-on" || state == "panels")
            everySwitchOn (processor);
        else if (state == "bypass")
            setPlain (processor, bypassParameterId, 1.0f);
        else if (state == "mono")
            prepareMono (processor);

        for (const int scale : { 75, 100, 150, 200 })
        {
            SCOPED_TRACE (state + " " + juce::String (scale));
            std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
            auto* shell = dynamic_cast<zavRescale::Editor*> (created.get());
            ASSERT_NE (shell, nullptr);
            auto* editor = dynamic_cast<VortaneAudioProcessorEditor*> (shell->getWrappedEditor());
            ASSERT_NE (editor, nullptr);

            if (state == "panels")
                openPanels (*editor);

            shell->surface.setScale (scale, false);
            uitest::pumpMessages (300); // fades and the first refresh

            const auto image = shell->createComponentSnapshot (shell->getLocalBounds(), true, 1.0f);
            EXPECT_EQ (image.getWidth(), 848 * scale / 100);
            EXPECT_EQ (image.getHeight(), 640 * scale / 100);

            const auto file = folder.getChildFile ("editor-" + state + "-" + juce::String (scale) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    }
}

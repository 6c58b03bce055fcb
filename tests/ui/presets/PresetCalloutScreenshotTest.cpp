// Writes pictures of the preset list panel at 100 % and 200 % into
// <build folder>/screenshots/presets for a person to look at: the top of the list with a
// hovered row, collapsed sections, the User section, and the install-failure notice.

#include <gtest/gtest.h>

#include "processor/FactoryPresetInstaller.h"
#include "tests/ui/presets/PresetCalloutTestSupport.h"
#include "ui/controls/Palette.h"
#include "ui/presets/PresetCalloutContent.h"

using namespace presettest;

namespace
{
constexpr int margin = 24;
const juce::Colour backdrop { 0xff303030 };

juce::File screenshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
               .getParentDirectory().getChildFile ("screenshots").getChildFile ("presets");
}

/** The panel over the editor's dark background, with room for its shadow. */
juce::Image render (ZavDialog::PresetCalloutContent& content, int scale)
{
    const auto factor = (float) scale / 100.0f;
    const auto panel = content.createComponentSnapshot (content.getLocalBounds(), true, factor);

    juce::Image image (juce::Image::ARGB, panel.getWidth() + 2 * margin * scale / 100, panel.getHeight() + 2 * margin * scale / 100, true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    g.drawImageAt (panel, margin * scale / 100, margin * scale / 100);
    return image;
}

void write (const juce::Image& image, const juce::String& name)
{
    // Other tests write into the same folder at the same time: making it may fail because
    // one of them just made it.
    const auto folder = screenshotFolder();
    folder.createDirectory();
    ASSERT_TRUE (folder.isDirectory());
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

void hover (ZavDialog::PresetCalloutContent& content, int row)
{
    const auto at = content.list.getRowPosition (row, true).getCentre().toFloat();
    content.list.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                              &content.list, &content.list, juce::Time(), at, juce::Time(), 0, false));
}

struct Shot
{
    const char* name;
    const char* current;
    std::vector<const char*> collapsed;
    bool installFailed;
    const char* hovered; // the preset row under the mouse, or nullptr
};
}

TEST (PresetCalloutScreenshot, ListStatesAtOneAndTwoTimes)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto cache = factoryCacheWith ({ "User/Bass Night", "User/My Lead", "User/Wide Vox 2", "User/Wide Vox 10",
                                           "User/\xc3\x84therisch \xe2\x9c\x93", "User/A rather long preset name that will not fit" });

    const std::vector<Shot> shots {
        { "top", "Factory/Default", {}, false, "Factory/Clean Doubler" },
        { "collapsed", "", { "Factory", "Bass", "Classic Chorus", "Drums", "Guitar" }, false, "Creative FX/Alien Choir" },
        { "user", "User/Wide Vox 2", {}, false, "User/My Lead" },
        { "notice", "Factory/Default", {}, true, nullptr },
    };

    for (const auto& shot : shots)
    {
        std::map<juce::String, bool> expansion;

        for (auto* name : shot.collapsed)
            expansion[name] = false;

        const auto rows = buildPresetCalloutRows (cache, shot.current);
        ZavDialog::PresetCalloutContent content (rows, &expansion, {}, {}, {}, {}, ! isFactoryPresetPath (shot.current));
        content.preferredWidth = 344;

        factoryPresetInstallFailed = shot.installFailed;
        content.setSize (344, content.getHeight());
        factoryPresetInstallFailed = false;

        if (shot.hovered != nullptr)
            hover (content, indexOfRow (content.rows, PresetRowKind::preset, shot.hovered));

        for (const int scale : { 100, 200 })
        {
            SCOPED_TRACE (juce::String (shot.name) + " " + juce::String (scale));
            const auto image = render (content, scale);
            EXPECT_EQ (image.getWidth(), (344 + 2 * margin) * scale / 100);
            EXPECT_EQ (image.getHeight(), (400 + 2 * margin) * scale / 100);

            // The panel is drawn, and the current preset's row is filled with the dark background colour.
            EXPECT_NE (image.getPixelAt ((margin + 2) * scale / 100, (margin + 200) * scale / 100), backdrop);

            if (const auto current = content.list.getSelectedRow(); current >= 0)
            {
                const auto rowTop = content.list.getRowPosition (current, true).getY() + content.list.getY();
                const auto x = (margin + content.list.getX() + 8) * scale / 100;
                const auto y = (margin + rowTop + 14) * scale / 100;
                EXPECT_EQ (image.getPixelAt (x, y), Palette::background);
            }

            write (image, "preset-list-" + juce::String (shot.name) + "-" + juce::String (scale) + ".png");
        }
    }
}

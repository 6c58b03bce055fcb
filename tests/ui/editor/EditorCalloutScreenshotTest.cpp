// Writes pictures of the whole editor with its preset callout open, through the rescaling
// shell the host sees, at 100 % and 200 %, into <build folder>/screenshots/presets for a
// person to look at: the top of the list with a row under the mouse, the list scrolled to a
// preset inside a section, collapsed sections, and the User section with several presets.

#include "tests/ui/editor/EditorPresetTestSupport.h"
#include "tests/ui/editor/EditorShellScreenshots.h"

namespace
{
struct Shot
{
    const char* name;
    const char* current;                   // the active slot's recorded preset
    std::vector<const char*> collapsed;    // sections closed before the callout opens
    const char* hovered;                   // the preset row under the mouse, or nullptr
};
}

TEST (EditorCalloutScreenshot, OpenCalloutAtOneAndTwoTimes)
{
    if (! uitest::prepareDisplay())
        GTEST_SKIP() << "needs a display";

    juce::ScopedJuceInitialiser_GUI gui;

    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    testsupport::TempFolder root;
    VortaneAudioProcessor processor (root.folder);

    for (auto* name : { "Bass Night", "My Lead", "Wide Vox 2", "Wide Vox 10", "Glass Pad", "Room Doubler",
                        "\xc3\x84therisch \xe2\x9c\x93", "A rather long preset name that will not fit at all" })
        testsupport::writeFile (root.folder.getChildFile ("User").getChildFile (juce::String::fromUTF8 (name) + ".zav"),
                                testsupport::presetText ({ { "depthOne", "0.3" } }));

    const std::vector<Shot> shots {
        { "top", "Factory/Default", {}, "Factory/Clean Doubler" },
        { "section", "Guitar/Indie Warble", {}, nullptr },
        { "collapsed", "Creative FX/Alien Choir", { "Factory", "Bass", "Classic Chorus", "Drums", "Feedbackers" }, nullptr },
        { "user", "User/Wide Vox 2", { "Factory", "Bass", "Classic Chorus", "Creative FX", "Drums", "Feedbackers", "Guitar",
                                       "Keys & Synths", "Mix Tools", "Rhythmic BPM", "Space & Width", "Studio Doublers",
                                       "Vintage & LoFi", "Vocals" }, "User/My Lead" },
    };

    const auto folder = editortest::screenshotFolderNamed ("presets");

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        presetui::setSlotPresetPath (processor, 0, shot.current);

        editortest::ShellWindow shown (processor);
        auto* editor = shown.editor;
        ASSERT_NE (editor, nullptr);
        auto& window = shown.window;

        for (auto* section : shot.collapsed)
            editor->sectionExpansion[section] = false;

        window.click (window.pointIn (editor->presetDisplayButton, editor->presetDisplayButton.getLocalBounds().getCentre()));
        auto* box = editor->presetCalloutBox.getComponent();
        ASSERT_NE (box, nullptr);
        auto* content = dynamic_cast<ZavDialog::PresetCalloutContent*> (box->getChildComponent (0));
        ASSERT_NE (content, nullptr);

        if (shot.hovered != nullptr)
        {
            auto row = -1;

            for (size_t i = 0; i < content->rows.size(); ++i)
                if (content->rows[i].key == shot.hovered)
                    row = (int) i;

            ASSERT_GE (row, 0) << shot.hovered;
            window.mouse (window.pointIn (content->list, content->list.getRowPosition (row, true).getCentre()), 0);
        }

        uitest::pumpMessages (400); // the fade-in and the header's hover glow
        EXPECT_EQ (box->getAlpha(), 1.0f);
        EXPECT_NE (content->list.getSelectedRow(), -1) << "the current preset is shown";

        shown.writePictures (folder, "editor-callout-" + juce::String (shot.name));
    }
}

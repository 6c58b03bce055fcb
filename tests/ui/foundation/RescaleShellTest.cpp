// Headless tests of the rescaling shell: sizes and transforms per scale, forwarding to the
// wrapped editor, the stored scale at construction, and the menu's layout.

#include "tests/ui/foundation/RescaleTestSupport.h"

#include "processor/VortaneAudioProcessor.h"

using namespace rescaletest;

namespace
{
// Exercises the rescaling shell without a window: tests build an Editor around a plain content
// editor or, in the last one, through the real processor, then drive its Surface and read back
// sizes, transforms and menu state. A request changes the wrapper's size at once, but with no host
// to show it the request is not confirmed, so no scale is written. The constructor reads the
// stored scale, so a test that needs one must write the settings file before makeEditor. The
// fixture deletes that file before and after each test to keep them independent.
struct RescaleShell : ::testing::Test
{
    // Declared first so that JUCE is set up before the processor is constructed and shut down
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    BareProcessor processor;

    void SetUp() override { settingsFileInHome().deleteFile(); }
    void TearDown() override { settingsFileInHome().deleteFile(); }

    std::unique_ptr<zavRescale::Editor> makeEditor (int width = 848, int height = 640)
    {
        return std::make_unique<zavRescale::Editor> (processor, std::make_unique<ContentEditor> (processor, width, height),
                                                     "vortane", juce::Font (18.0f));
    }
};
} // namespace

TEST_F (RescaleShell, EachStepSizesTheWrapperAndScalesContentAndButton)
{
    auto editor = makeEditor();
    auto& surface = editor->surface;

    EXPECT_EQ (editor->getWidth(), 848) << "a missing preference opens at 100 %";
    EXPECT_EQ (editor->getHeight(), 640);

    for (const int step : { 75, 100, 150, 200 })
    {
        SCOPED_TRACE (step);
        // False marks a request that is not to be stored even if a host confirms it.
        surface.setScale (step, false);

        EXPECT_EQ (surface.requestedScale, step);
        // Integer arithmetic gives 636 by 480 at 75 % and 1696 by 1280 at 200 %.
        EXPECT_EQ (editor->getWidth(), 848 * step / 100);
        EXPECT_EQ (editor->getHeight(), 640 * step / 100);
        EXPECT_EQ (surface.getBounds(), editor->getLocalBounds());

        const auto s = (float) step / 100.0f;
        // The scale lives in the transform alone. JUCE reports bounds before the transform, which
        // is why the two checks of bounds expect the same numbers at every step.
        EXPECT_EQ (surface.content->getTransform(), juce::AffineTransform::scale (s));
        EXPECT_EQ (surface.content->getBounds(), juce::Rectangle<int> (0, 0, 848, 640)) << "content keeps its design size";
        EXPECT_EQ (surface.resizeButton.getTransform(), juce::AffineTransform::scale (s));
        // In the content's design coordinates the 28 px button ends 8 px from the right edge and 6
        // px from the bottom: 848 - 28 - 8 = 812 and 640 - 28 - 6 = 606.
        EXPECT_EQ (surface.resizeButton.getBounds(), juce::Rectangle<int> (812, 606, 28, 28));
    }
}

TEST_F (RescaleShell, ScalesThatAreNoStepRequestOneHundred)
{
    auto editor = makeEditor();

    // A value between steps is not rounded to its neighbour: 80 gives 100, not 75, and 250 gives
    // 100, not 200.
    for (const int percent : { 0, -5, 80, 120, 175, 250, 100000 })
    {
        SCOPED_TRACE (percent);
        editor->surface.setScale (percent, true);
        EXPECT_EQ (editor->surface.requestedScale, 100);
        EXPECT_EQ (editor->getWidth(), 848);
    }
}

TEST_F (RescaleShell, ContentResizeReRequestsTheScaleAndMovesTheButton)
{
    auto editor = makeEditor();
    auto& surface = editor->surface;
    surface.setScale (150, false);
    surface.showMenu();
    ASSERT_NE (surface.menuBox, nullptr);

    // Resizing the content is enough to trigger the new request; the test does not call setScale
    // again. The scale stays 150 %, so the wrapper becomes 1350 by 1050.
    surface.content->setSize (900, 700);

    EXPECT_EQ (surface.menuBox, nullptr) << "an open menu is removed at once";
    EXPECT_EQ (surface.menuState, 0);
    EXPECT_EQ (surface.lastContentWidth, 900);
    EXPECT_EQ (editor->getWidth(), 900 * 150 / 100);
    EXPECT_EQ (editor->getHeight(), 700 * 150 / 100);
    // Same margins as at the design size: 900 - 36 = 864 and 700 - 34 = 666.
    EXPECT_EQ (surface.resizeButton.getBounds(), juce::Rectangle<int> (864, 666, 28, 28));
}

TEST_F (RescaleShell, ZeroSizedContentKeepsThePreviousTransform)
{
    auto editor = makeEditor();
    auto& surface = editor->surface;
    surface.setScale (200, false);
    const auto before = surface.content->getTransform();

    surface.content->setSize (0, 640);
    // The layout is run once more by hand, so the check covers a pass that surely sees the content
    // with zero width.
    surface.resized();

    EXPECT_EQ (surface.content->getTransform(), before);
}

TEST_F (RescaleShell, ForwardsHostQuestionsToTheWrappedEditor)
{
    auto editor = makeEditor();
    auto* wrapped = dynamic_cast<ContentEditor*> (editor->getWrappedEditor());
    ASSERT_NE (wrapped, nullptr);

    // ContentEditor answers 7 for itself and 3 for another component, so the two results show that
    // the component is passed on unchanged.
    EXPECT_EQ (editor->getControlParameterIndex (*wrapped), 7);
    EXPECT_EQ (editor->getControlParameterIndex (editor->surface.resizeButton), 3);

    EXPECT_TRUE (editor->supportsHostMIDIControllerPresence (true));
    EXPECT_TRUE (wrapped->lastMidiQuery);

    editor->setControlHighlight ({ 5, true, {} });
    EXPECT_EQ (wrapped->lastHighlight, 5);

    struct Context : juce::AudioProcessorEditorHostContext
    {
        std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter*) const override { return {}; }
    } context;

    editor->setHostContext (&context);
    // The context reaches the wrapped editor on the shell's timer tick, which is called by hand
    // here.
    editor->timerCallback();
    EXPECT_EQ (wrapped->getHostContext(), &context);

    // Clearing has to be forwarded as well. The context object is declared after the editor and so
    // is destroyed first; without this the wrapped editor would be left with a dangling pointer.
    editor->setHostContext (nullptr);
    editor->timerCallback();
    EXPECT_EQ (wrapped->getHostContext(), nullptr);
}

TEST_F (RescaleShell, StoredPreferenceGivesAValidScaleAndIsLeftUntouched)
{
    struct Case { const char* name; juce::String content; int expectedScale; };

    // The XML itself is valid and holds 150, so only the 70000 trailing spaces can be the reason
    // for falling back to 100.
    const auto oversized = validSettingsXml ("150") + juce::String::repeatedString (" ", 70000);
    const auto doctype = "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\">\n"
                         "<PROPERTIES><VALUE name=\"percent\" val=\"150&evil;\"/></PROPERTIES>\n";

    // The overflow case is 4294967296 + 150, which a cut to 32 bits would turn into the valid step
    // 150. Expected 100 in the other rejected cases likewise means that a doubtful file is ignored
    // as a whole, not repaired or rounded.
    const Case cases[] = {
        { "valid 75", validSettingsXml ("75"), 75 },
        { "valid 150", validSettingsXml ("150"), 150 },
        { "valid 200", validSettingsXml ("200"), 200 },
        { "not a step", validSettingsXml ("120"), 100 },
        { "zero", validSettingsXml ("0"), 100 },
        { "negative", validSettingsXml ("-150"), 100 },
        { "huge", validSettingsXml ("99999999999999999999999999"), 100 },
        { "wraps to a step when overflowing", validSettingsXml ("4294967446"), 100 },
        { "text", validSettingsXml ("big"), 100 },
        { "empty value", validSettingsXml (""), 100 },
        { "empty file", "", 100 },
        { "garbage", "\x01\x02garbage<<<>>>&&&", 100 },
        { "bare number", "150", 100 },
        { "other root", "<SETTINGS><VALUE name=\"percent\" val=\"150\"/></SETTINGS>", 100 },
        { "key in other case", "<PROPERTIES><VALUE name=\"Percent\" val=\"150\"/></PROPERTIES>", 100 },
        { "document type", doctype, 100 },
        { "oversized", oversized, 100 },
    };

    const auto file = settingsFileInHome();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        file.deleteFile();
        // For empty content the file is created with no bytes, which keeps this case apart from a
        // missing file.
        ASSERT_TRUE (c.content.isEmpty() ? file.create().wasOk() : file.replaceWithText (c.content, false, false, "\n"));
        juce::MemoryBlock before;
        file.loadFileAsData (before);

        {
            // The inner scope destroys the editor before the file is compared, so a write made on
            // destruction would be caught too.
            auto editor = makeEditor();
            EXPECT_EQ (editor->surface.committedScale, c.expectedScale);
            EXPECT_EQ (editor->getWidth(), 848 * c.expectedScale / 100);
            editor->surface.setScale (200, true); // never confirmed without a host
            editor->surface.timerCallback();
        }

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (before, after) << "the file is not rewritten without a confirmed pick";
    }
}

TEST_F (RescaleShell, MissingOrUnreadablePreferenceGivesOneHundred)
{
    const auto file = settingsFileInHome();

    {
        auto editor = makeEditor();
        EXPECT_EQ (editor->surface.committedScale, 100);
    }
    EXPECT_FALSE (file.exists()) << "opening the editor creates no file";

    // A directory can be neither read as settings nor replaced by a plain write, and it must still
    // be there once the editor has closed.
    ASSERT_TRUE (file.createDirectory()); // something unreadable where the file should be
    {
        auto editor = makeEditor();
        EXPECT_EQ (editor->surface.committedScale, 100);
    }
    EXPECT_TRUE (file.isDirectory());
    file.deleteRecursively();
}

TEST_F (RescaleShell, MenuRowsAndBoxPlacement)
{
    auto editor = makeEditor();
    auto& surface = editor->surface;
    // Without a window nothing is measured, so the shown scale is set by hand; it decides which
    // row gets the tick.
    surface.shownScale = 150;

    surface.showMenu();

    ASSERT_NE (surface.menu, nullptr);
    ASSERT_NE (surface.menuBox, nullptr);
    EXPECT_EQ (surface.menuState, 1);
    EXPECT_TRUE (surface.resizeButton.menuOpen);
    EXPECT_EQ (surface.menuBox->getParentComponent(), surface.content.get());
    // The box starts invisible because state 1 is the fade-in, which advances on timer ticks that
    // this test never runs.
    EXPECT_EQ (surface.menuBox->getAlpha(), 0.0f);
    EXPECT_TRUE (surface.menuBox->isCurrentlyModal (false));

    const auto& rows = surface.menu->rows;
    ASSERT_EQ (rows.size(), 4u); // nothing is on screen, so every step fits
    const char* names[] = { "75%", "100%", "150%", "200%" };

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (rows[i]->getName(), names[i]);
        EXPECT_EQ (rows[i]->getButtonText(), names[i]);
        // Rows are 32 px high and start 4 px down, so the third lies at 2 * 32 + 4 = 68. The last
        // one ends at 132, and 4 px below it make the menu's height of 136.
        EXPECT_EQ (rows[i]->getBounds(), juce::Rectangle<int> (0, 32 * (int) i + 4, 80, 32));
        EXPECT_EQ (rows[i]->ticked, i == 2);
        EXPECT_EQ (rows[i]->isFirst, i == 0);
        EXPECT_EQ (rows[i]->isLast, i == 3);
        EXPECT_TRUE (rows[i]->isEnabled());
    }

    EXPECT_EQ (surface.menu->getBounds(), juce::Rectangle<int> (0, 0, 80, 136));
    // The box keeps the height it gave itself around the menu with the standard 20 px border,
    // and sits left of the resize button, 8 px above the content's bottom edge.
    EXPECT_EQ (surface.menuBox->getBounds(), juce::Rectangle<int> (812 - 84, 640 - 176 - 8, 80, 176));

    // The move is undone at once: x returns to 812 - 84 = 728 and y to 640 - 176 - 8 = 456.
    surface.menuBox->setTopLeftPosition (0, 0);
    EXPECT_EQ (surface.menuBox->getPosition(), juce::Point<int> (728, 456)) << "the box is kept in place";

    // Unlike closing, this removes the box without a fade and ends its modal state before
    // returning, so no message loop is needed before the checks.
    surface.destroyMenu();
    EXPECT_EQ (surface.menuBox, nullptr);
    EXPECT_EQ (surface.menuState, 0);
    EXPECT_FALSE (surface.resizeButton.menuOpen);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (RescaleShell, ResizeButtonHighlightGlidesWithTheMenu)
{
    auto editor = makeEditor();
    auto& button = editor->surface.resizeButton;
    double now = 5000.0;
    editor->surface.setClock ([&] { return now; });

    EXPECT_EQ (button.getName(), "Interface size");
    EXPECT_EQ (button.getTooltip(), "Interface size");
    EXPECT_FALSE (button.getWantsKeyboardFocus());

    // An open menu counts as a reason to highlight the button, so the glide starts without a
    // mouse.
    button.menuOpen = true;
    button.updateHover();
    EXPECT_TRUE (button.isTimerRunning());

    // The glide takes 250 ms on the test clock, so 125 ms bring it to 0.5 and the next 125 ms to
    // 1, where the timer stops.
    now += 125.0;
    button.timerCallback();
    EXPECT_NEAR (button.hover, 0.5f, 1.0e-4f);

    now += 125.0;
    button.timerCallback();
    EXPECT_FLOAT_EQ (button.hover, 1.0f);
    EXPECT_FALSE (button.isTimerRunning());

    button.updateHover(); // same target: nothing restarts
    EXPECT_FALSE (button.isTimerRunning());

    button.menuOpen = false;
    button.updateHover();
    // A single late tick after the full 250 ms must land on the target, without needing the steps
    // in between.
    now += 250.0;
    button.timerCallback();
    EXPECT_FLOAT_EQ (button.hover, 0.0f);
}

TEST_F (RescaleShell, CreateEditorWrapsADesignSizedContent)
{
    // Uses the real processor instead of the bare one, to check the arguments that createEditor
    // gives to the shell.
    VortaneAudioProcessor vortane;
    std::unique_ptr<juce::AudioProcessorEditor> created (vortane.createEditor());
    auto* shell = dynamic_cast<zavRescale::Editor*> (created.get());
    ASSERT_NE (shell, nullptr);

    ASSERT_NE (shell->getWrappedEditor(), nullptr);
    EXPECT_EQ (shell->getWrappedEditor()->getBounds(), juce::Rectangle<int> (0, 0, 848, 640));
    // The settings name is built from the shell's name "vortane"; it is also the stem of the file
    // name, so a change here would lose scales already stored.
    EXPECT_EQ (shell->surface.settingsName, "Rescale-vortane");
    EXPECT_FLOAT_EQ (shell->surface.menuFont.getHeight(), 18.0f);
    EXPECT_EQ (shell->getWidth(), 848);
    EXPECT_EQ (shell->getHeight(), 640);

    const auto options = shell->surface.makeSettingsOptions();
    EXPECT_EQ (options.applicationName, "Rescale-vortane");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, "nalvex");
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
}

// The preset list panel: its layout on opening, and hover, section and pick clicks driven
// through a real window's peer inside a call-out box; wheel notches as real X events.

#include "processor/FactoryPresetInstaller.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/XTestInput.h"
#include "tests/ui/presets/PresetCalloutTestSupport.h"
#include "ui/controls/Palette.h"
#include "ui/controls/TransparentCalloutLaf_Global.h"
#include "ui/presets/PresetCalloutContent.h"

using namespace presettest;
using ZavDialog::PresetCalloutContent;

namespace
{
// Builds a panel whose callbacks only append text to calls, so tests can check which ones ran and
// in what order. Both expansion and calls may be null; when given, they must outlive the panel,
// which keeps using them. The dismiss callback closes nothing.
std::unique_ptr<PresetCalloutContent> makeContent (std::vector<PresetRow> rows, std::map<juce::String, bool>* expansion,
                                                   std::vector<juce::String>* calls = nullptr, bool deleteEnabled = true)
{
    const auto log = [calls] (juce::String what)
    {
        if (calls != nullptr)
            calls->push_back (what);
    };

    // Each callback copies the logger, because the panel goes on using it after this function
    // returns.
    return std::make_unique<PresetCalloutContent> (
        std::move (rows), expansion,
        [log] { log ("dismiss"); },
        [log] (const juce::String& path) { log ("pick " + path); },
        [log] { log ("save"); },
        [log] { log ("delete"); },
        deleteEnabled);
}
}

TEST (PresetCalloutContent, OpensAtTheCurrentPresetWithSectionsAsLeft)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto rows = buildPresetCalloutRows (factoryCacheWith ({ "User/A", "User/B" }), "Bass/Dark BBD Bass");

    // Only one section has a stored state. Opening the panel adds the missing sections to this
    // same map as expanded and leaves the stored false alone.
    std::map<juce::String, bool> expansion { { "Drums", false } };
    auto content = makeContent (rows, &expansion);

    EXPECT_EQ (expansion.size(), 15u) << "every section is entered, as expanded unless it was collapsed";
    EXPECT_FALSE (expansion.at ("Drums"));
    EXPECT_TRUE (expansion.at ("User"));
    EXPECT_EQ (content->getHeight(), 400);
    // rows holds what is shown now, while allRows also keeps the presets hidden in collapsed
    // sections.
    EXPECT_LT (content->rows.size(), content->allRows.size());

    const auto current = indexOfRow (content->rows, PresetRowKind::preset, "Bass/Dark BBD Bass");
    // Has to be above 1, or the scroll position expected below would be 0 and prove nothing.
    ASSERT_GT (current, 1);
    EXPECT_EQ (content->list.getSelectedRow(), current);

    // The first layout scrolls so that the row above the current preset is the top row.
    content->preferredWidth = 320;
    content->setSize (320, 400);
    // A 4 px border on each side: 320 - 8 = 312 wide and 400 - 8 = 392 high.
    EXPECT_EQ (content->list.getBounds(), juce::Rectangle<int> (4, 4, 312, 392));
    // Rows are 28 px high, so a current preset at row 5 would put the view at 28 * 4 = 112.
    EXPECT_EQ (content->list.getViewport()->getViewPositionY(), 28 * (current - 1));

    // A current preset in the first preset row keeps the list at the top.
    auto top = makeContent (buildPresetCalloutRows (factoryCacheWith ({}), "Factory/Default"), nullptr);
    top->setSize (320, 400);
    // Row 0 is the section's header, so the first preset is row 1 and the row above it is already
    // at the top.
    EXPECT_EQ (top->list.getSelectedRow(), 1);
    EXPECT_EQ (top->list.getViewport()->getViewPositionY(), 0);

    // No current preset: nothing selected, nothing scrolled.
    auto none = makeContent (buildPresetCalloutRows (factoryCacheWith ({}), "Gone/Preset"), nullptr);
    none->setSize (320, 400);
    EXPECT_EQ (none->list.getSelectedRow(), -1);
    EXPECT_EQ (none->list.getViewport()->getViewPositionY(), 0);

    // Few rows: the panel is as tall as they are.
    auto small = makeContent (buildPresetCalloutRows ({ { "Bass/A", "Bass/A", true }, { "Bass/B", "Bass/B", true } }, ""), nullptr);
    EXPECT_EQ (small->rows.size(), 7u);
    // 7 * 28 + 8 = 204, the 8 being the top and bottom borders. The long list above stops at 400
    // instead.
    EXPECT_EQ (small->getHeight(), 7 * 28 + 8);
}

TEST (PresetCalloutContent, InstallFailureNoticeTakesAtMostHalf)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto content = makeContent (buildPresetCalloutRows (factoryCacheWith ({}), ""), nullptr);

    // The flag is global and is read during layout, so it is set only around the resize. It is
    // cleared before the first assertion, so a failed one cannot leave it set for later tests.
    factoryPresetInstallFailed = true;
    content->setSize (320, 400);
    factoryPresetInstallFailed = false;

    ASSERT_TRUE (content->noticeLabel.isVisible());
    EXPECT_EQ (content->noticeLabel.getText(), "Some factory presets couldn't be updated. If this continues, contact support.");
    const auto notice = content->noticeLabel.getBounds();
    EXPECT_EQ (notice.getPosition(), juce::Point<int> (4, 4));
    EXPECT_GT (notice.getHeight(), 0);
    // The area inside the borders is 392 px high, so the notice may take at most 196; the list
    // gets the rest, directly below it.
    EXPECT_LE (notice.getHeight(), 392 / 2);
    EXPECT_EQ (content->list.getBounds(), juce::Rectangle<int> (4, 4 + notice.getHeight(), 312, 392 - notice.getHeight()));

    // One pixel less, because JUCE does not lay a component out again when its size is unchanged.
    // The list then has 399 - 8 = 391 px.
    content->setSize (320, 399);
    EXPECT_FALSE (content->noticeLabel.isVisible());
    EXPECT_EQ (content->list.getBounds(), juce::Rectangle<int> (4, 4, 312, 391));
}

TEST (PresetCalloutContent, PanelColours)
{
    // Pins the exact values, so a deliberate change to the panel's look has to be made here as
    // well.
    const auto style = PresetCalloutContent::panelStyle();
    EXPECT_EQ (style.shadow1Colour, 0x4c000000u);
    EXPECT_EQ (style.shadow2Colour, 0x246e6e6eu);
    EXPECT_EQ (style.fillTopColour, 0xe6646464u);
    EXPECT_EQ (style.fillBottomColour, 0xd63d3d3du);
    EXPECT_EQ (style.outlineColour, 0x2effffffu);
    EXPECT_EQ (style.highlightColour, 0x08ffffffu);
    EXPECT_EQ (style.shadeColour, 0x2e000000u);
    EXPECT_EQ (style.cornerRadius, 12.0f);
}

//==============================================================================
namespace
{
/** A window with the panel open in a call-out box, as the editor opens it. */
class CalloutWindow : public ::testing::Test
{
protected:
    // Declared ahead of the JUCE initialiser because members are initialised in order, so the
    // display is prepared before JUCE starts.
    bool displayReady = uitest::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    TransparentCalloutLaf_Global look;
    juce::Component window;
    // Lent to each panel by pointer. It belongs to the fixture, so section states carry over from
    // one panel to the next within a test.
    std::map<juce::String, bool> expansion;
    std::vector<juce::String> calls;
    // Becomes null by itself when the box is deleted, which happens later than the call to
    // dismiss.
    juce::Component::SafePointer<juce::CallOutBox> box;
    // Owned by the box once launched, so it is valid only while the box exists.
    PresetCalloutContent* content = nullptr;
    // A clock for the synthetic events, moved on by mouse() without waiting.
    juce::int64 time = juce::Time::currentTimeMillis();

    void SetUp() override
    {
        // Skipping here prevents the test body from running, but TearDown still runs, so close()
        // has to cope with a box that was never opened.
        if (! displayReady || ! uitest::hasDisplay())
            GTEST_SKIP() << "needs a display";

        window.setBounds (100, 100, 600, 600);
        window.addToDesktop (0);
        window.setVisible (true);
        uitest::pumpMessages (30);
    }

    void TearDown() override
    {
        close();
        window.removeFromDesktop();
    }

    void close()
    {
        if (box != nullptr)
        {
            // Detached first, as the box lives on for a while after dismiss and should not depend
            // on the fixture's look any longer.
            box->setLookAndFeel (nullptr);
            box->dismiss();
        }

        // Dismissal is carried out by a posted message, so the loop has to run before the box and
        // its content are deleted.
        uitest::pumpMessages (30);
        content = nullptr;
    }

    void open (const std::vector<PresetRow>& rows, bool deleteEnabled = true)
    {
        auto made = makeContent (rows, &expansion, &calls, deleteEnabled);
        // Taken before ownership of the panel moves to the box.
        content = made.get();
        const juce::Rectangle<int> area (40, 40, 320, 1);
        made->setSize (area.getWidth(), made->getHeight());

        // With window as the parent, the box becomes a child component rather than a desktop
        // window of its own. That is why mouse events can go through the window's peer and
        // snapshots of the window include the panel.
        auto& launched = juce::CallOutBox::launchAsynchronously (std::move (made), area, &window);
        launched.setLookAndFeel (&look);
        launched.setArrowSize (0.0f);
        content->preferredWidth = area.getWidth();
        launched.setBounds (area.getX(), area.getY(), area.getWidth(), content->getHeight());
        content->rememberedTopLeft = area.getPosition();
        box = &launched;

        // The box places itself once more after launching; the editor puts it back a moment later.
        juce::Timer::callAfterDelay (1, [safeBox = box, at = area.getPosition()]
        {
            // The delayed call may come after the box has been deleted, so it holds a SafePointer
            // instead of a reference.
            if (safeBox != nullptr)
                safeBox->setTopLeftPosition (at);
        });

        // Waits for the box to settle at its final place, or stops early if it disappears; row
        // positions worked out before that could be wrong.
        testing_support::pumpUntil ([this] { return box == nullptr || box->getPosition() == juce::Point<int> (40, 40); });
    }

    /** The centre of a visible row, in window coordinates. */
    juce::Point<float> rowCentre (int row) const
    {
        // The row position takes scrolling into account, so a row must be scrolled into view
        // before its centre can be clicked.
        const auto inList = content->list.getRowPosition (row, true).getCentre();
        return window.getLocalPoint (&content->list, inList).toFloat();
    }

    // Sends one event at a point in window coordinates; buttons holds the buttons down after the
    // event, 0 meaning a move or a release. The desktop's mouse position and the global modifiers
    // are set to match, since JUCE code can query them apart from the event.
    void mouse (juce::Point<float> at, int buttons)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        time += 300; // far apart: never a double click
        juce::Desktop::setMousePosition (window.localPointToGlobal (at.roundToInt()));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (buttons);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    // Moves to the row, presses and releases. With 300 ms between events, the presses of two
    // successive clicks are 900 ms apart. Pumping afterwards lets posted work from the click run.
    void click (int row)
    {
        content->list.scrollToEnsureRowIsOnscreen (row);
        const auto at = rowCentre (row);
        mouse (at, 0);
        mouse (at, juce::ModifierKeys::leftButtonModifier);
        mouse (at, 0);
        uitest::pumpMessages (20);
    }

    juce::Colour pixelAt (juce::Point<float> at)
    {
        // Paints the components into an image instead of reading the screen, so other windows
        // covering this one do not matter.
        return window.createComponentSnapshot (window.getLocalBounds()).getPixelAt (at.roundToInt().x, at.roundToInt().y);
    }
};
}

TEST_F (CalloutWindow, HoverFillsTheRowUnderTheMouseOnly)
{
    open (buildPresetCalloutRows (factoryCacheWith ({}), "Factory/Default"));
    ASSERT_NE (box, nullptr);

    const auto row = indexOfRow (content->rows, PresetRowKind::preset, "Factory/Big Stereo Bloom");
    // Sampled at the row's height but 8 px in from the list's left edge, where the row's fill can
    // be compared before, during and after hovering.
    const auto fillPoint = rowCentre (row).withX ((float) window.getLocalPoint (&content->list, juce::Point<int> (8, 0)).x);
    const auto before = pixelAt (fillPoint);

    mouse (rowCentre (row), 0);
    EXPECT_EQ (content->list.getHoveredRow(), row);
    const auto hovered = pixelAt (fillPoint);
    EXPECT_NE (hovered, before);
    EXPECT_GT (hovered.getBrightness(), before.getBrightness()) << "the grey hover fill is lighter than the panel";

    // The current preset keeps its dark fill under the mouse.
    const auto current = content->list.getSelectedRow();
    const auto currentPoint = rowCentre (current).withX (fillPoint.x);
    mouse (rowCentre (current), 0);
    EXPECT_EQ (content->list.getHoveredRow(), current);
    EXPECT_EQ (pixelAt (currentPoint), Palette::background);

    // Leaving the list removes the fill.
    mouse ({ 500.0f, 500.0f }, 0);
    EXPECT_EQ (content->list.getHoveredRow(), -1);
    EXPECT_EQ (pixelAt (fillPoint), before);
}

TEST_F (CalloutWindow, HeaderClickCollapsesAndExpandsItsSection)
{
    open (buildPresetCalloutRows (factoryCacheWith ({}), "Factory/Default"));
    ASSERT_NE (box, nullptr);
    // Counted with every section expanded, as the map was empty when the panel opened.
    const auto allVisible = content->rows.size();

    const auto header = indexOfRow (content->rows, PresetRowKind::sectionHeader, "Bass");
    ASSERT_GT (header, 0);
    click (header);

    EXPECT_FALSE (expansion.at ("Bass"));
    EXPECT_EQ (content->rows.size(), allVisible - 9) << "the nine Bass presets are hidden";
    const auto collapsed = indexOfRow (content->rows, PresetRowKind::sectionHeader, "Bass");
    // With its presets hidden, the Bass header is followed directly by the header of the next
    // section.
    EXPECT_EQ (content->rows[(size_t) collapsed + 1].key, "Classic Chorus");
    EXPECT_EQ (content->list.getViewport()->getViewPositionY(), 28 * collapsed) << "the header is scrolled to the top";
    // A header click toggles its section without selecting a row or calling any callback, so the
    // panel stays open.
    EXPECT_EQ (content->list.getSelectedRow(), -1);
    EXPECT_TRUE (calls.empty());

    // The header keeps its index, because only rows below it were hidden.
    click (collapsed);
    EXPECT_TRUE (expansion.at ("Bass"));
    EXPECT_EQ (content->rows.size(), allVisible);

    // The next panel opens with the sections as they were left.
    close();
    open (buildPresetCalloutRows (factoryCacheWith ({}), "Factory/Default"));
    EXPECT_EQ (content->rows.size(), allVisible);
    close();
    // Changed while no panel is open, to show that a new panel takes its state from the map and
    // not from the previous panel.
    expansion["Bass"] = false;
    open (buildPresetCalloutRows (factoryCacheWith ({}), "Factory/Default"));
    EXPECT_EQ (content->rows.size(), allVisible - 9);
}

TEST_F (CalloutWindow, CollapsingShrinksTheBoxInPlace)
{
    open (buildPresetCalloutRows ({ { "Bass/A", "Bass/A", true }, { "Bass/B", "Bass/B", true }, { "Keys/C", "Keys/C", true } }, ""));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (content->rows.size(), 9u);
    // Nine rows give 9 * 28 + 8 = 260. Collapsing Bass hides two presets, leaving 7 * 28 + 8 =
    // 204.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (40, 40, 320, 260));

    click (indexOfRow (content->rows, PresetRowKind::sectionHeader, "Bass"));
    EXPECT_EQ (content->rows.size(), 7u);
    EXPECT_EQ (content->getHeight(), 7 * 28 + 8);

    const juce::Rectangle<int> shrunk (40, 40, 320, 7 * 28 + 8);
    // The box may follow its content's new height through a later message, so its bounds are
    // waited for. The top left corner has to stay at 40, 40.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return box->getBounds() == shrunk; })) << box->getBounds().toString();
}

TEST_F (CalloutWindow, ClicksOnPresetAndActionRowsCallBackThenDismiss)
{
    open (buildPresetCalloutRows (factoryCacheWith ({ "User/Mine" }), "User/Mine"), false);
    ASSERT_NE (box, nullptr);

    // The logged dismiss does not close the box here, so the same panel can take all the clicks of
    // this test. The order matters: the action is called first, then the dismissal.
    click (indexOfRow (content->rows, PresetRowKind::preset, "Bass/Mono Moon"));
    EXPECT_EQ (calls, (std::vector<juce::String> { "pick Bass/Mono Moon", "dismiss" }));

    // The list ends with the separator, save and delete, in that order, so they are addressed from
    // the end whatever number of presets comes before.
    const auto last = (int) content->rows.size() - 1;

    calls.clear();
    click (last - 1);
    EXPECT_EQ (calls, (std::vector<juce::String> { "save", "dismiss" }));

    calls.clear();
    click (last);
    EXPECT_EQ (calls, (std::vector<juce::String> { "dismiss" })) << "a disabled delete only closes the list";

    calls.clear();
    click (last - 2);
    EXPECT_TRUE (calls.empty()) << "the separator does nothing";
    EXPECT_EQ (content->list.getSelectedRow(), -1);
}

TEST_F (CalloutWindow, OneWheelNotchScrollsTheListOnce)
{
    uitest::XTestInput input { uitest::XTestInput::Display::onlyPrivate };

    if (! input.isAvailable())
        GTEST_SKIP() << "needs the X test extension";

    open (buildPresetCalloutRows (factoryCacheWith ({}), "Factory/Default"));
    ASSERT_NE (box, nullptr);
    auto& view = *content->list.getViewport();
    // The current preset is the first one, so the panel opens unscrolled and the positions below
    // count from 0.
    ASSERT_EQ (view.getViewPositionY(), 0);

    // JUCE's X11 peer reports a notch (button 4 or 5) as a stepped wheel of 50/256; the
    // viewport turns one unit of wheel into 14 single steps of one 28 px row.
    const auto notch = juce::roundToInt (14.0 * 50.0 / 256.0 * 28.0);
    // Leaves room for more than the two downward notches, so the end of the list cannot clamp a
    // position and hide an error.
    ASSERT_GT (view.getViewedComponent()->getHeight() - view.getViewHeight(), 3 * notch) << "too few rows to scroll";

    struct Step { unsigned int button; int expectedY; };
    // Down twice, then back up twice. A notch handled twice would already show at the first step,
    // as 154 instead of 77.
    const Step steps[] = { { 5, notch }, { 5, 2 * notch }, { 4, notch }, { 4, 0 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.button == 5 ? "down" : "up");
        input.click (content->list.localPointToGlobal (juce::Point<int> (100, 60)), step.button);
        EXPECT_EQ (view.getViewPositionY(), step.expectedY);
    }
}

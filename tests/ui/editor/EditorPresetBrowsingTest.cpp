// Browsing presets in the editor over a preset folder of the test's own: the callout lists
// the folder's sections in order, '<' and '>' walk the same order with wrap-around, and the
// callout opens, closes and holds the header buttons as a user sees it.

#include <thread>

#include "processor/FactoryPresetInstaller.h"
#include "tests/ui/editor/EditorPresetTestSupport.h"

namespace
{
using presetui::PresetEditorFixture;

/** A row as text: H for a header, P for a preset (P* when current), then key|label. */
juce::String describe (const PresetRow& r)
{
    switch (r.kind)
    {
        case PresetRowKind::sectionHeader: return "H:" + r.key + "|" + r.label;
        case PresetRowKind::preset:        return juce::String (r.isCurrent ? "P*:" : "P:") + r.key + "|" + r.label;
        case PresetRowKind::separator:     return "---";
        case PresetRowKind::savePreset:    return "save";
        case PresetRowKind::deleteCurrent: return "delete";
        default:                           return "?";
    }
}

struct BrowsingFixture : PresetEditorFixture
{
    void SetUp() override
    {
        PresetEditorFixture::SetUp();

        if (IsSkipped())
            return;

        clearPresets();

        for (auto* path : { "Factory/Default", "Factory/Clean", "Factory/Big Bloom", "Bass/Sub 10", "Bass/Sub 2",
                            "Bass/Deep/Inner", "Keys & Synths/Pad", "keys/Organ", "User/beta", "User/Alpha 2",
                            "User/alpha 10", "User/Mine", "User/mine", "user/Lower" })
            addPreset (path);

        // Not presets: a file straight in the root, another extension, a folder named like one.
        testsupport::writeFile (root.folder.getChildFile ("Loose.zav"), testsupport::presetText ({}));
        testsupport::writeFile (root.folder.getChildFile ("User/Notes.txt"), "x");
        root.folder.getChildFile ("User/Folder.zav").createDirectory();

        openEditor();
    }

    /** The callout's rows as text. "User/Mine" and "User/mine" compare equal in the list's
        order, so the two come in either order; they are listed here in code-point order. */
    std::vector<juce::String> shownRows()
    {
        std::vector<juce::String> text;

        for (const auto& row : callout()->allRows)
            text.push_back (describe (row));

        const auto first = std::find (text.begin(), text.end(), "P:User/mine|mine");

        if (first != text.end() && first + 1 != text.end() && *(first + 1) == "P:User/Mine|Mine")
            std::iter_swap (first, first + 1);

        return text;
    }

    /** The path after (next) or before a path in the browsing order, with wrap-around. */
    juce::String neighbourOf (const juce::String& path, bool next)
    {
        const auto order = editor->buildPresetNavigationOrder();
        const auto n = (int) order.size();
        const auto i = (int) std::distance (order.begin(), std::find (order.begin(), order.end(), path));
        return order[(size_t) ((i + (next ? 1 : n - 1)) % n)];
    }
};
}

TEST_F (BrowsingFixture, TheCalloutListsTheFolderAndTheArrowsWalkItsOrder)
{
    setRecordedPath ("Bass/Sub 2");
    ASSERT_TRUE (openCallout());

    const std::vector<juce::String> expected {
        "H:Factory|FACTORY", "P:Factory/Default|Default", "P:Factory/Big Bloom|Big Bloom", "P:Factory/Clean|Clean",
        "H:Bass|BASS", "P:Bass/Deep/Inner|Inner", "P*:Bass/Sub 2|Sub 2", "P:Bass/Sub 10|Sub 10",
        "H:keys|KEYS", "P:keys/Organ|Organ",
        "H:Keys & Synths|KEYS & SYNTHS", "P:Keys & Synths/Pad|Pad",
        "H:User|USER", "P:User/Alpha 2|Alpha 2", "P:User/alpha 10|alpha 10", "P:User/beta|beta", "P:User/Mine|Mine",
        "P:User/mine|mine", "P:user/Lower|Lower",
        "---", "save", "delete" };
    EXPECT_EQ (shownRows(), expected);

    // The browsing order is the callout's preset rows, top to bottom.
    std::vector<juce::String> rowOrder;

    for (const auto& row : callout()->allRows)
        if (row.kind == PresetRowKind::preset)
            rowOrder.push_back (row.key);

    EXPECT_EQ (editor->buildPresetNavigationOrder(), rowOrder);

    click (editor->presetDisplayButton);
    ASSERT_TRUE (waitUntilCalloutDeleted());

    // '>' from the first preset visits every other one and comes back; '<' walks back.
    setRecordedPath (rowOrder.front());

    for (size_t i = 1; i <= rowOrder.size(); ++i)
    {
        click (editor->nextPresetButton);
        ASSERT_EQ (recordedPath(), rowOrder[i % rowOrder.size()]) << "after " << i << " steps forward";
    }

    for (size_t i = 1; i <= rowOrder.size(); ++i)
    {
        click (editor->prevPresetButton);
        ASSERT_EQ (recordedPath(), rowOrder[(rowOrder.size() - i) % rowOrder.size()]) << "after " << i << " steps back";
    }

    EXPECT_EQ (editor->topDialog.getComponent(), nullptr) << "every step loaded";
}

TEST_F (BrowsingFixture, AnArrowFindsTheCurrentPresetExactlyFirst)
{
    struct Case { const char* recorded; bool next; juce::String loaded; };
    const std::vector<Case> cases {
        // Each of two presets that differ only in letter case steps on from its own place.
        { "User/mine", true, neighbourOf ("User/mine", true) },
        { "User/Mine", true, neighbourOf ("User/Mine", true) },
        { "User/mine", false, neighbourOf ("User/mine", false) },
        { "bass/sub 10", true, "keys/Organ" },          // no exact match: found ignoring case
        { "Gone/Preset", true, "Factory/Big Bloom" },   // not listed: as if on the first
        { "Gone/Preset", false, "user/Lower" },
        { "   ", true, "Factory/Big Bloom" },           // blank stands for the default preset
        { "Factory/Default", false, "user/Lower" },
    };

    ASSERT_NE (neighbourOf ("User/mine", true), neighbourOf ("User/Mine", true));

    for (const auto& c : cases)
    {
        setRecordedPath (c.recorded);
        click (c.next ? editor->nextPresetButton : editor->prevPresetButton);
        EXPECT_EQ (recordedPath(), c.loaded) << "'" << c.recorded << "' " << (c.next ? ">" : "<");
    }
}

TEST_F (BrowsingFixture, TheDisplayOpensAndClosesTheCalloutUnderTheHeader)
{
    ASSERT_TRUE (openCallout());
    auto* box = calloutBox();

    // Under the header bar from the left edge of '<' to the right edge of '>', with no arrow.
    EXPECT_EQ (box->getX(), editor->prevPresetButton.getX());
    EXPECT_EQ (box->getRight(), editor->nextPresetButton.getRight());
    EXPECT_EQ (box->getY(), editor->presetDisplayButton.getBottom() + 6);
    EXPECT_EQ (box->getHeight(), 400) << "22 rows: fourteen shown";
    EXPECT_GT (editor->getIndexOfChildComponent (box), editor->getIndexOfChildComponent (&editor->linksPanelHitbox));

    for (auto* button : { &editor->prevPresetButton, &editor->presetDisplayButton, &editor->nextPresetButton })
    {
        EXPECT_TRUE ((bool) button->getProperties()["menuHoverLock"]);
        EXPECT_EQ (button->hoverTarget, 1.0f) << "lit while the list is open";
    }

    ASSERT_TRUE (testing_support::pumpUntil ([box] { return box->getAlpha() == 1.0f; })) << "fades in";

    // Closed with the mouse resting on '>': '>' stays lit, the other two fade.
    window->mouse (centreOf (editor->nextPresetButton), 0);
    editor->dismissPresetCallout();
    EXPECT_EQ (editor->nextPresetButton.hoverTarget, 1.0f);
    EXPECT_EQ (editor->prevPresetButton.hoverTarget, 0.0f);
    EXPECT_EQ (editor->presetDisplayButton.hoverTarget, 0.0f);
    EXPECT_FALSE (editor->nextPresetButton.getProperties().contains ("menuHoverLock"));
    ASSERT_TRUE (waitUntilCalloutDeleted());
    ASSERT_TRUE (openCallout());
    box = calloutBox();
    ASSERT_TRUE (testing_support::pumpUntil ([box] { return box->getAlpha() == 1.0f; }));

    // A click outside closes it through the box; the header buttons let go.
    window->click (centreOf (editor->mixKnob));
    ASSERT_TRUE (waitUntilCalloutDeleted());
    EXPECT_EQ (calloutBox(), nullptr);
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return ! editor->presetDisplayButton.getProperties().contains ("menuHoverLock"); }));

    // The toggle closes an open callout and keeps it shut for a moment.
    editor->togglePresetCallout();
    ASSERT_NE (calloutBox(), nullptr);
    editor->togglePresetCallout();
    EXPECT_EQ (calloutBox(), nullptr);
    const auto blockedUntil = editor->calloutReopenTime;
    EXPECT_GE ((juce::int32) (blockedUntil - juce::Time::getMillisecondCounter()), 200);
    editor->togglePresetCallout();
    EXPECT_EQ (calloutBox(), nullptr) << "reopened within 220 ms";

    editor->calloutReopenTime = juce::Time::getMillisecondCounter();
    editor->togglePresetCallout();
    EXPECT_NE (calloutBox(), nullptr) << "not reopened once the time has come";

    // A block armed weeks ago, as far back as the counter's half range, blocks nothing.
    editor->togglePresetCallout();
    editor->calloutReopenTime = juce::Time::getMillisecondCounter() - 0x80000000u;
    editor->togglePresetCallout();
    EXPECT_NE (calloutBox(), nullptr) << "blocked by a time long gone";

    // Asked from another thread, it closes on the message thread.
    std::thread other ([this] { editor->dismissPresetCallout(); });
    other.join();
    EXPECT_TRUE (waitUntilCalloutDeleted());

    // With the factory presets not installed, a notice stands above the list.
    factoryPresetInstallFailed = true;
    editor->calloutReopenTime = 0;
    editor->togglePresetCallout();
    factoryPresetInstallFailed = false;
    ASSERT_NE (callout(), nullptr);
    EXPECT_TRUE (callout()->noticeLabel.isVisible());
    EXPECT_GT (callout()->list.getY(), callout()->noticeLabel.getY());

    // Closing the window with the list open takes it away at once, without a fade.
    juce::Component::SafePointer<juce::CallOutBox> open (calloutBox());
    closeEditor();
    EXPECT_TRUE (open == nullptr || ! open->isVisible());
    EXPECT_TRUE (testing_support::pumpUntil ([&open] { return open == nullptr; }));
}

TEST_F (BrowsingFixture, SectionsStayAsLeftForTheNextCalloutOfTheSameEditor)
{
    ASSERT_TRUE (openCallout());
    const auto allRows = callout()->rows.size();
    ASSERT_TRUE (clickRow (PresetRowKind::sectionHeader, "Bass"));
    EXPECT_EQ (callout()->rows.size(), allRows - 3);
    EXPECT_EQ (calloutBox()->getHeight(), 400);

    click (editor->presetDisplayButton);
    ASSERT_TRUE (waitUntilCalloutDeleted());
    editor->calloutReopenTime = 0;
    ASSERT_TRUE (openCallout());
    EXPECT_EQ (callout()->rows.size(), allRows - 3) << "Bass is still collapsed";
    EXPECT_FALSE (editor->sectionExpansion.at ("Bass"));

    // A new editor starts with every section open.
    closeEditor();
    openEditor();
    ASSERT_TRUE (openCallout());
    EXPECT_EQ (callout()->rows.size(), allRows);
}

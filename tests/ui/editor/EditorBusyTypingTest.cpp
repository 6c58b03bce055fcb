// Typing at once into what a click opens, while the editor's message thread is busy (a
// loaded machine, a stalled host): the click and the keys wait in the X server's queue and
// reach the editor together, or the first key comes with the click and the rest once the
// editor has caught up. Whatever the opening still has to do, the keys land in the field
// that opens, in order, the first replacing the proposed text, and none fires a shortcut.

#include "tests/support/Screenshots.h"
#include "tests/ui/OnEachDesktop.h"
#include "tests/ui/editor/EditorPresetDialogTestSupport.h"

namespace
{
using uitest::XTestInput;

/** What the shortcut letters would change. */
struct ShortcutState
{
    float bypass = 0.0f;
    int slot = 0;
    bool infoPanel = false, devPanel = false, presetList = false;

    bool operator== (const ShortcutState& o) const
    {
        return bypass == o.bypass && slot == o.slot && infoPanel == o.infoPanel && devPanel == o.devPanel
            && presetList == o.presetList;
    }
};

inline void PrintTo (const ShortcutState& s, std::ostream* os)
{
    *os << "{bypass " << s.bypass << ", slot " << s.slot << ", info panel " << s.infoPanel << ", developer panel "
        << s.devPanel << ", preset list " << s.presetList << "}";
}

struct BusyTypingBase : presetui::PresetDialogFixture
{
    /** Sends input while neither this program nor its host window reads any of it, as when
        their thread is busy, then lets them handle all of it at once. */
    void whileBusy (const std::function<void()>& send)
    {
        std::unique_lock<std::mutex> pausedHost;

        if (window->host != nullptr)
            pausedHost = window->host->pause();

        input.hold();
        send();
        input.release();
    }

    /** Presses keys[from, to), where keys are the text, Return, then the text after. */
    void pressKeys (const juce::String& text, int from, int to, const juce::String& after = {})
    {
        for (int i = from; i < to; ++i)
            input.press (i < text.length() ? (unsigned long) text[i]
                         : i == text.length() ? XTestInput::returnKey
                                              : (unsigned long) after[i - text.length() - 1]);
    }

    juce::Point<int> screenPointOfRow (int kind)
    {
        auto* content = callout();
        const auto row = content != nullptr ? visibleRowOf (kind, {}) : -1;

        if (row < 0)
            return {};

        content->list.scrollToEnsureRowIsOnscreen (row);
        uitest::pumpMessages (20);
        return content->list.localPointToGlobal (content->list.getRowPosition (row, true).getCentre());
    }

    ShortcutState shortcuts() const
    {
        return { processor->parameters.getParameter ("bypassOn")->getValue(), processor->activeSlot.load(),
                 editor->infoPanel.isVisible(), editor->devPanel.isVisible(), calloutBox() != nullptr };
    }

    juce::StringArray userPresets() const
    {
        juce::StringArray names;

        for (const auto& f : root.folder.getChildFile ("User").findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }
};
}

using BusyTyping = uitest::OnEachDesktop<BusyTypingBase>;
VORTANE_ON_EACH_DESKTOP (BusyTyping);

TEST_P (BusyTyping, ANameTypedAtOnceAfterSavePresetIsSavedWhole)
{
    // Every letter a shortcut of the editor. B typed right after Return is too late for
    // the name, whenever the editor gets to either.
    struct Case { const char* name; int keysWithTheClick; };
    const Case cases[] = {
        { "Cab Ping", 10 },  // all of them, Return and B
        { "Pica Bag", 1 },   // the first only
    };

    juce::StringArray saved;

    for (const auto& c : cases)
    {
        const juce::String name (c.name);
        SCOPED_TRACE (name);
        setRecordedPath ("Bass/Dark BBD Bass");
        const auto before = shortcuts();
        ASSERT_TRUE (openCallout());
        const auto save = screenPointOfRow (PresetRowKind::savePreset);
        ASSERT_NE (save, juce::Point<int>());

        whileBusy ([&]
        {
            input.click (save);
            pressKeys (name, 0, c.keysWithTheClick, "b");
        });

        if (c.keysWithTheClick <= name.length())
        {
            pressKeys (name, c.keysWithTheClick, name.length());
            ASSERT_NE (nameDialog(), nullptr);
            EXPECT_EQ (nameDialog()->textField.getText(), name);
            waitForDialog();
            EXPECT_TRUE (testing_support::writeScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor",
                                                           "busy-typing-name-" + juce::String (uitest::nameOf (GetParam()))));
            pressReturnInNameDialog();
        }

        EXPECT_TRUE (testing_support::pumpUntil ([this, name] { return recordedPath() == "User/" + name; })) << recordedPath();
        saved.add (name + ".zav");
        saved.sort (false);
        EXPECT_EQ (userPresets(), saved);
        EXPECT_EQ (shortcuts(), before) << "a key reached the shortcuts";
        waitForDialog();
    }
}

TEST_P (BusyTyping, AValueTypedAtOnceAfterADoubleClickIsApplied)
{
    // B typed right after Return is not part of the value. Leaving a capsule hands the focus
    // back to the editor at once, so there it is the bypass shortcut.
    struct Case { const char* id; InteractiveSlider& (*control) (VortaneAudioProcessorEditor&); const char* text; float plainValue; bool bypassAfter; };
    const Case cases[] = {
        { "level", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.levelKnob; }, "-6.5", -6.5f, false },  // a label across the knob
        { "width", [] (VortaneAudioProcessorEditor& e) -> InteractiveSlider& { return e.widthFader; }, "150", 1.5f, true },    // a capsule over the caption
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& control = c.control (*editor);
        auto* parameter = processor->parameters.getParameter (c.id);
        const auto plain = [parameter] { return parameter->convertFrom0to1 (parameter->getValue()); };
        const auto before = shortcuts();

        // Well after any earlier click, so that the two clicks make a double click.
        uitest::pumpMessages (500);
        const auto centre = control.getScreenBounds().getCentre();

        whileBusy ([&]
        {
            input.click (centre);
            input.click (centre);
            pressKeys (c.text, 0, juce::String (c.text).length() + 2, "b");
        });

        EXPECT_TRUE (testing_support::pumpUntil ([&] { return std::abs (plain() - c.plainValue) < 1.0e-3f && ! control.editing; }))
            << plain();

        if (c.bypassAfter)
        {
            auto expected = before;
            expected.bypass = 1.0f - before.bypass;
            EXPECT_EQ (shortcuts(), expected);
            processor->parameters.getParameter ("bypassOn")->setValueNotifyingHost (before.bypass);
        }
        else
        {
            EXPECT_EQ (shortcuts(), before);
        }
    }
}

// The waveform picker opened with a popup click on a voice's waveform button and its rows
// clicked with the test display's pointer.

#include "tests/ui/OnEachDesktop.h"
#include "tests/ui/editor/EditorInputSupport.h"
#include "ui/editor/WaveformMenu.h"

namespace
{
using Picker = ZavDialog::WaveformMenu;

struct PickerFixtureBase : editortest::RealInputFixture
{
    // Without modifiers the click uses button 3, otherwise button 1 with the modifiers held. The
    // menu is looked up again after both waits because messages run during them and the box may
    // have gone meanwhile. A wait that runs out is not reported here, so the caller has to assert
    // that the result is not null before using it.
    Picker* openPicker (AnimatedVortaneTextButton& button, std::initializer_list<unsigned long> modifiers = {})
    {
        input.click (button, modifiers.size() == 0 ? 3u : 1u, modifiers);
        testing_support::pumpUntil ([this] { return editortest::showingMenu<Picker> (*editor) != nullptr; });
        waitForFadeIn();
        return editortest::showingMenu<Picker> (*editor);
    }

    /** The framework ignores Escape in a box's first 200 ms while the mouse is on its button. */
    void waitForFadeIn()
    {
        // Asks for exactly one box, so an older one still on screen keeps the wait going, and for
        // full alpha as the end of its fade. The list is fetched afresh on every poll, since a
        // pointer kept across message handling could outlive its box.
        testing_support::pumpUntil ([this]
        {
            const auto boxes = editortest::showingCallOuts (*editor);
            return boxes.size() == 1 && boxes.front()->getAlpha() == 1.0f;
        });
    }

    static juce::StringArray rowTexts (const Picker& picker)
    {
        juce::StringArray texts;

        for (const auto& row : picker.rows)
            texts.add (row->getButtonText());

        return texts;
    }

    // Gives -1 when no row is highlighted, so a picker without a current row fails the comparison
    // instead of passing for row 0.
    static int activeRow (const Picker& picker)
    {
        for (size_t i = 0; i < picker.rows.size(); ++i)
            if (picker.rows[i]->active)
                return (int) i;

        return -1;
    }
};
}

using PickerFixture = uitest::OnEachDesktop<PickerFixtureBase>;
VORTANE_ON_EACH_DESKTOP (PickerFixture);

TEST_P (PickerFixture, PickingARowSetsTheVoicesWaveformAsOneGestureAndClosesAtOnce)
{
    // Bypassed: the picker must show above the dimming.
    setPlain (bypassParameterId, 1.0f);
    // Value 3 belongs to the fourth row, "Square". It differs from row 0, which is clicked later,
    // so that click has a real change to make.
    setPlain ("waveformOne", 3.0f);
    // The dimming has to be on screen before the picker opens, or the check of the stacking order
    // below would prove nothing.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->bypassDimOverlay.isVisible(); }));

    auto* picker = openPicker (editor->waveformOneButton);
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (rowTexts (*picker), (juce::StringArray { "Sine", "Triangle", "Saw", "Square", "Random" }));
    EXPECT_EQ (activeRow (*picker), 3);
    // Five rows of 32 px give the height of 160.
    EXPECT_EQ (picker->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 160, 160));

    for (size_t i = 0; i < picker->rows.size(); ++i)
    {
        const auto& row = *picker->rows[i];
        // Row 4 starts at 4 * 32 = 128 and ends at 160, flush with the picker's lower edge.
        EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 32 * (int) i, 160, 32));
        EXPECT_EQ (row.roundTopLeft && row.roundTopRight, i == 0);
        EXPECT_EQ (row.roundBottomLeft && row.roundBottomRight, i == 4);
    }

    // Below the button, over everything else, the dimming included.
    juce::Component::SafePointer<juce::CallOutBox> box (editortest::showingCallOuts (*editor).front());
    EXPECT_GE (box->getY(), editor->waveformOneButton.getY());
    // JUCE paints children in index order, so the last index is the topmost one.
    EXPECT_EQ (editor->getIndexOfChildComponent (box.getComponent()), editor->getNumChildComponents() - 1);
    EXPECT_EQ (processor.activeSlot.load(), 0);
    EXPECT_FLOAT_EQ (plain ("waveformOne"), 3.0f) << "a popup click does not step the waveform";

    // Created after the setup and the opening click, so what it holds comes from the click on the
    // row.
    editortest::HostLog log (processor);
    // The box may be deleted from this click on. It is therefore checked through the safe pointer,
    // and picker is not touched again.
    input.click (*picker->rows[0]);

    EXPECT_FLOAT_EQ (plain ("waveformOne"), 0.0f);
    EXPECT_EQ (log.written(), juce::StringArray { "waveformOne" });
    const auto counts = log.of ("waveformOne");
    EXPECT_EQ (counts.begins, 1);
    EXPECT_EQ (counts.writes, 1);
    EXPECT_EQ (counts.ends, 1);

    // Gone without a fade; the glyph follows the parameter.
    EXPECT_TRUE (box == nullptr || ! box->isVisible());
    EXPECT_TRUE (testing_support::pumpUntil ([&box] { return box == nullptr; }));
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return (int) editor->waveformOneButton.getProperties()["waveformIndex"] == 0; }));
}

TEST_P (PickerFixture, EachVoiceHasItsOwnPickerAndTheCurrentRowStillSendsAGesture)
{
    // The two voices get different values, so a picker bound to the wrong voice would highlight
    // row 2 instead of row 1.
    setPlain ("waveformOne", 2.0f);
    setPlain ("waveformTwo", 1.0f);

    // Ctrl with the left button opens it as well.
    auto* picker = openPicker (editor->waveformTwoButton, { uitest::XTestInput::controlKey });
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (activeRow (*picker), 1);

    editortest::HostLog log (processor);
    input.click (*picker->rows[4]);
    EXPECT_FLOAT_EQ (plain ("waveformTwo"), 4.0f);
    EXPECT_FLOAT_EQ (plain ("waveformOne"), 2.0f);
    EXPECT_EQ (log.written(), juce::StringArray { "waveformTwo" });

    // The old box must be gone first: openPicker looks for any showing picker and would otherwise
    // find the one being closed.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editortest::showingCallOuts (*editor).empty(); }));
    picker = openPicker (editor->waveformTwoButton);
    ASSERT_NE (picker, nullptr);
    log.clear();
    // Row 4 is already current, so the value stays at 4, yet the host must still see one begin and
    // one end.
    input.click (*picker->rows[4]);
    const auto counts = log.of ("waveformTwo");
    EXPECT_EQ (counts.begins, 1);
    EXPECT_EQ (counts.ends, 1);
    EXPECT_FLOAT_EQ (plain ("waveformTwo"), 4.0f);
}

TEST_P (PickerFixture, EscapeOrAClickOutsideClosesItWithoutAChange)
{
    for (const auto* how : { "Escape", "click outside" })
    {
        SCOPED_TRACE (how);
        auto* picker = openPicker (editor->waveformOneButton);
        ASSERT_NE (picker, nullptr);
        editortest::HostLog log (processor);

        // Escape relies on the fade wait inside openPicker. The outside click is measured from the
        // editor's own corner on the screen, so it does not depend on where the window sits.
        if (juce::String (how) == "Escape")
            input.key (uitest::XTestInput::escapeKey);
        else
            input.click (editor->getScreenBounds().getTopLeft() + juce::Point<int> (400, 600));

        EXPECT_TRUE (testing_support::pumpUntil ([this] { return editortest::showingCallOuts (*editor).empty(); }));
        EXPECT_TRUE (log.written().isEmpty());
    }
}

TEST_P (PickerFixture, TheCurrentRowIsTheRawValueRoundedAndLimited)
{
    // The raw atomic is written directly, past the parameter's range and rounding. That is the way
    // to put 9, -3, NaN or infinity in front of the picker. A half goes up: 2.5 gives row 3, while
    // 2.49 gives row 2. Values outside 0 to 4 end at the nearer limit, and NaN counts as 0.
    auto* raw = processor.parameters.getRawParameterValue ("waveformOne");
    const struct
    {
        float raw;
        int row;
    } cases[] { { 2.5f, 3 }, { 2.99f, 3 }, { 2.0f, 2 }, { 2.49f, 2 }, { -3.0f, 0 }, { 9.0f, 4 },
                { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raw);
        raw->store (c.raw);
        // Called directly instead of through a click, so nothing but the stored raw value decides
        // the row.
        editor->showWaveformMenu (editor->waveformOneButton, "waveformOne");
        waitForFadeIn();
        auto* picker = editortest::showingMenu<Picker> (*editor);
        ASSERT_NE (picker, nullptr);
        EXPECT_EQ (activeRow (*picker), c.row);
        // The stored index and the highlighted row must agree for the limited values too.
        EXPECT_EQ (picker->currentIndex, c.row);

        input.key (uitest::XTestInput::escapeKey);
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return editortest::showingCallOuts (*editor).empty(); }));
    }
}

TEST_P (PickerFixture, NothingOpensForAnUnknownParameterOrWhileClosing)
{
    editor->showWaveformMenu (editor->waveformOneButton, "noSuchParameter");
    EXPECT_TRUE (editortest::showingCallOuts (*editor).empty());

    // The flag is set by hand while the editor is still alive, and put back at the end so that the
    // fixture tears down an editor in its usual state.
    editor->isClosing = true;
    input.click (editor->waveformOneButton, 3);
    EXPECT_TRUE (editortest::showingCallOuts (*editor).empty());
    editor->isClosing = false;
}

TEST_P (PickerFixture, ClosingTheEditorWithThePickerOpenLeavesNothingBehind)
{
    auto* picker = openPicker (editor->waveformOneButton);
    ASSERT_NE (picker, nullptr);
    // Copied out of the editor's member beforehand, because that member goes with the editor.
    juce::Component::SafePointer<juce::CallOutBox> box (editor->waveformMenuBox.getComponent());
    ASSERT_NE (box, nullptr);

    editor.reset();
    // The box outlives the editor for a moment: it must already be hidden and detached, but not
    // yet deleted.
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (box->getParentComponent(), nullptr);

    // Deleted later by the framework; it calls back into nothing.
    EXPECT_TRUE (testing_support::pumpUntil ([&box] { return box == nullptr; }));
}

// The A/B slot menu opened with a popup click, its rows clicked with the test display's
// pointer: copying to the other slot, copying and pasting through the clipboard that the
// editors of two plug-in instances share (also after the copying editor has closed), and
// resetting a slot to the defaults.

#include "tests/ui/OnEachDesktop.h"
#include <mutex>

#include "processor/SlotTree.h"
#include "tests/ui/editor/EditorInputSupport.h"
#include "ui/editor/StateClipboard.h"
#include "ui/editor/ZavStateMenu.h"

namespace
{
using Menu = ZavDialog::ZavStateMenu;

/** Another plug-in instance with its editor in a window beside the fixture's. */
struct SecondInstance
{
    VortaneAudioProcessor processor;
    std::unique_ptr<controls_test::ControlWindow> window;
    std::unique_ptr<VortaneAudioProcessorEditor> editor;

    SecondInstance() { processor.prepareToPlay (48000.0, 512); }
    ~SecondInstance() { close(); }

    void open()
    {
        window = std::make_unique<controls_test::ControlWindow>();
        window->window.setBounds (940, 60, 848, 640);
        editor = std::make_unique<VortaneAudioProcessorEditor> (processor);
        window->window.addAndMakeVisible (*editor);
        uitest::pumpMessages (20);
    }

    void close()
    {
        editor.reset();
        window.reset();
    }
};

struct SlotMenuFixtureBase : editortest::RealInputFixture
{
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        RealInputFixture::SetUp();
    }

    /** A fresh process: nothing copied yet. */
    static void emptyClipboard()
    {
        auto& clipboard = stateClipboard();
        const std::scoped_lock lock (clipboard.lock);
        clipboard.state.reset();
        clipboard.presetPath = {};
        clipboard.modified = clipboard.baselineValid = false;
        clipboard.baseline.clear();
    }

    /** Opens the slot's menu with a popup click on its button and returns it. */
    static Menu* openMenu (uitest::XTestInput& input, VortaneAudioProcessorEditor& e, int slot)
    {
        input.click (slot == 0 ? e.slotAButton : e.slotBButton, 3);
        testing_support::pumpUntil ([&e] { return editortest::showingMenu<Menu> (e) != nullptr; });
        return editortest::showingMenu<Menu> (e);
    }

    Menu* openMenu (int slot) { return openMenu (input, *editor, slot); }

    /** Changes a parameter of the active slot as a user would, so that the slot is modified. */
    static void modify (VortaneAudioProcessor& p, const char* id, float plainValue)
    {
        // The pause of dirty tracking after the processor's own load is over.
        p.dirtySuppressUntilMs.store (p.millisecondClock());
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static float snapshotValue (VortaneAudioProcessor& p, int slot, const char* id)
    {
        juce::MemoryBlock block;
        p.getSlotState (slot, block);
        const auto tree = decodeSnapshot (block);

        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == id)
                return (float) child.getProperty ("value");

        return std::numeric_limits<float>::quiet_NaN();
    }

    /** The live values of the slot parameters, in the slot table's order. */
    std::vector<float> slotValues() const
    {
        std::vector<float> values;

        for (auto* id : slotParameterIds)
            values.push_back (plain (id));

        return values;
    }

    static juce::String pathOf (VortaneAudioProcessor& p, int slot) { return p.getSlotPresetPath (slot); }

    /** The preset display once the change broadcast has reached the editor. */
    static juce::String shownName (VortaneAudioProcessorEditor& e)
    {
        testing_support::pumpSeveralTicks();
        return e.presetDisplayButton.getButtonText().trim();
    }

    void expectHighlightOn (VortaneAudioProcessorEditor& e, juce::Component& button)
    {
        const auto [target, runs] = editortest::flashTarget (e);
        EXPECT_EQ (target, &button);
        EXPECT_EQ (runs, 2);
    }
};
}

using SlotMenuFixture = uitest::OnEachDesktop<SlotMenuFixtureBase>;
VORTANE_ON_EACH_DESKTOP (SlotMenuFixture);

TEST_P (SlotMenuFixture, EachSlotsMenuOpensBelowItsButtonWithItsFourRows)
{
    emptyClipboard();

    for (const auto slot : { 0, 1 })
    {
        SCOPED_TRACE (slot == 0 ? "A" : "B");
        auto* menu = openMenu (slot);
        ASSERT_NE (menu, nullptr);

        auto* box = editor->stateMenuBox.getComponent();
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (box->isParentOf (menu));

        EXPECT_EQ (menu->copyOtherButton.getButtonText(), slot == 0 ? "Copy A to B" : "Copy B to A");
        EXPECT_EQ (menu->copyStateButton.getButtonText(), "Copy state");
        EXPECT_EQ (menu->pasteStateButton.getButtonText(), "Paste state");
        EXPECT_EQ (menu->resetButton.getButtonText(), "Reset to default");
        EXPECT_FALSE (menu->pasteStateButton.isEnabled()) << "nothing was copied yet";

        EXPECT_EQ (menu->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 160, 128));
        int y = 0;

        for (auto* row : { &menu->copyOtherButton, &menu->copyStateButton, &menu->pasteStateButton, &menu->resetButton })
        {
            EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, y, 160, 32));
            y += 32;
        }

        EXPECT_TRUE (menu->copyOtherButton.roundTopLeft && menu->copyOtherButton.roundTopRight);
        EXPECT_FALSE (menu->copyOtherButton.roundBottomLeft || menu->copyStateButton.roundTopLeft);
        EXPECT_TRUE (menu->resetButton.roundBottomLeft && menu->resetButton.roundBottomRight);

        // Below its button, above every other layer of the editor, fully faded in.
        auto& anchor = slot == 0 ? editor->slotAButton : editor->slotBButton;
        EXPECT_GE (box->getY(), anchor.getY());
        EXPECT_TRUE (box->getBounds().getHorizontalRange().intersects (anchor.getBounds().getHorizontalRange()));
        EXPECT_EQ (editor->getIndexOfChildComponent (box), editor->getNumChildComponents() - 1);
        ASSERT_TRUE (testing_support::pumpUntil ([box] { return box->getAlpha() == 1.0f; }));

        // Escape closes it; the editor lets go of it.
        input.key (uitest::XTestInput::escapeKey);
        EXPECT_TRUE (testing_support::pumpUntil ([this] { return editor->stateMenuBox == nullptr && editortest::showingCallOuts (*editor).empty(); }));
    }

    // Ctrl with the left button is a popup click as well.
    input.click (editor->slotBButton, 1, { uitest::XTestInput::controlKey });
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return editortest::showingMenu<Menu> (*editor) != nullptr; }));
    EXPECT_EQ (processor.activeSlot.load(), 0) << "a popup click does not switch the slot";
}

TEST_P (SlotMenuFixture, CopiedStatePastesIntoAnotherInstanceAfterTheCopyingEditorClosed)
{
    emptyClipboard();
    SecondInstance other;

    modify (processor, "depthOne", 0.37f);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return processor.dirtyMask[0].load() != 0; }));
    const auto copiedDepth = snapshotValue (processor, 0, "depthOne");

    auto* menu = openMenu (0);
    ASSERT_NE (menu, nullptr);
    input.click (menu->copyStateButton);
    expectHighlightOn (*editor, editor->slotAButton);

    // The row closes the menu: hidden at once, gone after its fade.
    EXPECT_EQ (editor->stateMenuBox.getComponent(), nullptr);
    EXPECT_TRUE (editortest::showingCallOuts (*editor).empty());

    {
        auto& clipboard = stateClipboard();
        const std::scoped_lock lock (clipboard.lock);
        EXPECT_TRUE (processor.isValidSlotState (clipboard.state));
        EXPECT_EQ (clipboard.presetPath, "Factory/Default");
        EXPECT_TRUE (clipboard.modified);
        EXPECT_TRUE (clipboard.baselineValid);
        EXPECT_EQ (clipboard.baseline.size(), (size_t) numSlotParameters);
    }

    // The copying window closes; the other instance's editor opens and pastes into its B.
    editor.reset();
    window.reset();
    other.open();

    auto* otherMenu = openMenu (input, *other.editor, 1);
    ASSERT_NE (otherMenu, nullptr);
    EXPECT_TRUE (otherMenu->pasteStateButton.isEnabled());
    input.click (otherMenu->pasteStateButton);
    expectHighlightOn (*other.editor, other.editor->slotBButton);

    EXPECT_FLOAT_EQ (snapshotValue (other.processor, 1, "depthOne"), copiedDepth);
    EXPECT_EQ (pathOf (other.processor, 1), "Factory/Default");
    EXPECT_EQ (other.processor.dirtyMask[1].load(), 1u) << "modified, with only the lowest bit";

    // Switching to B shows the pasted parameters and the modified marker.
    input.click (other.editor->slotBButton);
    EXPECT_FLOAT_EQ (other.processor.parameters.getRawParameterValue ("depthOne")->load(), copiedDepth);
    EXPECT_EQ (shownName (*other.editor), "Default *");

    // A new editor of the first instance finds the clipboard filled.
    other.close();
    window = std::make_unique<controls_test::ControlWindow>();
    editor = std::make_unique<VortaneAudioProcessorEditor> (processor);
    window->window.setSize (848, 640);
    window->window.addAndMakeVisible (*editor);
    uitest::pumpMessages (20);
    menu = openMenu (0);
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->pasteStateButton.isEnabled());
}

TEST_P (SlotMenuFixture, PastedSlotIsModifiedOnlyWhenTheCopiedOneWasModifiedWithAValidBaseline)
{
    const struct
    {
        const char* name;
        bool modifyFirst;
        bool invalidateBaseline;
        bool pastedModified;
    } cases[] { { "modified", true, false, true }, { "unmodified", false, false, false },
                { "baseline invalid", true, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VortaneAudioProcessor source;
        source.prepareToPlay (48000.0, 512);

        if (c.modifyFirst)
        {
            modify (source, "detuneOne", 0.61f);
            ASSERT_TRUE (testing_support::pumpUntil ([&source] { return source.dirtyMask[0].load() != 0; }));
        }

        if (c.invalidateBaseline)
            source.baselineValid[0].store (false);

        VortaneAudioProcessorEditor sourceEditor (source);
        window->window.addAndMakeVisible (sourceEditor);
        auto* menu = openMenu (input, sourceEditor, 0);
        ASSERT_NE (menu, nullptr);
        input.click (menu->copyStateButton);
        window->window.removeChildComponent (&sourceEditor);

        menu = openMenu (1);
        ASSERT_NE (menu, nullptr);
        input.click (menu->pasteStateButton);
        EXPECT_EQ (processor.dirtyMask[1].load() != 0, c.pastedModified);
        EXPECT_EQ (processor.baselineValid[1].load(), ! c.invalidateBaseline);
    }
}

TEST_P (SlotMenuFixture, CopyStateThenPasteBackRestoresTheSlotAsItWas)
{
    processor.slotPresetPath[0] = {};
    modify (processor, "spaceTwo", 0.8f);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return processor.dirtyMask[0].load() != 0; }));

    auto* menu = openMenu (0);
    ASSERT_NE (menu, nullptr);
    input.click (menu->copyStateButton);
    EXPECT_EQ (stateClipboard().presetPath, "Factory/Default") << "an empty path is copied as the default";

    const auto copied = slotValues();
    setPlain ("spaceTwo", 0.1f);
    setPlain ("mix", 0.25f);
    processor.slotPresetPath[0] = "User/Other";

    menu = openMenu (0);
    ASSERT_NE (menu, nullptr);
    input.click (menu->pasteStateButton);
    expectHighlightOn (*editor, editor->slotAButton);

    EXPECT_EQ (slotValues(), copied);
    EXPECT_EQ (pathOf (processor, 0), "Factory/Default");
    EXPECT_EQ (shownName (*editor), "Default *");

    // A clipboard that stops holding a valid snapshot while the menu is open pastes nothing.
    menu = openMenu (0);
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (menu->pasteStateButton.isEnabled());
    {
        auto& clipboard = stateClipboard();
        const std::scoped_lock lock (clipboard.lock);
        clipboard.state = juce::MemoryBlock ("not a snapshot", 14);
    }
    setPlain ("mix", 0.4f);
    editortest::clearFlash (*editor);
    input.click (menu->pasteStateButton);
    EXPECT_FLOAT_EQ (plain ("mix"), 0.4f);
    EXPECT_FALSE (editor->clickFlashOverlay.isVisible());

    menu = openMenu (0);
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (menu->pasteStateButton.isEnabled());
}

TEST_P (SlotMenuFixture, CopyToTheOtherSlotAndResetToDefaults)
{
    modify (processor, "rateOne", 3.3f);
    modify (processor, "tilt", 2.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return processor.dirtyMask[0].load() != 0; }));
    processor.slotPresetPath[0] = "Factory/Default";

    // Copy A to B: B holds A's state, path and marker; the highlight lands on B.
    auto* menu = openMenu (0);
    ASSERT_NE (menu, nullptr);
    input.click (menu->copyOtherButton);
    expectHighlightOn (*editor, editor->slotBButton);
    EXPECT_FLOAT_EQ (snapshotValue (processor, 1, "tilt"), 2.0f);
    EXPECT_EQ (processor.dirtyMask[1].load(), processor.dirtyMask[0].load());

    // Reset the inactive B: live parameters stay, B's snapshot goes to the defaults.
    setPlain (bypassParameterId, 1.0f);
    menu = openMenu (1);
    ASSERT_NE (menu, nullptr);
    input.click (menu->resetButton);
    expectHighlightOn (*editor, editor->slotBButton);
    EXPECT_FLOAT_EQ (plain ("tilt"), 2.0f);
    auto* tilt = processor.parameters.getParameter ("tilt");
    EXPECT_FLOAT_EQ (snapshotValue (processor, 1, "tilt"), tilt->convertFrom0to1 (tilt->getDefaultValue()));
    EXPECT_FALSE (processor.baselineValid[1].load());
    EXPECT_EQ (processor.dirtyMask[1].load(), 0u);
    EXPECT_EQ (pathOf (processor, 1), "Factory/Default");

    // Reset the active A: every slot parameter at its default at once, bypass left alone.
    menu = openMenu (0);
    ASSERT_NE (menu, nullptr);
    input.click (menu->resetButton);
    expectHighlightOn (*editor, editor->slotAButton);

    for (auto* id : slotParameterIds)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << id;
    }

    EXPECT_FLOAT_EQ (plain (bypassParameterId), 1.0f);
    EXPECT_TRUE (processor.baselineValid[0].load());
    EXPECT_EQ (processor.dirtyMask[0].load(), 0u);
    EXPECT_EQ (shownName (*editor), "Default");
}

TEST_P (SlotMenuFixture, OpeningAMenuClosesTheShowingMenuAndThePresetCallout)
{
    input.click (editor->presetDisplayButton);
    juce::Component::SafePointer<juce::CallOutBox> calloutRef (editor->presetCalloutBox.getComponent());
    ASSERT_NE (calloutRef, nullptr);

    editor->showStateContextMenuForSlot (0, editor->slotAButton);
    juce::Component::SafePointer<juce::CallOutBox> first (editor->stateMenuBox.getComponent());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (editor->presetCalloutBox.getComponent(), nullptr);
    EXPECT_TRUE (testing_support::pumpUntil ([&calloutRef] { return calloutRef == nullptr || ! calloutRef->isVisible(); }));

    // The second menu fades in while the first is already hidden and on its way out.
    editor->showStateContextMenuForSlot (1, editor->slotBButton);
    auto* second = editor->stateMenuBox.getComponent();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first.getComponent());
    EXPECT_TRUE (first == nullptr || ! first->isVisible());
    EXPECT_TRUE (second->isVisible());
    EXPECT_TRUE (testing_support::pumpUntil ([&first] { return first == nullptr; }));
}

// Dialogs in a real window: focus and key routing through the peer.

#include "tests/ui/UiTestSupport.h"

#include "ui/foundation/dialogs/ConfirmContent.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"
#include "ui/foundation/dialogs/Factory.h"
#include "ui/foundation/dialogs/TextInputContent.h"

namespace
{
struct WindowFixture : ::testing::Test
{
    bool displayReady = uitest::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    uitest::ManualFadeClock clock;
    VortaneAudioProcessor processor;
    std::unique_ptr<VortaneAudioProcessorEditor> editor;

    void SetUp() override
    {
        if (! displayReady)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        editor = std::make_unique<VortaneAudioProcessorEditor> (processor);
        editor->setTopLeftPosition (50, 50);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // Under load the window may take a while to be mapped; focus needs it mapped.
        for (int i = 0; i < 200 && ! isWindowFocused(); ++i)
        {
            editor->toFront (true);
            uitest::pumpMessages (10);
        }

        ASSERT_TRUE (isWindowFocused());
    }

    bool isWindowFocused() const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr && peer->isFocused();
    }

    void TearDown() override
    {
        editor.reset();
    }

    ZavDialog::EmbeddedDialogHost* topHost() const
    {
        return dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor->topDialog.getComponent());
    }

    /** Delivers a key the way the window system does: to the focused component, then up. */
    void type (const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
    }
};

const juce::KeyPress returnKey (juce::KeyPress::returnKey, {}, '\r');
const juce::KeyPress escapeKey (juce::KeyPress::escapeKey, {}, 27);
const juce::KeyPress ctrlReturn (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, '\r');
}

TEST_F (WindowFixture, AnAdoptedDialogTakesTheFocusAndAnswersReturn)
{
    std::vector<int> results;
    ZavDialog::Factory::showConfirm (editor.get(), "T", "M", "ok", "cancel", [&] (int c) { results.push_back (c); });
    auto* host = topHost();
    ASSERT_NE (host, nullptr);
    EXPECT_TRUE (host->hasKeyboardFocus (false));

    type (returnKey);
    type (returnKey);
    EXPECT_EQ (results, std::vector<int> { 1 });
}

TEST_F (WindowFixture, TheSingleLineFieldConfirmsOnReturnAndKeepsEscape)
{
    std::vector<juce::String> texts;
    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "name", true,
                                       [&] (int, const juce::String& t) { texts.push_back (t); });
    auto* content = dynamic_cast<ZavDialog::TextInputContent*> (topHost()->dialogContent);
    ASSERT_TRUE (content->textField.hasKeyboardFocus (false));

    type (escapeKey);   // the field consumes Escape
    EXPECT_EQ (editor->openDialogCount.load(), 1);
    EXPECT_FALSE (topHost()->isClosing());

    type (returnKey);   // Return in the field runs the confirm step
    type (returnKey);
    uitest::pumpMessages(); // the field reports Return through a posted message
    EXPECT_EQ (texts, std::vector<juce::String> { "name" });
}

TEST_F (WindowFixture, ReturnFromElsewhereClosesATextInputWithoutACallback)
{
    struct Case { bool singleLine; juce::KeyPress key; bool closes; };
    const Case cases[] = {
        { true,  returnKey,  true },   // confirms on Return: the host closes with 1
        { false, returnKey,  false },  // multi-line: plain Return is not used
        { false, ctrlReturn, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.singleLine ? "single" : "multi") + (c.key.getModifiers().isCtrlDown() ? " ctrl" : ""));
        int calls = 0;
        ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "x", c.singleLine,
                                           [&] (int, const juce::String&) { ++calls; });
        auto* host = topHost();
        // Focus elsewhere in the dialog than the field, on a part that leaves Return alone.
        auto& elsewhere = *host->dialogContent;
        elsewhere.setWantsKeyboardFocus (true);
        elsewhere.grabKeyboardFocus();
        ASSERT_TRUE (elsewhere.hasKeyboardFocus (false));

        type (c.key);
        EXPECT_EQ (host->isClosing(), c.closes);
        EXPECT_EQ (calls, 0);

        // Clear the stack for the next case.
        if (! host->isClosing())
            host->keyPressed (escapeKey);
        clock.advance (300);
        host->timerCallback();
        EXPECT_EQ (editor->openDialogCount.load(), 0);
    }
}

TEST_F (WindowFixture, KeysForTheFieldReachItWhereverTheFocusWent)
{
    // Where the focus is when keys arrive that the field should have had (its own focus step
    // came too late, or the window gave the focus back to another component), and whether
    // the field gets them: not once the user has moved the focus to a button of the dialog.
    enum class Where { host, editor, buttonOfTheDialog };
    struct Case { const char* name; Where where; bool typed; };
    const Case cases[] = {
        { "host", Where::host, true },
        { "editor", Where::editor, true },
        { "button of the dialog", Where::buttonOfTheDialog, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray confirmed;
        ZavDialog::Factory::showTextInput (editor.get(), "T", "M", {}, true,
                                           [&] (int, const juce::String& text) { confirmed.add (text); });
        auto* host = topHost();
        auto* content = dynamic_cast<ZavDialog::TextInputContent*> (host->dialogContent);
        ASSERT_NE (content, nullptr);

        switch (c.where)
        {
            case Where::host: host->grabKeyboardFocus(); break;
            case Where::editor: editor->grabKeyboardFocus(); break;
            case Where::buttonOfTheDialog: content->cancelButton.grabKeyboardFocus(); break;
        }

        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(),
                   c.where == Where::host ? host
                   : c.where == Where::editor ? static_cast<juce::Component*> (editor.get())
                                              : &content->cancelButton);

        const auto bypass = processor.parameters.getParameter ("bypassOn")->getValue();
        const auto slot = processor.activeSlot.load();

        // The field keeps Escape to itself; anywhere else in the dialog it closes the dialog.
        type (escapeKey);
        EXPECT_EQ (host->isClosing(), ! c.typed);

        for (auto letter : { 'b', 'a' })
            type (juce::KeyPress (letter, {}, (juce::juce_wchar) letter));

        EXPECT_EQ (content->textField.getText(), c.typed ? "ba" : "");

        if (c.typed)
        {
            EXPECT_EQ (processor.parameters.getParameter ("bypassOn")->getValue(), bypass) << "B reached the shortcuts";
            EXPECT_EQ (processor.activeSlot.load(), slot) << "A reached the shortcuts";

            type (returnKey);
            uitest::pumpMessages(); // the field reports Return through a posted message
            EXPECT_EQ (confirmed, juce::StringArray ("ba"));
        }

        editor->releaseDialogHost (host);
    }
}

TEST_F (WindowFixture, MultiLineReturnInsertsANewLine)
{
    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "a", false, nullptr);
    auto* content = dynamic_cast<ZavDialog::TextInputContent*> (topHost()->dialogContent);
    content->textField.moveCaretToEnd();
    type (returnKey);
    EXPECT_EQ (content->textField.getText(), "a\n");
    EXPECT_FALSE (topHost()->isClosing());
}

TEST_F (WindowFixture, TheFocusRingShowsOnlyWhileTheFieldHasFocus)
{
    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "a", true, nullptr);
    auto* content = dynamic_cast<ZavDialog::TextInputContent*> (topHost()->dialogContent);
    clock.advance (300);
    topHost()->timerCallback();

    const auto edgePixel = [&]
    {
        const auto area = content->textField.getBoundsInParent().translated (content->getX(), content->getY());
        auto shot = editor->createComponentSnapshot (area);
        return shot.getPixelAt (area.getWidth() / 2, 0);
    };

    ASSERT_TRUE (content->textField.hasKeyboardFocus (true));
    const auto focused = edgePixel();
    topHost()->grabKeyboardFocus();
    const auto unfocused = edgePixel();
    EXPECT_GT (focused.getBrightness(), unfocused.getBrightness() + 0.3f);
}

TEST_F (WindowFixture, ClosingTheWindowWithAnOpenDialogIsQuiet)
{
    int calls = 0;
    ZavDialog::Factory::showConfirm (editor.get(), "T", "M", {}, {}, [&] (int) { ++calls; });
    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "x", true, [&] (int, const juce::String&) { ++calls; });
    editor.reset();
    uitest::pumpMessages (50);
    EXPECT_EQ (calls, 0);
}

// Dialog hosts, the factory and its contents: result delivery, fades, keys and sizes.

#include "tests/ui/UiTestSupport.h"

#include "ui/foundation/dialogs/ConfirmContent.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"
#include "ui/foundation/dialogs/Factory.h"
#include "ui/foundation/dialogs/TextInputContent.h"
#include "ui/foundation/dialogs/ThreeChoiceContent.h"

using ZavDialog::EmbeddedDialogHost;

namespace
{
// The editor is declared last and therefore destroyed first, while the processor, the clock and
// JUCE itself still exist.
struct DialogFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    uitest::ManualFadeClock clock;
    VortaneAudioProcessor processor;
    std::unique_ptr<VortaneAudioProcessorEditor> editor { std::make_unique<VortaneAudioProcessorEditor> (processor) };

    // Null when no dialog is on top, so tests assert on it, or on the content found through it,
    // where a dialog might be absent.
    EmbeddedDialogHost* topHost() const
    {
        return dynamic_cast<EmbeddedDialogHost*> (editor->topDialog.getComponent());
    }

    // Also null when the top dialog's content is of another type, which lets one assertion check
    // both that a dialog opened and that it is the right kind.
    template <typename T>
    T* topContent() const
    {
        auto* host = topHost();
        return host != nullptr ? dynamic_cast<T*> (host->dialogContent) : nullptr;
    }

    // A host that is fading out is still included, because the editor lets go of it after the
    // fade, not when the answer is given.
    std::vector<EmbeddedDialogHost*> hosts() const
    {
        std::vector<EmbeddedDialogHost*> result;
        for (auto& h : editor->dialogHosts)
            result.push_back (dynamic_cast<EmbeddedDialogHost*> (h.get()));
        return result;
    }

    // The expected count is one while dialogs are open: two hosts painting the backdrop would
    // darken the editor twice.
    int hostsDrawingDim() const
    {
        int n = 0;
        for (auto* h : hosts())
            n += h->isDrawingDim() ? 1 : 0;
        return n;
    }

    /** Advances the clock and runs one tick of every host's fade. */
    void step (double ms)
    {
        // The clock moves first, so that the ticks below see the new time.
        clock.advance (ms);
        // A tick that ends a fade makes the editor drop that host, which changes the list being
        // walked. The loop therefore runs over safe pointers taken beforehand and skips those that
        // have become null or whose timer is at rest.
        juce::Array<juce::Component::SafePointer<EmbeddedDialogHost>> live;
        for (auto* h : hosts())
            live.add (h);
        for (auto& h : live)
            if (h != nullptr && h->isTimerRunning())
                h->timerCallback();
    }

    // The vector is captured by reference and has to outlive the dialog.
    void showConfirm (std::vector<int>& results, const juce::String& cancel = "cancel")
    {
        ZavDialog::Factory::showConfirm (editor.get(), "Title", "Are you sure?", "ok", cancel,
                                         [&results] (int code) { results.push_back (code); });
    }
};

juce::KeyPress key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
{
    return juce::KeyPress (code, mods, text);
}
}

//==============================================================================
TEST_F (DialogFixture, ConfirmAnswersOnceWhateverArrives)
{
    std::vector<int> results;
    showConfirm (results);
    auto* content = topContent<ZavDialog::ConfirmContent>();
    ASSERT_NE (content, nullptr);
    auto* host = topHost();
    EXPECT_EQ (&host->getLookAndFeel(), &content->dialogLook); // fonts resolve to the embedded faces
    EXPECT_EQ (host->getBounds(), editor->getLocalBounds());

    // Calling onClick directly bypasses the button's enabled state, so the second call shows that
    // the dialog itself refuses a second answer, not merely that the button was disabled.
    content->okButton.onClick();
    content->okButton.onClick();
    // The key is still reported as used although the dialog has been answered, so it does not
    // travel on to the editor.
    EXPECT_TRUE (host->keyPressed (key (juce::KeyPress::escapeKey, {}, 27)));
    content->cancelButton.onClick();

    EXPECT_EQ (results, std::vector<int> { 1 });
}

TEST_F (DialogFixture, ResultArrivesBeforeTheFadeOutAndTheHostGoesAfterIt)
{
    // The start values of -1 cannot come from a real dialog, so they would reveal a callback that
    // never ran.
    int seenOpenCount = -1;
    float seenAlpha = -1.0f;
    std::vector<int> results;

    // The callback looks up the top content, which works only if the dialog is still open and on
    // top at the moment the result arrives.
    ZavDialog::Factory::showConfirm (editor.get(), "T", "M", {}, {}, [&] (int code)
    {
        results.push_back (code);
        seenOpenCount = editor->openDialogCount.load();
        seenAlpha = topContent<ZavDialog::ConfirmContent>()->getAlpha();
    });

    step (300); // fade-in done
    auto* content = topContent<ZavDialog::ConfirmContent>();
    ASSERT_NE (content, nullptr);
    EXPECT_FLOAT_EQ (content->getAlpha(), 1.0f);

    content->okButton.onClick();
    EXPECT_EQ (results, std::vector<int> { 1 });
    EXPECT_EQ (seenOpenCount, 1);
    EXPECT_FLOAT_EQ (seenAlpha, 1.0f);
    EXPECT_FALSE (content->isEnabled()); // no clicks during the fade-out

    // This is halfway through the fade-out, so the host still counts as open. The next step makes
    // 255 ms in all, past the end of the fade, and the editor then lets go of it.
    step (125);
    EXPECT_EQ (editor->openDialogCount.load(), 1);
    step (130);
    EXPECT_EQ (editor->openDialogCount.load(), 0);
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_EQ (editor->topDialog.getComponent(), nullptr);
}

TEST_F (DialogFixture, KeysDuringTheFadeOutAreSwallowedWithoutASecondResult)
{
    std::vector<int> results;
    showConfirm (results);
    auto* host = topHost();

    EXPECT_TRUE (host->keyPressed (key (juce::KeyPress::returnKey, {}, '\r')));
    EXPECT_TRUE (host->keyPressed (key (juce::KeyPress::escapeKey, {}, 27)));
    // An open dialog lets a plain letter travel on, as KeyHandlingOfTheHost shows. During the
    // fade-out even that is consumed, so nothing typed reaches the editor underneath.
    EXPECT_TRUE (host->keyPressed (key ('a', {}, 'a')));
    EXPECT_EQ (results, std::vector<int> { 1 });
}

TEST_F (DialogFixture, KeyHandlingOfTheHost)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

    // The field used is the expected return value of keyPressed, and closedWith is the expected
    // close code, with -1 for a dialog that must stay open.
    struct Case { const char* name; bool textInput; juce::KeyPress key; bool used; int closedWith; };
    const Case cases[] = {
        { "return confirms",                     false, key (juce::KeyPress::returnKey, {}, '\r'),   true,  1 },
        { "escape cancels",                      false, key (juce::KeyPress::escapeKey, {}, 27),     true,  0 },
        { "other keys travel on",                false, key ('x', {}, 'x'),                          false, -1 },
        { "return without confirm-on-return",    true,  key (juce::KeyPress::returnKey, {}, '\r'),   false, -1 },
        { "ctrl+return without confirm-on-return", true, key (juce::KeyPress::returnKey, ctrl, '\r'), true, 1 },
        { "escape on a text input",              true,  key (juce::KeyPress::escapeKey, {}, 27),     true,  0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> closes;
        std::vector<int> results;

        if (c.textInput)
            ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "text", false,
                                               [&] (int code, const juce::String&) { results.push_back (code); });
        else
            showConfirm (results);

        auto* host = topHost();
        auto original = host->closeCallback;
        // The host's callback is wrapped rather than replaced: the code is recorded and the
        // original still runs, so the result function is reached as usual. The original is
        // captured by copy because the assignment overwrites the host's member.
        host->closeCallback = [&closes, original] (int code) { closes.push_back (code); original (code); };

        EXPECT_EQ (host->keyPressed (c.key), c.used);

        if (c.closedWith < 0)
            EXPECT_TRUE (closes.empty());
        else
            EXPECT_EQ (closes, std::vector<int> { c.closedWith });

        if (c.textInput)
        {
            EXPECT_TRUE (results.empty()); // closing a text input never calls its result function
        }
        else if (c.closedWith >= 0)
        {
            EXPECT_EQ (results, std::vector<int> { c.closedWith });
        }

        // Replacing the editor destroys the dialog of this case, whether open or still fading, so
        // the next case starts with an empty stack. It happens inside the loop body, while the
        // vectors captured by reference are still alive.
        editor = std::make_unique<VortaneAudioProcessorEditor> (processor);
    }
}

TEST_F (DialogFixture, StackedDialogsDimTheScreenOnce)
{
    std::vector<int> a, b;
    showConfirm (a);
    EXPECT_EQ (hostsDrawingDim(), 1);
    step (300);
    auto* lower = topHost();
    EXPECT_FLOAT_EQ (lower->getDimLevel(), 1.0f);

    // The backdrop passes to the upper host as soon as it opens; the lower one stops drawing it
    // although it stays open.
    showConfirm (b);
    auto* upper = topHost();
    ASSERT_NE (upper, lower);
    EXPECT_EQ (hostsDrawingDim(), 1);
    EXPECT_TRUE (upper->isDrawingDim());
    EXPECT_FLOAT_EQ (upper->getDimLevel(), 1.0f); // starts where the lower one was

    // The upper dialog's content is still fading in here, but its backdrop must stay at full
    // strength rather than start again from 0.
    step (100);
    EXPECT_FLOAT_EQ (upper->getDimLevel(), 1.0f);
    step (200);

    // Closing the upper one hands the full backdrop back to the lower one.
    dynamic_cast<ZavDialog::ConfirmContent*> (upper->dialogContent)->okButton.onClick();
    // Checked before any step: the handover happens with the answer, while the upper host is still
    // on screen for its fade.
    EXPECT_EQ (hostsDrawingDim(), 1);
    EXPECT_TRUE (lower->isDrawingDim());
    EXPECT_FLOAT_EQ (lower->getDimLevel(), 1.0f);

    // The upper host has gone after its fade, and the lower one is on top again, still unanswered.
    step (300);
    EXPECT_EQ (editor->openDialogCount.load(), 1);
    EXPECT_EQ (topHost(), lower);
    EXPECT_EQ (b, std::vector<int> { 1 });
    EXPECT_TRUE (a.empty());
}

TEST_F (DialogFixture, ADialogOpenedFromAResultTakesOverTheBackdropWithoutADip)
{
    std::vector<int> second;
    // The second dialog is opened from inside the first one's result callback, which is the usual
    // way to chain dialogs.
    ZavDialog::Factory::showConfirm (editor.get(), "T", "First", {}, {}, [&] (int)
    {
        showConfirm (second);
    });
    step (300);

    topContent<ZavDialog::ConfirmContent>()->okButton.onClick();
    // Both are counted: the first is about to fade out and the second has just been opened.
    ASSERT_EQ (editor->openDialogCount.load(), 2);
    EXPECT_EQ (hostsDrawingDim(), 1);
    EXPECT_FLOAT_EQ (topHost()->getDimLevel(), 1.0f);

    // Twenty ticks of 16 ms make 320 ms, longer than the fade-out, so the moment at which the
    // first host is removed is covered as well. After every tick exactly one host draws the
    // backdrop, at full level.
    for (int i = 0; i < 20; ++i)
    {
        step (16);
        EXPECT_EQ (hostsDrawingDim(), 1);

        for (auto* h : hosts())
            if (h->isDrawingDim())
            {
                EXPECT_FLOAT_EQ (h->getDimLevel(), 1.0f);
            }
    }

    EXPECT_EQ (editor->openDialogCount.load(), 1);
}

TEST_F (DialogFixture, TheLastDialogFadesTheBackdropOut)
{
    std::vector<int> results;
    showConfirm (results);
    step (300);
    auto* host = topHost();
    host->keyPressed (key (juce::KeyPress::escapeKey, {}, 27));
    // With no dialog underneath, the backdrop fades together with the content; 125 ms is half of
    // the fade-out, so both stand near 0.5.
    step (125);
    EXPECT_TRUE (host->isDrawingDim());
    EXPECT_NEAR (host->getDimLevel(), 0.5f, 1.0e-4f);
    // The tolerance is wider than for the backdrop because JUCE stores a component's alpha in 8
    // bits, so 0.5 cannot be read back exactly.
    EXPECT_NEAR (host->getContent()->getAlpha(), 0.5f, 0.01f);
}

//==============================================================================
TEST_F (DialogFixture, ClosingTheEditorWithDialogsOpenDeliversNothing)
{
    std::vector<int> a, b;
    showConfirm (a);
    step (100);
    // A copy of the close callback stands for a caller that holds on to it longer than the editor
    // lives.
    auto lateClose = topHost()->closeCallback;
    showConfirm (b);
    topContent<ZavDialog::ConfirmContent>()->okButton.onClick(); // b answers, then fades
    step (100);

    // At this point one dialog is open and unanswered while the other is in its fade-out.
    editor.reset();
    // Must neither touch the destroyed editor nor deliver a result for the first dialog.
    lateClose (1);
    // Gives anything that was posted before or during the teardown the chance to run, so a late
    // delivery would show up below.
    uitest::pumpMessages();

    EXPECT_TRUE (a.empty());
    EXPECT_EQ (b, std::vector<int> { 1 });
}

TEST_F (DialogFixture, ABusyTextInputCannotBeAnsweredTwice)
{
    std::vector<juce::String> texts;
    // Without the final argument that TextInputCanCloseItselfAfterConfirming passes, a confirmed
    // text input does not close. It turns busy, and the receiver decides when it goes.
    ZavDialog::Factory::showTextInput (editor.get(), "Name", "Give it a name", "first", true,
                                       [&] (int code, const juce::String& text)
                                       {
                                           EXPECT_EQ (code, 1);
                                           texts.push_back (text);
                                       });

    auto* content = topContent<ZavDialog::TextInputContent>();
    ASSERT_NE (content, nullptr);
    content->confirmButton.onClick();
    content->confirmButton.onClick();
    // Return in the field is a second way to confirm and has to meet the same guard as the button.
    content->onReturn();

    EXPECT_EQ (texts, std::vector<juce::String> { "first" });
    EXPECT_EQ (content->confirmButton.getButtonText(), ZavDialog::TextInputContent::busyText);
    EXPECT_FALSE (content->confirmButton.isEnabled());
    EXPECT_FALSE (content->cancelButton.isEnabled());
    EXPECT_FALSE (content->pasteButton.isEnabled());
    EXPECT_TRUE (content->textField.isReadOnly());

    // Stays on screen until the receiver removes it.
    step (600);
    EXPECT_EQ (editor->openDialogCount.load(), 1);
    // The receiver needs just the content to close the dialog. The host still fades out first,
    // hence the step before the count is checked.
    ZavDialog::Factory::closeDialogOf (content);
    step (300);
    EXPECT_EQ (editor->openDialogCount.load(), 0);
    // Closing from outside must not deliver the text a second time.
    EXPECT_EQ (texts.size(), 1u);
}

TEST_F (DialogFixture, TextInputCanCloseItselfAfterConfirming)
{
    int calls = 0;
    // The last argument makes the dialog close by itself once the text has been delivered.
    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "abc", true,
                                       [&] (int, const juce::String&) { ++calls; }, true);
    topContent<ZavDialog::TextInputContent>()->confirmButton.onClick();
    step (300);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (editor->openDialogCount.load(), 0);
}

TEST_F (DialogFixture, ConfirmAfterTheEditorWentDoesNothing)
{
    int calls = 0;
    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "abc", true, [&] (int, const juce::String&) { ++calls; });
    // The function is copied out because the button dies with the editor. The copy must find out
    // for itself that its content has gone.
    auto confirm = topContent<ZavDialog::TextInputContent>()->confirmButton.onClick;
    editor.reset();
    confirm();
    EXPECT_EQ (calls, 0);
}

TEST_F (DialogFixture, CancellingATextInputDoesNotCallItsResultFunction)
{
    int calls = 0;
    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "abc", false, [&] (int, const juce::String&) { ++calls; });
    // A confirm dialog reports cancelling as code 0, whereas a text input calls nothing, so a
    // receiver must not wait for an answer.
    topContent<ZavDialog::TextInputContent>()->cancelButton.onClick();
    step (300);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (editor->openDialogCount.load(), 0);
}

TEST_F (DialogFixture, ReturnInASingleLineFieldConfirms)
{
    std::vector<juce::String> texts;
    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "typed", true,
                                       [&] (int, const juce::String& t) { texts.push_back (t); });
    auto* content = topContent<ZavDialog::TextInputContent>();
    // Sent to the field, not to the host, so this takes the path of a user who is typing.
    EXPECT_TRUE (content->textField.keyPressed (key (juce::KeyPress::returnKey, {}, '\r')));
    uitest::pumpMessages(); // the field reports Return through a posted message
    EXPECT_EQ (texts, std::vector<juce::String> { "typed" });
}

TEST_F (DialogFixture, PasteReplacesTheTextOnlyWhenTheClipboardHoldsSome)
{
    juce::String clipboard;
    // Replaces the source of the clipboard text, so the test neither reads nor depends on the real
    // clipboard.
    ZavDialog::TextInputContent::clipboardReader() = [&] { return clipboard; };

    ZavDialog::Factory::showTextInput (editor.get(), "T", "M", "old", false, nullptr);
    auto* content = topContent<ZavDialog::TextInputContent>();

    // With an empty clipboard the button must not wipe out what was typed.
    content->pasteButton.onClick();
    EXPECT_EQ (content->textField.getText(), "old");

    clipboard = "from the clipboard";
    content->pasteButton.onClick();
    EXPECT_EQ (content->textField.getText(), "from the clipboard");
    // The caret stands behind the pasted text and nothing is selected, so further typing adds to
    // the text instead of replacing it.
    EXPECT_EQ (content->textField.getCaretPosition(), clipboard.length());
    EXPECT_TRUE (content->textField.getHighlightedRegion().isEmpty());

    // The reader is shared by all text inputs and refers to a local variable of this test, so it
    // has to be reset before that variable goes out of scope.
    ZavDialog::TextInputContent::clipboardReader() = nullptr;
}

//==============================================================================
TEST_F (DialogFixture, ReleasingTwiceOrAStrangerChangesNothing)
{
    std::vector<int> results;
    showConfirm (results);
    auto* host = topHost();

    // A host that was never handed to the editor. Like the null pointer below, it must be ignored
    // without touching the open dialog.
    EmbeddedDialogHost stranger (nullptr, nullptr);
    editor->releaseDialogHost (&stranger);
    editor->releaseDialogHost (nullptr);
    EXPECT_EQ (editor->openDialogCount.load(), 1);

    // A direct release skips the fade: the count drops at once, without a step.
    editor->releaseDialogHost (host);
    EXPECT_EQ (editor->openDialogCount.load(), 0);
    editor->releaseDialogHost (host); // dangling, never dereferenced: it is not in the list
    EXPECT_EQ (editor->openDialogCount.load(), 0);

    // An empty pointer must not be counted as an open dialog.
    std::unique_ptr<juce::Component> empty;
    editor->adoptDialogHost (empty);
    EXPECT_EQ (editor->openDialogCount.load(), 0);
}

TEST_F (DialogFixture, HostCoversTheEditorAndCentresItsContent)
{
    // Never sets its own size, so the host has to fall back to 480 by 180.
    struct Unsized : ZavDialog::ZavModalContent {};

    ZavDialog::Factory::showOwnedContent<Unsized> (editor.get(), [] { return new Unsized(); }, nullptr, nullptr);
    auto* host = topHost();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getBounds(), editor->getLocalBounds());
    // In an editor of 848 by 640 this places the content at (184, 230).
    EXPECT_EQ (host->dialogContent->getBounds(), juce::Rectangle<int> ((848 - 480) / 2, (640 - 180) / 2, 480, 180));

    // A click on the dimmed area is taken by the host itself and answers nothing.
    editor->setVisible (true);
    // JUCE's hit test passes over invisible components, which is why the editor is made visible
    // first.
    EXPECT_EQ (editor->getComponentAt (5, 5), host);
}

TEST_F (DialogFixture, NoEditorOrNoContentShowsNothing)
{
    int made = 0;
    ZavDialog::Factory::showOwnedContent<ZavDialog::ConfirmContent> (nullptr, [&] { ++made; return nullptr; }, nullptr, nullptr);
    ZavDialog::Factory::showOwnedContent<ZavDialog::ConfirmContent> (editor.get(), [&] { ++made; return nullptr; }, nullptr, nullptr);
    // The content is not even created when there is no editor, so just the second call counts. Its
    // null content is then dropped without opening a host.
    EXPECT_EQ (made, 1);
    EXPECT_EQ (editor->openDialogCount.load(), 0);
}

//==============================================================================
TEST_F (DialogFixture, ConfirmSizeFollowsTheMessage)
{
    const juce::String longText = juce::String::repeatedString ("This message goes on and on so that it needs several lines. ", 3);
    const juce::String hugeText = juce::String::repeatedString (longText, 10);

    for (const auto& message : { juce::String ("Short."), longText, hugeText })
    {
        ZavDialog::ConfirmContent content ("Title", message, "ok", "cancel");
        const auto textH = content.messageLabel.getTextHeightForWidth (452);
        // The height is the text plus 112 px for the rest, held between 180 and 360: a text of 100
        // px gives 212, and anything from 248 px up gives 360. The limit of 68 is where both forms
        // meet, as 68 + 112 = 180.
        const auto expectedH = textH < 68 ? 180 : juce::jmin (textH, 248) + 112;

        EXPECT_EQ (content.getWidth(), 480);
        EXPECT_EQ (content.getHeight(), expectedH) << textH;
        EXPECT_LE (content.getHeight(), 360);
        // A text of exactly 248 px still fits at the full height, so the bar appears above that,
        // not at it.
        EXPECT_EQ (content.messageLabel.scrollBar.isVisible(), expectedH == 360 && textH > 248);
    }

    EXPECT_EQ (ZavDialog::ConfirmContent ("T", "Short.", "ok", "cancel").getHeight(), 180);
    EXPECT_EQ (ZavDialog::ConfirmContent ("T", hugeText, "ok", "cancel").getHeight(), 360);
}

TEST_F (DialogFixture, ConfirmButtonsAndTexts)
{
    ZavDialog::ConfirmContent two ("T", "M", "delete", "keep");
    EXPECT_EQ (two.okButton.getButtonText(), "DELETE");
    EXPECT_EQ (two.cancelButton.getButtonText(), "KEEP");
    // Two buttons of 128 px with a gap of 20 px are 276 px wide, so the row starts at 102 and the
    // second button follows 148 px further, at 250.
    EXPECT_EQ (two.okButton.getBounds(), juce::Rectangle<int> ((480 - 276) / 2, 180 - 54, 128, 32));
    EXPECT_EQ (two.cancelButton.getX(), (480 - 276) / 2 + 148);
    EXPECT_TRUE (two.okButton.filledStyle);
    EXPECT_TRUE (two.okButton.hasCustomHoverColour);
    EXPECT_EQ (two.okButton.customHoverColour, juce::Colour (0xffd368ac));

    // An empty confirm text falls back to "OK", and an empty cancel text hides that button, which
    // leaves the other one centred at 176.
    ZavDialog::ConfirmContent one ("T", "M", {}, {});
    EXPECT_EQ (one.okButton.getButtonText(), "OK");
    EXPECT_FALSE (one.cancelButton.isVisible());
    EXPECT_EQ (one.okButton.getBounds(), juce::Rectangle<int> ((480 - 128) / 2, 180 - 54, 128, 32));

    ZavDialog::ThreeChoiceContent three ("T", "M", "save", "Don't save", "cancel");
    EXPECT_EQ (three.okButton.getButtonText(), "SAVE");
    // The outer buttons are set in capitals, but the middle one keeps its text as given.
    EXPECT_EQ (three.middleButton.getButtonText(), "Don't save");
    EXPECT_TRUE (three.middleButton.dangerOnHover);
    EXPECT_FALSE (three.middleButton.hasCustomHoverColour);
    // Three buttons of 128 px and two gaps of 20 px make 424 px, so they start at 28, 176 and 324.
    const auto x0 = (480 - 424) / 2;
    EXPECT_EQ (three.okButton.getX(), x0);
    EXPECT_EQ (three.middleButton.getX(), x0 + 148);
    EXPECT_EQ (three.cancelButton.getX(), x0 + 296);
}

TEST_F (DialogFixture, ThreeChoiceCodes)
{
    for (int button = 0; button < 3; ++button)
    {
        std::vector<int> results;
        ZavDialog::Factory::showThreeChoice (editor.get(), "T", "M", "a", "b", "c", [&] (int code) { results.push_back (code); });
        auto* content = topContent<ZavDialog::ThreeChoiceContent>();
        BarButton* buttons[] = { &content->okButton, &content->middleButton, &content->cancelButton };
        buttons[button]->onClick();
        // The codes do not follow the order of the buttons: the middle one gives 2 and the cancel
        // button 0, the same 0 as in a confirm dialog.
        const int expected[] = { 1, 2, 0 };
        EXPECT_EQ (results, std::vector<int> { expected[button] });
        // Lets the answered dialog fade out and go before the next round opens its own.
        step (300);
    }
}

TEST_F (DialogFixture, TextInputLayout)
{
    ZavDialog::TextInputContent single ("T", "One line.", "x", true);
    EXPECT_EQ (single.getWidth(), 640);
    EXPECT_EQ (single.getHeight(), 384);
    EXPECT_FALSE (single.pasteButton.isVisible());
    EXPECT_FALSE (single.textField.isMultiLine());
    EXPECT_TRUE (single.confirmsOnReturnKey());
    EXPECT_EQ (single.confirmButton.getX(), (640 - 276) / 2);
    EXPECT_EQ (single.cancelButton.getX(), (640 - 276) / 2 + 148);
    EXPECT_EQ (single.textField.getX(), 24);
    // The 640 px of the dialog less a margin of 24 px on both sides.
    EXPECT_EQ (single.textField.getWidth(), 592);
    EXPECT_EQ (single.messageLabel.getHeight(), 40 - 12); // a short message keeps a 40 px row

    ZavDialog::TextInputContent multi ("T", juce::String::repeatedString ("A very long message. ", 40), "x", false);
    EXPECT_TRUE (multi.pasteButton.isVisible());
    EXPECT_TRUE (multi.textField.isMultiLine());
    // Return is needed for line breaks in this form, which is why it does not confirm here as it
    // does in the single-line form.
    EXPECT_TRUE (multi.textField.getReturnKeyStartsNewLine());
    // The paste button takes the first of three places, so the row starts at 108 and the confirm
    // button moves to 256.
    EXPECT_EQ (multi.pasteButton.getX(), (640 - 424) / 2);
    EXPECT_EQ (multi.confirmButton.getX(), (640 - 424) / 2 + 148);
    EXPECT_EQ (multi.messageLabel.getHeight(), 68); // capped row of 80 px, scrolling
    EXPECT_TRUE (multi.messageLabel.scrollBar.isVisible());

    // The field's scroll bar paints in the dialog's colours once text overflows the field.
    multi.textField.setText (juce::String::repeatedString ("line\n", 60), false);
    juce::ScrollBar* bar = nullptr;

    // The text editor has no public access to its scroll bar, so the bar is reached through the
    // viewport among its children.
    for (auto* child : multi.textField.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            bar = &viewport->getVerticalScrollBar();

    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (bar->isVisible());
    EXPECT_EQ (bar->findColour (juce::ScrollBar::thumbColourId), juce::Colour (0x80ffffff));
    EXPECT_EQ (bar->findColour (juce::ScrollBar::trackColourId), juce::Colour (0xff383838));
}

//==============================================================================
TEST_F (DialogFixture, MessageLabelScrollsWithinItsText)
{
    nalvex::ui::ModalMessageLabel label;
    label.setFont (juce::Font (15.0f));
    label.setText (juce::String::repeatedString ("Line of text that wraps. ", 60), juce::dontSendNotification);
    label.setSize (300, 100);
    ASSERT_TRUE (label.scrollBar.isVisible());
    EXPECT_EQ (label.scrollBar.getWidth(), 10);

    juce::MouseWheelDetails notch { 0.0f, -1.0f, false, false, false };
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &label, &label, juce::Time(), {}, juce::Time(), 0, false);
    label.mouseWheelMove (event, notch);
    // One notch of a stepped wheel moves the text by 140 px; a negative delta scrolls down.
    EXPECT_DOUBLE_EQ (label.scrollBar.getCurrentRangeStart(), 140.0);

    notch.isSmooth = true;
    label.mouseWheelMove (event, notch);
    const auto maxStart = label.scrollBar.getMaximumRangeLimit() - 100.0;
    // A smooth wheel moves further for the same delta: 140 + 512 = 652, unless the text ends
    // earlier. The last start position is the length of the text less the 100 px that are visible.
    EXPECT_DOUBLE_EQ (label.scrollBar.getCurrentRangeStart(), juce::jmin (maxStart, 652.0));

    // A large move upwards stops at the top instead of going negative.
    notch.deltaY = 50.0f;
    label.mouseWheelMove (event, notch);
    EXPECT_DOUBLE_EQ (label.scrollBar.getCurrentRangeStart(), 0.0);

    // Scrolls away from the top first, so that the return to 0 after the new text is a real
    // change.
    label.mouseWheelMove (event, { 0.0f, -1.0f, false, false, false });
    label.setText ("Short now.", juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (label.scrollBar.getCurrentRangeStart(), 0.0);
    EXPECT_FALSE (label.scrollBar.isVisible());

    // Hidden bar: the wheel does nothing.
    label.mouseWheelMove (event, notch);
    EXPECT_DOUBLE_EQ (label.scrollBar.getCurrentRangeStart(), 0.0);
}

TEST_F (DialogFixture, MessageLabelMeasuresItsText)
{
    nalvex::ui::ModalMessageLabel label;
    label.setFont (juce::Font (15.0f));
    // An empty text still measures 4 px, not 0.
    EXPECT_EQ (label.getTextHeightForWidth (300), 4);

    label.setText ("several words here", juce::dontSendNotification);
    const auto wide = label.getTextHeightForWidth (400);
    EXPECT_EQ (label.getTextHeightForWidth (15), label.getTextHeightForWidth (10)); // both lay out at 1 px
    // The narrow layout breaks the words over more lines and must come out taller than the wide
    // one.
    EXPECT_GT (label.getTextHeightForWidth (15), wide);
}

//==============================================================================
TEST (DialogLook, TextFieldRingOnlyWithFocusAndNoWindowChrome)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZavDialog::ZavDialogLookAndFeel look;
    juce::TextEditor field;
    field.setSize (100, 30);

    // Starts fully transparent, so any ring drawn would leave a visible alpha at the middle of the
    // top edge. The field is never put on screen and therefore has no focus.
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g (image);
        look.drawTextEditorOutline (g, 100, 30, field);
    }
    EXPECT_EQ (image.getPixelAt (50, 0).getAlpha(), 0);

    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff4c4c4c));
    EXPECT_NE (look.getTypefaceForFont (juce::Font (12.0f)), nullptr);
}

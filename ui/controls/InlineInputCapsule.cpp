/*
 * Runs a short-lived text entry from its fade-in to its own deletion. begin places the field,
 * takes the focus and listens to presses across the application; Return, Escape, a press outside
 * or a lost focus leads to commit or cancel, which runs its callback, starts the fade-out and
 * passes the focus upwards. The timer drives both fades and deletes the capsule after the second.
 * phase and dismissed guard against ending twice, and endingDepth tells dismiss whether a callback
 * is still on the stack.
 */
#include "ui/controls/InlineInputCapsule.h"

#include <cmath>

InlineInputCapsule::InlineInputCapsule()
{
    // Shared with the field, so both stop counting the entry as wanted at the same moment, as soon
    // as it fades out or is dismissed.
    menuFocus.stillWanted = [this] { return phase != fadingOut && ! dismissed; };
    editor.stillWanted = menuFocus.stillWanted;
    setVisible (false);
    setAlpha (0.0f);
    setOpaque (false);
}

InlineInputCapsule::~InlineInputCapsule()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    stopTimer();
}

juce::uint32 InlineInputCapsule::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

void InlineInputCapsule::begin (juce::Component* target, const juce::Rectangle<int>& area, juce::Colour colour,
                                const juce::Font& font)
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);

    setVisible (true);

    if (target != nullptr)
        target->addAndMakeVisible (this);

    // Centred in the target's coordinates, whatever the size of the area: x 100 and width 80 give
    // 108, so the 64 pixels run to 172 around the centre at 140.
    setBounds (area.getX() + area.getWidth() / 2 - capsuleWidth / 2,
               area.getY() + area.getHeight() / 2 - capsuleHeight / 2,
               capsuleWidth, capsuleHeight);

    addAndMakeVisible (editor);
    // A font height of 14 gives a field of 16, placed at y = 8. A font too tall for the capsule
    // starts at the top edge.
    const auto fieldHeight = (int) std::lround (font.getHeight()) + 2;
    editor.setBounds (8, juce::jmax (0, (capsuleHeight - fieldHeight) / 2), capsuleWidth - 16, fieldHeight);

    editor.setOpaque (false);
    editor.setJustification (juce::Justification::centred);
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setScrollbarsShown (false);
    editor.setSelectAllWhenFocused (false);
    editor.setFont (font);

    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::highlightColourId })
        editor.setColour (id, juce::Colours::transparentBlack);

    for (auto id : { (int) juce::TextEditor::textColourId, (int) juce::TextEditor::highlightedTextColourId,
                     (int) juce::CaretComponent::caretColourId })
        editor.setColour (id, colour);

    editor.setText ({}, false);
    editor.grabKeyboardFocus();
    editor.setCaretVisible (true);

    // The handlers are set after the focus has been taken, so focus changes during that step do
    // not reach them.
    editor.onReturnKey = [this] { commit(); };
    editor.onEscapeKey = [this] { cancel(); };
    editor.onFocusLost = [this]
    {
        // The field's own menu takes the window's focus while it is open, and gives it back;
        // a host or window manager may take it for a while, and gives it back too.
        if (! editor.hasKeyboardFocus (true) && ! editor.lostWithWindow() && ! isUnderModalWindow())
            commit();
    };

    setVisible (true);
    phase = fadingIn;
    phaseStart = now();
    startTimer (16);
    toFront (true);
}

void InlineInputCapsule::startFadeOut (int timerIntervalMs)
{
    phase = fadingOut;
    phaseStart = now();
    startTimer (timerIntervalMs);

    // A window regaining the focus gives it to the component that had it when the window
    // lost it: never to this closing field.
    editor.setWantsKeyboardFocus (false);
}

bool InlineInputCapsule::runEndCallback (const std::function<void()>& call)
{
    // The callback may delete or dismiss the capsule. A false result tells the caller to return at
    // once without touching a member.
    juce::Component::SafePointer<InlineInputCapsule> self (this);
    ++endingDepth;
    call();

    if (self == nullptr)
        return false;

    --endingDepth;
    return ! dismissed;
}

void InlineInputCapsule::commit()
{
    if (phase == fadingOut || dismissed)
        return;

    // Removed before the callback, so that a press made while it runs, in a dialog it opens for
    // instance, is not taken as one outside the entry.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (onCommit)
    {
        // dismiss clears onCommit, perhaps from inside this very call; the copy keeps the running
        // function alive. The text is read beforehand for the same reason.
        auto callback = onCommit;
        const auto text = editor.getText().trim();

        if (! runEndCallback ([&] { callback (text); }))
            return;
    }

    // The phase has to change before the focus moves: the field's focus loss calls commit again,
    // which then returns at its first test.
    startFadeOut (16);
    passFocusUpFrom (*this);
}

void InlineInputCapsule::cancel()
{
    if (phase == fadingOut || dismissed)
        return;

    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (onCancel)
    {
        auto callback = onCancel;

        if (! runEndCallback (callback))
            return;
    }

    // 60 ms rather than 16: with a 50 ms fade the capsule closes on the first tick.
    startFadeOut (60);
    passFocusUpFrom (*this);
}

void InlineInputCapsule::passFocusUpFrom (juce::Component& entry)
{
    // This includes focus held by a child, such as the text field. The search starts at the
    // parent, and if no ancestor qualifies the focus stays put.
    if (! entry.hasKeyboardFocus (true))
        return;

    for (auto* c = entry.getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (c->getWantsKeyboardFocus() && c->isShowing() && c->isEnabled())
        {
            c->grabKeyboardFocus();
            return;
        }
    }
}

void InlineInputCapsule::dismiss()
{
    // Set before hiding, because hiding can take the focus from the field and so lead to commit,
    // which this flag turns away.
    dismissed = true;
    stopTimer();
    onCommit = nullptr;
    onCancel = nullptr;
    onClosed = nullptr;
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    setVisible (false);

    // With no callback running the object goes immediately, so the caller must not use it after
    // this call.
    if (endingDepth == 0)
    {
        delete this;
        return;
    }

    // The deferred case leaves the parent now, though the object lives on until the message loop.
    // If something else deletes it first, the safe pointer is null and the delete does nothing.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<InlineInputCapsule> (this)]
    {
        delete self.getComponent();
    });
}

void InlineInputCapsule::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != nullptr && isOverEntry (*e.eventComponent->getTopLevelComponent()))
        return;

    // The event's own position is relative to whichever component was pressed, so the comparison
    // uses screen coordinates.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();

    if (! getScreenBounds().contains (mouse))
        commit();
}

bool InlineInputCapsule::isOverEntry (juce::Component& window) const
{
    // Passing false also counts a modal window that has another one above it, as with nested
    // menus.
    return &window != getTopLevelComponent() && window.isCurrentlyModal (false);
}

bool InlineInputCapsule::isUnderModalWindow() const
{
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (auto* modal = juce::Component::getCurrentlyModalComponent (i); modal != nullptr && isOverEntry (*modal->getTopLevelComponent()))
            return true;

    return false;
}

void InlineInputCapsule::paint (juce::Graphics&)
{
}

void InlineInputCapsule::timerCallback()
{
    const auto duration = phase == fadingIn ? fadeInMs : fadeOutMs;
    const auto elapsed = (float) (juce::uint32) (now() - phaseStart);
    // The floor of 1 avoids a division by zero for a duration of 0. With the default 50 ms, an
    // elapsed 16 ms gives 0.32.
    const auto t = juce::jlimit (0.0f, 1.0f, elapsed / (float) juce::jmax (1, duration));

    if (phase == fadingIn)
    {
        setAlpha (t);

        if (t >= 1.0f)
        {
            phase = shown;
            stopTimer();
        }
    }
    else if (phase == fadingOut)
    {
        setAlpha (1.0f - t);

        if (t >= 1.0f)
        {
            stopTimer();

            if (onClosed)
            {
                auto callback = onClosed;
                callback();
            }

            delete this;
        }
    }
}

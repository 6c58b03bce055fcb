// InteractiveSlider: the inline value entry opened by a double-click.

#include "ui/controls/InteractiveSlider.h"

#include <cmath>

#include "ui/controls/InlineInputCapsule.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace
{
/** Relative luminance of an sRGB colour, as contrast ratios are measured. */
double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto s = (double) v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

/** The contrast ratio of two opaque colours, 1 (none) to 21 (black on white). */
double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

/** Counts a running callback of the label, so that a removal during it waits. */
struct CallbackScope
{
    // The SafePointer lets the destructor skip the decrement when the label was deleted while the
    // callback ran.
    explicit CallbackScope (InteractiveSlider::InlineEditLabel& l) : label (&l) { ++l.callbackDepth; }
    ~CallbackScope() { if (label != nullptr) --label->callbackDepth; }

    juce::Component::SafePointer<InteractiveSlider::InlineEditLabel> label;
};
}

//==============================================================================
void InteractiveSlider::InlineEditLabel::InlineConfirmTextEditor::returnPressed()
{
    if (! onConfirm)
    {
        juce::TextEditor::returnPressed();
        return;
    }

    // Confirmed on a later message: keys a busy message thread handles before it must not
    // change what was typed up to Return.
    setReadOnly (true);

    // The message holds its own copy of onConfirm and drops it if the editor has gone by then, so
    // an entry closed in between applies nothing.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<InlineConfirmTextEditor> (this),
                                      confirm = onConfirm]
    {
        if (self != nullptr)
            confirm();
    });
}

InteractiveSlider::InlineEditLabel::InlineEditLabel()
    : juce::Label ({}, {})
{
}

juce::TextEditor* InteractiveSlider::InlineEditLabel::createEditorComponent()
{
    auto* ed = new InlineConfirmTextEditor();
    ed->setOpaque (false);

    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::highlightColourId })
        ed->setColour (id, juce::Colours::transparentBlack);

    // The casts give the ids, which come from two different enums, the one type that a braced list
    // needs.
    for (auto id : { (int) juce::TextEditor::textColourId, (int) juce::TextEditor::highlightedTextColourId,
                     (int) juce::CaretComponent::caretColourId })
        ed->setColour (id, textColour);

    ed->setJustification (juce::Justification::centred);
    ed->setFont (withEmbeddedTypeface ({ fontHeight, fontFamily, fontStyle }));
    ed->setSelectAllWhenFocused (false);
    ed->setScrollbarsShown (false);
    ed->setBorder (juce::BorderSize<int> (0));
    // The caret stays hidden until openLabelEntry has cleared the text and set the indents.
    ed->setCaretVisible (false);
    return ed;
}

void InteractiveSlider::InlineEditLabel::textEditorFocusLost (juce::TextEditor& ed)
{
    // Returning here keeps Label from treating the loss as the end of the edit, so the entry stays
    // open while another window is active.
    if (auto* field = dynamic_cast<nalvex::ui::WindowFocusField*> (&ed); field != nullptr && field->lostWithWindow())
        return;

    juce::Label::textEditorFocusLost (ed);
}

void InteractiveSlider::InlineEditLabel::dismiss()
{
    dismissed = true;
    // Clearing the callback keeps labelEntryClosed from running, which would put the old value
    // back and start the readout again.
    onEditorHide = nullptr;
    setVisible (false);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // Once removed from its parent the label has no other owner, so it deletes itself. With a
    // depth of 0 it is gone when this returns, and the caller must not touch it again.
    if (callbackDepth == 0)
    {
        delete this;
        return;
    }

    // A CallbackScope further up the stack still uses the label, so deletion waits for the message
    // loop. If something else deletes it first, the pointer is null and the delete does nothing.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<InlineEditLabel> (this)]
    {
        delete self.getComponent();
    });
}

//==============================================================================
juce::Colour InteractiveSlider::entryTextColour() const
{
    if (valueLabel != nullptr)
        return valueLabel->findColour (juce::Label::textColourId);

    const auto preferred = findColour (juce::Slider::textBoxTextColourId);

    // Without a background set on the slider or its look there is nothing to measure against, so
    // the preferred colour stands.
    if (! isColourSpecified (entryBackgroundColourId) && ! getLookAndFeel().isColourSpecified (entryBackgroundColourId))
        return preferred;

    const auto background = findColour (entryBackgroundColourId);

    if (contrastRatio (preferred, background) >= 4.5)
        return preferred;

    const auto white = juce::Colours::white, black = juce::Colours::black;
    // The better of the two wins, and white wins a tie. On mid grey (128, 128, 128), luminance
    // about 0.216, white gives 1.05 / 0.266 = 3.9 and black 0.266 / 0.05 = 5.3, so black is used.
    return contrastRatio (white, background) >= contrastRatio (black, background) ? white : black;
}

//==============================================================================
bool InteractiveSlider::setValueAsGesture (double newValue)
{
    juce::Component::SafePointer<InteractiveSlider> self (this);

    // An unchanged value opens no gesture, so typing the current number sends the host nothing.
    if (newValue != getValue())
    {
        // The attachment turns the drag notifications into the host's begin and end.
        ScopedDragNotification gesture (*this);
        setValue (newValue, juce::sendNotificationSync);
    }

    return self != nullptr;
}

void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // A second double-click during an entry must not open another one over it.
    if (editing)
        return;

    if (valueLabel != nullptr)
    {
        // An earlier capsule may still be fading out.
        if (inlineCapsule == nullptr)
            openCapsuleEntry();
    }
    else
    {
        openLabelEntry();
    }
}

//==============================================================================
void InteractiveSlider::openCapsuleEntry()
{
    // The readout's timer has to stop first, or its fades would go on changing the label under the
    // capsule.
    stopTimer();
    readoutState = idle;
    mouseReleased = false;
    valueAlpha = 0.0f;
    editing = true;

    // Made transparent, not hidden or cleared: the label still supplies the bounds, colour and
    // font for the capsule below.
    valueLabel->setAlpha (0.0f);

    auto* capsule = new InlineInputCapsule();
    inlineCapsule = capsule;
    capsule->clock = clock;

    // The capsule sits in the label's parent and can outlive this slider, so each callback checks
    // that the slider still exists.
    juce::Component::SafePointer<InteractiveSlider> self (this);
    capsule->onCommit = [self] (const juce::String& text) { if (self != nullptr) self->applyCapsuleEntry (text); };
    capsule->onCancel = [self] { if (self != nullptr) self->cancelCapsuleEntry(); };
    capsule->onClosed = [self] { if (self != nullptr) self->inlineCapsule = nullptr; };

    // The label's bounds are relative to its parent, so the capsule has to be placed in that same
    // component to cover the label.
    auto* target = valueLabel->getParentComponent() != nullptr ? valueLabel->getParentComponent() : this;
    capsule->begin (target, valueLabel->getBounds(), entryTextColour(), valueLabel->getFont());
}

void InteractiveSlider::applyCapsuleEntry (const juce::String& text)
{
    // Adding 0.0 turns a negative zero into plain zero. On false this object no longer exists, so
    // no member may be touched after it.
    if (! setValueAsGesture (getValueFromText (text) + 0.0))
        return;

    editing = false;

    if (valueLabel != nullptr)
    {
        // The value is read back instead of showing the typed text, because the slider may have
        // limited it to its range or snapped it to its interval.
        valueLabel->setText (getTextFromValue (getValue()), juce::dontSendNotification);
        valueLabel->setAlpha (0.0f);
    }

    valueAlpha = 0.0f;
    // No button is held after typing, so the release counts as already seen and the readout need
    // not wait for one.
    mouseReleased = true;
    setReadoutState (valueFadeIn);
    startTimer (16);
}

// Nothing typed reaches the value before a commit, so cancelling only brings the resting text
// back. With an empty restingText the label keeps the text it has.
void InteractiveSlider::cancelCapsuleEntry()
{
    editing = false;

    if (valueLabel != nullptr)
    {
        if (restingText.isNotEmpty())
            valueLabel->setText (restingText, juce::dontSendNotification);

        valueLabel->setAlpha (0.0f);
    }

    setReadoutState (restFadeIn);
    startTimer (16);
}

//==============================================================================
void InteractiveSlider::openLabelEntry()
{
    editing = true;
    valueAlpha = 0.0f;
    repaint();
    // labelEntryClosed goes back to this value unless applyLabelEntry has set editCommitted.
    valueBeforeEdit = getValue();
    editCommitted = false;

    const auto colour = entryTextColour();
    auto* label = new InlineEditLabel();
    label->textColour = colour;
    label->fontHeight = readoutFontHeight;
    label->fontFamily = readoutFontFamily;
    label->fontStyle = readoutFontStyle;
    addAndMakeVisible (label);
    inlineLabel = label;

    label->setBounds (overlayBand());
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, colour);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (readoutFont());
    label->setText ({}, juce::dontSendNotification);
    // The third flag makes losing the focus discard the text, as Escape does.
    label->setEditable (true, true, true);
    label->showEditor();

    juce::Component::SafePointer<InteractiveSlider> self (this);
    juce::Component::SafePointer<InlineEditLabel> labelRef (label);

    if (auto* ed = dynamic_cast<InlineEditLabel::InlineConfirmTextEditor*> (label->getCurrentTextEditor()))
    {
        ed->setText ({}, false);
        ed->setCaretPosition (0);
        ed->grabKeyboardFocus();
        ed->setMultiLine (false);
        ed->setReturnKeyStartsNewLine (false);
        ed->setCaretVisible (true);
        ed->setColour (juce::CaretComponent::caretColourId, colour);
        ed->setBorder (juce::BorderSize<int> (0));
        ed->setJustification (juce::Justification::centred);
        // Centres the single line vertically: a font height of 26 in a label 32 high gives (32 -
        // 26) * 0.5 = 3 pixels above it. A font taller than the label gives 0, not a negative
        // indent.
        ed->setIndents (0, juce::jmax (0, (int) std::lround (((float) label->getHeight() - ed->getFont().getHeight()) * 0.5f)));
        ed->stillWanted = [labelRef] { return labelRef != nullptr && ! labelRef->dismissed && labelRef->isBeingEdited(); };
        ed->onConfirm = [self, labelRef]
        {
            if (self != nullptr && labelRef != nullptr)
                self->applyLabelEntry (*labelRef);
        };
    }

    // Runs however the editor closes, by Return, Escape or lost focus; editCommitted tells
    // labelEntryClosed which of them applied a value.
    label->onEditorHide = [self, labelRef]
    {
        if (self != nullptr && labelRef != nullptr)
            self->labelEntryClosed (*labelRef);
    };
}

void InteractiveSlider::applyLabelEntry (InlineEditLabel& label)
{
    // Setting the value runs listeners, and one of them may call closeInlineEditor. The scope
    // makes dismiss put off the deletion until this method is done with the label.
    CallbackScope scope (label);
    juce::Component::SafePointer<InlineEditLabel> labelRef (&label);

    if (auto* ed = label.getCurrentTextEditor())
    {
        if (! setValueAsGesture (getValueFromText (ed->getText().trim()) + 0.0))
            return;

        // Must be set before hideEditor, which calls labelEntryClosed at once; otherwise the value
        // just applied would be replaced by the old one.
        if (labelRef != nullptr)
            editCommitted = true;
    }

    // The label's own text is never used.
    if (labelRef != nullptr && ! labelRef->dismissed)
        labelRef->hideEditor (true);
}

void InteractiveSlider::labelEntryClosed (InlineEditLabel& label)
{
    CallbackScope scope (label);
    juce::Component::SafePointer<InlineEditLabel> labelRef (&label);

    // Typing alone does not change the value, so this sends something only if the value was moved
    // by other means while the entry was open.
    if (! editCommitted && ! setValueAsGesture (valueBeforeEdit))
        return;

    // Before the field goes, or the label (which takes focus while editable) would keep it.
    if (labelRef != nullptr)
        InlineInputCapsule::passFocusUpFrom (*labelRef);

    // Removed while the value was being put back: closeInlineEditor has tidied up.
    if (labelRef == nullptr || labelRef->dismissed)
        return;

    inlineLabel = nullptr;
    editing = false;
    showValueText();
    // Replaces whatever timing is running, so the readout stays at full strength for 2.5 seconds
    // before the next timer callback.
    stopTimer();
    overlayFading = false;
    startTimer (2500);

    // hideEditor is still running on the label and goes on using it after this returns. On Escape
    // no CallbackScope covers that part, so the removal itself has to wait for a later message.
    juce::MessageManager::callAsync ([labelRef, self = juce::Component::SafePointer<InteractiveSlider> (this)]
    {
        if (labelRef != nullptr && self != nullptr)
            labelRef->dismiss();
    });
}

//==============================================================================
void InteractiveSlider::closeInlineEditor()
{
    if (auto* capsule = inlineCapsule.getComponent())
        capsule->dismiss();

    inlineCapsule = nullptr;

    // Searches the children instead of using inlineLabel, which labelEntryClosed clears while its
    // label still waits to be removed. It counts down because dismiss takes the label out of the
    // list being walked.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* label = dynamic_cast<InlineEditLabel*> (getChildComponent (i)))
            label->dismiss();

    inlineLabel = nullptr;
    editing = false;
    valueAlpha = 0.0f;

    if (valueLabel != nullptr)
    {
        if (restingText.isNotEmpty())
            valueLabel->setText (restingText, juce::dontSendNotification);

        // An entry or a fade may have left the label transparent, so it is put back to full
        // strength with its resting text.
        valueLabel->setAlpha (1.0f);
        valueLabel->setVisible (true);
    }

    repaint();
    stopTimer();
}

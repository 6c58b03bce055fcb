/*
 * Draws a centred, wrapped message and scrolls it when it is taller than the label. resized
 * rebuilds the cached layout and the scroll range, and paint draws that layout at the current
 * scroll position. getTextHeightForWidth measures with a layout of its own, so a dialog can ask
 * for the height before the label has bounds.
 */
#include "ui/foundation/dialogs/ModalMessageLabel.h"

namespace nalvex::ui
{
ModalMessageLabel::ModalMessageLabel()
    : juce::Label ({}, {})
{
    setMinimumHorizontalScale (1.0f);
    setEditable (false, false, false);

    addChildComponent (scrollBar);
    scrollBar.setAutoHide (true);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80ffffff));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0x00000000));
    scrollBar.setSingleStepSize (20.0);
    scrollBar.addListener (this);
}

ModalMessageLabel::~ModalMessageLabel()
{
    scrollBar.removeListener (this);
}

juce::AttributedString ModalMessageLabel::makeAttributedText() const
{
    juce::AttributedString text;
    text.append (getText(), getFont(), findColour (juce::Label::textColourId, false));
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byChar);
    text.setLineSpacing (0.0f);
    return text;
}

int ModalMessageLabel::getTextHeightForWidth (int width) const
{
    juce::TextLayout measured;
    // 14 pixels on the right stay free for the bar, as in resized and paint: a width of 452 wraps
    // at 438.
    measured.createLayout (makeAttributedText(), width < 16 ? 1.0f : (float) (width - 14));
    // The 4 matches the margin in resized. Text 60.2 high gives 65, and 64.2 then fits without a
    // scroll bar.
    return (int) std::ceil (measured.getHeight()) + 4;
}

void ModalMessageLabel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    layout.createLayout (makeAttributedText(), (float) juce::jmax (1, w - 14));
    const auto textH = (double) layout.getHeight();

    scrollBar.setBounds (w - 10, 0, 10, h);
    scrollBar.setRangeLimits (0.0, juce::jmax (textH + 4.0, (double) h), juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double) h, juce::dontSendNotification);
    scrollBar.setVisible (textH + 4.0 > (double) h);
}

void ModalMessageLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = (float) getHeight();
    const auto textH = layout.getHeight();

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, 0, juce::jmax (0, w - 14), getHeight());

    // A scrolled text moves up by the bar's start; a short one is centred, so 40 in a height of 68
    // begins at 14.
    const auto y = scrollBar.isVisible() ? (float) -scrollBar.getCurrentRangeStart()
                                         : juce::jmax (0.0f, (h - textH) * 0.5f);
    layout.draw (g, { 0.0f, y, (float) juce::jmax (1, w - 14), textH });
}

void ModalMessageLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! scrollBar.isVisible())
        return;

    const auto step = wheel.isSmooth ? 512.0 : 140.0;
    // JUCE keeps the start within the range limits, and the synchronous notification leads to
    // scrollBarMoved, which repaints.
    scrollBar.setCurrentRangeStart (scrollBar.getCurrentRangeStart() - (double) wheel.deltaY * step,
                                    juce::sendNotificationSync);
}

void ModalMessageLabel::colourChanged()
{
    // The colour is stored in the layout, so a repaint alone would still show the old one.
    resized();
    repaint();
}

void ModalMessageLabel::textWasChanged()
{
    // Reset before resized, which keeps the current start, so that a new text begins at its top.
    scrollBar.setCurrentRangeStart (0.0, juce::dontSendNotification);
    resized();
    repaint();
}

void ModalMessageLabel::scrollBarMoved (juce::ScrollBar*, double)
{
    repaint();
}
}

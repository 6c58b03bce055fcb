#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nalvex::ui
{
/** The message of a dialog: centred, wrapped text that scrolls with its own bar when it
    does not fit. Call resized() after changing the font. */
class ModalMessageLabel : public juce::Label,
                          public juce::ScrollBar::Listener
{
public:
    ModalMessageLabel();
    ~ModalMessageLabel() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    void textWasChanged() override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    /** Height the text needs when laid out for a label of this width. */
    int getTextHeightForWidth (int width) const;

    juce::TextLayout layout;
    juce::ScrollBar scrollBar { true };

private:
    juce::AttributedString makeAttributedText() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalMessageLabel)
};
}

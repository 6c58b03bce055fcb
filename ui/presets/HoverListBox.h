#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ZavDialog
{
/** A list box that knows which row is under the mouse, for drawing a hover fill. It listens
    to the mouse over its rows as well as over itself. */
class HoverListBox : public juce::ListBox
{
public:
    HoverListBox (const juce::String& listName, juce::ListBoxModel* listModel);
    ~HoverListBox() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;

    /** Works out the row under the event's position and repaints the rows that changed. */
    void updateHoverRow (const juce::MouseEvent&);

    /** The row under the mouse, or -1. */
    int getHoveredRow() const noexcept { return hoveredRow; }

private:
    void attachToViewedComponent();
    void repaintRow (int row);

    int hoveredRow = -1;
    bool attached = false;
    juce::Component::SafePointer<juce::Component> listenedTo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverListBox)
};
}

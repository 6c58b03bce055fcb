/*
 * Keeps track of which list row lies under the mouse and repaints just the rows whose hover state
 * changes. The list listens to the viewport's content, so moves over the row components arrive
 * here too. updateHoverRow turns a position into a row number and repaintRow turns a row number
 * back into an area, so the two must use the same geometry. A hoveredRow of -1 means no row.
 */
#include "ui/presets/HoverListBox.h"

namespace ZavDialog
{
HoverListBox::HoverListBox (const juce::String& listName, juce::ListBoxModel* listModel)
    : juce::ListBox (listName, listModel)
{
    attachToViewedComponent();
}

HoverListBox::~HoverListBox()
{
    if (attached && listenedTo != nullptr)
        listenedTo->removeMouseListener (this);
}

void HoverListBox::attachToViewedComponent()
{
    if (attached)
        return;

    if (auto* viewed = getViewport()->getViewedComponent())
    {
        viewed->addMouseListener (this, true);
        listenedTo = viewed;
        attached = true;
    }
}

void HoverListBox::resized()
{
    juce::ListBox::resized();
    // Attaching is tried again on each resize, in case the viewport had no content earlier; the
    // attached flag prevents a second registration.
    attachToViewedComponent();
}

void HoverListBox::mouseMove (const juce::MouseEvent& e)
{
    updateHoverRow (e);
}

void HoverListBox::mouseDrag (const juce::MouseEvent& e)
{
    updateHoverRow (e);
}

void HoverListBox::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow == -1)
        return;

    const auto old = hoveredRow;
    hoveredRow = -1;
    repaintRow (old);
}

void HoverListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* viewed = getViewport()->getViewedComponent();

    // A wheel over the rows reaches the viewport through the rows' parents and scrolls it
    // there, smooth or stepped: as their listener this list would scroll it a second time.
    if (viewed != nullptr && (e.eventComponent == viewed || viewed->isParentOf (e.eventComponent)))
        return;

    juce::ListBox::mouseWheelMove (e, wheel);
}

void HoverListBox::updateHoverRow (const juce::MouseEvent& e)
{
    // Events may come from a row component, so their position is first converted to list
    // coordinates.
    const auto local = e.getEventRelativeTo (this).getPosition();
    auto* view = getViewport();
    auto* rowModel = getModel();
    auto row = -1;

    if (rowModel != nullptr && local.x >= 0 && local.x < getWidth())
    {
        // With 20 px rows, the viewport at 0 and 50 px scrolled, y = 35 gives 85 / 20, row 4.
        row = (local.y - view->getY() + view->getViewPositionY()) / getRowHeight();

        // As unsigned, a negative row becomes a huge number, so one comparison rejects both ends.
        if ((unsigned int) row >= (unsigned int) rowModel->getNumRows())
            row = -1;
    }

    if (row == hoveredRow)
        return;

    const auto old = hoveredRow;
    hoveredRow = row;
    repaintRow (old);
    repaintRow (row);
}

void HoverListBox::repaintRow (int row)
{
    if (row < 0)
        return;

    auto* view = getViewport();
    const auto* viewed = view->getViewedComponent();
    const auto left = juce::jmax (view->getX(), 0);
    const auto right = juce::jmin (getWidth(), view->getX() + (viewed != nullptr ? viewed->getWidth() : 0));
    const auto top = row * getRowHeight() + view->getY() - view->getViewPositionY();

    const auto area = juce::Rectangle<int>::leftTopRightBottom (left, top, right, top + getRowHeight())
                          .getIntersection (getLocalBounds());

    if (! area.isEmpty())
        repaint (area);
}
}

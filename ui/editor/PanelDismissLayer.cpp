/*
 * Claims presses outside the target and forwards them to onPress; hitTest does the filtering, so
 * mouseDown needs no position check.
 */
#include "ui/editor/PanelDismissLayer.h"

PanelDismissLayer::PanelDismissLayer() = default;
PanelDismissLayer::~PanelDismissLayer() = default;

bool PanelDismissLayer::hitTest (int x, int y)
{
    if (target != nullptr && target->isVisible())
    {
        // Siblings compare in their shared parent's space; otherwise both go through screen
        // coordinates.
        const auto inTarget = getParentComponent() == target->getParentComponent()
                                  ? target->getBounds().contains (getBounds().getPosition() + juce::Point<int> (x, y))
                                  : target->getScreenBounds().contains (localPointToGlobal (juce::Point<int> (x, y)));

        if (inTarget)
            return false;
    }

    return true;
}

void PanelDismissLayer::mouseDown (const juce::MouseEvent& e)
{
    if (onPress)
    {
        // The copy keeps the function alive if it replaces onPress.
        auto callback = onPress;
        callback (e);
    }
}

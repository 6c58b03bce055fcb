#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** A transparent layer behind an open panel: a press anywhere outside the panel calls
    onPress; presses inside the visible panel pass through to it. */
class PanelDismissLayer : public juce::Component
{
public:
    PanelDismissLayer();
    ~PanelDismissLayer() override;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::Component* target = nullptr;
    std::function<void (const juce::MouseEvent&)> onPress;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDismissLayer)
};

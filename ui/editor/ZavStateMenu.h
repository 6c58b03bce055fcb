#pragma once

#include <functional>

#include "ui/controls/BarButton.h"

namespace ZavDialog
{
/** The A/B slot menu: four stacked rows that copy the slot to the other one, copy its
    state to the clipboard, paste the clipboard into it and reset it to the defaults.
    Shown in a call-out box, which owns it. */
class ZavStateMenu : public juce::Component
{
public:
    /** Row texts for slot 0 (A) or, for any value above 0, slot 1 (B). */
    explicit ZavStateMenu (int slot);
    ~ZavStateMenu() override;

    /** Makes a row visible, gives it the menu's row look and the corners, and makes its
        click run the action and then onDismiss. */
    void setupButton (BarButton& button, std::function<void()> action,
                      bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int rowHeight = 32;
    static constexpr int menuWidth = 160;

    BarButton copyOtherButton;
    BarButton copyStateButton;
    BarButton pasteStateButton;
    BarButton resetButton;

    /** Run after any row's action; the editor closes the menu with it. */
    std::function<void()> onDismiss;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZavStateMenu)
};
}

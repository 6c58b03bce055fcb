/*
 * Stacks four buttons and wraps their clicks so that the action runs first and the dismissal
 * second. The constructor only gives the buttons their texts; a row becomes visible and clickable
 * through setupButton, which has to be called for each one.
 */
#include "ui/editor/ZavStateMenu.h"

#include "ui/foundation/EmbeddedFonts.h"

namespace ZavDialog
{
ZavStateMenu::ZavStateMenu (int slot)
    : copyOtherButton (slot > 0 ? "Copy B to A" : "Copy A to B", montserratFont (18.0f)),
      copyStateButton ("Copy state", montserratFont (18.0f)),
      pasteStateButton ("Paste state", montserratFont (18.0f)),
      resetButton ("Reset to default", montserratFont (18.0f))
{
    setOpaque (false);
}

ZavStateMenu::~ZavStateMenu() = default;

void ZavStateMenu::setupButton (BarButton& button, std::function<void()> action,
                                bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    addAndMakeVisible (button);

    button.setOutline (false);
    button.setBrightText (true);
    button.setJustification (juce::Justification::centredLeft);
    button.setTextInset (16);
    button.setToggleStyle (true);
    button.setHoverOutline (true);
    button.setCornerRounding (12.0f, topLeft, topRight, bottomLeft, bottomRight);

    // The action may delete the menu, so the menu is reached through a SafePointer afterwards.
    // onDismiss is copied before the call because closing the menu may destroy the member while it
    // runs.
    button.onClick = [safe = juce::Component::SafePointer<ZavStateMenu> (this), action = std::move (action)]
    {
        if (action)
            action();

        if (auto* menu = safe.getComponent(); menu != nullptr && menu->onDismiss)
        {
            auto dismiss = menu->onDismiss;
            dismiss();
        }
    };
}

void ZavStateMenu::paint (juce::Graphics&)
{
}

void ZavStateMenu::resized()
{
    auto y = 0;

    for (auto* row : { &copyOtherButton, &copyStateButton, &pasteStateButton, &resetButton })
    {
        // Rows past the bottom shrink to nothing and never get a negative height: 70 pixels give
        // 32, 32, 6 and 0.
        const auto height = juce::jmax (0, juce::jmin (rowHeight, getHeight() - y));
        row->setBounds (0, y, getWidth(), height);
        y += height;
    }
}
}

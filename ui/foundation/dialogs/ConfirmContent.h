#pragma once

#include "ui/controls/BarButton.h"
#include "ui/foundation/dialogs/ModalMessageLabel.h"
#include "ui/foundation/dialogs/ZavModalContent.h"

namespace ZavDialog
{
/** A titled message with one or two buttons. An empty cancel text leaves a single button. */
class ConfirmContent : public ZavModalContent
{
public:
    ConfirmContent (const juce::String& title, const juce::String& message,
                    const juce::String& okText, const juce::String& cancelText);
    ~ConfirmContent() override;

    void resized() override;

    juce::Label brandLabel;
    juce::Label titleLabel;
    nalvex::ui::ModalMessageLabel messageLabel;
    BarButton okButton;
    BarButton cancelButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmContent)
};
}

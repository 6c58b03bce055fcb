#pragma once

#include "ui/foundation/dialogs/ConfirmContent.h"

namespace ZavDialog
{
/** A confirm dialog with a middle choice: okButton is A, middleButton B, cancelButton C. */
class ThreeChoiceContent : public ConfirmContent
{
public:
    ThreeChoiceContent (const juce::String& title, const juce::String& message,
                        const juce::String& textA, const juce::String& textB, const juce::String& textC);
    ~ThreeChoiceContent() override;

    void resized() override;

    BarButton middleButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreeChoiceContent)
};
}

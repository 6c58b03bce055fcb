#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/dialogs/ZavDialogLookAndFeel.h"

class BarButton;

namespace ZavDialog
{
/** Base of every dialog content: owns the dialog look and paints the shadowed panel. */
class ZavModalContent : public juce::Component
{
public:
    ZavModalContent();
    ~ZavModalContent() override;

    void paint (juce::Graphics&) override;

    /** Whether Return on the host confirms the dialog. */
    virtual bool confirmsOnReturnKey() const { return true; }

    /** The field that keys typed into the dialog belong to, wherever the keyboard focus is
        meanwhile; null when there is none or the user has put the focus elsewhere in it. */
    virtual juce::TextEditor* fieldForTyping() { return nullptr; }

    ZavDialogLookAndFeel dialogLook;

    /** The filled white-text style with the magenta hover that dialog buttons share. */
    static void applyDialogButtonStyle (BarButton&);

    /** The maker mark and the title above every dialog's message. */
    static void styleHeaderLabels (juce::Label& brand, juce::Label& title, const juce::String& titleText);

    /** Lays the maker mark and the title out side by side across a header titleHeight high. */
    static void placeHeaderLabels (juce::Label& brand, juce::Label& title, int width, int titleHeight);

    /** Width of the maker mark in its font, rounded up. */
    static int brandTextWidth (const juce::Label& brand);

    static constexpr const char* brandText = "nalvex  |";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZavModalContent)
};
}

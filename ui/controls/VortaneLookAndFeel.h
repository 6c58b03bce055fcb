#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the product's looks: every text drawn through it uses the embedded typefaces. */
class VortaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VortaneLookAndFeel() = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneLookAndFeel)
};

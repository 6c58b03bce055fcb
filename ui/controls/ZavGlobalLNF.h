#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The shared library's plain look: the framework's drawing with the embedded typefaces. */
class ZavGlobalLNF : public juce::LookAndFeel_V4
{
public:
    ZavGlobalLNF() = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZavGlobalLNF)
};

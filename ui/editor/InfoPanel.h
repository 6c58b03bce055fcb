#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's floating panel (info, developer and links panels): a shadowed, rounded,
    translucent dark body over its whole bounds. */
class InfoPanel : public juce::Component
{
public:
    InfoPanel();
    ~InfoPanel() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanel)
};

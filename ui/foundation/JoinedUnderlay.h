#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavRescale
{
/** Fills the seam between pairs of controls that touch edge to edge, so a group of
    buttons reads as one bar. The paired components share this component's parent and
    coordinate space and outlive it. */
class JoinedUnderlay : public juce::Component
{
public:
    JoinedUnderlay();
    ~JoinedUnderlay() override;

    void paint (juce::Graphics&) override;

    juce::Component* firstLeft = nullptr;
    juce::Component* firstRight = nullptr;
    juce::Component* secondLeft = nullptr;
    juce::Component* secondRight = nullptr;
    juce::Component* thirdLeft = nullptr;
    juce::Component* thirdRight = nullptr;
    juce::uint32 seamColour = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JoinedUnderlay)
};
}

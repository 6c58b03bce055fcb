/*
 * Drops the call-out box's own frame through an empty paint override and a zero border.
 */
#include "ui/controls/TransparentCalloutLaf_Global.h"

void TransparentCalloutLaf_Global::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&)
{
}

int TransparentCalloutLaf_Global::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return 0;
}

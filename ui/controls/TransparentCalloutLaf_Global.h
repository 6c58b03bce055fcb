#pragma once

#include "ui/controls/ZavGlobalLNF.h"

/** Call-out boxes without a frame of their own: no background, no outline, no border,
    so that the content draws the whole panel. */
class TransparentCalloutLaf_Global : public ZavGlobalLNF
{
public:
    TransparentCalloutLaf_Global() = default;

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentCalloutLaf_Global)
};

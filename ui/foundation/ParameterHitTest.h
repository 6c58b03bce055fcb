#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavAaxAutomation
{
/** Implemented by controls that carry more than one parameter: which one lies under a point. */
class ParameterHitTest
{
public:
    virtual ~ParameterHitTest() = default;

    /** Host parameter index under the point (in the control's own coordinates), or -1. */
    virtual int getParameterIndexAt (juce::Point<int> point) = 0;
};
}

/** Component property "zavAaxAutomationParameter": the host parameter index a control is bound to. */
const juce::Identifier& zavAaxAutomationParameter();

/*
 * Linear, case-sensitive search of slotParameterIds; the bypass ID gives -1 too.
 */
#include "processor/ParameterIds.h"

int indexOfSlotParameter (const juce::String& parameterId) noexcept
{
    for (int i = 0; i < numSlotParameters; ++i)
        if (parameterId == slotParameterIds[(size_t) i])
            return i;

    return -1;
}

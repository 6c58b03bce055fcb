/*
 * Looks a resource up by the name as given, then falls back to a scan of the original file names.
 */
#include "processor/EmbeddedResources.h"

#include <juce_core/juce_core.h>

const char* findEmbeddedResource (const char* resourceName, int& size) noexcept
{
    size = 0;

    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;

    if (auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        return data;

    const auto wanted = juce::String::fromUTF8 (resourceName);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (wanted.equalsIgnoreCase (juce::String::fromUTF8 (BinaryData::originalFilenames[i])))
        {
            if (auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size); data != nullptr && size > 0)
                return data;

            break;
        }
    }

    // A failed lookup may have written to size, so it is cleared again to keep null paired with 0.
    size = 0;
    return nullptr;
}

#include "ui/editor/EditorLinks.h"

namespace EditorLinks
{
std::function<void (const juce::URL&)>& opener()
{
    static std::function<void (const juce::URL&)> function = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    return function;
}

void open (const char* address)
{
    if (auto& function = opener())
        function (juce::URL (address));
}
}

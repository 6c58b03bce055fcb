#pragma once

#include <functional>

#include <juce_core/juce_core.h>

/** The two web addresses of the links panel, and the one way the editor opens them. */
namespace EditorLinks
{
inline constexpr const char* manualAddress = "https://vortane.org/manual";
inline constexpr const char* websiteAddress = "https://vortane.org";

/** What opening an address does: the system browser unless replaced (tests record instead). */
std::function<void (const juce::URL&)>& opener();

/** Opens the address through opener(); failures are not reported. */
void open (const char* address);
}

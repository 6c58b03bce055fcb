#pragma once

#include <functional>

#include <juce_core/juce_core.h>

/** The two web addresses of the links panel, and the one way the editor opens them. */
namespace EditorLinks
{
inline constexpr const char* manualAddress = "https://vortane.org/manual";
inline constexpr const char* websiteAddress = "https://vortane.org";

/** Opens an address in the system's browser. On Linux it runs launcherCommand() through
    launchDetached(); elsewhere it asks the system. */
void openInBrowser (const juce::URL&);

/** What opening an address does: openInBrowser unless replaced (tests record instead). */
std::function<void (const juce::URL&)>& opener();

/** Opens the address through opener(); failures are not reported. */
void open (const char* address);

/** The command that opens an address, which is added as its last argument: by default the
    first of xdg-open and the usual browsers that succeeds. Replaceable for tests. */
juce::StringArray& launcherCommand();

/** Starts launcherCommand() for an address and returns at once; false when nothing could be
    started. The launcher runs on its own, in a new session, with no file of this process
    open: the short-lived shell that starts it is waited for on the message thread without
    blocking, so no defunct child is left behind, however long the browser runs. */
bool launchDetached (const juce::String& address);
}

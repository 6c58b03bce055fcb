#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <juce_events/juce_events.h>

#include "ui/presets/PresetListModel.h"

class PresetLibrary;

/** What the preset list shows: one entry per preset that loads, and the order '<' and '>'
    walk through them. */
struct PresetListing
{
    std::vector<PresetEntry> cache;
    std::vector<juce::String> order;
};

/** The listing of the given paths: buildPresetCache and buildPresetBrowsingOrder. */
PresetListing makePresetListing (const juce::StringArray& loadablePaths);

/** Lists the presets that load without holding up the message thread: a small library (at
    most inlineFolders folders and inlinePresets presets) at once, a larger one on a thread of
    its own, whose listing reaches onListed on the message thread. A listing asked for while
    one runs replaces it. Destruction stops the thread's walk and waits for it; onListed is
    never called afterwards. Used on the message thread only. */
class PresetListScanner : private juce::Thread,
                          private juce::AsyncUpdater
{
public:
    static constexpr int inlineFolders = 256;
    static constexpr int inlinePresets = 1024;

    explicit PresetListScanner (std::function<void (PresetListing)> onListed);
    ~PresetListScanner() override;

    /** The listing now when the library is small; otherwise nothing, and onListed gets it
        later. The library must outlive the scanner. */
    std::optional<PresetListing> refresh (const PresetLibrary& library);

    /** True from a refresh that went to the thread until its listing is handed over. */
    bool isListing() const noexcept { return waiting.load(); }

private:
    void run() override;
    void handleAsyncUpdate() override;

    std::function<void (PresetListing)> onListed;
    std::atomic<const PresetLibrary*> requested { nullptr };
    std::atomic<bool> stopWalk { false }, waiting { false };

    std::mutex finishedLock;
    std::optional<PresetListing> finished;

    JUCE_DECLARE_NON_COPYABLE (PresetListScanner)
};

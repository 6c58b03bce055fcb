#include "ui/presets/PresetListScanner.h"

#include <limits>

#include "processor/PresetLibrary.h"

PresetListing makePresetListing (const juce::StringArray& loadablePaths)
{
    PresetListing listing;
    listing.cache = buildPresetCache (loadablePaths);
    listing.order = buildPresetBrowsingOrder (listing.cache);
    return listing;
}

PresetListScanner::PresetListScanner (std::function<void (PresetListing)> onListedToUse)
    : juce::Thread ("Preset list"), onListed (std::move (onListedToUse))
{
}

PresetListScanner::~PresetListScanner()
{
    signalThreadShouldExit();
    stopWalk.store (true);
    notify();
    stopThread (-1);
    cancelPendingUpdate();
}

std::optional<PresetListing> PresetListScanner::refresh (const PresetLibrary& library)
{
    // A walk under way lists what was there before this call: it starts over.
    stopWalk.store (true);

    if (const auto paths = library.listLoadablePresetPaths ({ inlineFolders, inlinePresets, nullptr }))
    {
        requested.store (nullptr);
        waiting.store (false);
        return makePresetListing (*paths);
    }

    waiting.store (true);
    requested.store (&library);

    if (! isThreadRunning())
        startThread();

    notify();
    return std::nullopt;
}

void PresetListScanner::run()
{
    while (! threadShouldExit())
    {
        // Taken before the flag is cleared: a refresh in between leaves its request for the
        // next turn, and this walk starts after it.
        const auto* library = requested.exchange (nullptr);

        if (library == nullptr)
        {
            wait (-1);
            continue;
        }

        stopWalk.store (false);

        // The destructor asks the thread to end before it stops the walk.
        if (threadShouldExit())
            break;

        auto paths = library->listLoadablePresetPaths ({ std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), &stopWalk });

        // Stopped: the thread ends, or a newer request is waiting for the next turn.
        if (! paths.has_value())
            continue;

        {
            const std::scoped_lock lock (finishedLock);
            finished = makePresetListing (*paths);
        }

        triggerAsyncUpdate();
    }
}

void PresetListScanner::handleAsyncUpdate()
{
    std::optional<PresetListing> listing;

    {
        const std::scoped_lock lock (finishedLock);
        listing.swap (finished);
    }

    // A listing that a later refresh has overtaken is not shown: the later one follows.
    if (! listing.has_value() || requested.load() != nullptr || ! waiting.load())
        return;

    waiting.store (false);

    if (onListed != nullptr)
        onListed (std::move (*listing));
}

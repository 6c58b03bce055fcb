#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "processor/EmbeddedResources.h"

class PresetLibrary;

/** Set by the first processor of the process; that one rewrites every carried preset. */
extern std::atomic<bool> factoryInstallClaimed;

/** True when the last installation could not bring the factory presets up to date. */
extern std::atomic<bool> factoryPresetInstallFailed;

/** Installs the carried factory presets as files under the preset root and keeps them
    byte-identical to the carried ones: writes missing files, rewrites changed ones, and
    deletes factory files of an earlier version that the marker file lists and this
    version no longer carries. The first installation of the process rewrites every carried
    preset; later ones open and read each installed file once and leave a file that already
    holds the carried bytes, and a marker that already lists the carried paths, as they are.

    A listed file is deleted only when it is a factory preset by its content: it lies in a
    folder that factory presets are installed into (after resolving links) and its bytes are
    those of a preset this version installs or knows as retired. A file a user wrote, in
    their own folder or beside the factory presets, is never deleted, whatever the marker says. */
class FactoryPresetInstaller
{
public:
    /** Installs the presets of the given table (the carried table unless a test passes its own).
        retiredPresets: presets that earlier versions installed and this one no longer does,
        with their bytes carried so that their files are known by content (none so far).
        The paths, the carried bytes and the marker's text are worked out here, once. */
    explicit FactoryPresetInstaller (std::vector<FactoryPresetEntry> presetsToInstall = { factoryPresetTable.begin(), factoryPresetTable.end() },
                                     std::vector<FactoryPresetEntry> retiredPresets = {});

    /** Brings the library's folders up to date, stores the outcome in factoryPresetInstallFailed
        and returns true when everything succeeded. Never throws; safe to call from several
        threads at once. */
    bool install (PresetLibrary& library) const;

    /** Writes the bytes through a temporary file beside the target that then replaces it, synced
        to disk. True when the target now exists as a file of exactly that size. */
    static bool writeTextFile (const juce::File& file, const void* data, size_t size);

    /** The hidden temporary file a write of target goes through: same folder, and a name
        that never ends in ".zav", so an interrupted write leaves no phantom preset. */
    static juce::File temporaryFileFor (const juce::File& target);

    /** True when a relative path may name a factory file that the installation deletes:
        a safe factory path ending in ".zav", made of plain names. */
    static bool isDeletableFactoryPath (const juce::String& relativePath);

    static constexpr const char* markerFileName = ".nalvex-shipped-presets-v1.txt";

private:
    /** One entry of the table, checked once. */
    struct Preset
    {
        std::string relativePath;   // normalised, UTF-8; empty when the path is not safe
        const char* data = nullptr; // null when the resource is missing
        int size = 0;
    };

    struct Outcome
    {
        int failures = 0;
        int missing = 0;
        int staleFailures = 0;
        bool markerWritten = false;
    };

    static bool writeThroughTemporary (const juce::File& file, const void* data, size_t size, bool syncToDisk);

    bool installInto (PresetLibrary& library, bool claimed) const;
    void installPresets (const juce::File& root, bool rewriteAll, Outcome& outcome) const;
    void updateMarker (const juce::File& root, Outcome& outcome) const;
    void removeRetiredPresets (const juce::File& root, const juce::StringArray& oldLines, Outcome& outcome) const;

    /** True when the file holds exactly the bytes of a carried or retired preset and lies in
        one of their folders. */
    bool isFactoryPresetByContent (const juce::File& file, const juce::File& root) const;

    std::vector<FactoryPresetEntry> presets, retired;
    std::vector<Preset> prepared;
    juce::StringArray seen;   // the distinct safe paths, in table order
    std::string markerText;   // seen in natural order ignoring case, one line each
};

/** The processor constructor's installation step. */
void installFactoryPresets (PresetLibrary& library);

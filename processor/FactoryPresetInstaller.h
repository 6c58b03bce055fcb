#pragma once

#include <atomic>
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
    version no longer carries.

    A listed file is deleted only when it is a factory preset by its content: it lies in a
    folder that factory presets are installed into (after resolving links) and its bytes are
    those of a preset this version installs or knows as retired. A file a user wrote, in
    their own folder or beside the factory presets, is never deleted, whatever the marker says. */
class FactoryPresetInstaller
{
public:
    /** Installs the presets of the given table (the carried table unless a test passes its own).
        retiredPresets: presets that earlier versions installed and this one no longer does,
        with their bytes carried so that their files are known by content (none so far). */
    explicit FactoryPresetInstaller (std::vector<FactoryPresetEntry> presetsToInstall = { factoryPresetTable.begin(), factoryPresetTable.end() },
                                     std::vector<FactoryPresetEntry> retiredPresets = {});

    /** Runs the quick pass and the verification pass into the library's folders, stores the
        outcome in factoryPresetInstallFailed and returns true when everything succeeded.
        Never throws. */
    bool install (PresetLibrary& library);

    /** Writes the bytes through a temporary file beside the target that then replaces it.
        True when the target now exists as a file of exactly that size. */
    static bool writeTextFile (const juce::File& file, const void* data, size_t size);

    /** Writes one carried preset; message is empty on success. */
    static void installEmbeddedPreset (const juce::File& file, const void* data, int size, bool overwrite, juce::String& message);

    /** The hidden temporary file a write of target goes through: same folder, and a name
        that never ends in ".zav", so an interrupted write leaves no phantom preset. */
    static juce::File temporaryFileFor (const juce::File& target);

    /** True when a relative path may name a factory file that the installation deletes:
        a safe factory path ending in ".zav", made of plain names. */
    static bool isDeletableFactoryPath (const juce::String& relativePath);

    static constexpr const char* markerFileName = ".nalvex-shipped-presets-v1.txt";

private:
    struct Outcome
    {
        int failures = 0;
        int missing = 0;
        int staleFailures = 0;
        bool markerWritten = false;
    };

    static bool writeThroughTemporary (const juce::File& file, const void* data, size_t size, bool syncToDisk);

    void quickPass (PresetLibrary& library, bool claimed);
    bool verificationPass (PresetLibrary& library);
    void removeRetiredPresets (const juce::File& root, const juce::StringArray& oldLines,
                               const juce::StringArray& seen, Outcome& outcome);

    /** True when the file holds exactly the bytes of a carried or retired preset and lies in
        one of their folders. */
    bool isFactoryPresetByContent (const juce::File& file, const juce::File& root) const;

    std::vector<FactoryPresetEntry> presets, retired;
};

/** The processor constructor's installation step. */
void installFactoryPresets (PresetLibrary& library);

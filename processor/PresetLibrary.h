#pragma once

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

/** Knows the preset folders and reads preset files into the parameter tree.

    A preset path is a file's path relative to the root, with "/" separators and without
    the ".zav" extension, such as "Factory/Default" or "User/My Preset". */
class PresetLibrary
{
public:
    /** Creates the root, "Factory" and "User" folders when they are missing (failures are
        left to the callers that use the folders), and removes the temporary files of saves
        that died (see removeStaleTemporaryFiles). */
    PresetLibrary (juce::AudioProcessorValueTreeState& parameters, const juce::File& rootDirectory);

    /** userApplicationDataDirectory/nalvex/vortane/Presets. */
    static juce::File getDefaultRootDirectory();

    /** The file of a preset path, or an empty File when the path is refused or, for a bare
        name, found in neither the User nor the Factory folder. The result always lies
        inside the root. */
    juce::File resolvePresetFile (const juce::String& presetPath) const;

    /** Replaces the live parameter tree with the preset's values, keeping the live bypass
        and, while controlsLocked is set, the live level, mix, depth and tilt. A parameter
        whose value does not read takes its default; what a later version wrote for its own
        parameters is passed over (see mergeLoadedParams). Returns false and changes nothing
        when the file is missing, lies outside the root, is too large, is not a parameter
        document or gives one parameter two different values.
        The caller holds the processor's state mutex. */
    bool loadPresetFile (const juce::File& file);

    /** Every preset file below the root (not directly in it), sorted ignoring case: regular
        files ending in ".zav" with valid UTF-8 names that resolvePresetFile gives back (not
        a name with a backslash, "..", ":" or blanks at either end). Linked folders are
        followed, but never into a cycle and each linked folder once; the walk goes at most
        16 levels deep and opens at most 10000 folders. */
    juce::StringArray getAllPresetPaths() const;

    /** Where listLoadablePresetPaths gives up. */
    struct ListingLimits
    {
        int maxFolders = std::numeric_limits<int>::max();
        int maxPresets = std::numeric_limits<int>::max();
        const std::atomic<bool>* stop = nullptr;    // checked at every folder and file
    };

    /** getAllPresetPaths without the presets that would not load (each file is read, unless
        an earlier listing read it and it has not changed since); nothing when the walk would
        open more than maxFolders folders or find more than maxPresets presets, or is stopped.
        Safe on any thread: it reads the parameters' IDs and ranges only. */
    std::optional<juce::StringArray> listLoadablePresetPaths (const ListingLimits& limits) const;

    /** The document of a preset file that loadPresetFile loads, or null. Safe on any thread. */
    std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file) const;

    void ensureAllParams (juce::ValueTree& tree) const;
    void ensureParam (juce::ValueTree& tree, const juce::String& parameterId) const;
    void sanitiseParams (juce::ValueTree& tree) const;
    static bool hasParam (const juce::ValueTree& tree, const juce::String& parameterId);

    static constexpr const char* presetExtension = ".zav";

    /** Trims, turns backslashes into "/", drops leading "/" and collapses "//". */
    static juce::String normaliseSeparators (const juce::String& path);

    /** A relative path that the factory installation may touch: has a "/", no "..",
        no ":", and does not lie under "User/" in any letter case. */
    static bool isSafeFactoryPath (const juce::String& relativePath);

    /** Removes, from the root and the folders directly inside it, the hidden temporary files
        that a preset save or the factory installation leaves when its process is killed
        midway (by the file size limit, say): regular files named "." + a file name + "." +
        a process ID and a number in hexadecimal joined by "-" + ".tmp", whose process is no
        longer running or that are older than an hour. */
    void removeStaleTemporaryFiles() const;

    /** The name of the hidden temporary file through which this process writes target. */
    static juce::String temporaryNameFor (const juce::File& target, juce::uint64 number);

    /** Loading a preset keeps the live level, mix, depth and tilt while this is set. */
    std::atomic<bool> controlsLocked { true };

    juce::AudioProcessorValueTreeState& parameters;
    const juce::File rootDir, factoryDir, userDir;

private:
    /** True when resolvePresetFile gives rootDir/presetPath.zav back for the path. */
    bool resolvesToItself (const juce::String& presetPath) const;

    /** readPresetDocument's verdict on a file, from the last listing when the file's device,
        inode, size and modification time are the same. */
    bool loads (const juce::File& file) const;

    struct FileStamp
    {
        juce::uint64 device = 0, inode = 0, size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator== (const FileStamp& other) const noexcept;
    };

    struct KnownFile
    {
        FileStamp stamp;
        bool loads = false;
    };

    mutable std::mutex knownFilesLock;
    mutable std::map<juce::String, KnownFile> knownFiles;

    /** rootDir joined with a normalised relative path, never expanding "~". */
    juce::File childOfRoot (const juce::File& folder, const juce::String& relativePath) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLibrary)
};

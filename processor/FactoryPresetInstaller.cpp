#include "processor/FactoryPresetInstaller.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>


#include "processor/PresetLibrary.h"

std::atomic<bool> factoryInstallClaimed { false };
std::atomic<bool> factoryPresetInstallFailed { false };

namespace
{
    /** A marker larger than this is not ours; its lines delete nothing. */
    constexpr juce::int64 maxMarkerBytes = 1024 * 1024;

    /** root joined with a relative path as text, so a leading "~" is never read as home. */
    juce::File childOfRoot (const juce::File& root, const juce::String& relativePath)
    {
        return juce::File (root.getFullPathName() + juce::File::getSeparatorString() + relativePath);
    }

    bool holdsExactly (const juce::File& file, const void* data, int size)
    {
        if (! file.existsAsFile() || file.getSize() != (juce::int64) size)
            return false;

        juce::MemoryBlock contents;
        return file.loadFileAsData (contents)
            && contents.getSize() == (size_t) size
            && std::memcmp (contents.getData(), data, (size_t) size) == 0;
    }

    /** The path with every link resolved, or empty when it cannot be resolved. */
    juce::File resolvedFile (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return file;
       #else
        char buffer[PATH_MAX] {};
        if (::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr)
            return {};

        return juce::File (juce::String::fromUTF8 (buffer));
       #endif
    }

    /** After resolving links, the file lies in one of the given folders below root (never User). */
    bool liesInFactoryFolder (const juce::File& file, const juce::File& root, const juce::StringArray& factoryFolders)
    {
        const auto realRoot = resolvedFile (root);
        const auto realFile = resolvedFile (file);

        if (realRoot == juce::File() || realFile == juce::File() || ! realFile.isAChildOf (realRoot))
            return false;

        const auto relative = realFile.getRelativePathFrom (realRoot).replaceCharacter ('\\', '/');
        const auto folder = relative.upToFirstOccurrenceOf ("/", false, false);
        return relative.containsChar ('/') && ! folder.equalsIgnoreCase ("User") && factoryFolders.contains (folder);
    }

    /** The first folder of an entry's normalised path. */
    juce::String folderOf (const FactoryPresetEntry& entry)
    {
        const auto path = PresetLibrary::normaliseSeparators (entry.relativePath != nullptr ? juce::String::fromUTF8 (entry.relativePath)
                                                                                            : juce::String());
        return path.containsChar ('/') ? path.upToFirstOccurrenceOf ("/", false, false) : juce::String();
    }

    bool replaceFile (const juce::File& temporary, const juce::File& target)
    {
        // rename() swaps the file in one step: readers see the old bytes or the new ones.
        if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

       #if JUCE_WINDOWS
        return temporary.moveFileTo (target);
       #else
        return false;
       #endif
    }
}

//==============================================================================
juce::String PresetLibrary::normaliseSeparators (const juce::String& path)
{
    auto s = path.trim().replaceCharacter ('\\', '/');

    while (s.startsWithChar ('/'))
        s = s.substring (1);

    while (s.contains ("//"))
        s = s.replace ("//", "/");

    return s;
}

bool PresetLibrary::isSafeFactoryPath (const juce::String& relativePath)
{
    const auto s = normaliseSeparators (relativePath);

    return s.containsChar ('/')
        && ! s.startsWithChar ('/')
        && ! s.contains ("..")
        && ! s.containsChar (':')
        && ! s.substring (0, 5).equalsIgnoreCase ("User/");
}

//==============================================================================
FactoryPresetInstaller::FactoryPresetInstaller (std::vector<FactoryPresetEntry> presetsToInstall,
                                                std::vector<FactoryPresetEntry> retiredPresets)
    : presets (std::move (presetsToInstall)), retired (std::move (retiredPresets))
{
}

bool FactoryPresetInstaller::isDeletableFactoryPath (const juce::String& relativePath)
{
    const auto s = PresetLibrary::normaliseSeparators (relativePath);

    if (! PresetLibrary::isSafeFactoryPath (s) || ! s.endsWithIgnoreCase (PresetLibrary::presetExtension) || s.containsChar ('~'))
        return false;

    const auto segments = juce::StringArray::fromTokens (s, "/", "");

    for (const auto& segment : segments)
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;

    return segments.size() >= 2;
}

juce::File FactoryPresetInstaller::temporaryFileFor (const juce::File& target)
{
    // Instances may install at once on different threads, and other processes into the same
    // folder: the process ID and a process-wide count make each name unique without a
    // shared random generator (the framework's is not thread-safe).
    static std::atomic<juce::uint64> counter { 0 };

    for (;;)
    {
        const auto candidate = target.getSiblingFile (PresetLibrary::temporaryNameFor (target, counter.fetch_add (1)));

        if (! candidate.exists())
            return candidate;
    }
}

bool FactoryPresetInstaller::writeTextFile (const juce::File& file, const void* data, size_t size)
{
    return writeThroughTemporary (file, data, size, true);
}

bool FactoryPresetInstaller::writeThroughTemporary (const juce::File& file, const void* data, size_t size, bool syncToDisk)
{
    if (size == 0 || data == nullptr)
        return false;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    if (! folder.hasWriteAccess())
        return false;

    const auto temporary = temporaryFileFor (file);
    auto written = false;

    {
        juce::FileOutputStream out (temporary, 32768);

        if (out.openedOk())
        {
            written = out.write (data, size);

            // flush() also syncs the file to disk, which costs milliseconds per file.
            if (syncToDisk)
                out.flush();

            written = written && out.getStatus().wasOk();
        }
    }

    const auto replaced = written && temporary.getSize() == (juce::int64) size && replaceFile (temporary, file);
    temporary.deleteFile();

    return replaced && file.existsAsFile() && file.getSize() == (juce::int64) size;
}

void FactoryPresetInstaller::installEmbeddedPreset (const juce::File& file, const void* data, int size,
                                                    bool overwrite, juce::String& message)
{
    message = {};

    if (size < 1 || data == nullptr)
    {
        message = "Embedded preset missing or empty.";
        return;
    }

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
    {
        message = "Factory preset folder could not be created.";
        return;
    }

    if (! overwrite && file.existsAsFile())
        return;

    const auto& accessTarget = file.existsAsFile() ? file : folder;

    if (! accessTarget.hasWriteAccess())
    {
        message = "Factory preset location is not writable.";
        return;
    }

    // Not synced: the verification pass that follows reads the bytes back and repairs them.
    if (! writeThroughTemporary (file, data, (size_t) size, false))
    {
        message = "Factory preset write failed.";
        return;
    }

    if (! file.existsAsFile())
        message = "Factory preset write failed (file not created).";
}

//==============================================================================
bool FactoryPresetInstaller::install (PresetLibrary& library)
{
    auto succeeded = false;

    try
    {
        auto expected = false;
        const auto claimed = factoryInstallClaimed.compare_exchange_strong (expected, true);

        quickPass (library, claimed);
        succeeded = verificationPass (library);
    }
    catch (...)
    {
        succeeded = false;
    }

    factoryPresetInstallFailed.store (! succeeded);
    return succeeded;
}

void FactoryPresetInstaller::quickPass (PresetLibrary& library, bool claimed)
{
    const auto& root = library.rootDir;

    if (! root.isDirectory() && ! root.createDirectory().wasOk())
        return;

    if (! library.factoryDir.isDirectory())
        library.factoryDir.createDirectory();

    if (! library.userDir.isDirectory())
        library.userDir.createDirectory();

    for (const auto& preset : presets)
    {
        if (preset.resourceName == nullptr || preset.relativePath == nullptr)
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (preset.resourceName, size);

        if (data == nullptr || size <= 0)
            continue;

        const auto path = PresetLibrary::normaliseSeparators (juce::String::fromUTF8 (preset.relativePath));
        const auto file = childOfRoot (root, path);

        if (! PresetLibrary::isSafeFactoryPath (path) || ! file.isAChildOf (root))
            continue;

        if (claimed || ! file.existsAsFile())
        {
            juce::String ignored;
            installEmbeddedPreset (file, data, size, true, ignored);
        }
    }
}

bool FactoryPresetInstaller::verificationPass (PresetLibrary& library)
{
    const auto& root = library.rootDir;

    if (! root.isDirectory() && ! root.createDirectory().wasOk())
        return false;

    if (! root.hasWriteAccess())
        return false;

    const auto marker = root.getChildFile (markerFileName);
    juce::StringArray oldLines;

    if (marker.existsAsFile() && marker.getSize() <= maxMarkerBytes)
        oldLines.addLines (marker.loadFileAsString());

    Outcome outcome;
    juce::StringArray seen;

    for (const auto& preset : presets)
    {
        const auto path = PresetLibrary::normaliseSeparators (preset.relativePath != nullptr ? juce::String::fromUTF8 (preset.relativePath)
                                                                                              : juce::String());

        if (! PresetLibrary::isSafeFactoryPath (path))
        {
            ++outcome.failures;
            continue;
        }

        seen.addIfNotAlreadyThere (path);

        int size = 0;
        const auto* data = findEmbeddedResource (preset.resourceName, size);

        if (data == nullptr || size <= 0)
        {
            ++outcome.missing;
            continue;
        }

        const auto file = childOfRoot (root, path);

        if (! file.isAChildOf (root))
        {
            ++outcome.failures;
            continue;
        }

        if (holdsExactly (file, data, size))
            continue;

        if (! writeTextFile (file, data, (size_t) size) || ! file.exists())
        {
            ++outcome.failures;
            continue;
        }

        if (file.isDirectory() || ! holdsExactly (file, data, size))
            ++outcome.failures;
    }

    if (outcome.missing == 0 && outcome.failures == 0)
    {
        removeRetiredPresets (root, oldLines, seen, outcome);

        if (outcome.staleFailures == 0)
        {
            seen.sortNatural();
            auto text = seen.joinIntoString ("\n");

            if (! seen.isEmpty())
                text << "\n";

            outcome.markerWritten = writeTextFile (marker, text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
    }

    return outcome.missing == 0 && outcome.failures == 0 && outcome.staleFailures == 0 && outcome.markerWritten;
}

void FactoryPresetInstaller::removeRetiredPresets (const juce::File& root, const juce::StringArray& oldLines,
                                                   const juce::StringArray& seen, Outcome& outcome)
{
    for (const auto& line : oldLines)
    {
        const auto path = PresetLibrary::normaliseSeparators (line);

        if (! isDeletableFactoryPath (path) || seen.contains (path))
            continue;

        const auto file = childOfRoot (root, path);

        if (! file.isAChildOf (root) || ! file.existsAsFile() || ! isFactoryPresetByContent (file, root))
            continue;

        if (! file.deleteFile())
            ++outcome.staleFailures;
    }
}

bool FactoryPresetInstaller::isFactoryPresetByContent (const juce::File& file, const juce::File& root) const
{
    juce::StringArray folders;

    for (const auto* table : { &presets, &retired })
        for (const auto& entry : *table)
            folders.addIfNotAlreadyThere (folderOf (entry));

    folders.removeEmptyStrings();

    if (! liesInFactoryFolder (file, root, folders))
        return false;

    for (const auto* table : { &presets, &retired })
    {
        for (const auto& entry : *table)
        {
            int size = 0;
            const auto* data = findEmbeddedResource (entry.resourceName, size);

            if (data != nullptr && size > 0 && holdsExactly (file, data, size))
                return true;
        }
    }

    return false;
}

//==============================================================================
void installFactoryPresets (PresetLibrary& library)
{
    FactoryPresetInstaller().install (library);
}

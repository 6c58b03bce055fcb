#include "processor/FactoryPresetInstaller.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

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

    /** Reads a regular file of at most maxBytes into contents, opening it once. False for anything
        else (missing, a folder, too large, unreadable); never blocks on a FIFO or device. */
    bool readRegularFile (const std::string& path, size_t maxBytes, std::string& contents)
    {
       #if JUCE_WINDOWS
        const juce::File file (juce::String::fromUTF8 (path.c_str()));

        if (! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
            return false;

        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
            return false;

        contents.assign (static_cast<const char*> (block.getData()), block.getSize());
        return true;
       #else
        const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return false;

        struct stat info {};
        auto ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0 && (size_t) info.st_size <= maxBytes;

        if (ok)
        {
            contents.resize ((size_t) info.st_size);
            size_t done = 0;

            while (done < contents.size())
            {
                const auto got = ::read (fd, contents.data() + done, contents.size() - done);

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    break;

                done += (size_t) got;
            }

            ok = done == contents.size();
        }

        ::close (fd);
        return ok;
       #endif
    }

    /** True when the file holds exactly these bytes. It is opened and read once, asking for one
        byte more than that: a regular file reads short only at its end. Whatever else is in the
        file's place (a folder, a FIFO, a device) reads otherwise, without blocking. */
    bool holdsExactly (const std::string& path, const char* data, int size, std::string& buffer)
    {
       #if JUCE_WINDOWS
        return readRegularFile (path, (size_t) size, buffer)
            && buffer.size() == (size_t) size
            && std::memcmp (buffer.data(), data, (size_t) size) == 0;
       #else
        const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return false;

        buffer.resize ((size_t) size + 1);
        auto got = ::read (fd, buffer.data(), buffer.size());

        while (got < 0 && errno == EINTR)
            got = ::read (fd, buffer.data(), buffer.size());

        ::close (fd);
        return got == (ssize_t) size && std::memcmp (buffer.data(), data, (size_t) size) == 0;
       #endif
    }

    bool hasWriteAccess (const juce::File& folder)
    {
       #if JUCE_WINDOWS
        return folder.hasWriteAccess();
       #else
        return ::access (folder.getFullPathName().toRawUTF8(), W_OK) == 0;
       #endif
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
    for (const auto& entry : presets)
    {
        Preset preset;
        const auto path = PresetLibrary::normaliseSeparators (entry.relativePath != nullptr ? juce::String::fromUTF8 (entry.relativePath)
                                                                                            : juce::String());

        // A safe path names a file below the root: it holds no "..", no ":" and no leading "/".
        if (PresetLibrary::isSafeFactoryPath (path))
        {
            preset.relativePath = path.toStdString();
            seen.addIfNotAlreadyThere (path);
            preset.data = findEmbeddedResource (entry.resourceName, preset.size);
        }

        prepared.push_back (preset);
    }

    auto sorted = seen;
    sorted.sortNatural();

    for (const auto& path : sorted)
        markerText.append (path.toStdString()).append ("\n");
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

//==============================================================================
bool FactoryPresetInstaller::install (PresetLibrary& library) const
{
    auto succeeded = false;

    try
    {
        auto expected = false;
        const auto claimed = factoryInstallClaimed.compare_exchange_strong (expected, true);
        succeeded = installInto (library, claimed);
    }
    catch (...)
    {
        succeeded = false;
    }

    factoryPresetInstallFailed.store (! succeeded);
    return succeeded;
}

bool FactoryPresetInstaller::installInto (PresetLibrary& library, bool claimed) const
{
    const auto& root = library.rootDir;

    if (! root.isDirectory())
    {
        if (! root.createDirectory().wasOk())
            return false;

        // A root made here has none of the library's folders yet.
        library.factoryDir.createDirectory();
        library.userDir.createDirectory();
    }

    if (! hasWriteAccess (root))
        return false;

    Outcome outcome;
    installPresets (root, claimed, outcome);

    if (outcome.missing == 0 && outcome.failures == 0)
        updateMarker (root, outcome);

    return outcome.missing == 0 && outcome.failures == 0 && outcome.staleFailures == 0 && outcome.markerWritten;
}

void FactoryPresetInstaller::installPresets (const juce::File& root, bool rewriteAll, Outcome& outcome) const
{
    const auto rootPath = (root.getFullPathName() + juce::File::getSeparatorString()).toStdString();
    std::string path, contents;

    for (const auto& preset : prepared)
    {
        if (preset.relativePath.empty())
        {
            ++outcome.failures;
            continue;
        }

        if (preset.data == nullptr || preset.size <= 0)
        {
            ++outcome.missing;
            continue;
        }

        path.assign (rootPath).append (preset.relativePath);

        if (! rewriteAll && holdsExactly (path, preset.data, preset.size, contents))
            continue;

        // Not synced: every construction reads each file back and repairs it, while the marker,
        // which decides what is deleted, is.
        const juce::File file (juce::String::fromUTF8 (path.data(), (int) path.size()));

        if (! writeThroughTemporary (file, preset.data, (size_t) preset.size, false)
            || ! holdsExactly (path, preset.data, preset.size, contents))
            ++outcome.failures;
    }
}

void FactoryPresetInstaller::updateMarker (const juce::File& root, Outcome& outcome) const
{
    const auto marker = root.getChildFile (markerFileName);
    std::string old;
    const auto readOld = readRegularFile (marker.getFullPathName().toStdString(), (size_t) maxMarkerBytes, old);

    // Listing exactly the carried paths, it names nothing retired and needs no rewrite.
    if (readOld && ! markerText.empty() && old == markerText)
    {
        outcome.markerWritten = true;
        return;
    }

    juce::StringArray oldLines;

    if (readOld)
        oldLines.addLines (juce::String::fromUTF8 (old.data(), (int) old.size()));

    removeRetiredPresets (root, oldLines, outcome);

    if (outcome.staleFailures == 0)
        outcome.markerWritten = writeTextFile (marker, markerText.data(), markerText.size());
}

void FactoryPresetInstaller::removeRetiredPresets (const juce::File& root, const juce::StringArray& oldLines, Outcome& outcome) const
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
    size_t largest = 0;

    for (const auto* table : { &presets, &retired })
    {
        for (const auto& entry : *table)
        {
            folders.addIfNotAlreadyThere (folderOf (entry));
            int size = 0;

            if (findEmbeddedResource (entry.resourceName, size) != nullptr)
                largest = std::max (largest, (size_t) size);
        }
    }

    folders.removeEmptyStrings();
    std::string contents;

    if (! liesInFactoryFolder (file, root, folders) || ! readRegularFile (file.getFullPathName().toStdString(), largest, contents))
        return false;

    for (const auto* table : { &presets, &retired })
    {
        for (const auto& entry : *table)
        {
            int size = 0;
            const auto* data = findEmbeddedResource (entry.resourceName, size);

            if (data != nullptr && size > 0 && contents.size() == (size_t) size && std::memcmp (contents.data(), data, (size_t) size) == 0)
                return true;
        }
    }

    return false;
}

//==============================================================================
void installFactoryPresets (PresetLibrary& library)
{
    // Worked out once per process; install() keeps nothing between calls.
    static const FactoryPresetInstaller carried;
    carried.install (library);
}

#include "ui/presets/PresetFileWriter.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "processor/PresetLibrary.h"
#include "ui/presets/PresetNameRules.h"

namespace
{
constexpr size_t streamBufferSize = 32768;

PresetSaveResult failure (int code, const juce::String& detail)
{
    return { code, detail, {} };
}

/** A new, empty, hidden file beside the target, made exclusively (no other writer of the same
    preset can be handed the same file) and deleted again when this goes out of scope unless it
    was renamed away. Its name ends in ".tmp", so an interrupted save never shows as a preset,
    and names this process, so that the next library removes it if the process was killed
    midway (PresetLibrary::removeStaleTemporaryFiles). */
class TemporaryPresetFile
{
public:
    explicit TemporaryPresetFile (const juce::File& target)
    {
        juce::Random random;

        for (int attempt = 0; attempt < 64 && file == juce::File(); ++attempt)
        {
            const auto candidate = target.getSiblingFile (PresetLibrary::temporaryNameFor (target, (juce::uint64) random.nextInt64()));
            const auto fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

            if (fd >= 0)
            {
                ::close (fd);
                file = candidate;
            }
            else if (errno != EEXIST)
            {
                break;
            }
        }
    }

    ~TemporaryPresetFile()
    {
        if (file != juce::File())
            ::unlink (file.getFullPathName().toRawUTF8());
    }

    /** Renames the file over the target in one step: readers see the old preset or the new one. */
    bool replace (const juce::File& target)
    {
        if (std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return false;

        file = juce::File();
        return true;
    }

    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (TemporaryPresetFile)
};

/** The file of "User/<cleaned name>" as the resolver gives it, when that is exactly
    User/<name>.zav (anything else would not come back under the name the user chose);
    otherwise an empty File. */
juce::File userTarget (const PresetLibrary& library, const juce::String& cleanedName)
{
    const auto target = library.resolvePresetFile ("User/" + cleanedName);
    const juce::File expected (library.userDir.getFullPathName() + "/" + cleanedName + PresetLibrary::presetExtension);

    if (target == juce::File() || target != expected || ! target.isAChildOf (library.userDir))
        return {};

    return target;
}

/** Makes a rename in the folder durable. */
void syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

/** Writes all the bytes, flushes them to disk and checks that every byte arrived: the stream
    reports a short write (a full disk, a file size limit) only through the file's size. */
bool writeCompletely (const juce::File& file, const juce::MemoryBlock& bytes)
{
    {
        juce::FileOutputStream out (file, streamBufferSize);

        if (! out.openedOk())
            return false;

        const auto written = out.write (bytes.getData(), bytes.getSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    return file.getSize() == (juce::int64) bytes.getSize();
}
}

//==============================================================================
PresetFileWriter::PresetFileWriter (PresetLibrary& libraryToUse)
    : library (libraryToUse)
{
}

juce::File PresetFileWriter::targetFor (const juce::String& name) const
{
    juce::String cleaned, error;

    if (! sanitisePresetName (name, cleaned, error) || ! presetNameRoundTrips (cleaned))
        return {};

    return userTarget (library, cleaned);
}

PresetSaveResult PresetFileWriter::save (const juce::String& name) const
{
    juce::String cleaned, error;

    if (! sanitisePresetName (name, cleaned, error))
        return failure (1, error.isNotEmpty() ? error : juce::String (presetNameUnusableMessage));

    if (! presetNameRoundTrips (cleaned))
        return failure (1, presetNameUnusableMessage);

    const auto relative = "User/" + cleaned;
    const auto target = userTarget (library, cleaned);

    if (target == juce::File())
        return failure (1, "Invalid user preset path.");

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory() && (folder.createDirectory().failed() || ! folder.isDirectory()))
        return failure (2, "Failed to create preset parent directory.");

    if (! (target.existsAsFile() ? target : folder).hasWriteAccess())
        return failure (3, "Write access denied for preset target.");

    auto state = library.parameters.copyState();

    if (! state.isValid())
        return failure (7, "Could not serialise preset state.");

    state.removeProperty ("isStateA", nullptr);
    library.ensureAllParams (state);
    const auto xml = state.createXml();

    if (xml == nullptr)
        return failure (7, "Could not serialise preset state.");

    juce::MemoryOutputStream text;
    xml->writeTo (text);
    const auto bytes = text.getMemoryBlock();

    TemporaryPresetFile temporary (target);

    if (temporary.file == juce::File())
        return failure (4, "Failed to open temporary preset file.");

    if (! writeCompletely (temporary.file, bytes))
        return failure (5, "Failed while writing temporary preset file.");

    if (! temporary.replace (target))
        return failure (6, "Failed to replace preset target with temporary file.");

    syncFolder (folder);

    if (! target.existsAsFile() || target.getSize() <= 0)
        return failure (6, "Preset file missing after commit.");

    return { 0, {}, relative };
}

PresetSaveNotice PresetFileWriter::noticeFor (int code)
{
    static constexpr const char* notSaved = "We couldn't save your preset. Please try again.";

    switch (code)
    {
        case 0:  return {};
        case 1:  return { "Invalid Name", presetNameUnusableMessage };
        case 7:  return { "Save Failed", notSaved };
        default: return { "Preset not saved", notSaved };
    }
}

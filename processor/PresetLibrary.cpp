/*
 * Turns preset paths into files below rootDir, lists the presets found there and loads one into
 * the parameter tree. A listing walks the folders with PresetFolderWalk and keeps the paths that
 * resolvePresetFile maps back to the same file; listLoadablePresetPaths also tests the files
 * through loads, which remembers its verdicts in knownFiles under knownFilesLock. That test and
 * loadPresetFile share readPresetDocument, so both apply the same checks to a document.
 * loadPresetFile prepares a separate tree and hands it to the parameters as its last step.
 * Temporary file names are built and recognised here too, and the two sides must agree on the
 * pattern.
 */
#include "processor/PresetLibrary.h"

#include "processor/ParameterIds.h"
#include "processor/SlotTree.h"
#include "processor/UntrustedXml.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <cerrno>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // IDs whose PARAM children loadPresetFile takes from the live tree while controlsLocked is
    // set. The voices' own IDs, such as "levelOne", are not among them, so those values still come
    // from the file.
    constexpr const char* lockedParameterIds[] { "level", "mix", "depth", "tilt" };

    // Drops one extension in any letter case: "Lead.ZAV" gives "Lead", but "Lead.zav.zav" gives
    // "Lead.zav".
    juce::String withoutExtension (const juce::String& path)
    {
        if (path.endsWithIgnoreCase (PresetLibrary::presetExtension))
            return path.dropLastCharacters ((int) std::strlen (PresetLibrary::presetExtension));

        return path;
    }

    /** Lists the preset files below a folder without hanging on what a user's folder may hold:
        link cycles (a folder is never entered from inside itself), links that fan out to the
        same folders (a linked folder is entered once), unreadable folders and entries (skipped)
        and very deep or very large trees (bounded). Only regular files (after following links)
        whose names end in ".zav" and are valid UTF-8 are listed; the rest could not be loaded. */
    class PresetFolderWalk
    {
    public:
        PresetFolderWalk() = default;

        /** Gives up (wasStopped) when stop is set (checked at every folder), or when it would
            open more than maxFolders folders or list more than maxPresets presets. */
        explicit PresetFolderWalk (const PresetLibrary::ListingLimits& limits)
            : stop (limits.stop), folderBudget (limits.maxFolders), presetBudget (limits.maxPresets) {}

        juce::StringArray list (const juce::File& root)
        {
            juce::StringArray paths;
            struct stat info {};

            // The root's own identity goes in as the first ancestor, so a link below that points
            // back to the root counts as a cycle.
            if (::stat (root.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
                collect (root.getFullPathName(), {}, { info.st_dev, info.st_ino }, 0, paths);

            return paths;
        }

        bool wasStopped() const noexcept { return stopped; }

    private:
        // The root is depth 0, so folders at depths 0 to 15 are opened.
        static constexpr int maxDepth = 16;
        static constexpr int maxFolders = 10000;

        using FolderId = std::pair<dev_t, ino_t>;

        const std::atomic<bool>* stop = nullptr;
        // The caller's limits; exceeding one sets stopped. The fixed maxFolders instead ends the
        // walk quietly with what was listed so far.
        int folderBudget = std::numeric_limits<int>::max(), presetBudget = std::numeric_limits<int>::max();
        // Once set it stays set, and every pending collect and visit returns early, which unwinds
        // the recursion.
        bool stopped = false;
        // The chain of folders from the root down to the one being visited, identified by device
        // and inode because a link gives the same folder another path.
        std::vector<FolderId> ancestors;
        std::set<FolderId> linkedFoldersEntered;
        int foldersOpened = 0;

        void collect (const juce::String& folder, const juce::String& relative, FolderId id, int depth, juce::StringArray& out)
        {
            // The budget is tested before this folder is counted: with a budget of 2, the third
            // call finds foldersOpened at 2 and stops.
            stopped = stopped || (stop != nullptr && stop->load (std::memory_order_relaxed))
                   || foldersOpened >= folderBudget || out.size() > presetBudget;

            if (stopped || ++foldersOpened > maxFolders)
                return;

            auto* dir = ::opendir (folder.toRawUTF8());

            if (dir == nullptr)
                return;

            // All entries are read and the handle closed before any subfolder is entered, so a
            // deep tree never holds more than one directory open.
            std::vector<std::pair<std::string, unsigned char>> entries;

            while (auto* entry = ::readdir (dir))
                entries.emplace_back (entry->d_name, entry->d_type);

            ::closedir (dir);
            // readdir promises no order. Sorting by name settles which of several links to one
            // folder is the one that gets entered.
            std::sort (entries.begin(), entries.end());

            ancestors.push_back (id);

            for (const auto& [name, type] : entries)
                visit (folder, relative, depth, name, type, out);

            ancestors.pop_back();
        }

        void visit (const juce::String& folder, const juce::String& relative, int depth,
                    const std::string& rawName, unsigned char type, juce::StringArray& out)
        {
            stopped = stopped || out.size() > presetBudget;

            // The bytes are checked before fromUTF8 turns them into a String, which expects valid
            // UTF-8.
            if (stopped || rawName == "." || rawName == ".." || ! UntrustedXml::isValidUtf8 (rawName.data(), rawName.size()))
                return;

            const auto name = juce::String::fromUTF8 (rawName.data(), (int) rawName.size());
            const auto path = folder + "/" + name;
            const auto childRelative = relative.isEmpty() ? name : relative + "/" + name;
            struct stat info {};

            // stat follows links, so info describes the target. It is skipped for entries already
            // known to be regular files, and info then stays zeroed; the next test therefore looks
            // at type first.
            if (type != DT_REG && ::stat (path.toRawUTF8(), &info) != 0)
                return; // a dangling link, or no permission

            if (type == DT_REG || S_ISREG (info.st_mode))
            {
                // An empty relative path means the file lies directly in the root, where presets
                // are not listed. The extension must be lower case here because resolvePresetFile
                // appends it that way.
                if (relative.isNotEmpty() && name.endsWith (PresetLibrary::presetExtension))
                    out.add (withoutExtension (childRelative));

                return;
            }

            if (! S_ISDIR (info.st_mode) || depth + 1 >= maxDepth)
                return;

            const FolderId id { info.st_dev, info.st_ino };

            if (std::find (ancestors.begin(), ancestors.end(), id) != ancestors.end())
                return; // a cycle

            // Folders reached without a link are not recorded, so a real folder and one link to it
            // are both listed, while a second link to it is passed over.
            if (isLink (path, type) && ! linkedFoldersEntered.insert (id).second)
                return;

            collect (path, childRelative, id, depth + 1, out);
        }

        static bool isLink (const juce::String& path, unsigned char type)
        {
            // Some file systems report DT_UNKNOWN for every entry; lstat then looks at the entry
            // itself instead of its target.
            if (type != DT_UNKNOWN)
                return type == DT_LNK;

            struct stat info {};
            return ::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
        }
    };

    /** The process ID in a temporary file's name (see temporaryNameFor), or 0 when the name
        is not one. */
    pid_t processOfTemporaryName (const juce::String& name)
    {
        if (! name.startsWithChar ('.') || ! name.endsWith (".tmp"))
            return 0;

        const auto stem = name.dropLastCharacters (4);
        // For ".Lead.zav.1a2b-3.tmp" the stem is ".Lead.zav.1a2b-3" and the suffix "1a2b-3", which
        // gives the process ID 0x1a2b, or 6699.
        const auto suffix = stem.fromLastOccurrenceOf (".", false, false);
        const auto pid = suffix.upToFirstOccurrenceOf ("-", false, false);
        const auto number = suffix.fromFirstOccurrenceOf ("-", false, false);
        const juce::String hexDigits ("0123456789abcdef");

        // The part before the suffix needs at least three characters: the leading dot, one
        // character of a file name and the dot before the process ID. Eight and sixteen hex digits
        // are the widths of 32-bit and 64-bit numbers.
        if (stem.length() - suffix.length() < 3 || pid.isEmpty() || pid.length() > 8 || number.isEmpty() || number.length() > 16
            || ! pid.containsOnly (hexDigits) || ! number.containsOnly (hexDigits))
            return 0;

        return (pid_t) pid.getHexValue64();
    }

    bool isRunning (pid_t process)
    {
        // Signal 0 delivers nothing and just tests for the process. An error other than ESRCH,
        // such as EPERM, still means that it exists. Zero and negative IDs are excluded because
        // kill would address process groups with them.
        return process > 0 && (::kill (process, 0) == 0 || errno != ESRCH);
    }

    // Looks at direct children alone, where hasParam also searches deeper. Gives an invalid tree
    // when there is no match.
    juce::ValueTree firstParamChildWithId (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
                return child;

        return {};
    }
}

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& parametersToUse, const juce::File& rootDirectory)
    : parameters (parametersToUse),
      rootDir (rootDirectory),
      factoryDir (rootDirectory.getChildFile ("Factory")),
      userDir (rootDirectory.getChildFile ("User"))
{
    rootDir.createDirectory();
    factoryDir.createDirectory();
    userDir.createDirectory();
    removeStaleTemporaryFiles();
}

// For "Lead.zav", process 6699 and number 3 this gives ".Lead.zav.1a2b-3.tmp". The name does not
// end in ".zav", so listings pass it over. processOfTemporaryName and the ".*.tmp" search pattern
// must follow any change to the format.
juce::String PresetLibrary::temporaryNameFor (const juce::File& target, juce::uint64 number)
{
    return "." + target.getFileName() + "." + juce::String::toHexString ((juce::int64) ::getpid()) + "-"
         + juce::String::toHexString ((juce::int64) number) + ".tmp";
}

void PresetLibrary::removeStaleTemporaryFiles() const
{
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
    juce::Array<juce::File> folders { rootDir };

    for (const auto& folder : rootDir.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        folders.add (folder);

    for (const auto& folder : folders)
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*.tmp", juce::File::FollowSymlinks::no))
        {
            const auto process = processOfTemporaryName (file.getFileName());
            struct stat info {};

            // lstat makes sure that the entry itself is a regular file, so a link with a matching
            // name is left alone.
            if (process == 0 || ::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
                continue;

            // The system may have given a dead writer's ID to another process, so age alone is
            // enough to remove a file. This process's own files younger than an hour are kept,
            // since it is running.
            if (! isRunning (process) || file.getLastModificationTime() < anHourAgo)
                file.deleteFile();
        }
    }
}

juce::File PresetLibrary::getDefaultRootDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("nalvex")
               .getChildFile ("vortane")
               .getChildFile ("Presets");
}

juce::File PresetLibrary::childOfRoot (const juce::File& folder, const juce::String& relativePath) const
{
    // Joined as text: getChildFile would read a leading "~" as the home folder.
    const juce::File file (folder.getFullPathName() + "/" + relativePath);

    // Compares the paths as text without resolving links, so files in linked folders below the
    // root are accepted too.
    if (! file.isAChildOf (rootDir))
        return {};

    return file;
}

juce::File PresetLibrary::resolvePresetFile (const juce::String& presetPath) const
{
    auto path = presetPath.trim().replaceCharacter ('\\', '/');
    // The second trim removes blanks that stood before the extension: "Lead .zav" becomes "Lead".
    path = withoutExtension (path).trim();

    while (path.startsWithChar ('/'))
        path = path.substring (1);

    // One pass can leave a new pair behind: "a////b" becomes "a//b" first and "a/b" on the next
    // round.
    while (path.contains ("//"))
        path = path.replace ("//", "/");

    // Any ".." is refused, even within a name such as "a..b". The path is tested after the
    // clean-up above, so "/" or a bare ".zav" arrives here empty.
    if (path.isEmpty() || path.contains ("..") || path.containsChar (':') || rootDir.getFullPathName().isEmpty())
        return {};

    const auto fileName = path + presetExtension;

    // A path with a folder is returned whether or not the file exists, so callers have to check
    // that themselves.
    if (path.containsChar ('/'))
        return childOfRoot (rootDir, fileName);

    // The User folder is searched first, so a user preset hides a factory preset of the same name.
    const auto user = childOfRoot (userDir, fileName);

    if (user.existsAsFile())
        return user;

    const auto factory = childOfRoot (factoryDir, fileName);

    if (factory.existsAsFile())
        return factory;

    return {};
}

// Filters out files that the walk finds but no preset path can reach. "User/Lead.zav.zav" is
// listed as "User/Lead.zav", which resolves to the file "User/Lead.zav", so it fails the
// comparison.
bool PresetLibrary::resolvesToItself (const juce::String& presetPath) const
{
    return resolvePresetFile (presetPath) == juce::File (rootDir.getFullPathName() + "/" + presetPath + presetExtension);
}

juce::StringArray PresetLibrary::getAllPresetPaths() const
{
    juce::StringArray paths;

    for (const auto& path : PresetFolderWalk().list (rootDir))
        if (resolvesToItself (path))
            paths.add (path);

    paths.sort (true);
    return paths;
}

// Gives the whole list or nothing: an empty list means that no preset loads, while nullopt means
// that the listing was given up.
std::optional<juce::StringArray> PresetLibrary::listLoadablePresetPaths (const ListingLimits& limits) const
{
    PresetFolderWalk walk (limits);
    const auto paths = walk.list (rootDir);

    // The size is checked again because the walk notices an excess preset at its next entry or
    // folder; if that preset came last, wasStopped is still false.
    if (walk.wasStopped() || paths.size() > limits.maxPresets)
        return std::nullopt;

    juce::StringArray loadable;

    for (const auto& path : paths)
    {
        if (limits.stop != nullptr && limits.stop->load (std::memory_order_relaxed))
            return std::nullopt;

        if (resolvesToItself (path) && loads (resolvePresetFile (path)))
            loadable.add (path);
    }

    // What a complete listing did not meet is gone from the folders.
    {
        std::set<juce::String> listed;

        // Uses the same full path that loads uses as its key. The set is built before the lock is
        // taken, so no path is resolved while other threads wait.
        for (const auto& path : paths)
            listed.insert (resolvePresetFile (path).getFullPathName());

        const std::scoped_lock lock (knownFilesLock);

        for (auto known = knownFiles.begin(); known != knownFiles.end();)
            known = listed.count (known->first) > 0 ? std::next (known) : knownFiles.erase (known);
    }

    loadable.sort (true);
    return loadable;
}

bool PresetLibrary::FileStamp::operator== (const FileStamp& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size
        && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
}

bool PresetLibrary::loads (const juce::File& file) const
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // The stamp is taken before the file is read. If the file changes during the read, the stored
    // stamp no longer matches and the next listing reads it again.
    const FileStamp stamp { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::uint64) info.st_size,
                            (juce::uint64) info.st_mtim.tv_sec, (juce::uint64) info.st_mtim.tv_nsec };
    const auto key = file.getFullPathName();

    {
        const std::scoped_lock lock (knownFilesLock);

        if (const auto known = knownFiles.find (key); known != knownFiles.end() && known->second.stamp == stamp)
            return known->second.loads;
    }

    // Reading happens outside the lock, so a slow file does not block other threads. Two threads
    // may read the same file at once, and the later verdict replaces the earlier one.
    const auto verdict = readPresetDocument (file) != nullptr;

    const std::scoped_lock lock (knownFilesLock);
    knownFiles[key] = { stamp, verdict };
    return verdict;
}

std::unique_ptr<juce::XmlElement> PresetLibrary::readPresetDocument (const juce::File& file) const
{
    if (file.getFullPathName().isEmpty() || ! file.isAChildOf (rootDir) || ! file.existsAsFile())
        return {};

    auto xml = UntrustedXml::parseFile (file);
    int count = 0;

    // The merge takes the parameter tree's type exactly, where the check ignores case.
    if (xml == nullptr || xml->getTagName() != parameterTreeType || ! collectParamValues (*xml, parameters, {}, count, {}))
        return {};

    return xml;
}

// Each early return comes before replaceState, which is why a refused file leaves the live
// parameters as they were.
bool PresetLibrary::loadPresetFile (const juce::File& file)
{
    const auto xml = readPresetDocument (file);

    if (xml == nullptr)
        return false;

    auto tree = paramTreeFromXml (*xml);

    if (! tree.isValid())
        return false;

    // Keeps a value stored in the file from entering the live tree along with the parameters.
    tree.removeProperty ("isStateA", nullptr);

    if (! mergeLoadedParams (tree, parameters, {}))
        return false;

    // Missing parameters are filled in first so that the added defaults pass through
    // sanitiseParams as well.
    ensureAllParams (tree);
    sanitiseParams (tree);

    // copyState writes pending parameter changes into the tree before copying it, so live holds
    // the current values.
    const auto live = parameters.copyState();

    if (controlsLocked.load())
    {
        for (auto* id : lockedParameterIds)
        {
            // The file's child is removed before the live one is appended; otherwise the tree
            // would hold two children with one ID.
            removeParamChild (tree, id);

            if (const auto liveChild = firstParamChildWithId (live, id); liveChild.isValid())
                tree.appendChild (liveChild.createCopy(), nullptr);
        }
    }

    // Applies whether or not the controls are locked. getValue is normalised while the tree stores
    // plain values, hence the conversion.
    if (auto* bypass = parameters.getParameter (bypassParameterId))
        setParamChildValue (tree, bypassParameterId, (double) bypass->convertFrom0to1 (bypass->getValue()));

    parameters.replaceState (tree);
    return true;
}

void PresetLibrary::ensureAllParams (juce::ValueTree& tree) const
{
    ensureParam (tree, bypassParameterId);

    for (auto* id : slotParameterIds)
        ensureParam (tree, id);
}

// An existing child keeps its value, even one nested deeper in the tree, and an ID without a
// parameter adds nothing.
void PresetLibrary::ensureParam (juce::ValueTree& tree, const juce::String& parameterId) const
{
    if (hasParam (tree, parameterId))
        return;

    if (auto* parameter = parameters.getParameter (parameterId))
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", parameterId, nullptr);
        child.setProperty ("value", defaultPlainValue (*parameter), nullptr);
        tree.appendChild (child, nullptr);
    }
}

void PresetLibrary::sanitiseParams (juce::ValueTree& tree) const
{
    sanitiseParamValues (parameters, tree);
}

// Searches depth first through all levels, so a PARAM nested inside another node counts as
// present.
bool PresetLibrary::hasParam (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (const auto& child : tree)
    {
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == parameterId)
            return true;

        if (hasParam (child, parameterId))
            return true;
    }

    return false;
}

// Preset names from arbitrary UTF-8, through the whole life of a user preset in a preset root
// of its own: the name rules, saving, listing, loading and deleting. Every name the rules
// accept is saved under that name, listed under it, loads back with the saved values and
// deletes; every name they refuse writes nothing; nothing is ever written outside the User
// folder, and no temporary file stays behind. The same bytes, used as a file name placed in
// the User folder from outside, go through the listing, the list rows and the browsing order.

#include <set>

#include "fuzz/FuzzSupport.h"
#include "processor/UntrustedXml.h"
#include "ui/presets/PresetDeletion.h"
#include "ui/presets/PresetFileWriter.h"
#include "ui/presets/PresetListModel.h"
#include "ui/presets/PresetNameRules.h"

using namespace fuzzsupport;

namespace
{
/** A scratch folder in memory when the system has one: every save syncs to disk. */
juce::File makeMemoryScratchFolder()
{
    const juce::File shm ("/dev/shm");

    if (! shm.isDirectory() || ! shm.hasWriteAccess())
        return makeScratchFolder();

    const auto folder = shm.getNonexistentChildFile ("vortane-fuzz", {}, false);
    folder.createDirectory();
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    return folder;
}

/** The processor's parameters, and a preset library of their own on a small root (a few
    factory presets beside the User folder), so that each run lists little. */
struct Fixture;
Fixture& fixture();

struct Fixture
{
    Fixture()
    {
        for (auto* path : { "Factory/Default", "Factory/Clean Doubler", "Bass/Dark BBD Bass", "user/Lower Case Folder" })
            library->rootDir.getChildFile (juce::String (path) + ".zav").replaceWithText (processor->parameters.copyState().toXmlString());

        filesOutsideUser = filesOutsideUserFolder();
        std::atexit ([] { fixture().scratch.deleteRecursively(); });
    }

    juce::File scratch = makeMemoryScratchFolder();
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VortaneAudioProcessor> processor = std::make_unique<VortaneAudioProcessor> (scratch.getChildFile ("presets"));
    std::unique_ptr<PresetLibrary> library = std::make_unique<PresetLibrary> (processor->parameters, scratch.getChildFile ("names"));
    std::set<juce::String> filesOutsideUser;

    /** Every file and folder below the preset root except those inside User, and every
        entry beside the root, as paths relative to the scratch folder. */
    std::set<juce::String> filesOutsideUserFolder() const
    {
        std::set<juce::String> found;

        for (const auto& f : library->rootDir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (f != library->userDir && ! f.isAChildOf (library->userDir))
                found.insert (f.getRelativePathFrom (scratch));

        for (const auto& f : scratch.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            found.insert (f.getRelativePathFrom (scratch));

        return found;
    }

    juce::StringArray userFolderContents() const
    {
        juce::StringArray names;

        for (const auto& f : library->userDir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (library->userDir));

        return names;
    }
};


Fixture& fixture()
{
    static auto* instance = new Fixture();
    return *instance;
}

bool nearlyEqual (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b)
{
    if (a.size() != b.size())
        return false;

    for (const auto& [id, value] : a)
        if (std::abs (value - b.at (id)) > 1.0e-5f)
            return false;

    return true;
}

void checkAcceptedName (Fixture& f, const juce::String& input, const juce::String& cleaned)
{
    auto& p = *f.processor;
    auto& library = *f.library;

    check (cleaned.isNotEmpty() && cleaned.length() <= maxPresetNameLength, "a cleaned name is empty or too long");
    check (cleaned == cleaned.trim() && ! cleaned.contains ("  ") && ! cleaned.endsWithChar ('.'), "a cleaned name keeps blanks or a trailing dot");
    check (! cleaned.containsAnyOf ("\"*/:<>?\\|"), "a cleaned name keeps a forbidden character");

    for (auto c = cleaned.getCharPointer(); ! c.isEmpty(); ++c)
        check (*c >= 0x20 && *c != 0x7f, "a cleaned name keeps a control character");

    const PresetFileWriter writer (library);
    const auto result = writer.save (input);

    if (! presetNameRoundTrips (cleaned))
    {
        check (result.code == 1, "a name that cannot come back was saved");
        return;
    }

    check (result.succeeded(), "an accepted name could not be saved");
    check (result.relativePath == "User/" + cleaned, "a preset was saved under another name");

    const auto file = library.resolvePresetFile (result.relativePath);
    check (file.existsAsFile() && file.getParentDirectory() == library.userDir, "the saved preset is not in the User folder");
    check (f.userFolderContents() == juce::StringArray (file.getFileName()), "the User folder holds more than the saved preset");
    check (library.getAllPresetPaths().contains (result.relativePath), "the saved preset is not listed under its name");

    const auto saved = normalisedValues (p);
    p.parameters.getParameter ("spaceOne")->setValueNotifyingHost (0.5f);
    p.parameters.getParameter ("mix")->setValueNotifyingHost (0.5f);
    check (library.loadPresetFile (file), "the saved preset does not load");
    check (nearlyEqual (normalisedValues (p), saved), "the saved preset loads other values");

    check (deleteConfirmedUserPreset (&library, result.relativePath, result.relativePath) == PresetDeleteOutcome::deleted,
           "the saved preset could not be deleted");
    check (! file.exists() && ! library.getAllPresetPaths().contains (result.relativePath), "the deleted preset is still there");
}

/** The bytes as the name of a file someone put in the User folder: listed, sorted and browsed. */
void checkListingOf (Fixture& f, const uint8_t* data, size_t size)
{
    if (size == 0 || size > 200 || std::memchr (data, '/', size) != nullptr || std::memchr (data, 0, size) != nullptr)
        return;

    const std::string name (reinterpret_cast<const char*> (data), size);

    if (name == "." || name == "..")
        return;

    const auto path = f.library->userDir.getFullPathName().toStdString() + "/" + name + ".zav";
    auto* file = std::fopen (path.c_str(), "w");

    if (file == nullptr)
        return;

    std::fputs ("<VortaneParams/>", file);
    std::fclose (file);

    const auto paths = f.library->getAllPresetPaths();
    const auto cache = buildPresetCache (paths);
    const auto order = buildPresetBrowsingOrder (cache);
    const auto rows = buildPresetCalloutRows (cache, cache.back().path);

    std::multiset<juce::String> cachePaths, orderPaths, rowPaths;

    for (const auto& e : cache)
        cachePaths.insert (e.path);

    orderPaths.insert (order.begin(), order.end());

    for (const auto& r : rows)
        if (r.kind == PresetRowKind::preset)
            rowPaths.insert (r.key);

    check (orderPaths == cachePaths && rowPaths == cachePaths, "the list lost or repeated a preset");
    check (UntrustedXml::isValidUtf8 (name.data(), name.size()) == paths.contains ("User/" + juce::String::fromUTF8 (name.data(), (int) name.size())),
           "a UTF-8 file name is not listed, or another one is");
    check (presetStepTarget (order, cache.front().path, 1).isNotEmpty(), "browsing found no next preset");

    std::remove (path.c_str());
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    auto& p = *f.processor;
    const std::scoped_lock lock (p.stateMutex);
    f.library->controlsLocked = false;

    if (UntrustedXml::isValidUtf8 (data, size) && std::memchr (data, 0, size) == nullptr)
    {
        const auto input = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

        // Some values of the input's own, so that a save that wrote other values shows.
        p.parameters.getParameter ("spaceOne")->setValueNotifyingHost ((float) (size % 97) / 96.0f);
        p.parameters.getParameter ("mix")->setValueNotifyingHost ((float) (input.hashCode() & 0xff) / 255.0f);

        juce::String cleaned, error;

        if (sanitisePresetName (input, cleaned, error))
        {
            check (error.isEmpty(), "an accepted name came with a message");
            checkAcceptedName (f, input, cleaned);
        }
        else
        {
            check (cleaned.isEmpty() && (error == presetNameEmptyMessage || error == presetNameUnusableMessage), "a refusal without its message");
            check (PresetFileWriter (*f.library).save (input).code == 1, "a refused name was saved");
        }

        check (f.userFolderContents().isEmpty(), "a save left something in the User folder");
    }

    checkListingOf (f, data, size);
    check (f.userFolderContents().isEmpty(), "the listing left something in the User folder");
    check (f.filesOutsideUserFolder() == f.filesOutsideUser, "something was written outside the User folder");
    return 0;
}

// Preset names from arbitrary UTF-8, through the whole life of a user preset in a preset root
// of its own: the name rules, saving, listing, loading and deleting. Every name the rules
// accept is saved under that name, listed under it, loads back with the saved values and
// deletes; every name they refuse writes nothing; nothing is ever written outside the User
// folder, and no temporary file stays behind. The same bytes, used as a file name placed in
// the User folder from outside, go through the listing, the list rows and the browsing order.
// Then the same text goes through the editor (without a window), as the slot's recorded
// preset and as a name typed into the save dialog: the suggested and the typed name are
// refused with their notice or saved, asked about when they exist, listed, shown, loaded
// and deleted under the name the dialog accepted.

#include <set>

#include "fuzz/FuzzSupport.h"
#include "processor/UntrustedXml.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"
#include "ui/foundation/dialogs/ConfirmContent.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"
#include "ui/presets/PresetDeletion.h"
#include "ui/presets/PresetFileWriter.h"
#include "ui/presets/PresetListModel.h"
#include "ui/presets/PresetNameContent.h"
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

        // The editor's preset root keeps the default preset and an empty User folder, so that
        // its list is short.
        auto& editorRoot = processor->presetLibrary->rootDir;

        for (const auto& f : editorRoot.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f.getFileName() != "Factory")
                f.deleteRecursively();

        for (const auto& f : editorRoot.getChildFile ("Factory").findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f.getFileName() != "Default.zav")
                f.deleteRecursively();

        processor->presetLibrary->userDir.createDirectory();
        editor = std::make_unique<VortaneAudioProcessorEditor> (*processor);

        filesOutsideUser = filesOutsideUserFolder();
        std::atexit ([] { fixture().scratch.deleteRecursively(); });
    }

    juce::File scratch = makeMemoryScratchFolder();
    bool headless = [] { return setenv ("DISPLAY", ":59999", 1) == 0; }(); // no server: the framework would try :0
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VortaneAudioProcessor> processor = std::make_unique<VortaneAudioProcessor> (scratch.getChildFile ("presets"));
    std::unique_ptr<PresetLibrary> library = std::make_unique<PresetLibrary> (processor->parameters, scratch.getChildFile ("names"));
    std::unique_ptr<VortaneAudioProcessorEditor> editor;
    std::set<juce::String> filesOutsideUser;

    /** Every file and folder below both preset roots except those inside their User folders,
        and every entry beside the roots, as paths relative to the scratch folder. */
    std::set<juce::String> filesOutsideUserFolder() const
    {
        std::set<juce::String> found;

        for (const auto* l : { library.get(), processor->presetLibrary.get() })
            for (const auto& f : l->rootDir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
                if (f != l->userDir && ! f.isAChildOf (l->userDir))
                    found.insert (f.getRelativePathFrom (scratch));

        for (const auto& f : scratch.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            found.insert (f.getRelativePathFrom (scratch));

        return found;
    }

    juce::StringArray userFolderContents() const { return contentsOf (library->userDir); }
    juce::StringArray editorUserFolderContents() const { return contentsOf (processor->presetLibrary->userDir); }

    static juce::StringArray contentsOf (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (folder));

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
    // Listed exactly when it loads back under the name listed: a UTF-8 name that the resolver
    // gives back as this file (not one with a backslash, "..", ":" or blanks at an end).
    const auto listedPath = "User/" + juce::String::fromUTF8 (name.data(), (int) name.size());
    const auto loadsBack = UntrustedXml::isValidUtf8 (name.data(), name.size())
                        && f.library->resolvePresetFile (listedPath) == juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
    check (paths.contains (listedPath) == loadsBack, "a file is listed that does not load back under its name, or one that does is not");

    const auto loadable = f.library->listLoadablePresetPaths ({});
    check (loadable.has_value() && loadable->contains (listedPath) == loadsBack, "the list of presets that load disagrees with the files");
    check (presetStepTarget (order, cache.front().path, 1).isNotEmpty(), "browsing found no next preset");

    std::remove (path.c_str());
}

//==============================================================================
// The editor's save and delete flows, answered as the dialogs' buttons answer them.

juce::Component* topDialogContent (VortaneAudioProcessorEditor& editor)
{
    auto* host = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor.topDialog.getComponent());
    return host != nullptr && ! host->isClosing() ? host->dialogContent : nullptr;
}

ZavDialog::ConfirmContent* confirmOnTop (VortaneAudioProcessorEditor& editor)
{
    return dynamic_cast<ZavDialog::ConfirmContent*> (topDialogContent (editor));
}

void closeDialogs (VortaneAudioProcessorEditor& editor)
{
    while (auto* host = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (editor.topDialog.getComponent()))
        editor.releaseDialogHost (host);
}

bool shows (VortaneAudioProcessorEditor& editor, const juce::String& title, const juce::String& message)
{
    auto* confirm = confirmOnTop (editor);
    return confirm != nullptr && confirm->titleLabel.getText() == title && confirm->messageLabel.getText() == message;
}

juce::String recordedPath (VortaneAudioProcessor& p)
{
    return p.getSlotPresetPath (p.activeSlot.load());
}

bool cacheHolds (VortaneAudioProcessorEditor& editor, const juce::String& path)
{
    return std::any_of (editor.presetCache.begin(), editor.presetCache.end(), [&] (const PresetEntry& e) { return e.path == path; });
}

/** Types a name into the save dialog and presses SAVE, over an existing preset of that name
    when asked to; checks that the name is refused with its notice or saved, listed, shown,
    loaded and deleted under the name the dialog accepted. */
void saveInEditor (Fixture& f, const juce::String& typed, bool overExisting)
{
    auto& p = *f.processor;
    auto& editor = *f.editor;
    const auto userDir = p.presetLibrary->userDir;

    juce::String cleaned, error;
    const auto accepted = sanitisePresetName (typed, cleaned, error) && presetNameRoundTrips (cleaned);
    const juce::File target (userDir.getFullPathName() + "/" + cleaned + PresetLibrary::presetExtension);

    if (accepted && overExisting)
        check (target.replaceWithText ("<VortaneParams/>"), "could not put a preset in the way");

    const auto recordedBefore = recordedPath (p);
    const auto values = normalisedValues (p);

    editor.doSavePreset();
    auto* dialog = dynamic_cast<ZavDialog::PresetNameContent*> (topDialogContent (editor));
    check (dialog != nullptr, "the save dialog did not open");
    dialog->textField.setText (typed, false);
    dialog->confirmButton.onClick();

    if (! accepted)
    {
        check (shows (editor, "Invalid Name", error.isNotEmpty() ? error : juce::String (presetNameUnusableMessage)),
               "a refused name was not explained");
        check (f.editorUserFolderContents().isEmpty(), "a refused name wrote something");
        check (recordedPath (p) == recordedBefore, "a refused name changed the slot's preset");
        closeDialogs (editor);
        return;
    }

    if (overExisting)
    {
        check (shows (editor, "Overwrite Preset", "\"" + cleaned + "\" already exists. Overwrite it?"),
               "an existing preset was not asked about under its name");
        confirmOnTop (editor)->okButton.onClick();
    }

    const auto path = "User/" + cleaned;
    check (topDialogContent (editor) == nullptr, "a save that should succeed showed a dialog");
    check (recordedPath (p) == path, "the slot does not record the saved preset");
    check (f.editorUserFolderContents() == juce::StringArray (target.getFileName()), "the save wrote another file");
    check (cacheHolds (editor, path), "the saved preset is not in the editor's list");
    check (editor.presetDisplayButton.getButtonText() == " " + cleaned + " ", "the display shows another name");
    check (nearlyEqual (normalisedValues (p), values), "the saved preset loaded other values");

    editor.confirmAndDeleteCurrent();
    check (shows (editor, "Delete Preset", "Are you sure you want to permanently delete\n\"" + cleaned + "\"?"),
           "the delete question names another preset");
    confirmOnTop (editor)->okButton.onClick();
    check (topDialogContent (editor) == nullptr, "deleting the saved preset failed");
    check (f.editorUserFolderContents().isEmpty() && ! cacheHolds (editor, path), "the deleted preset is still there");
    check (recordedPath (p) == defaultPresetPath, "the default preset was not loaded after the delete");
    closeDialogs (editor);
}

/** The text as the slot's recorded preset (restored from a project, say) and as a typed name. */
void checkEditorFlows (Fixture& f, const juce::String& text)
{
    auto& p = *f.processor;
    auto& editor = *f.editor;

    {
        const std::scoped_lock lock (p.stateMutex);
        p.slotPresetPath[(size_t) (p.activeSlot.load() != 0 ? 1 : 0)] = text;
    }

    editor.doSavePreset();
    auto* dialog = dynamic_cast<ZavDialog::PresetNameContent*> (topDialogContent (editor));
    check (dialog != nullptr, "the save dialog did not open");
    const auto suggested = dialog->textField.getText();
    check (suggested.isNotEmpty(), "the save dialog suggested no name");
    closeDialogs (editor);

    if (suggested != text)
        saveInEditor (f, suggested, false);

    saveInEditor (f, text, (text.hashCode() & 1) != 0);

    // Messages the flows posted (change broadcasts, attachments) are delivered now and then.
    static int runs = 0;

    if (++runs % 64 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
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
        checkEditorFlows (f, input);
    }

    checkListingOf (f, data, size);
    check (f.userFolderContents().isEmpty(), "the listing left something in the User folder");
    check (f.filesOutsideUserFolder() == f.filesOutsideUser, "something was written outside the User folder");
    return 0;
}

/*
 * Handles preset deletion in two steps around the user's answer. presetDeletePromptFor sorts the
 * recorded path into a notice or a question, and deleteConfirmedUserPreset checks everything again
 * before it removes the file, since the slot may have changed in between.
 */
#include "ui/presets/PresetDeletion.h"

#include <climits>
#include <cstdlib>

#include "processor/PresetLibrary.h"
#include "ui/presets/PresetListModel.h"

namespace
{
/** The folder with every link resolved, or an empty File when it cannot be resolved. */
juce::File realFolder (const juce::File& folder)
{
    char buffer[PATH_MAX] {};

    // realpath needs an existing path, so a missing folder also gives the empty File.
    if (::realpath (folder.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};

    return juce::File (juce::String::fromUTF8 (buffer));
}

/** True when the file's folder is the Factory folder or lies inside it, links resolved. */
bool liesInFactoryFolder (const juce::File& file, const juce::File& factoryFolder)
{
    // Resolves the parent and not the file, so a preset that is itself a link counts by where the
    // link lies.
    const auto folder = realFolder (file.getParentDirectory());
    const auto factory = realFolder (factoryFolder);

    return folder != juce::File() && factory != juce::File() && (folder == factory || folder.isAChildOf (factory));
}
}

PresetDeletePrompt presetDeletePromptFor (const juce::String& recordedPath)
{
    const auto path = recordedPath.trim();
    PresetDeletePrompt prompt;
    prompt.title = "Delete Preset";
    prompt.okText = "OK";

    if (path.isEmpty())
    {
        prompt.kind = PresetDeletePrompt::noPresetSelected;
        prompt.message = "No preset selected. Select a preset to delete.";
        return prompt;
    }

    if (isFactoryPresetPath (path))
    {
        prompt.kind = PresetDeletePrompt::factoryPreset;
        prompt.message = "Factory presets cannot be deleted.";
        return prompt;
    }

    prompt.kind = PresetDeletePrompt::confirm;
    prompt.message = "Are you sure you want to permanently delete\n\"" + presetNameOfPath (path) + "\"?";
    prompt.okText = "Delete";
    prompt.cancelText = "Cancel";
    prompt.path = path;
    return prompt;
}

PresetDeleteOutcome deleteConfirmedUserPreset (const PresetLibrary* library, const juce::String& confirmedPath,
                                               const juce::String& currentPath)
{
    const auto path = currentPath.trim();

    // Checked before the library, so an outdated answer is ignored and shows no failure notice.
    if (path.isEmpty() || isFactoryPresetPath (path) || path != confirmedPath.trim())
        return PresetDeleteOutcome::ignored;

    if (library == nullptr)
        return PresetDeleteOutcome::failed;

    const auto file = library->resolvePresetFile (path);

    // isAChildOf compares path text only. If User/Link points to the Factory folder, a file under
    // it passes that test and is caught by liesInFactoryFolder.
    if (file == juce::File() || ! file.existsAsFile() || ! file.isAChildOf (library->userDir)
        || liesInFactoryFolder (file, library->factoryDir))
        return PresetDeleteOutcome::failed;

    // exists() follows links, so a link left behind with no target needs the separate
    // isSymbolicLink test.
    return file.deleteFile() && ! file.exists() && ! file.isSymbolicLink() ? PresetDeleteOutcome::deleted
                                                                          : PresetDeleteOutcome::failed;
}

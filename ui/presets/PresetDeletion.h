#pragma once

#include <juce_core/juce_core.h>

class PresetLibrary;

/** What the delete action shows for the active slot's recorded preset path. */
struct PresetDeletePrompt
{
    enum Kind
    {
        noPresetSelected, // a notice with a single "OK" button
        factoryPreset,    // a notice with a single "OK" button
        confirm           // the question, with okText and cancelText
    };

    Kind kind = noPresetSelected;
    juce::String title;
    juce::String message;
    juce::String okText;
    juce::String cancelText;

    /** For confirm: the trimmed path the question names, which the answer must delete. */
    juce::String path;
};

/** The notice or question for a recorded path (trimmed first). */
PresetDeletePrompt presetDeletePromptFor (const juce::String& recordedPath);

/** The notice shown when a confirmed delete failed. */
struct PresetDeleteFailureNotice
{
    static constexpr const char* title = "Delete Preset";
    static constexpr const char* message = "We couldn't delete this preset. Please try again.";
};

/** After any of them the editor rebuilds its preset list. */
enum class PresetDeleteOutcome
{
    deleted, // the file is gone: load the default preset
    ignored, // nothing to do and nothing to show: repaint only
    failed   // show the failure notice; the slot keeps its preset
};

/** Deletes the user preset the user confirmed, after the answer arrived.

    confirmedPath is the path the question named; currentPath is the active slot's path read
    again now. Nothing is deleted, and the outcome is ignored, when the current path is empty,
    is a factory path, or is no longer the confirmed one (the slot moved on while the
    question was open). Otherwise the outcome is deleted only when a file of that preset
    existed inside the User folder and is gone now; it is failed without a library, for a
    path the resolver refuses, a file that lies in the Factory folder (also through links) or
    outside the User folder, a path where no file was left to delete (a delete that removed
    nothing), a folder in the preset's place, and a file the system would not remove. */
PresetDeleteOutcome deleteConfirmedUserPreset (const PresetLibrary* library, const juce::String& confirmedPath,
                                               const juce::String& currentPath);

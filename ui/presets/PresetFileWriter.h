#pragma once

#include <juce_core/juce_core.h>

class PresetLibrary;

/** The outcome of one save. code 0: saved and verified; 1: the name cannot be used; 2: the
    folder is missing and cannot be made; 3: no write access; 4: the temporary file cannot be
    opened; 5: writing it failed; 6: it could not replace the target, or the target is not
    there afterwards; 7: the parameter state could not be serialised. The detail names the
    failing step for diagnosis and is never shown. */
struct PresetSaveResult
{
    int code = 0;
    juce::String detail;

    /** On success, the preset path to load: "User/" + the cleaned name. */
    juce::String relativePath;

    bool succeeded() const noexcept { return code == 0; }
};

/** What the user is told about a failed save. */
struct PresetSaveNotice
{
    juce::String title;
    juce::String message;
};

/** Writes the current parameters as a user preset, "User/<name>.zav" below the preset root.

    The file goes through a hidden temporary file beside the target (never ending in ".zav"),
    which is written, flushed and synced completely before it is renamed over the target.
    A save that fails for any reason leaves an existing preset of that name byte for byte as
    it was, leaves no temporary file and writes nothing outside the User folder.
    The caller holds the processor's state mutex and shows the notice. */
class PresetFileWriter
{
public:
    explicit PresetFileWriter (PresetLibrary& library);

    /** Applies the name rules to name, then writes. */
    PresetSaveResult save (const juce::String& name) const;

    /** The file save (name) would write, or an empty File when the name or its path is
        refused. The save flow asks whether it exists before it offers to overwrite it. */
    juce::File targetFor (const juce::String& name) const;

    /** The title and message shown for a result code; empty for 0. */
    static PresetSaveNotice noticeFor (int code);

private:
    PresetLibrary& library;

    JUCE_DECLARE_NON_COPYABLE (PresetFileWriter)
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The maker's small preference files (the editor scale, the keyboard-shortcut switch):
    where they live and how they are read and written. Their content is untrusted input:
    a preference file may have been replaced by anything, a FIFO or a device included. */
namespace nalvex::ui::PreferenceFile
{
    /** The file a juce::PropertiesFile with these options uses, except on Linux, where it
        lies in ~/.config/<folder name>/ beside the presets (the framework would put the
        folder name straight under the home folder). */
    juce::File locationFor (const juce::PropertiesFile::Options& options);

    /** Reads the whole file into bytes. The file is opened without blocking and read only
        when the opened file is a regular file of at most maxBytes; false otherwise. */
    bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);

    /** Replaces the file's content through a temporary file beside it, creating its folder
        when missing. Whatever was at the path (a FIFO, say) is replaced, never opened.
        Message thread only (the framework's temporary names). */
    bool replaceContent (const juce::File& file, const void* data, size_t size);

    /** A switch file holds exactly "1\n" (on) or "0\n" (off). Returns 1 or 0, or -1 when the
        file is missing, not a regular file or holds anything else. */
    int readSwitch (const juce::File& file);

    /** Writes "1\n" or "0\n"; false when it could not. */
    bool writeSwitch (const juce::File& file, bool on);
}

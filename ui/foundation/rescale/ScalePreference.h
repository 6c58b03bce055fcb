#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zavRescale
{
/** The stored editor scale: one properties file with the key "percent".

    The file is opened, used and closed within each call. A file that is not a plain, small
    XML properties file (a folder, binary data, a document type declaration, anything over
    64 KB) is treated as holding nothing, so no content of it can make the parser read
    other files or run without bound.
*/
class ScalePreference
{
public:
    /** Uses `file` when given, otherwise the place the options derive. */
    ScalePreference (const juce::PropertiesFile::Options& options, const juce::File& file = {});

    /** The stored percent as an integer, or 0 when there is none. Never writes. */
    int readPercent() const;

    /** Stores the percent as decimal text, saving only when the text differs. */
    bool writePercent (int percent) const;

    const juce::File& getFile() const noexcept  { return file; }

    /** Reads an integer the way String::getIntValue does, but saturating instead of overflowing. */
    static int parseInteger (const juce::String& text) noexcept;

    static constexpr juce::int64 maxFileBytes = 64 * 1024;

private:
    bool existingFileIsUsable() const;

    juce::PropertiesFile::Options options;
    juce::File file;
};
} // namespace zavRescale

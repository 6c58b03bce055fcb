#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zavRescale
{
/** The stored editor scale: one properties file with the key "percent", in the framework's
    XML form of a properties file, at the place nalvex::ui::PreferenceFile gives.

    The file is opened, used and closed within each call. A file that is not a plain, small
    XML properties file (a folder, a FIFO, a device, binary data, a document type
    declaration, anything over 64 KB) is treated as holding nothing, so no content of it can
    make the parser read other files, run without bound or wait for a writer.
*/
class ScalePreference
{
public:
    /** Uses `file` when given, otherwise the place that PreferenceFile derives from the options. */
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
    /** The file's properties document, or null when it holds none that may be read. */
    std::unique_ptr<juce::XmlElement> readDocument() const;
    static juce::XmlElement* findValue (juce::XmlElement& document);

    juce::File file;
};
} // namespace zavRescale

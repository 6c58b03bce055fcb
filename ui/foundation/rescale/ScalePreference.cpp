#include "ui/foundation/rescale/ScalePreference.h"

#include <limits>

namespace zavRescale
{
namespace
{
const char* const percentKey = "percent";
}

ScalePreference::ScalePreference (const juce::PropertiesFile::Options& o, const juce::File& f)
    : options (o),
      file (f == juce::File() ? o.getDefaultFile() : f)
{
}

bool ScalePreference::existingFileIsUsable() const
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxFileBytes + 1);

    if ((juce::int64) bytes.getSize() > maxFileBytes)
        return false;

    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

    // Only the plain XML form is accepted: no binary or compressed forms, no document type.
    return text.trimStart().startsWithChar ('<') && ! text.containsIgnoreCase ("<!DOCTYPE");
}

int ScalePreference::readPercent() const
{
    if (file == juce::File() || ! existingFileIsUsable())
        return 0;

    const juce::PropertiesFile properties (file, options);
    return parseInteger (properties.getValue (percentKey));
}

bool ScalePreference::writePercent (int percent) const
{
    if (file == juce::File() || file.isDirectory())
        return false;

    // A file we cannot read holds nothing worth keeping; it is replaced as a whole.
    if (file.existsAsFile() && ! existingFileIsUsable() && ! file.deleteFile())
        return false;

    juce::PropertiesFile properties (file, options);
    properties.setValue (percentKey, juce::String (percent));
    return properties.saveIfNeeded();
}

int ScalePreference::parseInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 value = 0;
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = juce::jmin (limit, value * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    if (negative)
        return (int) juce::jmax ((juce::int64) std::numeric_limits<int>::min(), -value);

    return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value);
}
} // namespace zavRescale

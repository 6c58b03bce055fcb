/*
 * Reads and writes one integer percent in a small XML settings file, opening the file anew for
 * each call. Reading goes through readDocument, then findValue, then parseInteger; a null from
 * either of the first two ends as 0. Writing takes the same first two steps, changes only its own
 * entry so that other entries survive, and replaces the file as a whole. No document is held
 * between calls, so each write starts from what is on disk at that moment.
 */
#include "ui/foundation/rescale/ScalePreference.h"

#include <limits>

#include "processor/UntrustedXml.h"
#include "ui/foundation/PreferenceFile.h"

namespace zavRescale
{
namespace
{
// The framework's XML form of a properties file.
const char* const propertiesTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

const char* const percentKey = "percent";
}

ScalePreference::ScalePreference (const juce::PropertiesFile::Options& options, const juce::File& f)
    : file (f == juce::File() ? nalvex::ui::PreferenceFile::locationFor (options) : f)
{
}

std::unique_ptr<juce::XmlElement> ScalePreference::readDocument() const
{
    juce::MemoryBlock bytes;

    if (! nalvex::ui::PreferenceFile::readRegularFile (file, (size_t) maxFileBytes, bytes))
        return {};

    // Only the plain XML form is read: no binary or compressed forms, no document type.
    auto document = UntrustedXml::parseUtf8 (bytes.getData(), bytes.getSize());

    if (document == nullptr || ! document->hasTagName (propertiesTag))
        return {};

    return document;
}

int ScalePreference::readPercent() const
{
    if (const auto document = readDocument())
        if (auto* value = findValue (*document))
            return parseInteger (value->getStringAttribute (valueAttribute));

    return 0;
}

bool ScalePreference::writePercent (int percent) const
{
    if (file == juce::File() || file.isDirectory())
        return false;

    const juce::String text (percent);

    // A file we cannot read holds nothing worth keeping; it is replaced as a whole.
    auto document = readDocument();

    if (document == nullptr)
        document = std::make_unique<juce::XmlElement> (propertiesTag);

    auto* value = findValue (*document);

    // The comparison is on text, not on the number: a stored "075" reads as 75 yet is still
    // rewritten as "75". Child elements also force a rewrite, which removes them.
    if (value != nullptr && value->getNumChildElements() == 0 && value->getStringAttribute (valueAttribute) == text)
        return true;

    if (value == nullptr)
    {
        value = document->createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, percentKey);
    }

    value->deleteAllChildElements();
    value->setAttribute (valueAttribute, text);

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    const auto written = document->toString (format);
    return nalvex::ui::PreferenceFile::replaceContent (file, written.toRawUTF8(), written.getNumBytesAsUTF8());
}

juce::XmlElement* ScalePreference::findValue (juce::XmlElement& document)
{
    // The framework's reader lets the last of several entries win.
    juce::XmlElement* found = nullptr;

    for (auto* child : document.getChildWithTagNameIterator (valueTag))
        if (child->getStringAttribute (nameAttribute) == percentKey)
            found = child;

    return found;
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
    // One more than the int maximum, 2147483648, is the magnitude of the int minimum, so
    // "-2147483648" is kept exactly. Clamping after each digit keeps value * 10 + 9 far inside 64
    // bits however long the digit run is.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    // Reading stops at the first non-digit: "150%" gives 150, and text without leading digits
    // gives 0.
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

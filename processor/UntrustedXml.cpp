/*
 * Turns text, raw bytes, binary blocks or files into XML elements, and returns null for input it
 * refuses. The entry points form a chain: parseFile and parseBinary pass their bytes to parseUtf8,
 * which checks the encoding and calls parseText. There the text checks run before the framework's
 * parser sees anything, because they rule out input that the parser handles badly.
 * decodeBase64Block stands apart and checks the framework's own base64 form. No state is kept
 * between calls.
 */
#include "processor/UntrustedXml.h"

#include <cstring>

#include <sys/stat.h>

namespace UntrustedXml
{
namespace
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    bool hasForbiddenDeclaration (const juce::String& text)
    {
        return text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY")
            || text.contains ("base64:");
    }

    /** Anything but the XML declaration at the start: the parser loops forever on a
        processing instruction followed by text inside an element. */
    bool hasProcessingInstruction (const juce::String& text)
    {
        auto rest = text.trimStart();

        // Only a declaration at the very start is skipped, so a second "<?xml" further on counts
        // as a processing instruction.
        if (rest.startsWith ("<?xml"))
            rest = rest.fromFirstOccurrenceOf ("?>", false, false);

        return rest.contains ("<?");
    }

    /** Every "&" must start a predefined entity or a character reference to a valid
        character: the parser reads past the end of the text on an unterminated hex
        reference, and parses unknown entity names as markup. */
    bool hasMalformedReference (const juce::String& text)
    {
        auto isHex = [] (juce::juce_wchar c) { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; };
        auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (*p != '&')
                continue;

            auto q = p + 1;
            auto named = false;

            // The names include their semicolon, so "&amp" without one does not match and is
            // refused at the "#" test.
            for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                named = named || q.compareUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0;

            if (named)
                continue;

            if (*q != '#')
                return true;

            ++q;
            const auto hex = (*q == 'x' || *q == 'X');

            if (hex)
                ++q;

            juce::uint32 code = 0;
            int digits = 0;

            for (; hex ? isHex (*q) : isDigit (*q); ++q)
            {
                // Seven digits are enough for the highest character, 1114111, and keep code from
                // overflowing 32 bits. Leading zeros count too.
                if (++digits > 7)
                    return true;

                code = hex ? code * 16 + (juce::uint32) juce::CharacterFunctions::getHexDigitValue (*q)
                           : code * 10 + (juce::uint32) (*q - '0');
            }

            // Refuses zero, surrogates and codes beyond Unicode. "&#x41;" gives 4 * 16 + 1 = 65
            // and passes.
            if (digits == 0 || *q != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return true;
        }

        return false;
    }

    // Counts every "<", closing tags included, so "<a><b/></a>" counts as three. This limits how
    // many elements the parser can be made to build.
    bool hasTooMuchMarkup (const juce::String& text)
    {
        int count = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '<' && ++count > maxMarkup)
                return true;

        return false;
    }

    // stat follows links, so a link to a regular file passes. Pipes and devices are turned away
    // before opening, which could otherwise block.
    bool isRegularFile (const juce::File& file, juce::int64& size)
    {
        struct stat info {};

        if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        size = (juce::int64) info.st_size;
        return S_ISREG (info.st_mode);
    }
}

bool isValidUtf8 (const void* data, size_t numBytes) noexcept
{
    auto* p = static_cast<const juce::uint8*> (data);
    const auto* end = p + numBytes;

    while (p < end)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        int extra = 0;
        juce::uint32 code = 0;
        juce::uint32 minimum = 0;

        // The lead byte sets how many bytes follow and the smallest code that needs that length.
        // The bytes C0 AF give 0x2F, below the minimum of 0x80, so this overlong form is refused.
        if ((lead & 0xe0) == 0xc0)      { extra = 1; code = lead & 0x1fu; minimum = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; code = lead & 0x0fu; minimum = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; code = lead & 0x07u; minimum = 0x10000; }
        else                            return false;

        // Checked before the loop, so a sequence cut short at the end is never read past the
        // buffer.
        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const auto next = *p++;

            if ((next & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (next & 0x3fu);
        }

        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

// Expects the byte count, a dot, then six bits per character. Leaves out unchanged on failure.
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out)
{
    static constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    const auto trimmed = text.trim();
    const auto dot = trimmed.indexOfChar ('.');

    // At most six digits, so the count stays below a million and the shift further down cannot
    // overflow.
    if (dot <= 0 || dot > 6 || ! trimmed.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto numBytes = (size_t) trimmed.substring (0, dot).getLargeIntValue();
    const auto body = trimmed.substring (dot + 1);

    // The body must have exactly the length that the count implies: 3 bytes need (24 + 5) / 6 = 4
    // characters, and 4 bytes need 6.
    if (numBytes > maxBytes || (size_t) body.length() != ((numBytes << 3) + 5) / 6 || ! body.containsOnly (alphabet))
        return false;

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (trimmed) || decoded.getSize() != numBytes)
        return false;

    out = std::move (decoded);
    return true;
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    // The size test comes first and ends the condition early, so the scans after it only run over
    // text of limited length.
    if (text.getNumBytesAsUTF8() > maxBytes || hasForbiddenDeclaration (text) || hasProcessingInstruction (text)
        || hasMalformedReference (text) || hasTooMuchMarkup (text))
        return {};

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    // The parser accepts a document cut inside its last closing tag, or followed by other
    // text; a complete document ends with the root's own end.
    const auto end = text.trimEnd();

    // The "/>" ending counts only for a root without children, since "<a><b/>" ends the same way
    // with its root still open.
    if (! end.endsWith ("</" + xml->getTagName() + ">") && ! (xml->getNumChildElements() == 0 && end.endsWith ("/>")))
        return {};

    return xml;
}

std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxBytes)
        return {};

    auto* bytes = static_cast<const char*> (data);

    // The text ends at the first zero byte, such as the terminator in a binary block, and whatever
    // follows is ignored.
    if (auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (size_t) (zero - bytes);

    // Drops a UTF-8 byte order mark. Input that holds nothing else is refused by the next test.
    if (numBytes >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes == 0 || ! isValidUtf8 (bytes, numBytes))
        return {};

    return parseText (juce::String::fromUTF8 (bytes, (int) numBytes));
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, size_t numBytes)
{
    // The first eight bytes are the marker and the length, so there must be at least one byte
    // more.
    if (data == nullptr || numBytes <= 8)
        return {};

    const auto magic = juce::ByteOrder::littleEndianInt (data);
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (magic != binaryXmlMagic || length == 0 || length > maxBytes)
        return {};

    // The stated length may exceed what is there, so the smaller one counts: a 108-byte block that
    // states 500 is read as 100 bytes.
    return parseUtf8 (juce::addBytesToPointer (data, 8), juce::jmin ((size_t) length, numBytes - 8));
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    juce::int64 size = 0;

    if (! isRegularFile (file, size) || size <= 0 || size > (juce::int64) maxBytes)
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::MemoryBlock content;
    // Asks for one byte more than the limit, so a file that has grown since its size was taken is
    // refused, not cut short.
    const auto numRead = in.readIntoMemoryBlock (content, (ssize_t) maxBytes + 1);

    if (numRead == 0 || numRead > maxBytes)
        return {};

    return parseUtf8 (content.getData(), content.getSize());
}
}

#pragma once

#include <memory>

#include <juce_core/juce_core.h>

/** Reads XML that comes from outside the plug-in (host state blobs, preset files).

    Every reader refuses input above maxBytes, text that is not valid UTF-8, processing
    instructions other than the leading XML declaration, an "&" that does not start a
    predefined entity or a reference to a valid character, any DOCTYPE
    (so the parser never reads other files or expands declared entities), more than
    maxMarkup tags (which also bounds the parser's recursion), text after or a cut inside the
    root's end, attribute names starting with
    "base64:" (which ValueTree::fromXml would decode with a size taken from the text) and
    any parse error. */
namespace UntrustedXml
{
    inline constexpr size_t maxBytes = 65536;
    inline constexpr int maxMarkup = 512;

    /** Parses a document held in text. */
    std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

    /** Parses UTF-8 bytes (an optional byte-order mark is skipped; the bytes end at the
        first zero byte, if any). */
    std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, size_t numBytes);

    /** Decodes the framework's XML-in-memory-block encoding (AudioProcessor::copyXmlToBinary). */
    std::unique_ptr<juce::XmlElement> parseBinary (const void* data, size_t numBytes);

    /** Reads a regular file of at most maxBytes and parses it. */
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** Decodes the framework's memory-block text form (MemoryBlock::toBase64Encoding):
        a decimal byte count of at most maxBytes, a point, then exactly the characters that
        encode that many bytes. Blanks around the text are allowed. */
    bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out);

    /** True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
        code points above U+10FFFF). */
    bool isValidUtf8 (const void* data, size_t numBytes) noexcept;
}

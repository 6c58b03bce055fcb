/*
 * Checks the XML reader used for outside input at each of its entrances: text, UTF-8 bytes, Base64
 * memory blocks and the framework's binary wrapper. Most tests run a table of inputs with the
 * expected verdict, where a null document or false means refused. Accepted cases stand beside
 * refused ones, so that neither a reader that takes everything nor one that refuses everything can
 * pass.
 */
#include "processor/UntrustedXml.h"
#include "tests/processor/ProcessorTestSupport.h"

namespace
{
TEST (UntrustedXml, AcceptsOnlyCompleteHarmlessDocuments)
{
    struct Case { juce::String text; bool accepted; };

    // The repeated cases sit around the limits. With maxMarkup - 2 inner elements, the outer
    // opening and closing tags bring the total to exactly maxMarkup, which is accepted; two more
    // are refused. In the maxBytes case the text alone fills the limit and the tags exceed it.
    const Case cases[] {
        { "<a/>", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\"><b>t</b></a>\n", true },
        { "<a><!-- note --><b/></a>", true },
        { "<a><b/></a", false },
        { "<a><b/></", false },
        { "<a><b></b>", false },
        { "<a/>trailing", false },
        { "<a><b/></a><c/>", false },
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false },
        { "<a><!doctype x></a>", false },
        { "<a>&unknown;</a>", false },
        { "<a b=\"1\" base64:c=\"2000000000.A\"/>", false },
        { "<a>" + juce::String::repeatedString ("<b/>", UntrustedXml::maxMarkup) + "</a>", false },
        { "<a>" + juce::String::repeatedString ("<b/>", UntrustedXml::maxMarkup - 2) + "</a>", true },
        { "<a>" + juce::String::repeatedString ("x", (int) UntrustedXml::maxBytes) + "</a>", false },
        { "", false },
        { "just text", false }
    };

    // The message is cut to 80 characters because some cases are as long as the size limit.
    for (const auto& c : cases)
        EXPECT_EQ (UntrustedXml::parseText (c.text) != nullptr, c.accepted) << c.text.substring (0, 80);
}

TEST (UntrustedXml, ChecksUtf8Strictly)
{
    struct Case { const char* bytes; bool valid; };

    // The refused ones are a lead byte without its continuation, a slash encoded in two and in
    // three bytes where one is enough, a surrogate, a code point above U+10FFFF, a byte that UTF-8
    // doesn't use, and a continuation byte on its own.
    const Case cases[] {
        { "plain", true }, { "\xc3\xa9", true }, { "\xe2\x82\xac", true }, { "\xf0\x9f\x8e\xb5", true },
        { "\xc3", false }, { "\xc0\xaf", false }, { "\xe0\x80\xaf", false }, { "\xed\xa0\x80", false },
        { "\xf4\x90\x80\x80", false }, { "\xff", false }, { "\x80", false }
    };

    for (const auto& c : cases)
        EXPECT_EQ (UntrustedXml::isValidUtf8 (c.bytes, std::strlen (c.bytes)), c.valid) << c.bytes;

    // The bad byte sits inside otherwise good markup, so the encoding check alone decides. The
    // sizes here leave out the literal's closing zero.
    const char bad[] = "<a>\xc3</a>";
    EXPECT_EQ (UntrustedXml::parseUtf8 (bad, sizeof (bad) - 1), nullptr);

    const char withBom[] = "\xef\xbb\xbf<a/>";
    EXPECT_NE (UntrustedXml::parseUtf8 (withBom, sizeof (withBom) - 1), nullptr);
}

TEST (UntrustedXml, DecodesOnlyExactMemoryBlockText)
{
    const juce::MemoryBlock original ("hello, world", 12);
    // The text is the byte count, a dot and the data: "12." and 16 characters, as 12 bytes are 96
    // bits at 6 bits each. Space around it is accepted.
    const auto text = original.toBase64Encoding();

    juce::MemoryBlock decoded;
    ASSERT_TRUE (UntrustedXml::decodeBase64Block ("  " + text + "\n", decoded));
    EXPECT_EQ (decoded, original);

    // Wrong sizes, missing parts, one character too many (17), one too few (15), a character
    // outside the alphabet, and a size with no data behind it.
    for (const auto& bad : { juce::String ("2000000000.A"), juce::String ("-5.AAAA"), juce::String (".AAAA"),
                             juce::String ("12"), juce::String ("12.") + text.fromFirstOccurrenceOf (".", false, false) + "A",
                             juce::String ("12.") + text.fromFirstOccurrenceOf (".", false, false).dropLastCharacters (1),
                             juce::String ("12.*") + text.fromFirstOccurrenceOf (".", false, false).substring (1),
                             juce::String ("65537.") })
    {
        // Filled beforehand to show that a refused text leaves the caller's block untouched.
        juce::MemoryBlock out ("keep", 4);
        EXPECT_FALSE (UntrustedXml::decodeBase64Block (bad, out)) << bad;
        EXPECT_EQ (out, juce::MemoryBlock ("keep", 4));
    }
}

TEST (UntrustedXml, ReadsTheFrameworksBinaryWrapper)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Root"), blob);

    EXPECT_NE (UntrustedXml::parseBinary (blob.getData(), blob.getSize()), nullptr);
    // Eight bytes are just the two header words, with no document behind them.
    EXPECT_EQ (UntrustedXml::parseBinary (blob.getData(), 8), nullptr);
    EXPECT_EQ (UntrustedXml::parseBinary (nullptr, 100), nullptr);

    auto badMagic = blob;
    static_cast<char*> (badMagic.getData())[0] ^= 1;
    EXPECT_EQ (UntrustedXml::parseBinary (badMagic.getData(), badMagic.getSize()), nullptr);

    // A length beyond the data is clipped to it, as the framework does; one beyond the cap is refused.
    auto longer = blob;
    // The second header word is the text length; here it claims 100 bytes more than there are.
    static_cast<juce::uint32*> (longer.getData())[1] += 100;
    EXPECT_NE (UntrustedXml::parseBinary (longer.getData(), longer.getSize()), nullptr);

    static_cast<juce::uint32*> (longer.getData())[1] = 0xffffffffu;
    EXPECT_EQ (UntrustedXml::parseBinary (longer.getData(), longer.getSize()), nullptr);
}
}

/*
 * Pins the binary resources built into the plugin: fonts by size and SHA-256, images by the fields
 * of their PNG header. The hash is written out here and is itself tested against a known digest,
 * so a checksum mismatch points at the resource and not at the arithmetic. The remaining tests
 * cover the two lookups, the exact one by resource name and the fallback by original file name,
 * including what they report for names they do not find.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "processor/EmbeddedResources.h"

namespace
{
    // Plain SHA-256, enough to pin the embedded fonts to their published bytes.
    std::string sha256Hex (const void* data, size_t size)
    {
        static constexpr std::array<uint32_t, 64> k {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
        };

        std::array<uint32_t, 8> h { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

        // Padding works on a copy. For "abc" the three bytes and the 0x80 marker are followed by
        // 52 zeros up to length 56, and the eight length bytes then complete one block of 64.
        std::string message (static_cast<const char*> (data), size);
        // Taken from the original size, since the padding must not count: "abc" gives 24 bits.
        const auto bitLength = static_cast<uint64_t> (size) * 8;
        message.push_back (static_cast<char> (0x80));
        while (message.size() % 64 != 56)
            message.push_back (0);
        // The length goes in with its highest byte first, as SHA-256 reads its input big-endian.
        for (int i = 7; i >= 0; --i)
            message.push_back (static_cast<char> ((bitLength >> (i * 8)) & 0xff));

        // Valid for n from 1 to 31 only, because shifting a 32-bit value by 32 is undefined; the
        // calls below stay between 2 and 25.
        const auto rotr = [] (uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

        for (size_t chunk = 0; chunk < message.size(); chunk += 64)
        {
            // The words must start at zero, since the loop below shifts each byte into what is
            // already there. The first word of "abc" becomes 0x61626380; the cast to uint8_t keeps
            // bytes from 0x80 up from being sign-extended.
            std::array<uint32_t, 64> w {};
            for (size_t i = 0; i < 16; ++i)
                for (size_t b = 0; b < 4; ++b)
                    w[i] = (w[i] << 8) | static_cast<uint8_t> (message[chunk + i * 4 + b]);

            for (size_t i = 16; i < 64; ++i)
            {
                const auto s0 = rotr (w[i - 15], 7) ^ rotr (w[i - 15], 18) ^ (w[i - 15] >> 3);
                const auto s1 = rotr (w[i - 2], 17) ^ rotr (w[i - 2], 19) ^ (w[i - 2] >> 10);
                w[i] = w[i - 16] + s0 + w[i - 7] + s1;
            }

            // The rounds change a copy, because the hash from before this block is added back
            // afterwards.
            auto v = h;
            for (size_t i = 0; i < 64; ++i)
            {
                const auto s1 = rotr (v[4], 6) ^ rotr (v[4], 11) ^ rotr (v[4], 25);
                const auto ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
                const auto t1 = v[7] + s1 + ch + k[i] + w[i];
                const auto s0 = rotr (v[0], 2) ^ rotr (v[0], 13) ^ rotr (v[0], 22);
                const auto maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
                const auto t2 = s0 + maj;
                // The whole new array is built from the old values before it is assigned, so no
                // entry is overwritten while it is still needed.
                v = { t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6] };
            }

            for (size_t i = 0; i < 8; ++i)
                h[i] += v[i];
        }

        // Each word is padded to eight digits, or its leading zeros would vanish and shift the
        // rest: 0x0000abcd has to give "0000abcd".
        std::string hex;
        for (auto word : h)
            hex += juce::String::toHexString ((int) word).paddedLeft ('0', 8).toStdString();
        return hex;
    }

    struct FontCase
    {
        const char* resourceName;
        int size;
        const char* sha256;
    };

    constexpr std::array<FontCase, 4> fontCases { {
        { "JostBlack_ttf", 61692, "c5af309532d111a8107b68379034994af6f12ae148fee6bdb5bbc379f9e9fbd0" },
        { "MontserratBold_ttf", 335788, "7fa93d7daa5c2f881a6727229c211782de6b76008fbd6346b3d7664e8fc83f43" },
        { "MontserratLight_ttf", 330888, "963d772c9c44b3c401b257d693ad26006fc7bd54215957d51356b40e36353f84" },
        { "MontserratMedium_ttf", 330872, "cd161cba3a3cdcf68ad721920fcd164c87e7b7cc9e6bad510278c3fa378d91d2" },
    } };
}

TEST (EmbeddedResources, HashOfKnownTextMatchesPublishedDigest)
{
    EXPECT_EQ (sha256Hex ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST (EmbeddedResources, FontsHaveTheirPublishedSizesAndChecksums)
{
    for (const auto& font : fontCases)
    {
        SCOPED_TRACE (font.resourceName);
        int size = -1;
        const auto* data = BinaryData::getNamedResource (font.resourceName, size);
        // Stops the test here, because the hash below would read through the pointer.
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (size, font.size);
        // Hashes the size that the lookup reported, not the expected one, so a shorter resource is
        // not read past its end.
        EXPECT_EQ (sha256Hex (data, (size_t) size), font.sha256);
    }
}

TEST (EmbeddedResources, LookupFindsTheBackgroundImage)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("vortane_BG_png", size);
    ASSERT_NE (data, nullptr);
    // Comparing addresses shows that the lookup hands out the embedded array itself and not a
    // copy.
    EXPECT_EQ (data, BinaryData::vortane_BG_png);
    EXPECT_EQ (size, BinaryData::vortane_BG_pngSize);
}

TEST (EmbeddedResources, LookupRefusesUnknownOtherCaseEmptyAndNullNames)
{
    for (const char* name : { "montserratbold_ttf", "MONTSERRATBOLD_TTF", "Vortane_bg_png", "NoSuchResource_png", "", (const char*) nullptr })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        // Starts at a value that is neither zero nor a real size, so the zero below can only have
        // been written by the lookup.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);

        // None of them is an original file name either, so the fallback finds nothing.
        size = 123;
        EXPECT_EQ (findEmbeddedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, FallbackFindsOriginalFileNameIgnoringCase)
{
    int size = 0;
    const auto* direct = BinaryData::getNamedResource ("MontserratLight_ttf", size);
    ASSERT_NE (direct, nullptr);

    int fallbackSize = 0;
    EXPECT_EQ (findEmbeddedResource ("montserratlight.TTF", fallbackSize), direct);
    EXPECT_EQ (fallbackSize, size);

    // Another case of the resource name itself is neither a resource name nor a file name.
    EXPECT_EQ (findEmbeddedResource ("montserratlight_ttf", fallbackSize), nullptr);
    // The successful lookup above left the font's size in this variable, so a failed one has to
    // reset it.
    EXPECT_EQ (fallbackSize, 0);
}

namespace
{
    struct ImageCase
    {
        const char* resourceName;
        int width, height;
    };

    constexpr std::array<ImageCase, 7> imageCases { {
        { "vortane_BG_png", 1696, 1280 },
        { "vortane_KNOB_BLUE_png", 128, 128 },
        { "vortane_KNOB_AZZURRO_png", 128, 128 },
        { "vortane_KNOB_SKYBLUE_png", 128, 128 },
        { "vortane_SLIDER_AZZURRO_png", 80, 80 },
        { "vortane_SLIDER_SKYBLUE_png", 80, 80 },
        { "VEVA_KNOB_WHITE_png", 128, 128 },
    } };

    // Going through uint8_t avoids sign extension of bytes from 0x80 up. The bytes 00 00 06 a0
    // give 6 * 256 + 160 = 1696.
    uint32_t readBigEndian32 (const char* bytes)
    {
        const auto* b = reinterpret_cast<const uint8_t*> (bytes);
        return (uint32_t (b[0]) << 24) | (uint32_t (b[1]) << 16) | (uint32_t (b[2]) << 8) | uint32_t (b[3]);
    }
}

TEST (EmbeddedResources, ImagesAreEightBitRgbaPngsOfTheirPixelSizes)
{
    static constexpr unsigned char pngSignature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    for (const auto& image : imageCases)
    {
        SCOPED_TRACE (image.resourceName);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (image.resourceName, size);
        ASSERT_NE (data, nullptr);
        // The signature (8 bytes) and the complete IHDR chunk (4 length, 4 type, 13 data, 4 CRC)
        // take 33 bytes, so every offset read below lies inside the data.
        ASSERT_GT (size, 33);

        EXPECT_EQ (std::memcmp (data, pngSignature, sizeof (pngSignature)), 0);
        // IHDR must be the first chunk: its length field is at offset 8, its type at 12, and its
        // data from 16 on holds width, height, bit depth and colour type in that order.
        EXPECT_EQ (std::memcmp (data + 12, "IHDR", 4), 0);
        EXPECT_EQ (readBigEndian32 (data + 16), (uint32_t) image.width);
        EXPECT_EQ (readBigEndian32 (data + 20), (uint32_t) image.height);
        EXPECT_EQ (data[24], 8) << "bit depth";
        EXPECT_EQ (data[25], 6) << "colour type RGBA";
    }
}

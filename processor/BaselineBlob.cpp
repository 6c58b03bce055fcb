/*
 * Turns one slot's values into a self-describing block and back. write stores every value beside
 * its ID, so read matches entries by name and their order is free. read works on a copy of the
 * caller's values and assigns it back only after the last check, which is how a failure leaves
 * them untouched. A block of exactly the old size has no header and gives its values by position.
 */
#include "processor/BaselineBlob.h"

#include <cmath>

#include "processor/DisplayPrecision.h"
#include "processor/UntrustedXml.h"

namespace BaselineBlob
{
namespace
{
    constexpr char magic[4] { 'L', 'B', 'V', 'T' };
    constexpr size_t legacySize = (size_t) numSlotParameters * sizeof (float);
    constexpr size_t headerSize = 8;
    constexpr size_t smallestEntry = 7;

    // Checks no bounds itself: the caller must compare remaining() with what it is about to take,
    // because a position beyond size would make remaining() wrap to a huge number.
    class Reader
    {
    public:
        explicit Reader (const juce::MemoryBlock& b) : data (static_cast<const juce::uint8*> (b.getData())), size (b.getSize()) {}

        size_t remaining() const noexcept { return size - position; }

        juce::uint16 readUint16() noexcept
        {
            const auto v = juce::ByteOrder::littleEndianShort (data + position);
            position += 2;
            return v;
        }

        float readFloat() noexcept
        {
            const auto bits = juce::ByteOrder::littleEndianInt (data + position);
            position += 4;
            float v;
            std::memcpy (&v, &bits, sizeof (v));
            return v;
        }

        const juce::uint8* skip (size_t n) noexcept
        {
            auto* start = data + position;
            position += n;
            return start;
        }

    private:
        const juce::uint8* data;
        size_t size;
        size_t position = 0;
    };

    juce::String idFromBytes (const juce::uint8* bytes, size_t n)
    {
        if (std::memchr (bytes, 0, n) != nullptr || ! UntrustedXml::isValidUtf8 (bytes, n))
            return {};

        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) n);
    }
}

juce::MemoryBlock write (const Values& baseline)
{
    juce::MemoryOutputStream out;
    out.write (magic, sizeof (magic));
    out.writeShort (1);
    out.writeShort ((short) numSlotParameters);

    for (size_t i = 0; i < slotParameterIds.size(); ++i)
    {
        const auto length = std::strlen (slotParameterIds[i]);
        out.writeShort ((short) length);
        out.write (slotParameterIds[i], length);
        out.writeFloat (baseline[i]);
    }

    return out.getMemoryBlock();
}

bool read (const juce::MemoryBlock& blob, const juce::AudioProcessorValueTreeState& parameters, Values& baseline)
{
    auto result = baseline;
    Reader in (blob);

    // Tested before the magic bytes. write cannot produce this size: its 38 entries need 8 + 38 *
    // 6 = 236 bytes before any ID text.
    if (blob.getSize() == legacySize)
    {
        for (size_t i = 0; i < result.size(); ++i)
        {
            const auto v = in.readFloat();

            if (! std::isfinite (v))
                return false;

            result[i] = DisplayPrecision::quantiseToDisplayStep (parameters, slotParameterIds[i], v);
        }

        baseline = result;
        return true;
    }

    if (blob.getSize() < headerSize || std::memcmp (in.skip (4), magic, sizeof (magic)) != 0)
        return false;

    in.readUint16();
    const auto count = (size_t) in.readUint16();

    // An entry takes at least 2 + 1 + 4 = 7 bytes, so a 22-byte block has room for (22 - 8) / 7 =
    // 2 entries and a count of 3 is refused here.
    if (count == 0 || count > (blob.getSize() - headerSize) / smallestEntry)
        return false;

    std::array<bool, numSlotParameters> named {};
    auto anyNamed = false;

    for (size_t entry = 0; entry < count; ++entry)
    {
        if (in.remaining() < 2)
            return false;

        const auto length = (size_t) in.readUint16();

        if (length < 1 || length > 127 || in.remaining() < length + 4)
            return false;

        const auto id = idFromBytes (in.skip (length), length);
        const auto value = in.readFloat();

        if (! std::isfinite (value))
            return false;

        const auto index = indexOfSlotParameter (id);

        // An unknown ID is passed over only after its bytes are consumed, so the next entry starts
        // in the right place. A non-finite value has already failed the whole block.
        if (index < 0)
            continue;

        const auto v = DisplayPrecision::quantiseToDisplayStep (parameters, id, value);

        // A repeated ID is accepted only when both values snap to the same step.
        if (named[(size_t) index] && result[(size_t) index] != v)
            return false;

        named[(size_t) index] = true;
        anyNamed = true;
        result[(size_t) index] = v;
    }

    if (! anyNamed || in.remaining() != 0)
        return false;

    baseline = result;
    return true;
}
}

/*
 * Checks that a set of slot values survives being written to a binary blob and read back, and that
 * a damaged blob is refused without touching the caller's values. The fixture creates a processor,
 * whose parameters the reader needs, and a reference set of values. Valid blobs come from the
 * writer, while the odd ones are assembled by hand or made by damaging a good one. A headerless
 * array of floats, the legacy form, must still be readable.
 */
#include "processor/BaselineBlob.h"
#include "processor/DisplayPrecision.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
class BaselineBlobTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();

        // Steps of 1/40 give neighbouring slots different values, so mixed-up slots would show.
        // They are rounded to the display step first because the round trip is compared exactly.
        for (size_t i = 0; i < written.size(); ++i)
            written[i] = DisplayPrecision::quantiseToDisplayStep (processor->parameters, slotParameterIds[i], (float) i / 40.0f);
    }

    // Writes the layout by hand: an 8-byte header of four letters and two shorts, then for each
    // entry a short length, the ID's bytes and a float. A count of -1 stores the true number of
    // entries; any other value lets the header contradict the content.
    static juce::MemoryBlock entries (std::initializer_list<std::pair<juce::String, float>> list, int count = -1)
    {
        juce::MemoryOutputStream out;
        out.write ("LBVT", 4);
        out.writeShort (1);
        out.writeShort ((short) (count < 0 ? (int) list.size() : count));

        for (const auto& [id, value] : list)
        {
            out.writeShort ((short) id.getNumBytesAsUTF8());
            out.write (id.toRawUTF8(), id.getNumBytesAsUTF8());
            out.writeFloat (value);
        }

        return out.getMemoryBlock();
    }

    bool read (const juce::MemoryBlock& blob, BaselineBlob::Values& values)
    {
        return BaselineBlob::read (blob, processor->parameters, values);
    }

    std::unique_ptr<VortaneAudioProcessor> processor;
    BaselineBlob::Values written {};
};

TEST_F (BaselineBlobTest, RoundTripsAndHasTheDocumentedSize)
{
    const auto blob = BaselineBlob::write (written);

    // 8 bytes of header, then 2 for the length and 4 for the float beside each ID. The entry for
    // "mix" takes 6 + 3 = 9 bytes.
    size_t expected = 8;
    for (auto* id : slotParameterIds)
        expected += 6 + std::strlen (id);

    EXPECT_EQ (blob.getSize(), expected);

    BaselineBlob::Values values {};
    ASSERT_TRUE (read (blob, values));
    EXPECT_EQ (values, written);
}

TEST_F (BaselineBlobTest, RejectsDamagedBlobsAsAWhole)
{
    const auto good = BaselineBlob::write (written);
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    auto truncated = good;
    // Cuts off exactly the last entry, so what remains is a row of complete entries and only the
    // count in the header gives the loss away.
    truncated.setSize (good.getSize() - (6 + std::strlen (slotParameterIds.back())));
    auto trailing = good;
    trailing.append ("x", 1);
    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[0] = 'X';

    juce::MemoryBlock legacyWithNan (written.data(), sizeof (written));
    static_cast<float*> (legacyWithNan.getData())[5] = nan;

    // The later cases are well formed apart from one point: IDs that are all unknown, a count of 0
    // or 2 for a single entry, two different values for one ID, and a value that is NaN.
    const juce::MemoryBlock rejected[] {
        truncated, trailing, badMagic, legacyWithNan,
        juce::MemoryBlock ("LBVT", 4), juce::MemoryBlock(),
        // ID lengths outside 1..127, beside an entry that would make the blob usable.
        entries ({ { "mix", 0.5f }, { juce::String::repeatedString ("a", 128), 0.5f } }),
        entries ({ { "mix", 0.5f }, { "", 0.5f } }),
        entries ({ { "noSuchId", 0.5f }, { "otherId", 0.25f } }),
        entries ({ { "mix", 0.5f } }, 0),
        entries ({ { "mix", 0.5f } }, 2),
        entries ({ { "mix", 0.5f }, { "mix", 0.25f } }),
        entries ({ { "mix", nan } })
    };

    for (size_t i = 0; i < std::size (rejected); ++i)
    {
        // Starts from known values, so the second check can show that a refused blob changed none
        // of them.
        auto values = written;
        EXPECT_FALSE (read (rejected[i], values)) << "case " << i;
        EXPECT_EQ (values, written) << "case " << i;
    }
}

TEST_F (BaselineBlobTest, AcceptsPartialRepeatedAndLegacyBlobs)
{
    auto values = written;
    // Unknown IDs are skipped and an entry repeated with the same value is accepted; the rejected
    // case above differs only in giving "mix" two values. Slots that the blob doesn't mention keep
    // what the caller passed in.
    ASSERT_TRUE (read (entries ({ { "mix", 0.5f }, { "noSuchId", 1.0f }, { "mix", 0.5f } }), values));

    // Index 29 is "mix" in the slot table, the one slot that this blob sets.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (values[i], i == 29 ? 0.5f : written[i]) << i;

    BaselineBlob::Values legacy {};
    legacy.fill (0.25f);
    values = written;
    ASSERT_TRUE (read (juce::MemoryBlock (legacy.data(), sizeof (legacy)), values));
    // Legacy values are rounded to the display step on reading, so the expected value is rounded
    // too instead of being compared with 0.25 directly.
    EXPECT_EQ (values[29], DisplayPrecision::quantiseToDisplayStep (processor->parameters, "mix", 0.25f));
}
}

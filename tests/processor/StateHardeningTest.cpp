// A host's state blob is outside input: whatever arrives, nothing crashes, every parameter
// stays legal, and a blob with nothing usable leaves the state as it was.

#include <limits>

#include "processor/PresetLibrary.h"
#include "processor/UntrustedXml.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
// Gives each test two processors whose saved states differ. In the source, mix is 0.2 in slot A
// and 0.7 in slot B; the target differs by its spaceTwo. Comparing saved states therefore shows
// whether a blob was restored or refused, and comparing the two slots shows whether one of them
// was lost and filled from the other.
class StateHardeningTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        source = makeProcessor();
        target = makeProcessor();

        // The order matters: mix is set to 0.2 while slot A is active, then to 0.7 after the
        // switch. The source therefore saves with slot B active, and tests that need slot A live
        // must set isStateA themselves.
        setPlain (*source, "mix", 0.2f);
        source->selectSlotB();
        setPlain (*source, "mix", 0.7f);
        setPlain (*target, "spaceTwo", 300.0f);
    }

    // Checks what must hold after any input, restored or refused: normalised values finite and
    // within 0 to 1, a slot index of 0 or 1, and two slots that can still be captured. It says
    // nothing about which values they hold.
    void expectLegal (VortaneAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            const auto value = parameter->getValue();
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
        }

        EXPECT_TRUE (p.activeSlot.load() == 0 || p.activeSlot.load() == 1);

        juce::MemoryBlock a, b;
        EXPECT_TRUE (p.getSlotState (0, a) && p.getSlotState (1, b));
    }

    /** Restores the blob and expects the target unchanged. */
    void expectRefused (const juce::MemoryBlock& blob, const juce::String& what)
    {
        // The saved state has to be taken before the restore. Comparing whole blobs covers slots,
        // paths and masks along with the live parameters.
        const auto before = saveState (*target);
        restore (*target, blob);
        EXPECT_EQ (saveState (*target), before) << what;
        expectLegal (*target);
    }

    /** The saved state of the source with its slot A snapshot replaced by this document. */
    std::unique_ptr<juce::XmlElement> stateWithSnapshotA (const juce::String& snapshotText)
    {
        // The wrapper is written by hand, not through an XmlElement, so that malformed text,
        // duplicate attributes or odd numbers reach the reader exactly as given. Slot B and the
        // other attributes stay as the source saved them.
        auto xml = stateXml (*source);
        const auto bytes = snapshotText.toRawUTF8();
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The length counts the UTF-8 bytes without the closing zero byte, which is written
        // separately below.
        out.writeInt ((int) snapshotText.getNumBytesAsUTF8());
        out.write (bytes, snapshotText.getNumBytesAsUTF8());
        out.writeByte (0);

        auto* stateA = xml->getChildByName ("STATE_A");
        // An element's text is itself a child element, so the old snapshot must go first;
        // otherwise the new text would be added behind it.
        stateA->deleteAllChildElements();
        stateA->addTextElement (out.getMemoryBlock().toBase64Encoding());
        return xml;
    }

    // Wraps text as a whole binary state, or as a slot snapshot for setSlotState. The text isn't
    // parsed here, so it may be anything.
    static juce::MemoryBlock wrapText (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    std::unique_ptr<VortaneAudioProcessor> source, target;
};

// The fixed seed makes the 200 blobs the same in each run, so the index in a failure message is
// enough to find the blob again.
TEST_F (StateHardeningTest, RandomBytesChangeNothing)
{
    juce::Random random (42);

    for (int i = 0; i < 200; ++i)
    {
        // Sizes run from 0 to 599, so an empty blob is possible too.
        juce::MemoryBlock blob ((size_t) random.nextInt (600));
        random.fillBitsRandomly (blob.getData(), blob.getSize());

        // The two header words need 8 bytes. The declared length, 0 to 999, is independent of the
        // real size: it may end inside the text or point past the data, as with 900 declared in a
        // 300-byte blob.
        if (i % 2 == 0 && blob.getSize() >= 8)
        {
            // A valid wrapper around random text.
            static_cast<juce::uint32*> (blob.getData())[0] = 0x21324356;
            static_cast<juce::uint32*> (blob.getData())[1] = (juce::uint32) random.nextInt (1000);
        }

        expectRefused (blob, "random " + juce::String (i));
    }

    // A null pointer with no data, then a negative size, which must not turn into a huge unsigned
    // one. The source pointer only serves as a non-null address.
    target->setStateInformation (nullptr, 0);
    target->setStateInformation (source.get(), -5);
    expectLegal (*target);
}

// A cut blob may still hold the complete document, for instance when only the closing zero byte is
// gone, so a full restore is allowed as well as none. What must not appear is a mixture of both
// states.
TEST_F (StateHardeningTest, TruncatedBlobsRestoreFullyOrNotAtAll)
{
    const auto blob = saveState (*source);
    const auto untouched = saveState (*target);

    // The reference comes from a fresh processor. A target equal to it has also lost its own
    // spaceTwo of 300, so nothing of the earlier state was left behind.
    auto full = makeProcessor();
    restore (*full, blob);
    const auto restored = saveState (*full);

    // Steps of 37 bytes cover the bulk, single bytes the end, where a cut may or may not leave a
    // complete document. For a blob of 1000 bytes the lengths are 0, 37 and so on up to 925, then
    // each one up to 999. The target isn't reset between the steps.
    for (size_t length = 0; length < blob.getSize(); length += (length + 80 < blob.getSize() ? 37u : 1u))
    {
        restore (*target, juce::MemoryBlock (blob.getData(), length));
        const auto now = saveState (*target);
        EXPECT_TRUE (now == untouched || now == restored) << length;
        expectLegal (*target);
    }
}

TEST_F (StateHardeningTest, DocumentsWithNothingUsableChangeNothing)
{
    const auto saved = stateXml (*source)->toString();

    // Where possible a case is the source's good state with one thing changed, so that only this
    // can be the reason for the refusal. Replacing the root name changes the opening and the
    // closing tag, which keeps the document well formed; replacing it with its opening bracket
    // touches the opening tag alone.
    const std::pair<const char*, juce::String> documents[] {
        { "wrong root", saved.replace ("VortaneState", "VortaneStates") },
        { "no slots", "<VortaneState isStateA=\"0\"/>" },
        { "doctype", saved.replace ("<VortaneState", "<!DOCTYPE VortaneState [<!ENTITY a \"b\">]><VortaneState") },
        { "too large", saved.replace ("<VortaneState", "<!--" + juce::String::repeatedString ("x", (int) UntrustedXml::maxBytes) + "--><VortaneState") },
        { "deep", "<VortaneState>" + juce::String::repeatedString ("<a>", 5000) },
        { "not xml", "VortaneState isStateA=0" },
        { "bare with two values for one parameter", "<VortaneParams><PARAM id=\"mix\" value=\"0.5\"/><PARAM id=\"mix\" value=\"0.6\"/></VortaneParams>" }
    };

    // The wrapper is valid for each of these, so it is the text inside that has to be refused.
    for (const auto& [what, text] : documents)
        expectRefused (wrapText (text), what);

    // The snapshot text claims 2000000000 bytes but brings four characters. Both slots need it:
    // with one usable slot left, the state would be restored from that one.
    auto xml = stateXml (*source);
    for (auto* tag : { "STATE_A", "STATE_B" })
    {
        auto* child = xml->getChildByName (tag);
        child->deleteAllChildElements();
        child->addTextElement ("2000000000.ABCD");
    }
    expectRefused (encode (*xml), "huge base64 size");
}

TEST_F (StateHardeningTest, BadSnapshotValuesNeverReachTheParameters)
{
    // Numbers that are not finite stand for the default, as when a slot is switched to, and
    // so does text that is no number: the other values of the snapshot stay.
    struct Case { const char* value; float expectedSpace; };

    // The first two are finite and are limited to the ends of the range, 500 and 0; the rest give
    // the default, 5. 1e400 is too large for a double. Text must be a number as a whole: reading
    // "1,5" up to the comma would give 1.
    for (const auto& c : { Case { "1e38", 500.0f }, Case { "-1e38", 0.0f }, Case { "1e400", 5.0f }, Case { "nan", 5.0f },
                           Case { "-inf", 5.0f }, Case { "Infinity", 5.0f }, Case { "nano", 5.0f }, Case { "0x10", 5.0f },
                           Case { "abc", 5.0f }, Case { "1,5", 5.0f }, Case { "5e", 5.0f } })
    {
        auto xml = stateWithSnapshotA (presetText ({ { "spaceOne", c.value }, { "mix", "0.33" } }));
        // The source saved with slot B active; this makes slot A the live one, so that the
        // parameters show the snapshot under test.
        xml->setAttribute ("isStateA", 1);
        restore (*target, *xml);

        EXPECT_FLOAT_EQ (plain (*target, "spaceOne"), c.expectedSpace) << c.value;
        EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.33f) << c.value;
        // Slot B still has mix at 0.7. Equal snapshots would mean that slot A was dropped and
        // filled from slot B.
        EXPECT_NE (snapshotOf (*target, 0), snapshotOf (*target, 1)) << c.value << ": slot A keeps its own values";
        expectLegal (*target);
    }

    // An attribute claiming a huge Base64 size, and one element with two ids. Whether the slot is
    // kept or dropped is left open here; the target only has to stay legal.
    for (auto* snapshot : { "<VortaneParams><PARAM base64:value=\"2000000000.A\" id=\"mix\" value=\"0.5\"/></VortaneParams>",
                            "<VortaneParams><PARAM id=\"mix\" id=\"level\" value=\"0.5\"/></VortaneParams>" })
    {
        restore (*target, *stateWithSnapshotA (snapshot));
        expectLegal (*target);
    }
}

TEST_F (StateHardeningTest, RestoreAndSlotSwitchingReadASnapshotAlike)
{
    // A snapshot as an earlier version saved it after a host sent NaN: restore keeps the
    // slot, with the same values that switching to it gives.
    const auto snapshot = presetText ({ { "mix", "nan" }, { "tilt", "inf" }, { "level", "-inf" },
                                        { "spaceOne", "42" }, { "powerTwo", "nan" } });
    auto xml = stateWithSnapshotA (snapshot);
    // Starting on slot B makes selectSlotA a real switch, which reads the restored snapshot of
    // slot A.
    xml->setAttribute ("isStateA", 0);
    // The path shows that slot A itself was restored, which equal values alone would not prove.
    xml->setAttribute ("presetAPath", "Factory/Kept");
    restore (*target, *xml);
    target->selectSlotA();

    // The second way in: the same snapshot handed straight to slot A of a fresh processor, as
    // wrapped bytes without the Base64 layer.
    auto switched = makeProcessor();
    ASSERT_TRUE (switched->setSlotState (0, wrapText (snapshot)));

    EXPECT_EQ (target->getSlotPresetPath (0), "Factory/Kept");
    EXPECT_EQ (allValues (*target), allValues (*switched));
    EXPECT_FLOAT_EQ (plain (*target, "spaceOne"), 42.0f);
    EXPECT_FLOAT_EQ (plain (*target, "mix"), defaultPlain (*target, "mix"));
}

TEST_F (StateHardeningTest, ANaNFromTheHostNeverReachesTheSavedState)
{
    setPlain (*source, "tilt", 3.0f);

    // NaN is sent the way a host sends a value, through the parameter. The bypass parameter is
    // included along with two sound parameters.
    for (auto* id : { "tilt", "powerOne", bypassParameterId })
        source->parameters.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    const auto saved = saveState (*source);
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->toString().containsIgnoreCase ("nan"));

    restore (*target, saved);
    // With mix at 0.2 and 0.7 the slots can only be equal if one was dropped and replaced by the
    // other.
    EXPECT_NE (snapshotOf (*target, 0), snapshotOf (*target, 1)) << "both slots were restored";
    EXPECT_EQ (allValues (*target), allValues (*source));
}

TEST_F (StateHardeningTest, ANonFiniteValueInTheLiveTreeIsCapturedAsItsDefault)
{
    // The parameter refuses NaN, but a NaN written into the live tree itself stays there:
    // the snapshot captured from that tree, and the saved state, hold the default in its
    // place ("nan" would make a reader that refuses it drop the slot).
    setPlain (*source, "mix", 0.33f);
    setPlain (*source, "tilt", 3.0f);
    // Called for its side effect: it writes pending parameter values into the tree. Without it the
    // 3.0 for tilt could still be waiting and later overwrite the NaN set below.
    source->parameters.copyState();
    auto tilt = source->parameters.state.getChildWithProperty ("id", "tilt");
    ASSERT_TRUE (tilt.isValid());
    tilt.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);

    juce::MemoryBlock captured;
    ASSERT_TRUE (source->getSlotState (source->activeSlot.load(), captured));
    const auto saved = saveState (*source);

    // The single slot's snapshot and the whole state are both checked, as each is saved through a
    // call of its own.
    for (const auto* blob : std::initializer_list<const juce::MemoryBlock*> { &captured, &saved })
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob->getData(), (int) blob->getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_FALSE (xml->toString().containsIgnoreCase ("nan")) << (blob == &saved ? "saved state" : "snapshot");
    }

    ASSERT_TRUE (target->setSlotState (0, captured));
    EXPECT_FLOAT_EQ (plain (*target, "tilt"), defaultPlain (*target, "tilt"));
    // The neighbouring value survives, so only the NaN was replaced and not the whole snapshot.
    EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.33f);
}

TEST_F (StateHardeningTest, DuplicateAndOddAttributesAreHarmless)
{
    // The edits are made in the text because an XmlElement can't be given the same attribute
    // twice.
    auto text = stateXml (*source)->toString();
    text = text.replace ("isStateA=\"0\"", "isStateA=\"1\" isStateA=\"0\" controlsLocked=\"x\" globalBypassOn=\"\"");
    // The trailing x= takes over the original mask's quoted value, which keeps the markup well
    // formed. The 64-bit number is larger than the greatest one that fits, 18446744073709551615.
    text = text.replace ("dirtyMaskA64=", "dirtyMaskA64=\"18446744073709551616999\" dirtyMaskA=\"-99999999999999999999\" x=");

    restore (*target, wrapText (text));
    expectLegal (*target);
    // The first of the two isStateA attributes counts: "1" selects slot A, index 0.
    EXPECT_EQ (target->activeSlot.load(), 0);
    // One bit for each slot parameter and none above: with three parameters this would be binary
    // 111, or 7.
    EXPECT_EQ (target->dirtyMask[0].load(), (uint64_t (1) << numSlotParameters) - 1);
}

TEST_F (StateHardeningTest, WrongLengthBaselineBlobsFallBackToComputedBaselines)
{
    // 151 and 153 lie one byte to either side of 152, which is left out. The tag is put in
    // wherever it fits, so that the length is what is wrong with the blob.
    for (const size_t size : { 0u, 7u, 8u, 151u, 153u, 2000u })
    {
        auto xml = stateXml (*source);
        juce::MemoryBlock blob (size);

        if (size >= 4)
            blob.copyFrom ("LBVT", 0, 4);

        for (auto* tag : { "BASELINE_A", "BASELINE_B" })
        {
            auto* child = xml->getChildByName (tag);
            child->deleteAllChildElements();
            child->addTextElement (blob.toBase64Encoding());
        }

        restore (*target, *xml);

        // Computed baselines equal the restored values: both slots clean.
        EXPECT_EQ (target->dirtyMask[0].load(), 0u) << size;
        EXPECT_EQ (target->dirtyMask[1].load(), 0u) << size;
        expectLegal (*target);
    }
}

TEST_F (StateHardeningTest, AnAcceptedStateSavesAStateThatRestores)
{
    // Long paths, one of them copied to the other slot, must not make the saved state
    // larger than a restore accepts.
    auto xml = stateXml (*source);
    // Two paths of about 30000 characters. Without STATE_B, slot B has to be filled from slot A,
    // which could double the long path in the next save.
    xml->setAttribute ("presetAPath", "User/" + juce::String::repeatedString ("a", 30000));
    xml->setAttribute ("presetBPath", "User/" + juce::String::repeatedString ("b", 30000));
    xml->removeChildElement (xml->getChildByName ("STATE_B"), true);

    // The input itself has to be under the limit; otherwise the restore would be refused and the
    // test would prove nothing.
    ASSERT_LT (encode (*xml).getSize(), UntrustedXml::maxBytes);
    restore (*target, *xml);
    // The state names slot B as active, yet mix is slot A's 0.2, because B was filled from A.
    EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.2f);

    const auto saved = saveState (*target);
    auto other = makeProcessor();
    restore (*other, saved);

    EXPECT_FLOAT_EQ (plain (*other, "mix"), 0.2f);
    // Saving, restoring and saving again gives the same bytes. The long path is gone by then,
    // replaced by the factory default.
    EXPECT_EQ (saveState (*other), saved);
    EXPECT_EQ (other->getSlotPresetPath (0), "Factory/Default");
}

// The path is kept as the project gave it, even if it points elsewhere; the limit applies when it
// is turned into a file. The result must be either no file or one below the preset root.
// Backslashes, drive letters and the home sign are covered as well as plain parent steps.
TEST_F (StateHardeningTest, PresetPathsFromAProjectStayInsideThePresetRoot)
{
    for (auto* path : { "../../../../etc/passwd", "/etc/passwd", "~/.ssh/id_rsa", "C:\\Windows\\x", "User/..\\..\\x", "~" })
    {
        auto xml = stateXml (*source);
        xml->setAttribute ("presetAPath", path);
        restore (*target, *xml);

        EXPECT_EQ (target->getSlotPresetPath (0), path);

        const auto file = target->presetLibrary->resolvePresetFile (target->getSlotPresetPath (0));
        EXPECT_TRUE (file == juce::File() || file.isAChildOf (target->presetLibrary->rootDir)) << path;
    }
}
}

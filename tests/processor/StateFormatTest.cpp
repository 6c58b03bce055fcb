/*
 * Checks the saved project state by writing it from one processor, often editing it as XML, and
 * restoring it into a second one. The root element carries the active slot, locks, bypass, preset
 * paths and dirty masks as attributes; its children hold both slot snapshots and both baselines as
 * base64 text, plus the developer tuning. Tests that need to tell the slots apart call
 * makeDistinctSlots before saving. Damaged, missing or unknown parts are then put into the XML,
 * and the target's members show what the restore accepted, replaced or recomputed.
 */
#include "processor/BaselineBlob.h"
#include "processor/SlotTree.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
class StateFormatTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // Has to be on disk before the processors are made, because construction loads
        // Factory/Default.
        writeFile (presetFile ("Factory/Default"), presetText ({ { "mix", "0.5" } }));
        source = makeProcessor();
        target = makeProcessor();
    }

    /** Slot A: mix 0.2, edited (dirty); slot B active: mix 0.7, from "User/B". */
    void makeDistinctSlots()
    {
        setPlain (*source, "mix", 0.2f);
        // Brings the mask of A up to date while A is still active. After the switch only B is
        // tracked.
        source->handleAsyncUpdate();
        source->selectSlotB();
        setPlain (*source, "mix", 0.7f);
        // The path and a baseline of 0.25 throughout differ from those of A, so a restore that
        // mixes up the slots is noticed.
        source->setSlotPresetInfo (1, "User/B", 0, true, std::vector<float> (numSlotParameters, 0.25f));
        source->handleAsyncUpdate();
        // The bypass lies outside both slots and is saved once, as globalBypassOn.
        setPlain (*source, "bypassOn", 1.0f);
    }

    juce::MemoryBlock snapshotWithMix (const char* mix)
    {
        auto xml = juce::parseXML (presetText ({ { "mix", mix } }));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    // State is taken from source and restored into target, so nothing can appear correct merely
    // because it was never cleared.
    std::unique_ptr<VortaneAudioProcessor> source, target;
};

TEST_F (StateFormatTest, WritesTheDocumentedDocument)
{
    makeDistinctSlots();
    const auto xml = stateXml (*source);

    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VortaneState");

    const juce::StringArray attributes { "isStateA", "controlsLocked", "uiShortcutsEnabled", "globalBypassOn", "presetAPath",
                                         "presetBPath", "dirtyMaskA64", "dirtyMaskB64", "pluginVersion" };
    ASSERT_EQ (xml->getNumAttributes(), attributes.size());

    // Compares by position, so the order of the attributes is part of the format as well as their
    // names.
    for (int i = 0; i < attributes.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), attributes[i]);

    EXPECT_EQ (xml->getStringAttribute ("isStateA"), "0");
    EXPECT_EQ (xml->getStringAttribute ("globalBypassOn"), "1");
    EXPECT_EQ (xml->getStringAttribute ("presetBPath"), "User/B");
    // Masks are written as decimal text. Only mix was edited in A, so this is bit 29, or
    // 536870912.
    EXPECT_EQ (xml->getStringAttribute ("dirtyMaskA64"), juce::String (uint64_t (1) << 29));
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "1.5.4");

    const juce::StringArray children { "STATE_A", "STATE_B", "BASELINE_A", "BASELINE_B", "DEV_STATE" };
    ASSERT_EQ (xml->getNumChildElements(), children.size());

    for (int i = 0; i < children.size(); ++i)
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), children[i]);

    EXPECT_EQ (xml->getChildByName ("DEV_STATE")->getStringAttribute ("ratio"), "6.0");

    juce::MemoryBlock baseline;
    // The element holds the baseline blob as base64 text, and decoding it must give exactly the
    // bytes createBaselineBlob returns.
    ASSERT_TRUE (baseline.fromBase64Encoding (xml->getChildByName ("BASELINE_A")->getAllSubText()));
    EXPECT_EQ (baseline, source->createBaselineBlob (0));
}

TEST_F (StateFormatTest, RoundTripReproducesTheWholeState)
{
    makeDistinctSlots();
    // These settings belong to neither slot. They travel as root attributes and in DEV_STATE, so
    // comparing slots alone would not reveal their loss.
    source->presetLibrary->controlsLocked = false;
    source->uiShortcutsEnabled = 0;
    source->devTuning.attackMs = 12.5f;
    source->devTuning.silkMode = 1;
    source->devTuning.silkContain = true;

    const auto blob = saveState (*source);
    restore (*target, blob);

    EXPECT_EQ (target->activeSlot.load(), 1);
    EXPECT_EQ (snapshotOf (*target, 0), snapshotOf (*source, 0));
    EXPECT_EQ (snapshotOf (*target, 1), snapshotOf (*source, 1));
    EXPECT_EQ (allValues (*target), allValues (*source));

    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ (target->getSlotPresetPath (s), source->getSlotPresetPath (s));
        EXPECT_EQ (target->dirtyMask[(size_t) s].load(), source->dirtyMask[(size_t) s].load());

        std::vector<float> a, b;
        source->getSlotBaseline (s, a);
        target->getSlotBaseline (s, b);
        // Compared exactly, without a tolerance: the blob has to preserve the floats bit for bit.
        EXPECT_EQ (a, b);
    }

    EXPECT_FALSE (target->presetLibrary->controlsLocked.load());
    EXPECT_EQ (target->uiShortcutsEnabled.load(), 0);
    EXPECT_TRUE (target->devTuning == source->devTuning);
    // Saving the restored state must give the same bytes. This also catches rounding or reordering
    // that the comparisons above would not see.
    EXPECT_EQ (saveState (*target), blob);
}

TEST_F (StateFormatTest, OneUnusableSlotBecomesACopyOfTheOther)
{
    makeDistinctSlots();
    auto xml = stateXml (*source);
    // B was the active slot when saved. With its snapshot gone, the restore has to fall back to A,
    // which also becomes the active slot.
    xml->removeChildElement (xml->getChildByName ("STATE_B"), true);

    restore (*target, *xml);

    EXPECT_EQ (target->activeSlot.load(), 0);
    EXPECT_EQ (snapshotOf (*target, 1), snapshotOf (*target, 0));
    EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.2f);
    // The copy includes the path and the mask, so both slots describe the same preset and the same
    // edits.
    EXPECT_EQ (target->getSlotPresetPath (1), target->getSlotPresetPath (0));
    EXPECT_EQ (target->dirtyMask[1].load(), target->dirtyMask[0].load());

    // A snapshot that is no parameter document, or one that contradicts itself, makes its
    // slot unusable as a whole.
    for (const auto* bad : { "<VortaneState/>", "<VortaneParams><PARAM id=\"mix\" value=\"0.9\"/><PARAM id=\"mix\" value=\"0.1\"/></VortaneParams>" })
    {
        // Each round begins from a fresh save, because the previous one has damaged the document.
        xml = stateXml (*source);
        juce::MemoryBlock badSnapshot;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (bad), badSnapshot);
        // The old text must go first: adding text appends a further element, and the reader would
        // see both joined together.
        xml->getChildByName ("STATE_A")->deleteAllChildElements();
        xml->getChildByName ("STATE_A")->addTextElement (badSnapshot.toBase64Encoding());

        restore (*target, *xml);
        EXPECT_EQ (snapshotOf (*target, 0), snapshotOf (*target, 1)) << bad;
        // This time A is the damaged slot, so both end up with the 0.7 of B.
        EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.7f) << bad;
    }
}

TEST_F (StateFormatTest, AStateOfALaterVersionRestoresWhatThisVersionKnows)
{
    // As a later version writes it: in each slot a parameter this one lacks (with attributes
    // and a child of its own), extra attributes and children on known parameters and on the
    // root, and elements of its own beside the slots.
    makeDistinctSlots();
    auto xml = stateXml (*source);
    // A higher version number must not make the restore refuse the state.
    xml->setAttribute ("pluginVersion", "2.0.0");
    xml->setAttribute ("theme", "dark");
    xml->createNewChildElement ("MIDI_MAP")->setAttribute ("cc1", "mix");

    for (const auto* tag : { "STATE_A", "STATE_B" })
    {
        auto* slot = xml->getChildByName (tag);
        juce::MemoryBlock snapshot;
        // A slot is nested in three layers: base64 text, JUCE's binary wrapper, and the parameter
        // document inside it. They are opened here and closed again in reverse order below.
        ASSERT_TRUE (snapshot.fromBase64Encoding (slot->getAllSubText()));
        auto document = juce::AudioProcessor::getXmlFromBinary (snapshot.getData(), (int) snapshot.getSize());
        ASSERT_NE (document, nullptr);

        document->setAttribute ("layout", "wide");
        auto* shimmer = document->createNewChildElement ("PARAM");
        shimmer->setAttribute ("id", "shimmerOne");
        // Different values in A and B show later that the unknown parameter stayed in its own
        // slot.
        shimmer->setAttribute ("value", juce::String (tag) == "STATE_A" ? "0.25" : "0.75");
        shimmer->setAttribute ("curve", "log");
        shimmer->createNewChildElement ("MOD")->setAttribute ("source", "lfo3");
        document->getChildByAttribute ("id", "level")->setAttribute ("unit", "dB");
        document->getChildByAttribute ("id", "level")->createNewChildElement ("AUTOMATION");

        slot->deleteAllChildElements();
        slot->addTextElement (encode (*document).toBase64Encoding());
    }

    restore (*target, *xml);

    EXPECT_EQ (target->activeSlot.load(), 1);
    EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.7f);
    // Going to A and back stores both slots from the live values. The unknown parameter has to
    // survive that as well, not just a restore followed directly by a save.
    target->selectSlotA();
    EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.2f);
    target->selectSlotB();
    EXPECT_EQ (target->getSlotPresetPath (1), "User/B");

    // Saved again here, the later version finds its own parameter in both slots.
    const auto saved = stateXml (*target);

    // The value, the extra attribute and the child element are checked separately, since keeping
    // only the id and value would still lose data of the later version.
    for (const auto& [tag, value] : { std::pair { "STATE_A", "0.25" }, std::pair { "STATE_B", "0.75" } })
    {
        juce::MemoryBlock snapshot;
        ASSERT_TRUE (snapshot.fromBase64Encoding (saved->getChildByName (tag)->getAllSubText()));
        const auto document = juce::AudioProcessor::getXmlFromBinary (snapshot.getData(), (int) snapshot.getSize());
        ASSERT_NE (document, nullptr);

        const auto* shimmer = document->getChildByAttribute ("id", "shimmerOne");
        ASSERT_NE (shimmer, nullptr) << tag;
        EXPECT_EQ (shimmer->getStringAttribute ("value"), value) << tag;
        EXPECT_EQ (shimmer->getStringAttribute ("curve"), "log") << tag;
        EXPECT_NE (shimmer->getChildByName ("MOD"), nullptr) << tag;
    }
}

TEST_F (StateFormatTest, RootTagIgnoresLetterCase)
{
    makeDistinctSlots();
    auto xml = stateXml (*source);
    // Letter case does not matter for the root of the whole state, while the root of a slot
    // snapshot has to match exactly.
    xml->setTagName ("VORTANESTATE");

    restore (*target, *xml);
    EXPECT_EQ (target->activeSlot.load(), 1);
    EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.7f);
}

TEST_F (StateFormatTest, BareParameterDocumentsRestoreBothSlots)
{
    // A null bypass means that the document has no bypassOn parameter.
    struct Case { const char* bypass; float expectedBypass; };

    // The bypass is rounded to on or off: 0.4 gives 0, and a missing entry also gives 0.
    for (const auto& c : { Case { "1", 1.0f }, Case { "0.4", 0.0f }, Case { nullptr, 0.0f } })
    {
        target->presetLibrary->controlsLocked = false;
        // Starts from the opposite of the expected value, so a restore that leaves the bypass
        // alone fails. This is unlike a slot snapshot, whose bypass is ignored.
        setPlain (*target, "bypassOn", c.expectedBypass > 0.5f ? 0.0f : 1.0f);

        auto text = c.bypass != nullptr ? presetText ({ { "mix", "0.3" }, { "bypassOn", c.bypass } })
                                        : presetText ({ { "mix", "0.3" } });
        restore (*target, *juce::parseXML (text));

        EXPECT_FLOAT_EQ (plain (*target, "bypassOn"), c.expectedBypass);
        EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.3f);
        EXPECT_FLOAT_EQ (plain (*target, "level"), defaultPlain (*target, "level"));
        // Such a document has no controlsLocked attribute, and the lock cleared above must come
        // back on.
        EXPECT_TRUE (target->presetLibrary->controlsLocked.load());
        EXPECT_EQ (target->activeSlot.load(), 0);
        // The single document fills both slots, and A becomes active with a clean mask.
        EXPECT_EQ (snapshotOf (*target, 0), snapshotOf (*target, 1));
        EXPECT_EQ (target->getSlotPresetPath (1), "Factory/Default");
        EXPECT_EQ (target->dirtyMask[0].load(), 0u);
    }
}

TEST_F (StateFormatTest, DirtyMaskAttributesAndTheirLegacyForms)
{
    // The attribute to write, its text, and the mask slot A must have after the restore.
    struct Case { const char* name; const char* value; uint64_t expected; };

    // dirtyMaskA64 is read as an unsigned 64-bit number: spaces are trimmed, text that is no
    // number gives 0, and too large a number saturates before being cut to the 38 slot parameters.
    // dirtyMaskA is read as a signed 32-bit number whose bits are taken as unsigned, so -1 becomes
    // 4294967295 and an overflow stops at 2147483647.
    const Case cases[] {
        { "dirtyMaskA64", "18446744073709551615", (uint64_t (1) << 38) - 1 },
        { "dirtyMaskA64", " 5 ", 5 },
        { "dirtyMaskA64", "abc", 0 },
        { "dirtyMaskA64", "99999999999999999999999", (uint64_t (1) << 38) - 1 },
        { "dirtyMaskA", "-1", 4294967295u },
        { "dirtyMaskA", "12", 12 },
        { "dirtyMaskA", "99999999999999", 2147483647u },
        { "dirtyMaskA", "x", 0 }
    };

    for (const auto& c : cases)
    {
        auto xml = stateXml (*source);
        // Removed in each round, so that the dirtyMaskA cases are read without the 64-bit form
        // beside them.
        xml->removeAttribute ("dirtyMaskA64");
        // Makes B active. The mask of an inactive slot is not tracked, so A keeps exactly what was
        // read.
        xml->setAttribute ("isStateA", 0);
        xml->setAttribute (c.name, c.value);

        restore (*target, *xml);
        EXPECT_EQ (target->dirtyMask[0].load(), c.expected) << c.name << "=" << c.value;
    }
}

TEST_F (StateFormatTest, DamagedOrMissingBaselineIsComputedAndTheMaskRecomputed)
{
    setPlain (*source, "mix", 0.9f);
    source->handleAsyncUpdate();
    // Confirms that the saved mask really has bit 29 set; otherwise a result of 0 below would
    // prove nothing.
    ASSERT_EQ (source->dirtyMask[0].load(), uint64_t (1) << 29);

    for (const juce::String damage : { "remove", "garbage", "nan-legacy", "no-mask" })
    {
        auto xml = stateXml (*source);
        auto* baseline = xml->getChildByName ("BASELINE_A");

        // A mask is trusted only together with an intact baseline blob.
        xml->setAttribute ("dirtyMaskA64", "7");

        if (damage == "remove")
        {
            xml->removeChildElement (baseline, true);
        }
        else if (damage == "garbage")
        {
            baseline->deleteAllChildElements();
            // Six bytes are too few for a baseline of numSlotParameters floats, so the blob is
            // rejected.
            baseline->addTextElement (juce::MemoryBlock ("LBVTxx", 6).toBase64Encoding());
        }
        else if (damage == "nan-legacy")
        {
            // A bare array of floats without a header. One NaN among the values is enough to
            // discard the whole baseline.
            std::array<float, numSlotParameters> legacy {};
            legacy[3] = std::numeric_limits<float>::quiet_NaN();
            baseline->deleteAllChildElements();
            baseline->addTextElement (juce::MemoryBlock (legacy.data(), sizeof (legacy)).toBase64Encoding());
        }
        else
        {
            // Here the blob stays intact and only the mask is missing, so the edit of mix can
            // still be found by comparison.
            xml->removeAttribute ("dirtyMaskA64");
        }

        restore (*target, *xml);

        // A computed baseline equals the restored values, so the recomputed mask is clean;
        // with the intact blob the mask is recomputed against the saved baseline.
        EXPECT_EQ (target->dirtyMask[0].load(), damage == "no-mask" ? (uint64_t (1) << 29) : uint64_t (0)) << damage;
        EXPECT_FLOAT_EQ (plain (*target, "mix"), 0.9f) << damage;
    }
}

TEST_F (StateFormatTest, DeveloperTuningIsClampedOnRead)
{
    auto xml = stateXml (*source);
    auto* dev = xml->getChildByName ("DEV_STATE");
    // Out-of-range input is brought to a usable value: 0.01 rises to 0.05, nan becomes 1, 1e999
    // overflows and stops at 30, and mode 2 drops to 1. For the flag any nonzero number counts as
    // true, hence -3.
    dev->setAttribute ("attackMs", "0.01");
    dev->setAttribute ("ratio", "nan");
    dev->setAttribute ("kneeDb", "1e999");
    dev->setAttribute ("silkMode", "2");
    dev->setAttribute ("silkContain", "-3");
    // A missing attribute keeps what the target already has, so 77 must still be there after the
    // restore.
    dev->removeAttribute ("tamerSpeed");
    target->devTuning.tamerSpeed = 77.0f;

    restore (*target, *xml);

    EXPECT_FLOAT_EQ (target->devTuning.attackMs, 0.05f);
    EXPECT_FLOAT_EQ (target->devTuning.ratio, 1.0f);
    EXPECT_FLOAT_EQ (target->devTuning.kneeDb, 30.0f);
    EXPECT_EQ (target->devTuning.silkMode, 1);
    EXPECT_TRUE (target->devTuning.silkContain);
    EXPECT_FLOAT_EQ (target->devTuning.tamerSpeed, 77.0f);
}

TEST_F (StateFormatTest, ShortcutPreferenceOutranksTheProject)
{
    auto xml = stateXml (*source);
    xml->setAttribute ("uiShortcutsEnabled", 0);

    // The bit with value 2 marks a preference that outranks the project, so the saved 0 is ignored
    // and 3 stays. Below, the value is 1 without that bit, and the project's 0 replaces it.
    target->uiShortcutsEnabled = 1 | 2;
    restore (*target, *xml);
    EXPECT_EQ (target->uiShortcutsEnabled.load(), 3);

    target->uiShortcutsEnabled = 1;
    restore (*target, *xml);
    EXPECT_EQ (target->uiShortcutsEnabled.load(), 0);
}

TEST_F (StateFormatTest, RestoreSignalsAndPrimesTheSlots)
{
    const auto blob = saveState (*source);
    const auto before = target->changeCounter.load();
    // Construction had already primed the target, so the flag is reset to show that the restore
    // sets it by itself.
    target->slotsPrimed = false;

    restore (*target, blob);

    EXPECT_GT (target->changeCounter.load(), before);
    EXPECT_TRUE (target->slotsPrimed);
}
}

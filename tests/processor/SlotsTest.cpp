/*
 * Checks how the processor keeps two parameter sets, slot A (index 0) and slot B (index 1), each
 * with a snapshot, a preset path, a baseline and a dirty mask. A test arranges the preset files
 * first and builds the processor afterwards, because construction already loads Factory/Default
 * and primes the slots. It then edits live parameters, switches or copies slots, and reads the
 * processor's members directly. Live values belong to the active slot and reach its snapshot when
 * the slot is left. Calling handleAsyncUpdate by hand plays the tick that corrects the active mask
 * and clears the pending flags.
 */
#include "processor/DisplayPrecision.h"
#include "processor/SlotTree.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
class SlotsTest : public ProcessorTest
{
protected:
    /** A plain file where the Factory folder belongs: no factory preset can exist. */
    void blockFactoryFolder()
    {
        // A regular file under this name keeps a directory from being created there, so this must
        // run before makeProcessor.
        writeFile (root.folder.getChildFile ("Factory"), "not a folder");
    }

    // Lifts the block in the middle of a test. The plain file has to go first, since nothing can
    // be created beneath it.
    void unblockFactoryFolder()
    {
        root.folder.getChildFile ("Factory").deleteFile();
        writeFile (presetFile ("Factory/Default"), presetText ({ { "mix", "0.5" } }));
    }

    static int32_t counter (VortaneAudioProcessor& p) { return p.changeCounter.load(); }

    // Wraps XML text in JUCE's binary form, which snapshots use. The text must be well formed:
    // parseXML returns null otherwise, and the result is dereferenced here.
    static juce::MemoryBlock snapshotFromText (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        return block;
    }
};

TEST_F (SlotsTest, ConstructionWithTheDefaultPresetPrimesBothSlots)
{
    auto p = makeProcessor();
    ASSERT_TRUE (presetFile ("Factory/Default").existsAsFile());

    const auto constructed = allValues (*p);
    // Loading the same preset once more must change no value, which shows that construction had
    // already applied it.
    ASSERT_TRUE (p->presetLibrary->loadPresetFile (presetFile ("Factory/Default")));
    EXPECT_EQ (allValues (*p), constructed);
    EXPECT_EQ (p->activeSlot.load(), 0);
    EXPECT_TRUE (p->slotsPrimed);
    EXPECT_FALSE (snapshotOf (*p, 0).isEmpty());
    EXPECT_EQ (snapshotOf (*p, 0), snapshotOf (*p, 1));

    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ (p->getSlotPresetPath (s), "Factory/Default");
        EXPECT_EQ (p->dirtyMask[(size_t) s].load(), 0u);
        EXPECT_TRUE (p->baselineValid[(size_t) s].load());
    }

    std::vector<float> a, b;
    p->getSlotBaseline (0, a);
    p->getSlotBaseline (1, b);
    EXPECT_EQ (a, b);
    // Index 29 is the place of mix in the slot parameter order. Baselines hold normalised values
    // rounded to the display step, so the raw parameter value has to be rounded before comparing.
    EXPECT_EQ (a[29], DisplayPrecision::quantiseToDisplayStep (p->parameters, "mix", p->parameters.getParameter ("mix")->getValue()));
}

TEST_F (SlotsTest, ConstructionWithoutTheDefaultPresetKeepsDefaultsAndEmptySnapshots)
{
    blockFactoryFolder();
    auto p = makeProcessor();

    for (const auto& [id, value] : allValues (*p))
        EXPECT_FLOAT_EQ (value, defaultPlain (*p, id)) << id;

    EXPECT_TRUE (snapshotOf (*p, 0).isEmpty());
    EXPECT_TRUE (snapshotOf (*p, 1).isEmpty());
    EXPECT_FALSE (p->slotsPrimed);
    // The baselines are valid even though no snapshot exists yet; the two are independent.
    EXPECT_TRUE (p->baselineValid[0].load() && p->baselineValid[1].load());

    // Priming fills only the inactive slot. The stored snapshot of A stays empty while A is active
    // and its values are live.
    p->primeSlotsOnPrepare();
    EXPECT_TRUE (p->slotsPrimed);
    EXPECT_TRUE (snapshotOf (*p, 0).isEmpty());
    EXPECT_TRUE (p->isValidSlotState (snapshotOf (*p, 1)));
}

TEST_F (SlotsTest, SwitchingSlotsSwapsValuesAndKeepsTheBypass)
{
    auto p = makeProcessor();
    setPlain (*p, "mix", 0.5f);
    ASSERT_TRUE (p->copyActiveSlotToOther());

    const auto before = counter (*p);
    // Selecting the slot that is already active does nothing, so no change is signalled either.
    p->selectSlotA();
    EXPECT_EQ (counter (*p), before);

    setPlain (*p, "mix", 0.8f);
    setPlain (*p, "bypassOn", 1.0f);
    // B still holds the copied mix of 0.5. The bypass is not part of a slot, so the 1 set while A
    // was active must survive the switch.
    p->selectSlotB();

    EXPECT_EQ (p->activeSlot.load(), 1);
    EXPECT_FLOAT_EQ (plain (*p, "mix"), 0.5f);
    EXPECT_FLOAT_EQ (plain (*p, "bypassOn"), 1.0f);
    EXPECT_GT (counter (*p), before);

    setPlain (*p, "mix", 0.3f);
    setPlain (*p, "bypassOn", 0.0f);
    // Leaving B stores its 0.3, and A comes back with the 0.8 it had when it was left.
    p->selectSlotA();

    EXPECT_EQ (p->activeSlot.load(), 0);
    EXPECT_FLOAT_EQ (plain (*p, "mix"), 0.8f);
    EXPECT_FLOAT_EQ (plain (*p, "bypassOn"), 0.0f);

    p->selectSlotB();
    EXPECT_FLOAT_EQ (plain (*p, "mix"), 0.3f);
}

TEST_F (SlotsTest, SwitchToAnUnusableSnapshotFailsAndKeepsTheSlot)
{
    blockFactoryFolder();
    auto p = makeProcessor();
    setPlain (*p, "mix", 0.7f);

    // Without a factory preset the snapshot of B is still empty, so the switch is refused before
    // any live value changes.
    p->selectSlotB();

    EXPECT_EQ (p->activeSlot.load(), 0);
    EXPECT_FLOAT_EQ (plain (*p, "mix"), 0.7f);
}

TEST_F (SlotsTest, SnapshotsAreValidatedAndCompletedWithDefaults)
{
    auto p = makeProcessor();

    EXPECT_FALSE (p->isValidSlotState ({}));
    // The root tag of a snapshot is matched with its letter case, while a correctly named root
    // without children is valid, since missing parameters can be completed.
    EXPECT_FALSE (p->isValidSlotState (snapshotFromText ("<vortaneparams/>")));
    EXPECT_FALSE (p->isValidSlotState (juce::MemoryBlock ("garbage", 7)));
    EXPECT_TRUE (p->isValidSlotState (snapshotFromText ("<VortaneParams/>")));

    setPlain (*p, "level", 5.0f);
    setPlain (*p, "bypassOn", 1.0f);

    // Covers four outcomes at once: mix is taken as given, the absent level goes to its default 0
    // instead of keeping 5, 1e300 is limited to 500, and the bypass in the snapshot is ignored.
    ASSERT_TRUE (p->applySlotState (snapshotFromText (
        "<VortaneParams><PARAM id='mix' value='0.4'/><PARAM id='bypassOn' value='0'/><PARAM id='spaceTwo' value='1e300'/></VortaneParams>")));

    EXPECT_FLOAT_EQ (plain (*p, "mix"), 0.4f);
    EXPECT_FLOAT_EQ (plain (*p, "level"), 0.0f);
    EXPECT_FLOAT_EQ (plain (*p, "spaceTwo"), 500.0f);
    EXPECT_FLOAT_EQ (plain (*p, "bypassOn"), 1.0f);
}

TEST_F (SlotsTest, CopyAndPasteOperations)
{
    auto p = makeProcessor();
    const auto b = snapshotOf (*p, 1);

    // Copying a slot onto itself reports success and leaves it as it is.
    EXPECT_TRUE (p->copySlot (1, 1));
    EXPECT_EQ (snapshotOf (*p, 1), b);

    setPlain (*p, "mix", 0.9f);
    p->slotPresetPath[0] = "User/Mine";
    // The tick recomputes the mask of the active slot, so the edit of mix is certain to be
    // recorded before the copy.
    p->handleAsyncUpdate();
    ASSERT_NE (p->dirtyMask[0].load(), 0u);

    // A copy carries the preset path and the dirty mask along with the values, and does not change
    // which slot is active.
    ASSERT_TRUE (p->copyActiveSlotToOther());
    EXPECT_EQ (p->activeSlot.load(), 0);
    EXPECT_EQ (p->getSlotPresetPath (1), "User/Mine");
    EXPECT_EQ (p->dirtyMask[1].load(), p->dirtyMask[0].load());

    juce::MemoryBlock copied;
    ASSERT_TRUE (p->getSlotState (1, copied));
    p->selectSlotB();
    EXPECT_FLOAT_EQ (plain (*p, "mix"), 0.9f);

    // getSlotState of the active slot reflects the live values.
    setPlain (*p, "mix", 0.1f);
    juce::MemoryBlock live;
    ASSERT_TRUE (p->getSlotState (1, live));
    ASSERT_TRUE (p->setSlotState (0, live));
    p->selectSlotA();
    EXPECT_FLOAT_EQ (plain (*p, "mix"), 0.1f);

    EXPECT_FALSE (p->setSlotState (1, juce::MemoryBlock ("junk", 4)));
}

TEST_F (SlotsTest, FailedCopyChangesNothingInTheTarget)
{
    auto p = makeProcessor();
    p->slotPresetPath[0] = "User/Kept";
    // Bits 0 and 2 act as a marker: a mask recomputed with mix at 0.3 would hold bit 29 instead.
    p->dirtyMask[0] = 5;
    setPlain (*p, "mix", 0.3f);
    const auto snapshot = snapshotOf (*p, 0);
    const auto values = allValues (*p);

    // Slot B holds a readable snapshot of 490 foreign children and none of the parameters.
    // Completed with the 39 parameters it no longer fits the reader's limit on tags, so
    // storing it into the active slot A succeeds and applying it to the live values fails.
    juce::XmlElement crowded (parameterTreeType);

    for (int i = 0; i < 490; ++i)
        crowded.createNewChildElement ("PARAM")->setAttribute ("id", "foreign" + juce::String (i));

    ASSERT_TRUE (p->isValidSlotState (encode (crowded)));

    {
        // slotSnapshot is guarded by slotLock, so even a direct write has to hold it.
        const juce::SpinLock::ScopedLockType lock (p->slotLock);
        p->slotSnapshot[1] = encode (crowded);
    }

    // The failure comes after the snapshot of A was replaced, so the copy has to roll back.
    // Snapshot, path, mask and live values must all be the earlier ones.
    EXPECT_FALSE (p->copySlot (1, 0));

    EXPECT_EQ (snapshotOf (*p, 0), snapshot);
    EXPECT_EQ (p->getSlotPresetPath (0), "User/Kept");
    EXPECT_EQ (p->dirtyMask[0].load(), 5u);
    EXPECT_EQ (allValues (*p), values);
}

TEST_F (SlotsTest, SetSlotPresetInfoNormalisesItsInputs)
{
    auto p = makeProcessor();

    // A blank path becomes Factory/Default, a mask without a valid baseline becomes 0 whatever was
    // passed, and the ten values are extended to the full parameter count.
    p->setSlotPresetInfo (1, "   ", 5, false, std::vector<float> (10, 0.5f));
    EXPECT_EQ (p->getSlotPresetPath (1), "Factory/Default");
    EXPECT_EQ (p->dirtyMask[1].load(), 0u);
    EXPECT_FALSE (p->baselineValid[1].load());

    std::vector<float> baseline;
    p->getSlotBaseline (1, baseline);
    ASSERT_EQ (baseline.size(), (size_t) numSlotParameters);
    EXPECT_EQ (baseline[3], DisplayPrecision::quantiseToDisplayStep (p->parameters, slotParameterIds[3], 0.5f));

    // The entries added from index 10 on are zeros, rounded to the display step like the supplied
    // ones.
    for (size_t i = 10; i < baseline.size(); ++i)
        EXPECT_EQ (baseline[i], DisplayPrecision::quantiseToDisplayStep (p->parameters, slotParameterIds[i], 0.0f)) << i;

    // The path is trimmed, and of the 64 set bits only those that stand for a slot parameter
    // remain.
    p->setSlotPresetInfo (1, " User/X ", ~uint64_t (0), true, baseline);
    EXPECT_EQ (p->getSlotPresetPath (1), "User/X");
    EXPECT_EQ (p->dirtyMask[1].load(), (uint64_t (1) << numSlotParameters) - 1);
}

TEST_F (SlotsTest, SwitchToASlotWithoutBaselineTakesAPathAndACleanMask)
{
    blockFactoryFolder();
    // With the Factory folder blocked, this is the preset left to fall back on.
    writeFile (presetFile ("!First/Alpha"), presetText ({}));
    auto p = makeProcessor();
    // Priming gives B a valid snapshot; without it the switch below would be refused.
    p->primeSlotsOnPrepare();

    p->slotPresetPath[1] = {};
    p->baselineValid[1] = false;
    // The switch has to supply what is missing. A baseline taken from the values just applied
    // equals them, which is why the mask is 0.
    p->selectSlotB();

    EXPECT_EQ (p->activeSlot.load(), 1);
    EXPECT_EQ (p->getSlotPresetPath (1), "!First/Alpha");
    EXPECT_TRUE (p->baselineValid[1].load());
    EXPECT_EQ (p->dirtyMask[1].load(), 0u);

    unblockFactoryFolder();
    p->slotPresetPath[0] = {};
    p->baselineValid[0] = false;
    // Once Factory/Default exists it is preferred, although !First/Alpha is still there.
    p->selectSlotA();
    EXPECT_EQ (p->getSlotPresetPath (0), "Factory/Default");
}

TEST_F (SlotsTest, DirtyBitsFollowDisplayPrecision)
{
    auto p = makeProcessor();
    useFakeClock (*p);

    const auto start = counter (*p);
    // 0.04 still displays like the baseline, so neither the mask nor the counter moves; 0.05
    // reaches the next display step and sets bit 30.
    setPlain (*p, "depth", 0.04f);
    EXPECT_EQ (p->dirtyMask[0].load(), 0u);
    EXPECT_EQ (counter (*p), start);

    setPlain (*p, "depth", 0.05f);
    EXPECT_EQ (p->dirtyMask[0].load(), uint64_t (1) << 30);
    EXPECT_EQ (counter (*p), start + 1);

    // The counter follows the change between clean and dirty, not single bits: a second dirty
    // parameter leaves it at start + 1, and returning both to their baseline makes it start + 2.
    setPlain (*p, "mix", 0.5f);
    EXPECT_EQ (p->dirtyMask[0].load(), (uint64_t (1) << 30) | (uint64_t (1) << 29));
    EXPECT_EQ (counter (*p), start + 1);

    setPlain (*p, "mix", 1.0f);
    setPlain (*p, "depth", 0.0f);
    EXPECT_EQ (p->dirtyMask[0].load(), 0u);
    EXPECT_EQ (counter (*p), start + 2);
    EXPECT_TRUE (p->recomputeRequested.load());

    // The inactive slot is not tracked.
    EXPECT_EQ (p->dirtyMask[1].load(), 0u);
}

TEST_F (SlotsTest, PausedTrackingIsCorrectedByTheNextTick)
{
    auto p = makeProcessor();
    useFakeClock (*p);

    p->raiseDirtySuppressDeadline (250);
    // 100 ms into a pause of 250 ms an edit leaves the mask alone and only requests a recompute,
    // which the tick performs even though the pause still runs.
    fakeNow += 100;
    setPlain (*p, "mix", 0.5f);
    EXPECT_EQ (p->dirtyMask[0].load(), 0u);
    EXPECT_TRUE (p->recomputeRequested.load());

    p->handleAsyncUpdate();
    EXPECT_EQ (p->dirtyMask[0].load(), uint64_t (1) << 29);
    EXPECT_FALSE (p->recomputeRequested.load());
    EXPECT_FALSE (p->changePending.load());

    // Now 300 ms have passed, so the edit back to the baseline clears the bit at once, without a
    // tick.
    fakeNow += 200;
    setPlain (*p, "mix", 1.0f);
    EXPECT_EQ (p->dirtyMask[0].load(), 0u);
}

TEST_F (SlotsTest, SuppressDeadlineIsOnlyRaisedAndSurvivesCounterWrap)
{
    auto p = makeProcessor();
    useFakeClock (*p);

    p->raiseDirtySuppressDeadline (250);
    p->raiseDirtySuppressDeadline (80);
    EXPECT_EQ (p->dirtySuppressUntilMs.load(), fakeNow.load() + 250);

    // The clock is 128 ms short of wrapping, so a deadline 250 ms ahead is stored as 122. A plain
    // comparison would take it for long past.
    fakeNow = 0xffffff80u;
    EXPECT_FALSE (p->isDirtyTrackingSuppressed());
    p->raiseDirtySuppressDeadline (250);
    EXPECT_TRUE (p->isDirtyTrackingSuppressed());

    fakeNow += 300;  // the counter and the deadline both wrapped
    EXPECT_FALSE (p->isDirtyTrackingSuppressed());

    // The reverse case: the deadline lies 96 ms before the wrap and the clock 5 ms after it, so it
    // passed 101 ms ago although its number is larger.
    p->dirtySuppressUntilMs = 0xffffffa0u;
    fakeNow = 5;
    EXPECT_FALSE (p->isDirtyTrackingSuppressed());
}

TEST_F (SlotsTest, RecomputeWithoutBaselineStoresZeroSilently)
{
    auto p = makeProcessor();
    setPlain (*p, "mix", 0.2f);
    p->baselineValid[0] = false;
    p->dirtyMask[0] = 7;

    const auto before = counter (*p);
    // Without a baseline there is nothing to compare with, so the stale 7 is dropped. Unlike a
    // real return to clean, this does not move the counter.
    p->recomputeDirtyMask (0);

    EXPECT_EQ (p->dirtyMask[0].load(), 0u);
    EXPECT_EQ (counter (*p), before);

    setPlain (*p, "mix", 0.3f);
    EXPECT_EQ (p->dirtyMask[0].load(), 0u);
}

TEST_F (SlotsTest, ChangeSignalsCoalesceIntoOnePendingBroadcast)
{
    auto p = makeProcessor();
    // Clears whatever construction left pending, so the flag seen below comes from the ten
    // signals.
    p->handleAsyncUpdate();

    const auto before = counter (*p);

    for (int i = 0; i < 10; ++i)
        p->signalStateChange();

    // Each signal is counted, but they share one flag, and a single run of the handler settles
    // them all.
    EXPECT_EQ (counter (*p), before + 10);
    EXPECT_TRUE (p->changePending.load());

    p->handleAsyncUpdate();
    EXPECT_FALSE (p->changePending.load());
}
}

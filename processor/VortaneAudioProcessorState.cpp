// The plug-in state blob: save and restore of both slots, their paths, baselines and
// masks, the global flags and the developer tuning values.

#include "processor/VortaneAudioProcessor.h"

#include <cstdlib>

#include "processor/BaselineBlob.h"
#include "processor/DisplayPrecision.h"
#include "processor/PresetLibrary.h"
#include "processor/SlotTree.h"
#include "processor/UntrustedXml.h"

namespace
{
    constexpr const char* stateTag = "VortaneState";
    // Has to match the constant of the same name in the slot code, which substitutes its own for a
    // blank path.
    constexpr const char* defaultPresetPath = "Factory/Default";
    constexpr uint64_t slotMaskBits = (uint64_t (1) << numSlotParameters) - 1;

    /** Longer than any path a preset file can have. Longer paths from a project stand for
        the default preset, so the state saved afterwards stays small enough to restore. */
    constexpr int maxPresetPathLength = 1024;

    // Holds one slot's restored data until both have been read, so setStateInformation can reject
    // the whole input before changing the processor. The flag valid means that a usable snapshot
    // exists; maskValid means that a mask was read together with the baseline it belongs to.
    struct SlotRecord
    {
        juce::MemoryBlock snapshot;
        juce::String path { defaultPresetPath };
        BaselineBlob::Values baseline {};
        uint64_t mask = 0;
        bool valid = false;
        bool maskValid = false;
    };

    // Looks at direct children only and returns the first match, or null. The element still
    // belongs to root.
    const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& root, const juce::String& tag)
    {
        for (auto* child : root.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;

        return nullptr;
    }

    /** "dirtyMaskX64": strtoull in base 10 on the trimmed text; no digits gives 0. */
    uint64_t parseMask64 (const juce::String& text)
    {
        return (uint64_t) std::strtoull (text.trim().toRawUTF8(), nullptr, 10);
    }

    /** "dirtyMaskX": a 32-bit integer (atoi, saturated instead of overflowing) taken as unsigned. */
    uint64_t parseMask32 (const juce::String& text)
    {
        const auto value = std::strtoll (text.toRawUTF8(), nullptr, 10);
        // Text such as "4294967295" is limited to 2147483647, while "-1" passes through. The casts
        // go by way of uint32_t so that -1 fills only the lower 32 bits; widening it directly
        // would set all 64.
        const auto clamped = juce::jlimit ((long long) std::numeric_limits<int32_t>::min(),
                                           (long long) std::numeric_limits<int32_t>::max(), value);
        return (uint64_t) (uint32_t) (int32_t) clamped;
    }

    float plainBypass (const juce::AudioProcessorValueTreeState& parameters)
    {
        if (auto* bypass = parameters.getParameter (bypassParameterId))
            return bypass->convertFrom0to1 (bypass->getValue());

        return 0.0f;
    }
}

//==============================================================================
juce::MemoryBlock VortaneAudioProcessor::createBaselineBlob (int slot)
{
    const std::scoped_lock lock (stateMutex);
    const auto s = (size_t) (slot > 0 ? 1 : 0);

    BaselineBlob::Values values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = slotBaseline[s][i].load();

    return BaselineBlob::write (values);
}

void VortaneAudioProcessor::applyDevState (const juce::XmlElement& root)
{
    const std::scoped_lock tuningLock (devTuningMutex);

    // A state without this element leaves the current tuning values as they are.
    if (auto* devState = findChildIgnoringCase (root, "DEV_STATE"))
        devTuning.readFrom (*devState);
}

// Writes both slots with their paths, masks and baselines into one XML element. The active slot is
// captured afresh first, since its stored snapshot may be older than the live parameters; the
// other is saved as stored.
void VortaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const std::scoped_lock lock (stateMutex);
    const auto active = (size_t) (activeSlot.load() > 0 ? 1 : 0);

    juce::XmlElement root (stateTag);
    root.setAttribute ("isStateA", active == 0 ? 1 : 0);
    root.setAttribute ("controlsLocked", presetLibrary->controlsLocked.load() ? 1 : 0);
    // Only the lowest bit is the user's setting. Bit 2 has a separate role in setStateInformation
    // and is not saved.
    root.setAttribute ("uiShortcutsEnabled", uiShortcutsEnabled.load() & 1);
    // Bypass is saved once for the whole plug-in, because applySlotState ignores whatever a slot
    // snapshot says about it.
    root.setAttribute ("globalBypassOn", plainBypass (parameters) > 0.5f ? 1 : 0);

    juce::MemoryBlock live;
    captureCurrentState (live);

    std::array<juce::MemoryBlock, 2> snapshots;

    {
        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        // The stored snapshot is refreshed and both are copied under the spin lock; the slower
        // Base64 encoding works on the copies after it is released.
        slotSnapshot[active] = live;
        snapshots = slotSnapshot;
    }

    root.createNewChildElement ("STATE_A")->addTextElement (snapshots[0].toBase64Encoding());
    root.createNewChildElement ("STATE_B")->addTextElement (snapshots[1].toBase64Encoding());

    root.setAttribute ("presetAPath", slotPresetPath[0]);
    root.setAttribute ("presetBPath", slotPresetPath[1]);
    // Written in decimal, the base in which parseMask64 reads it back.
    root.setAttribute ("dirtyMaskA64", juce::String (dirtyMask[0].load()));
    root.setAttribute ("dirtyMaskB64", juce::String (dirtyMask[1].load()));

    root.createNewChildElement ("BASELINE_A")->addTextElement (createBaselineBlob (0).toBase64Encoding());
    root.createNewChildElement ("BASELINE_B")->addTextElement (createBaselineBlob (1).toBase64Encoding());

    {
        // Taken while stateMutex is held, in the same order as when setStateInformation calls
        // applyDevState. Reversing the order in one place could deadlock the two.
        const std::scoped_lock tuningLock (devTuningMutex);
        devTuning.writeTo (*root.createNewChildElement ("DEV_STATE"));
    }

    root.setAttribute ("pluginVersion", versionString);

    copyXmlToBinary (root, destData);
}

// Accepts either the full state or a bare parameter tree, which then fills both slots. It works in
// two phases: each slot is first parsed into a record, and the processor's slots and flags are
// written only once at least one record is valid. Input that cannot be used returns early and
// leaves them as they were.
void VortaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const std::scoped_lock lock (stateMutex);

    if (sizeInBytes <= 0)
        return;

    const auto xml = UntrustedXml::parseBinary (data, (size_t) sizeInBytes);

    if (xml == nullptr)
        return;

    const auto isFullState = xml->getTagName().equalsIgnoreCase (stateTag);

    if (! isFullState && ! xml->getTagName().equalsIgnoreCase (parameterTreeType))
        return;

    std::array<SlotRecord, 2> records;
    auto bypassOn = false;

    for (size_t s = 0; s < records.size(); ++s)
    {
        auto& record = records[s];
        const juce::String letter (s == 0 ? "A" : "B");

        std::unique_ptr<juce::XmlElement> source;

        if (isFullState)
        {
            juce::MemoryBlock encoded;

            if (auto* child = findChildIgnoringCase (*xml, "STATE_" + letter))
                if (UntrustedXml::decodeBase64Block (child->getAllSubText(), encoded))
                    source = UntrustedXml::parseBinary (encoded.getData(), encoded.getSize());
        }
        else
        {
            source = std::make_unique<juce::XmlElement> (*xml);
        }

        if (source == nullptr)
            continue;

        // Runs before collectParamValues, so that the values it reads have already had non-finite
        // numbers replaced.
        replaceNonFiniteValues (*source, parameters);
        int count = 0;

        if (! collectParamValues (*source, parameters, {}, count, {}))
            continue;

        auto tree = paramTreeFromXml (*source);

        // A bare tree has no globalBypassOn attribute, so bypass is taken from its own entry,
        // before the merge and removeNonSlotState rework the tree. With a 0 to 1 range, a value of
        // 3 is limited to 1 and counts as on; an entry that does not parse leaves bypass off.
        if (! isFullState)
        {
            double requested = 0.0;

            for (const auto& child : tree)
            {
                if (child.getProperty ("id").toString() == bypassParameterId
                    && parseStrictFloat (child.getProperty ("value").toString(), requested))
                {
                    if (auto* bypass = parameters.getParameter (bypassParameterId))
                    {
                        const auto& range = bypass->getNormalisableRange();
                        const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, requested);
                        bypassOn = range.snapToLegalValue (clamped) > 0.5f;
                    }

                    break;
                }
            }
        }

        if (! mergeLoadedParams (tree, parameters, { bypassParameterId }))
            continue;

        removeNonSlotState (tree);
        record.snapshot = encodeSnapshot (tree);

        if (record.snapshot.isEmpty())
            continue;

        record.valid = true;

        // The loaded values themselves become the provisional baseline, so a slot without a saved
        // baseline starts out clean. The tree holds plain values, hence the conversion to the
        // normalised scale that baselines use.
        for (size_t i = 0; i < slotParameterIds.size(); ++i)
        {
            const auto* id = slotParameterIds[i];

            for (const auto& child : tree)
            {
                if (child.getProperty ("id").toString() == id)
                {
                    if (auto* parameter = parameters.getParameter (id))
                        record.baseline[i] = DisplayPrecision::quantiseToDisplayStep (
                            parameters, id, parameter->convertTo0to1 ((float) (double) child.getProperty ("value")));

                    break;
                }
            }
        }

        if (! isFullState)
            continue;

        record.path = xml->getStringAttribute ("preset" + letter + "Path", defaultPresetPath);

        if (record.path.length() > maxPresetPathLength)
            record.path = defaultPresetPath;

        auto baselineFromBlob = false;

        if (auto* child = findChildIgnoringCase (*xml, "BASELINE_" + letter))
        {
            juce::MemoryBlock blob;
            baselineFromBlob = UntrustedXml::decodeBase64Block (child->getAllSubText(), blob)
                            && BaselineBlob::read (blob, parameters, record.baseline);
        }

        // Mask bits have meaning only against the baseline they were computed from, so without a
        // readable one the saved mask is ignored. The 64-bit attribute wins over the 32-bit one
        // when both exist; a value of 5 marks parameters 0 and 2 as edited.
        if (baselineFromBlob)
        {
            const auto name64 = "dirtyMask" + letter + "64";
            const auto name32 = "dirtyMask" + letter;

            if (xml->hasAttribute (name64))
            {
                record.mask = parseMask64 (xml->getStringAttribute (name64)) & slotMaskBits;
                record.maskValid = true;
            }
            else if (xml->hasAttribute (name32))
            {
                record.mask = parseMask32 (xml->getStringAttribute (name32)) & slotMaskBits;
                record.maskValid = true;
            }
        }
    }

    // Neither slot was usable; no slot, flag or parameter has been set yet, so the previous state
    // stays in force.
    if (! records[0].valid && ! records[1].valid)
        return;

    auto active = (isFullState && ! xml->getBoolAttribute ("isStateA", true)) ? 1 : 0;
    // Noted before the loop below, which copies the good record over the bad one and so makes both
    // look valid.
    const auto designatedValid = records[(size_t) active].valid;

    for (size_t s = 0; s < records.size(); ++s)
        if (! records[s].valid)
            records[s] = records[1 - s];

    // If the state names A as active but only B could be read, B becomes active, so the data is
    // used in the slot it came from.
    if (! designatedValid)
        active = 1 - active;

    // A state without the attribute keeps the current bypass setting.
    if (isFullState)
        bypassOn = xml->getBoolAttribute ("globalBypassOn", plainBypass (parameters) > 0.5f);

    raiseDirtySuppressDeadline (250);

    {
        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        slotSnapshot[0] = records[0].snapshot;
        slotSnapshot[1] = records[1].snapshot;
    }

    // Set before applySlotState, as in selectSlot, so that parameter callbacks refer to the right
    // slot.
    activeSlot.store (active);

    if (! isFullState)
    {
        presetLibrary->controlsLocked.store (true);
    }
    else
    {
        presetLibrary->controlsLocked.store (xml->getBoolAttribute ("controlsLocked", true));

        const auto wanted = xml->getBoolAttribute ("uiShortcutsEnabled", true) ? 1 : 0;
        auto current = uiShortcutsEnabled.load();

        // While bit 2 is set, the saved choice is not applied: 3 stays 3. Otherwise only the
        // lowest bit is replaced, so 0 with wanted 1 becomes 1. A failed exchange reloads current,
        // so a bit 2 set meanwhile is noticed and ends the loop.
        while ((current & 2) == 0)
            if (uiShortcutsEnabled.compare_exchange_weak (current, (current & ~1) | wanted))
                break;

        applyDevState (*xml);
    }

    applySlotState (records[(size_t) active].snapshot);

    // Comes after applySlotState, which carries the old live bypass over into the new state and
    // would undo an earlier change.
    if (auto* bypass = parameters.getParameter (bypassParameterId))
        bypass->setValueNotifyingHost (bypassOn ? 1.0f : 0.0f);

    // Written after the parameters have been applied, so that mask bits touched by callbacks
    // during the load are overwritten with the restored ones.
    for (size_t s = 0; s < records.size(); ++s)
    {
        slotPresetPath[s] = records[s].path;

        for (size_t i = 0; i < slotParameterIds.size(); ++i)
            slotBaseline[s][i].store (records[s].baseline[i]);

        baselineValid[s].store (true);
        dirtyMask[s].store (records[s].mask);
    }

    // Keeps primeSlotsOnPrepare from treating the restored pair as unfilled.
    slotsPrimed = true;

    // Without a saved mask the edits are worked out from the live parameters. That is possible
    // only for the active slot, so the other keeps its mask of 0.
    if (! records[(size_t) active].maskValid)
        recomputeDirtyMask (active);

    signalStateChange();
}

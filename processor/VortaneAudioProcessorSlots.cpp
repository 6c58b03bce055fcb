// The processor's A/B slots, their baselines and dirty masks, and the parameter listener.

#include "processor/VortaneAudioProcessor.h"

#include "engine/ChorusVoice.h"
#include "processor/DisplayPrecision.h"
#include "processor/PresetLibrary.h"
#include "processor/SlotTree.h"

namespace
{
    constexpr const char* defaultPresetPath = "Factory/Default";
    // One set bit per slot parameter, so 3 parameters would give 7 (binary 111). The count must
    // stay below 64, because shifting a 64-bit value by 64 is undefined.
    constexpr uint64_t slotMaskBits = (uint64_t (1) << numSlotParameters) - 1;

    /** Every pause is far shorter; a deadline further ahead than this is stale (the
        millisecond counter wrapped since it was set). */
    constexpr juce::uint32 longestSuppressMs = 60000;

    // Folds any integer to a valid array index: positive numbers mean slot 1, zero and negative
    // numbers mean slot 0.
    int slotIndex (int slot) noexcept { return slot > 0 ? 1 : 0; }

    bool isPendingDeadline (juce::uint32 deadline, juce::uint32 now) noexcept
    {
        // Unsigned wraparound does the work. A deadline 1 to 60000 ms ahead gives 0 to 59999 and
        // is pending; one equal to now gives 0 - 1, a huge number, and is not. Deadlines in the
        // past also come out huge, and a deadline just beyond the counter's wrap still measures
        // correctly.
        return deadline - now - 1u < longestSuppressMs;
    }

    /** Sets recomputeRequested and pokes the poller when the listener returns, however it returns. */
    struct RecomputeOnExit
    {
        VortaneAudioProcessor& processor;

        ~RecomputeOnExit()
        {
            // The flag is set before the poke, so that whatever the poke wakes already finds the
            // request.
            processor.recomputeRequested.store (true);
            processor.rtAsync.poke();
        }
    };
}

//==============================================================================
void VortaneAudioProcessor::raiseDirtySuppressDeadline (uint32_t milliseconds) noexcept
{
    const auto now = millisecondClock();
    const auto target = now + milliseconds;
    auto current = dirtySuppressUntilMs.load();

    // A deadline is only ever pushed later while it is pending. With now at 1000 and 1250 stored,
    // a request for 80 ms aims at 1080 and changes nothing; a stale value is replaced whatever its
    // number. When the exchange fails, current is reloaded and the test runs again, so a longer
    // pause set by another thread survives.
    while (! (isPendingDeadline (current, now) && (int32_t) (current - target) >= 0))
        if (dirtySuppressUntilMs.compare_exchange_weak (current, target))
            break;
}

bool VortaneAudioProcessor::isDirtyTrackingSuppressed() const noexcept
{
    return isPendingDeadline (dirtySuppressUntilMs.load(), millisecondClock());
}

void VortaneAudioProcessor::captureSlotBaseline (int slot)
{
    // Many methods here call each other with stateMutex held, as loadDefaultPresetIntoSlots does
    // with this one, so the mutex has to be recursive. The values come from the live parameters
    // whatever slot is named, so those must hold that slot's state at the time of the call.
    const std::scoped_lock lock (stateMutex);
    const auto s = (size_t) slotIndex (slot);

    for (size_t i = 0; i < slotParameterIds.size(); ++i)
        if (auto* parameter = parameters.getParameter (slotParameterIds[i]))
            slotBaseline[s][i].store (DisplayPrecision::quantiseToDisplayStep (parameters, slotParameterIds[i], parameter->getValue()));

    // The valid flag goes up after the values are stored, because parameterChanged reads both
    // without the mutex and must not compare against a baseline that has not been filled.
    baselineValid[s].store (true);
    dirtyMask[s].store (0);
    signalStateChange();
}

// Rebuilds the whole mask by comparing the live parameters with the baseline of the slot, which
// makes sense only for the slot that is active. Bit i stands for slotParameterIds[i], so a
// difference at index 3 adds 8.
void VortaneAudioProcessor::recomputeDirtyMask (int slot)
{
    const std::scoped_lock lock (stateMutex);
    const auto s = (size_t) slotIndex (slot);

    if (! baselineValid[s].load())
    {
        dirtyMask[s].store (0);
        return;
    }

    uint64_t mask = 0;

    for (size_t i = 0; i < slotParameterIds.size(); ++i)
    {
        const auto* id = slotParameterIds[i];

        if (auto* parameter = parameters.getParameter (id))
        {
            const auto q = DisplayPrecision::quantiseToDisplayStep (parameters, id, parameter->getValue());

            // Both sides are compared at display precision, so a change too small to show does not
            // mark the slot as edited.
            if (! DisplayPrecision::isSameDisplayValue (parameters, id, q, slotBaseline[s][i].load()))
                mask |= uint64_t (1) << i;
        }
    }

    if (dirtyMask[s].exchange (mask) != mask)
        signalStateChange();
}

// JUCE can call this from whichever thread sets the parameter, so the slot bookkeeping here relies
// on atomics and does not take stateMutex. The guard object requests a full recompute on every
// return path, which lets handleAsyncUpdate correct the mask later even when tracking is paused.
void VortaneAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const RecomputeOnExit recompute { *this };

    // Waveform requests come before the pause check, because a preset or slot load runs with
    // tracking paused and still has to switch the voices.
    if (parameterID == "waveformOne")
        voiceOne->requestWaveform (newValue);
    else if (parameterID == "waveformTwo")
        voiceTwo->requestWaveform (newValue);

    if (isDirtyTrackingSuppressed())
        return;

    const auto index = indexOfSlotParameter (parameterID);

    if (index < 0)
        return;

    const auto s = (size_t) slotIndex (activeSlot.load());

    if (! baselineValid[s].load())
        return;

    auto* parameter = parameters.getParameter (parameterID);
    // The baseline holds normalised values, while newValue arrives in the parameter's own units,
    // so the normalised value is read from the parameter.
    const auto value = parameter != nullptr ? parameter->getValue() : juce::jlimit (0.0f, 1.0f, newValue);
    const auto q = DisplayPrecision::quantiseToDisplayStep (parameters, parameterID, value);
    const auto same = DisplayPrecision::isSameDisplayValue (parameters, parameterID, q, slotBaseline[s][(size_t) index].load());
    const auto bit = uint64_t (1) << index;

    auto before = dirtyMask[s].load();
    uint64_t after = 0;

    // Other threads may flip other bits at the same time; a failed exchange reloads before and the
    // bit is applied again. From mask 4, an edit at index 0 gives 5, and returning that parameter
    // to its baseline gives 4.
    do
    {
        after = same ? (before & ~bit) : (before | bit);
    }
    while (! dirtyMask[s].compare_exchange_weak (before, after));

    // Signals only when the slot turns from clean to edited or back, not for each further edited
    // parameter.
    if ((before == 0) != (after == 0))
        signalStateChange();
}

void VortaneAudioProcessor::handleAsyncUpdate()
{
    // The request is cleared before the work starts, so a change that arrives during the recompute
    // sets it again and is not lost.
    if (recomputeRequested.exchange (false))
    {
        // Held across both steps so that a slot switch cannot fall between reading activeSlot and
        // comparing against its baseline.
        const std::scoped_lock lock (stateMutex);
        recomputeDirtyMask (activeSlot.load() != 0 ? 1 : 0);
    }

    setLatencySamples (0);

    if (changePending.exchange (false))
        postChangeBroadcast();
}

//==============================================================================
void VortaneAudioProcessor::loadDefaultPresetIntoSlots()
{
    const std::scoped_lock lock (stateMutex);

    dirtyMask[0].store (0);
    dirtyMask[1].store (0);
    activeSlot.store (0);

    const auto file = presetLibrary->resolvePresetFile (defaultPresetPath);

    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
    {
        // The pause must start before the load, or the values set by the preset would be tracked
        // as user edits.
        raiseDirtySuppressDeadline (250);
        presetLibrary->loadPresetFile (file);

        juce::MemoryBlock snapshot;
        captureCurrentState (snapshot);

        {
            // The spin lock covers only the copies. Capturing a state is slow and therefore
            // happens before the lock is taken.
            const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
            slotSnapshot[0] = snapshot;
            slotSnapshot[1] = snapshot;
        }

        activeSlot.store (0);
        slotsPrimed = true;
        slotPresetPath.fill (defaultPresetPath);
    }

    captureSlotBaseline (0);

    // Both slots hold the same state at this point, so B takes A's baseline instead of being
    // measured again.
    for (size_t i = 0; i < slotParameterIds.size(); ++i)
        slotBaseline[1][i].store (slotBaseline[0][i].load());

    baselineValid[1].store (true);
    dirtyMask[0].store (0);
    dirtyMask[1].store (0);
}

// Gives the inactive slot a copy of the current state if it has none, so the first switch has
// something to load. The active slot needs none, since selectSlot captures it from the live
// parameters on the way out. After the first run slotsPrimed turns further calls into no-ops.
void VortaneAudioProcessor::primeSlotsOnPrepare()
{
    const std::scoped_lock lock (stateMutex);

    if (slotsPrimed)
        return;

    const auto other = (size_t) (1 - slotIndex (activeSlot.load()));
    bool isEmpty;

    {
        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        isEmpty = slotSnapshot[other].isEmpty();
    }

    if (isEmpty)
    {
        juce::MemoryBlock snapshot;
        captureCurrentState (snapshot);

        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        slotSnapshot[other] = std::move (snapshot);
    }

    slotsPrimed = true;
}

void VortaneAudioProcessor::captureCurrentState (juce::MemoryBlock& out)
{
    const std::scoped_lock lock (stateMutex);

    auto tree = parameters.copyState();
    ensureAllParamChildren (parameters, tree);
    replaceNonFiniteValues (tree, parameters);
    removeNonSlotState (tree);
    out = encodeSnapshot (tree);
}

bool VortaneAudioProcessor::isValidSlotState (const juce::MemoryBlock& snapshot) const
{
    if (snapshot.isEmpty())
        return false;

    const auto tree = decodeSnapshot (snapshot);
    return tree.isValid() && tree.getType().toString() == parameterTreeType;
}

// Makes a snapshot the live state. A snapshot that is empty or fails to decode to the expected
// tree type returns false before any parameter is touched. Bypass is exempt: the snapshot's entry
// is taken out and the live one put in its place, so changing slots does not change bypass.
bool VortaneAudioProcessor::applySlotState (const juce::MemoryBlock& snapshot)
{
    const std::scoped_lock lock (stateMutex);

    if (snapshot.isEmpty())
        return false;

    auto tree = decodeSnapshot (snapshot);

    if (! tree.isValid() || tree.getType().toString() != parameterTreeType)
        return false;

    raiseDirtySuppressDeadline (250);

    ensureAllParamChildren (parameters, tree);
    sanitiseParamValues (parameters, tree);
    removeNonSlotState (tree);
    removeParamChild (tree, bypassParameterId);

    const auto live = parameters.copyState();

    for (const auto& child : live)
    {
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == bypassParameterId)
        {
            // A ValueTree node can have only one parent, so a copy is appended rather than the
            // child that still belongs to live.
            tree.appendChild (child.createCopy(), nullptr);
            break;
        }
    }

    parameters.replaceState (tree);
    setLatencySamples (0);
    return true;
}

void VortaneAudioProcessor::selectSlotA() { selectSlot (0); }
void VortaneAudioProcessor::selectSlotB() { selectSlot (1); }

void VortaneAudioProcessor::selectSlot (int target)
{
    const std::scoped_lock lock (stateMutex);
    // Works only for a target of 0 or 1. If the target is already active, the test below fails and
    // nothing happens.
    const auto current = 1 - target;

    if (slotIndex (activeSlot.load()) != current)
        return;

    raiseDirtySuppressDeadline (80);

    juce::MemoryBlock live, next;
    captureCurrentState (live);

    {
        // The outgoing state is stored and the incoming one fetched under a single lock.
        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        slotSnapshot[(size_t) current] = std::move (live);
        next = slotSnapshot[(size_t) target];
    }

    // Switched before the state is applied, so that callbacks fired by the new values refer to the
    // target's baseline. If the snapshot is rejected, the old slot becomes active again and its
    // parameters were never changed.
    activeSlot.store (target);

    if (! applySlotState (next))
    {
        activeSlot.store (current);
        return;
    }

    // Must follow applySlotState: a slot without a baseline gets one from the live parameters,
    // which only now hold the target's values.
    ensureSlotPresetPath (target);
    recomputeDirtyMask (target);
    signalStateChange();
}

// Completes a slot that has no valid baseline and leaves others alone. An empty path becomes the
// default preset if that file exists, otherwise the first path in the library; with an empty
// library the default path is kept.
void VortaneAudioProcessor::ensureSlotPresetPath (int slot)
{
    const std::scoped_lock lock (stateMutex);
    const auto s = (size_t) slotIndex (slot);

    if (baselineValid[s].load())
        return;

    if (slotPresetPath[s].isEmpty())
    {
        juce::String path (defaultPresetPath);

        if (! presetLibrary->resolvePresetFile (defaultPresetPath).existsAsFile())
        {
            const auto all = presetLibrary->getAllPresetPaths();

            if (! all.isEmpty())
                path = all[0];
        }

        slotPresetPath[s] = path;
    }

    captureSlotBaseline (slot);
}

bool VortaneAudioProcessor::copyActiveSlotToOther()
{
    const std::scoped_lock lock (stateMutex);
    const auto active = slotIndex (activeSlot.load());
    return copySlot (active, 1 - active);
}

// Copies state, path, mask and baseline together, so the target shows the same edits against the
// same preset as the source. Copying a slot to itself succeeds without doing anything.
bool VortaneAudioProcessor::copySlot (int from, int to)
{
    const std::scoped_lock lock (stateMutex);
    const auto source = slotIndex (from);
    const auto target = slotIndex (to);

    if (source == target)
        return true;

    juce::MemoryBlock snapshot;

    if (! getSlotState (source, snapshot))
        return false;

    std::vector<float> baseline;
    getSlotBaseline (source, baseline);

    juce::MemoryBlock previous;

    {
        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        // Kept for rollback, because setSlotState stores the new snapshot before applying it and
        // can still fail afterwards.
        previous = slotSnapshot[(size_t) target];
    }

    if (! setSlotState (target, snapshot))
    {
        // The target keeps its snapshot, path, mask and baseline together.
        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        slotSnapshot[(size_t) target] = std::move (previous);
        return false;
    }

    setSlotPresetInfo (target, slotPresetPath[(size_t) source], dirtyMask[(size_t) source].load(),
                       baselineValid[(size_t) source].load(), baseline);
    return true;
}

bool VortaneAudioProcessor::getSlotState (int slot, juce::MemoryBlock& out)
{
    const std::scoped_lock lock (stateMutex);
    const auto s = slotIndex (slot);

    // The stored snapshot of the active slot can lag behind the knobs, so its state is captured
    // from the live parameters instead.
    if (s == slotIndex (activeSlot.load()))
    {
        captureCurrentState (out);
        return ! out.isEmpty() && isValidSlotState (out);
    }

    {
        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        out = slotSnapshot[(size_t) s];
    }

    return isValidSlotState (out);
}

void VortaneAudioProcessor::getSlotBaseline (int slot, std::vector<float>& out)
{
    const std::scoped_lock lock (stateMutex);
    const auto s = (size_t) slotIndex (slot);

    out.resize (slotParameterIds.size());

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = slotBaseline[s][i].load();
}

// Stores a snapshot after decoding, completing and encoding it again, so what is kept is the
// cleaned form and not the caller's bytes. For the inactive slot that is all; for the active slot
// the result is also applied to the live parameters.
bool VortaneAudioProcessor::setSlotState (int slot, const juce::MemoryBlock& snapshot)
{
    const std::scoped_lock lock (stateMutex);
    const auto s = slotIndex (slot);

    if (! isValidSlotState (snapshot))
        return false;

    auto tree = decodeSnapshot (snapshot);

    if (tree.getType().toString() != parameterTreeType)
        return false;

    ensureAllParamChildren (parameters, tree);
    sanitiseParamValues (parameters, tree);
    removeNonSlotState (tree);

    auto encoded = encodeSnapshot (tree);

    if (encoded.isEmpty())
        return false;

    {
        const juce::SpinLock::ScopedLockType snapshotLock (slotLock);
        slotSnapshot[(size_t) s] = encoded;
    }

    if (s != slotIndex (activeSlot.load()))
        return true;

    return applySlotState (encoded);
}

void VortaneAudioProcessor::setSlotPresetInfo (int slot, const juce::String& presetPath, uint64_t mask,
                                               bool isBaselineValid, const std::vector<float>& baseline)
{
    const std::scoped_lock lock (stateMutex);
    const auto s = (size_t) slotIndex (slot);
    const auto path = presetPath.trim();

    slotPresetPath[s] = path.isEmpty() ? juce::String (defaultPresetPath) : path;

    for (size_t i = 0; i < slotParameterIds.size(); ++i)
    {
        // A short list is padded: with 2 entries, indices 2 and up become 0. Surplus entries are
        // ignored and the rest are limited to 0 to 1.
        const auto v = i < baseline.size() ? juce::jlimit (0.0f, 1.0f, baseline[i]) : 0.0f;
        slotBaseline[s][i].store (DisplayPrecision::quantiseToDisplayStep (parameters, slotParameterIds[i], v));
    }

    baselineValid[s].store (isBaselineValid);
    // Bits beyond the known parameters are dropped. Without a valid baseline there is nothing to
    // differ from, so the mask is 0 whatever was passed.
    dirtyMask[s].store (isBaselineValid ? (mask & slotMaskBits) : 0);
    signalStateChange();
}

juce::String VortaneAudioProcessor::getSlotPresetPath (int slot)
{
    const std::scoped_lock lock (stateMutex);
    return slotPresetPath[(size_t) slotIndex (slot)];
}

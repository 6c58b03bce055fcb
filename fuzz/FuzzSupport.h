/*
 * Helpers for fuzzing the audio processor: an isolated home folder, a snapshot of parameter values
 * and checks of the processor's state. The checks go through one function that aborts the process
 * at the first broken rule, so a run that continues has passed each check made so far. They read
 * the processor without changing it and can be repeated after any fuzzed step.
 */
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"

namespace fuzzsupport
{
/** Stops the run with a message; libFuzzer keeps the input as a crash. */
[[noreturn]] inline void fail (const char* what)
{
    /* The message goes out before the abort, which need not flush buffered streams; stderr is
       unbuffered. */
    std::fprintf (stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** The process's own HOME and preset root, so nothing touches the real user folders. */
inline juce::File makeScratchFolder()
{
    /* createTempFile just picks an unused name, so the folder has to be created separately. HOME
       changes for the whole process, so call this before anything looks up a user folder. Nothing
       here deletes the folder. */
    const auto folder = juce::File::createTempFile ("vortane-fuzz");
    folder.createDirectory();
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    return folder;
}

inline std::map<juce::String, float> normalisedValues (VortaneAudioProcessor& p)
{
    /* Keyed by parameter ID, so two snapshots compare equal whatever order the parameters are
       listed in. */
    std::map<juce::String, float> values;

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->getValue();

    return values;
}

/** Every parameter finite and inside its range. */
inline void checkParameters (VortaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto n = ranged->getValue();
            check (std::isfinite (n) && n >= 0.0f && n <= 1.0f, "normalised value outside 0..1");

            const auto plain = ranged->convertFrom0to1 (n);
            const auto& range = ranged->getNormalisableRange();
            check (std::isfinite (plain) && plain >= range.start && plain <= range.end, "plain value outside its range");

            const auto* raw = p.parameters.getRawParameterValue (ranged->getParameterID());
            /* The null test comes first, so a missing ID fails the check instead of being
               dereferenced. */
            check (raw != nullptr && std::isfinite (raw->load()), "raw value not finite");
        }
    }
}

/** Slots, masks and baselines hold their invariants. */
inline void checkSlots (VortaneAudioProcessor& p)
{
    const auto active = p.activeSlot.load();
    check (active == 0 || active == 1, "active slot out of range");

    for (size_t s = 0; s < 2; ++s)
    {
        /* Shifting out the valid bits leaves those that belong to no slot parameter. With three
           parameters, 0b0111 would give 0 and pass, while 0b1000 would give 1 and fail. */
        check ((p.dirtyMask[s].load() >> numSlotParameters) == 0, "dirty mask above bit 37");

        for (auto& value : p.slotBaseline[s])
            check (std::isfinite (value.load()) && value.load() >= 0.0f && value.load() <= 1.0f, "baseline outside 0..1");
    }
}
}

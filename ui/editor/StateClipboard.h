#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "processor/RecursivePriorityMutex.h"

/** The slot clipboard that every editor of every plug-in instance in the process shares:
    "Copy state" fills it, "Paste state" reads it. It outlives the editors and is never
    cleared. Lock order: this lock before the processor's state mutex. */
struct StateClipboard
{
    /** Guards every field; held only while fields are copied in or out. */
    RecursivePriorityMutex lock;

    /** A slot snapshot; empty until the first copy. */
    juce::MemoryBlock state;
    juce::String presetPath;

    /** Whether the copied slot differed from its baseline (which parameters is not kept). */
    bool modified = false;
    bool baselineValid = false;

    /** The copied slot's baseline, normalised, in slot-table order. */
    std::vector<float> baseline;
};

/** The process-wide clipboard, made on first use and destroyed at process exit. */
StateClipboard& stateClipboard();

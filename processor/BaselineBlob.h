#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterIds.h"

/** The binary form of one slot's 38 baseline values inside the plug-in state:
    "LBVT", version and count (16-bit), then per entry a 16-bit ID length, the ID bytes and
    a 32-bit float, all little-endian. A block of exactly 152 bytes is the older form:
    38 floats in slot parameter order. */
namespace BaselineBlob
{
    using Values = std::array<float, numSlotParameters>;

    juce::MemoryBlock write (const Values& baseline);

    /** Reads a blob into baseline, each value snapped to its display step. A damaged blob
        is rejected as a whole: the function returns false and baseline is left unchanged.
        Slot parameters that the blob does not name keep their value. */
    bool read (const juce::MemoryBlock& blob, const juce::AudioProcessorValueTreeState& parameters, Values& baseline);
}

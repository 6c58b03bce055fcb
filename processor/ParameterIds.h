#pragma once

#include <array>

#include <juce_core/juce_core.h>

/** The 38 parameters that make up one A/B slot, in fixed order.
    Index i is bit i of a dirty mask and entry i of a baseline. */
inline constexpr int numSlotParameters = 38;

inline constexpr std::array<const char*, numSlotParameters> slotParameterIds {
    "powerOne", "phaseOne", "timeOne", "waveformOne", "orvelOne", "rateOne", "rateBpmOne",
    "depthOne", "detuneOne", "reactOne", "spaceOne", "swirlOne", "panOne", "levelOne",
    "powerTwo", "phaseTwo", "timeTwo", "waveformTwo", "orvelTwo", "rateTwo", "rateBpmTwo",
    "depthTwo", "detuneTwo", "reactTwo", "spaceTwo", "swirlTwo", "panTwo", "levelTwo",
    "level", "mix", "depth", "tilt", "sat", "width", "hpf", "lpf", "vintage", "safeLimiterMode"
};

/** The one parameter that belongs to no slot. */
inline constexpr const char* bypassParameterId = "bypassOn";

inline constexpr int numParameters = numSlotParameters + 1;

/** Base names of a voice's parameters; the ID is base + "One" or "Two". */
inline constexpr std::array<const char*, 14> voiceParameterBaseNames {
    "power", "phase", "time", "waveform", "orvel", "rate", "rateBpm",
    "depth", "detune", "react", "space", "swirl", "pan", "level"
};

/** Tempo-sync divisions; index = plain value * 18, rounded. */
inline constexpr int numBpmSubdivisions = 19;

inline constexpr std::array<const char*, numBpmSubdivisions> bpmSubdivisionNames {
    "1/64", "1/64D", "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
    "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1 Bar", "2 Bars"
};

inline constexpr std::array<const char*, 5> waveformNames { "Sine", "Triangle", "Saw", "Square", "Random" };
inline constexpr std::array<const char*, 3> limiterModeNames { "Off", "Safe", "Aggro" };

inline constexpr float hpfOffValue = 0.0f;
inline constexpr float lpfOffValue = 20001.0f;

/** Position of an ID in slotParameterIds, or -1. */
int indexOfSlotParameter (const juce::String& parameterId) noexcept;

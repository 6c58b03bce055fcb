#pragma once

#include <juce_core/juce_core.h>

/** Developer tuning values carried through the plug-in state and nothing else. */
struct DevTuning
{
    float attackMs = 1.0f;
    float ratio = 6.0f;
    float kneeDb = 9.0f;
    float rmsBlend = 0.7f;
    float outputTrimDb = 0.0f;
    float tamerAmount = 50.0f;
    float tamerSpeed = 35.0f;
    float tamerSharpness = 50.0f;
    float silkDriveDb = 16.0f;
    float silkMix = 100.0f;
    int silkMode = 0;
    bool silkContain = false;

    /** Adds the twelve values as attributes, in their fixed order. */
    void writeTo (juce::XmlElement& element) const;

    /** Reads the attributes present, clamping each to its accepted range; absent ones keep
        their current value. */
    void readFrom (const juce::XmlElement& element);

    bool operator== (const DevTuning& other) const noexcept;
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Operations on trees of "PARAM" children: the parameter tree's own state, slot
    snapshots, preset files and the plug-in state all use them. "PARAM" children and their
    "id" and "value" properties are matched exactly (case-sensitive). */

/** Type of the parameter tree, of slot snapshots and of preset documents. */
inline constexpr const char* parameterTreeType = "VortaneParams";

/** Strict decimal number: optional sign, digits with an optional fraction (at least one
    digit in all), optional exponent with at least one digit; blanks around it are allowed.
    The value must be finite. */
bool parseStrictFloat (const juce::String& text, double& out);

/** The parameter's default value in its own units. */
double defaultPlainValue (const juce::RangedAudioParameter& parameter);

/** Removes the root properties "isStateA" and "presetName" and every "bypassOn" child. */
void removeNonSlotState (juce::ValueTree& tree);

/** Removes every top-level "PARAM" child whose "id" equals parameterId. */
void removeParamChild (juce::ValueTree& tree, const juce::String& parameterId);

/** Appends a "PARAM" child at the parameter's default when the tree has none for it. */
void ensureParamChild (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree,
                       const juce::String& parameterId);

/** ensureParamChild for "bypassOn", then for every slot parameter. */
void ensureAllParamChildren (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree);

/** Sets "value" on the first child (of any type) with that "id", or on a new "PARAM" child. */
void setParamChildValue (juce::ValueTree& tree, const juce::String& parameterId, double value);

/** Makes every "PARAM" value (at any depth) finite, in range and on a legal step. */
void sanitiseParamValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree);

/** Writes each known parameter's default into its "PARAM" children (at any depth). */
void writeDefaultValuesIntoTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

/** Puts each parameter's default in place of a "value" (of a "PARAM" element at any depth)
    that is a number but not finite ("nan", "inf", "1e999"), as applying a snapshot does:
    a snapshot that held a non-finite value keeps its other values on restore. */
void replaceNonFiniteValues (juce::XmlElement& document, const juce::AudioProcessorValueTreeState& parameters);

/** The same on a tree, such as a copy of the live parameters before it becomes a snapshot. */
void replaceNonFiniteValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

/** Validates a document of "PARAM" elements. The root must be one of acceptedRootTags or
    the parameter tree's type (ignoring case); every "PARAM" must be childless, carry an "id"
    naming a parameter and a strict finite "value"; an id may repeat only with the same value.
    count receives the number of distinct parameters named. */
bool collectParamValues (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters,
                         const juce::StringArray& acceptedRootTags, int& count,
                         const juce::StringArray& tagsToSkip);

/** Turns a loaded tree into a complete, legal parameter tree: unknown, excluded and repeated
    "PARAM" children and children of other types go, every value is parsed strictly, clamped
    and snapped, and each missing parameter gets its default. Returns false (and leaves the
    tree alone) when the tree is not a "VortaneParams" tree or a value is not a number. */
bool mergeLoadedParams (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& excludedIds);

/** A tree in the framework's XML-in-memory-block encoding; empty for an invalid tree. */
juce::MemoryBlock encodeSnapshot (const juce::ValueTree& tree);

/** Decodes a snapshot (any root type); an invalid tree when it does not decode. */
juce::ValueTree decodeSnapshot (const juce::MemoryBlock& snapshot);

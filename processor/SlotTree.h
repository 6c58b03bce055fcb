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

/** Checks a document of "PARAM" elements. The root must be one of acceptedRootTags or the
    parameter tree's type (ignoring case). What a later version may add is passed over:
    elements of other kinds, "PARAM" elements naming no parameter of the tree or lacking
    "id" or "value", child elements inside "PARAM". A value that is no strict finite number
    leaves its parameter to its default. Fails only when one parameter is given two different
    values. count receives the number of distinct parameters with a value that reads. */
bool collectParamValues (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters,
                         const juce::StringArray& acceptedRootTags, int& count,
                         const juce::StringArray& tagsToSkip);

/** Turns a loaded tree into a complete, legal parameter tree: excluded and repeated "PARAM"
    children and children of other types go, each parameter takes its first value that
    reads as a strict number (clamped and snapped) or else its default, and each missing
    parameter gets its default. "PARAM" children for parameters this version does not know
    stay as written (up to 64 elements and 8192 characters), so that a later version reads
    them back from what this one saves. Returns false (and leaves the tree alone) only when
    the tree is not a "VortaneParams" tree. */
bool mergeLoadedParams (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& excludedIds);

/** juce::ValueTree::fromXml, passing over text inside elements (which the framework's
    conversion asserts on). */
juce::ValueTree paramTreeFromXml (const juce::XmlElement& xml);

/** A tree in the framework's XML-in-memory-block encoding; empty for an invalid tree. */
juce::MemoryBlock encodeSnapshot (const juce::ValueTree& tree);

/** Decodes a snapshot (any root type); an invalid tree when it does not decode. */
juce::ValueTree decodeSnapshot (const juce::MemoryBlock& snapshot);

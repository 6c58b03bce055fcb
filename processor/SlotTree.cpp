/*
 * Checks, repairs and converts trees whose children each hold one parameter's value, on their way
 * between XML, snapshots and the live parameters. Snapshots are decoded to trees whose properties
 * are all text, so the functions that read values accept text as well as numbers.
 * collectParamValues and mergeLoadedParams share parseStrictFloat and therefore agree on what
 * reads as a number. A ValueTree is a handle to shared data: the functions that edit a tree change
 * it for every holder, except mergeLoadedParams, which builds a copy. Edits pass no undo manager,
 * so none of them can be undone.
 */
#include "processor/SlotTree.h"

#include <cmath>
#include <map>
#include <set>

#include "processor/NumberText.h"
#include "processor/ParameterIds.h"
#include "processor/UntrustedXml.h"

namespace
{
    const juce::Identifier paramType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

    bool isParamChild (const juce::ValueTree& child)
    {
        return child.hasType (paramType);
    }

    // A child without an "id" gives an empty string, because an absent property converts to empty
    // text.
    juce::String idOf (const juce::ValueTree& child)
    {
        return child.getProperty (idProperty).toString();
    }

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    /** Gathers each parameter's strict values. Elements of other kinds, "PARAM" elements
        without a usable "id" or "value" and values that are no number are passed over (a
        later version may write them; a value that cannot be read leaves its parameter at its
        default); only one parameter given two different values fails. */
    bool visitParamElements (const juce::XmlElement& element, int depth, bool rootAccepted,
                             const juce::AudioProcessorValueTreeState& parameters,
                             const juce::StringArray& tagsToSkip, std::map<juce::String, double>& seen)
    {
        for (auto* child : element.getChildIterator())
        {
            const auto tag = child->getTagName();

            if (tagsToSkip.contains (tag))
                continue;

            if (! tag.equalsIgnoreCase ("PARAM"))
            {
                // Only an accepted root is searched deeper. The root's own children are visited at
                // depth 0, so "STATE" elements are entered down to two levels below the root and
                // ignored beyond that.
                if (rootAccepted && depth <= 1 && tag.equalsIgnoreCase ("STATE")
                    && ! visitParamElements (*child, depth + 1, rootAccepted, parameters, tagsToSkip, seen))
                    return false;

                continue;
            }

            const auto id = child->getStringAttribute ("id");
            double value = 0.0;

            if (id.isEmpty() || parameters.getParameter (id) == nullptr || ! child->hasAttribute ("value")
                || ! parseStrictFloat (child->getStringAttribute ("value"), value))
                continue;

            // emplace keeps the first value. Values are compared as numbers, not as text: "0.5"
            // and "5e-1" for one parameter agree, while "0.5" and "0.6" end the whole walk with
            // false.
            const auto [position, inserted] = seen.emplace (id, value);

            if (! inserted && position->second != value)
                return false;
        }

        return true;
    }

    /** "PARAM" elements for parameters this version does not have, kept as they were written
        so that the version that wrote them reads them back from a state or preset saved here,
        up to a size that keeps every saved state and preset readable. */
    class LaterVersionParams
    {
    public:
        // The totals grow even when the answer is false, so after one refusal every later child is
        // refused too. With 8000 characters counted, a child of 300 fails, and so does one of 50
        // after it.
        bool keep (const juce::ValueTree& child)
        {
            const auto xml = child.createXml();

            if (xml == nullptr)
                return false;

            elements += countElements (*xml);
            // Measured as single-line XML, so tag and attribute names count towards the limit
            // along with the values.
            characters += xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).length();
            return elements <= maxElements && characters <= maxCharacters;
        }

    private:
        static constexpr int maxElements = 64;
        static constexpr int maxCharacters = 8192;

        // Counts the element itself and everything below it: a "PARAM" with two child elements
        // counts as three.
        static int countElements (const juce::XmlElement& xml)
        {
            auto n = 1;

            for (auto* child : xml.getChildIterator())
                n += countElements (*child);

            return n;
        }

        int elements = 0, characters = 0;
    };
}

namespace
{
    /** Optional sign, digits with an optional fraction (one digit at least), optional
        exponent with one digit at least; nothing else. */
    bool isStrictDecimal (const juce::String& trimmed)
    {
        auto p = trimmed.getCharPointer();

        if (*p == '+' || *p == '-')
            ++p;

        // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and
        // "-" fail.
        int digits = 0;

        while (isDigit (*p)) { ++p; ++digits; }

        if (*p == '.')
        {
            ++p;
            while (isDigit (*p)) { ++p; ++digits; }
        }

        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            // An exponent mark needs a digit after its optional sign, so "1e" and "1e+" are
            // refused.
            if (! isDigit (*p))
                return false;

            while (isDigit (*p))
                ++p;
        }

        // Text left over after the number makes it fail, as in "1.5 dB".
        return p.isEmpty();
    }

    /** A number that is not finite, in the forms a double's text takes ("nan", "-inf") or
        a decimal too large for a double ("1e999"). */
    bool isNonFiniteNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        auto word = trimmed;

        // The words are compared without their sign. The decimal test below uses the text with its
        // sign, since isStrictDecimal reads that itself.
        if (word.startsWithChar ('+') || word.startsWithChar ('-'))
            word = word.substring (1);

        if (word.equalsIgnoreCase ("nan") || word.equalsIgnoreCase ("inf") || word.equalsIgnoreCase ("infinity"))
            return true;

        return isStrictDecimal (trimmed) && ! std::isfinite (NumberText::leadingDouble (trimmed));
    }
}

// Writes to out only on success, so a caller's earlier value survives a failed parse.
bool parseStrictFloat (const juce::String& text, double& out)
{
    const auto trimmed = text.trim();

    if (! isStrictDecimal (trimmed))
        return false;

    const auto value = NumberText::leadingDouble (trimmed);

    // The grammar does not limit the size: "1e999" is well formed but too large for a double, so
    // it is caught here.
    if (! std::isfinite (value))
        return false;

    out = value;
    return true;
}

// The framework keeps a default as a position from 0 to 1, while the trees hold values in the
// parameter's units. On a linear range of 0 to 10, a default position of 0.5 gives 5.
double defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    return (double) parameter.convertFrom0to1 (parameter.getDefaultValue());
}

void removeNonSlotState (juce::ValueTree& tree)
{
    tree.removeProperty ("isStateA", nullptr);
    tree.removeProperty ("presetName", nullptr);
    removeParamChild (tree, bypassParameterId);
}

void removeParamChild (juce::ValueTree& tree, const juce::String& parameterId)
{
    // Counts down, so that removing a child does not shift the ones still to be visited. Repeated
    // children for the same parameter all go.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);

        if (isParamChild (child) && idOf (child) == parameterId)
            tree.removeChild (i, nullptr);
    }
}

// A child that is already there is left as it is, whatever its value. An ID that the parameters do
// not know adds nothing.
void ensureParamChild (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree,
                       const juce::String& parameterId)
{
    for (const auto& child : tree)
        if (isParamChild (child) && idOf (child) == parameterId)
            return;

    if (auto* parameter = parameters.getParameter (parameterId))
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, parameterId, nullptr);
        child.setProperty (valueProperty, defaultPlainValue (*parameter), nullptr);
        tree.appendChild (child, nullptr);
    }
}

// Can be repeated without adding second children, because each call first looks for an existing
// one.
void ensureAllParamChildren (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    ensureParamChild (parameters, tree, bypassParameterId);

    for (auto* id : slotParameterIds)
        ensureParamChild (parameters, tree, id);
}

void setParamChildValue (juce::ValueTree& tree, const juce::String& parameterId, double value)
{
    // The loop variable is a copy of the handle only, so setting the property writes into the
    // caller's tree.
    for (auto child : tree)
    {
        if (idOf (child) == parameterId)
        {
            child.setProperty (valueProperty, value, nullptr);
            return;
        }
    }

    juce::ValueTree child (paramType);
    child.setProperty (idProperty, parameterId, nullptr);
    child.setProperty (valueProperty, value, nullptr);
    tree.appendChild (child, nullptr);
}

void sanitiseParamValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (isParamChild (child) && child.hasProperty (idProperty) && child.hasProperty (valueProperty))
        {
            if (auto* parameter = parameters.getParameter (idOf (child)))
            {
                const auto& property = child.getProperty (valueProperty);
                // Text is not held to the strict grammar here, unlike in mergeLoadedParams. Values
                // already stored as numbers are used directly.
                auto v = property.isString() ? NumberText::leadingDouble (property.toString()) : (double) property;

                if (! std::isfinite (v))
                    v = defaultPlainValue (*parameter);

                // Going to a position and back applies the parameter's own range and steps. On a
                // linear range of 0 to 10, a stored 12 becomes position 1 and is written back as
                // 10.
                auto n = parameter->convertTo0to1 ((float) v);

                // A range may use its own conversion functions, so the position is checked again
                // even though v is finite.
                if (! std::isfinite (n))
                    n = parameter->getDefaultValue();

                const auto result = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, n));

                if (std::isfinite (result))
                    child.setProperty (valueProperty, (double) result, nullptr);
            }
        }

        sanitiseParamValues (parameters, child);
    }
}

void writeDefaultValuesIntoTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        // Also gives a "value" to a matching child that has none. Children for unknown parameters
        // keep what they hold.
        if (isParamChild (child))
            if (auto* parameter = parameters.getParameter (idOf (child)))
                child.setProperty (valueProperty, defaultPlainValue (*parameter), nullptr);

        writeDefaultValuesIntoTree (child, parameters);
    }
}

// Matches the tag in any case, whereas the tree overload needs exactly "PARAM". Text that is no
// number at all, such as "abc", stays as it is.
void replaceNonFiniteValues (juce::XmlElement& document, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* child : document.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("PARAM") && isNonFiniteNumber (child->getStringAttribute ("value")))
            if (auto* parameter = parameters.getParameter (child->getStringAttribute ("id")))
                child->setAttribute ("value", defaultPlainValue (*parameter));

        replaceNonFiniteValues (*child, parameters);
    }
}

void replaceNonFiniteValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (isParamChild (child) && child.hasProperty (valueProperty))
        {
            const auto& value = child.getProperty (valueProperty);
            // A tree made from XML holds text and one copied from live parameters can hold
            // numbers, so each kind has its own test.
            const auto nonFinite = value.isString() ? isNonFiniteNumber (value.toString()) : ! std::isfinite ((double) value);

            if (nonFinite)
                if (auto* parameter = parameters.getParameter (idOf (child)))
                    child.setProperty (valueProperty, defaultPlainValue (*parameter), nullptr);
        }

        replaceNonFiniteValues (child, parameters);
    }
}

bool collectParamValues (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters,
                         const juce::StringArray& acceptedRootTags, int& count,
                         const juce::StringArray& tagsToSkip)
{
    // Reset before the first return, so that count is 0 whenever the function fails.
    count = 0;
    const auto rootAccepted = acceptedRootTags.contains (xml.getTagName());

    // A root of the parameter tree's type passes without being in acceptedRootTags, but
    // rootAccepted then stays false and its "STATE" children are not searched.
    if (! rootAccepted && ! xml.getTagName().equalsIgnoreCase (parameterTreeType))
        return false;

    std::map<juce::String, double> seen;

    if (! visitParamElements (xml, 0, rootAccepted, parameters, tagsToSkip, seen))
        return false;

    count = (int) seen.size();
    return true;
}

// Works in three passes over a copy: it gathers the readable values, then rewrites or removes each
// child, then appends defaults for parameters that have no child yet. The caller's handle is
// replaced only at the end.
bool mergeLoadedParams (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& excludedIds)
{
    if (! tree.isValid() || tree.getType().toString() != parameterTreeType)
        return false;

    auto copy = tree.createCopy();

    // Each parameter's first value that reads as a number; one that none does gets its default.
    std::map<juce::String, double> readable;

    // Runs ahead of the rewriting because a usable value may sit in a later duplicate. For two
    // children of one parameter holding "abc" and "0.4", the first stays in place and takes 0.4,
    // and the second is removed.
    for (const auto& child : copy)
    {
        const auto id = idOf (child);
        double value = 0.0;

        if (isParamChild (child) && readable.count (id) == 0 && parameters.getParameter (id) != nullptr
            && parseStrictFloat (child.getProperty (valueProperty).toString(), value))
            readable.emplace (id, value);
    }

    std::set<juce::String> seen;
    LaterVersionParams laterVersion;

    // The index moves on only when a child stays. After a removal the next child already sits at
    // i.
    for (int i = 0; i < copy.getNumChildren();)
    {
        auto child = copy.getChild (i);
        const auto id = idOf (child);
        auto* parameter = isParamChild (child) ? parameters.getParameter (id) : nullptr;

        // keep() comes last because it adds to its totals, so only children that could stay are
        // counted. A child it refuses falls through to the removal below.
        if (parameter == nullptr && isParamChild (child) && id.isNotEmpty() && laterVersion.keep (child))
        {
            ++i;
            continue;
        }

        // Children of another type (a lower-case "param", say) would be connected to a
        // parameter by the tree but never sanitised, so they go as well.
        if (parameter == nullptr || excludedIds.contains (id) || seen.count (id) > 0)
        {
            copy.removeChild (i, nullptr);
            continue;
        }

        const auto& range = parameter->getNormalisableRange();
        const auto found = readable.find (id);
        // Limited as a double before narrowing to float, so a value such as 1e300 becomes the
        // range's end instead of overflowing. On a range of 0 to 10 in steps of 0.5, 12.3 gives 10
        // and 3.3 gives 3.5.
        const auto value = found != readable.end()
                         ? (double) range.snapToLegalValue ((float) juce::jlimit ((double) range.start, (double) range.end, found->second))
                         : defaultPlainValue (*parameter);

        // Only "id" and "value" survive, so stray properties cannot shadow the value.
        child.removeAllProperties (nullptr);
        child.removeAllChildren (nullptr);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, value, nullptr);

        seen.insert (id);
        ++i;
    }

    // Excluded parameters are skipped here as well, so the result has no child for them and the
    // caller has to supply their values if it needs them.
    for (auto* parameter : parameters.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto id = ranged->getParameterID();

            if (! excludedIds.contains (id) && seen.count (id) == 0)
                setParamChildValue (copy, id, defaultPlainValue (*ranged));
        }
    }

    tree = copy;
    return true;
}

juce::ValueTree paramTreeFromXml (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return {};

    juce::ValueTree tree (xml.getTagName());

    // Attributes become text properties, so a number that was saved comes back as a string.
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        tree.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);

    // Text is filtered out here because the call would return an invalid tree for it, which must
    // not be appended.
    for (auto* child : xml.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (paramTreeFromXml (*child), nullptr);

    return tree;
}

juce::MemoryBlock encodeSnapshot (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;

    if (tree.isValid())
        if (auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

juce::ValueTree decodeSnapshot (const juce::MemoryBlock& snapshot)
{
    if (auto xml = UntrustedXml::parseBinary (snapshot.getData(), snapshot.getSize()))
        return paramTreeFromXml (*xml);

    return {};
}

/*
 * Checks the functions that turn XML text and value trees into a complete, legal set of parameter
 * values. collectParamValues() judges a parsed document, mergeLoadedParams() rewrites a tree in
 * place, and smaller helpers repair, fill or strip parts of one. The first two are strict about
 * different things: collecting refuses two different values for one parameter but ignores the case
 * of element names, while merging takes the first readable value and wants exact names. Many cases
 * feed in damaged or unfamiliar input and check that only the affected parameter falls back to its
 * default.
 */
#include "processor/SlotTree.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
class SlotTreeTest : public ProcessorTest
{
protected:
    void SetUp() override { processor = makeProcessor(); }

    bool collect (const juce::String& text, int& count)
    {
        auto xml = juce::parseXML (text);
        // False means either that the text is not XML or that the document was refused. The empty
        // lists allow no extra root names and skip no tags.
        return xml != nullptr && collectParamValues (*xml, processor->parameters, {}, count, {});
    }

    juce::ValueTree treeOf (const juce::String& text)
    {
        // The text must be well-formed XML, as the parse result is dereferenced unchecked.
        return juce::ValueTree::fromXml (*juce::parseXML (text));
    }

    static juce::var valueOf (const juce::ValueTree& tree, const juce::String& id)
    {
        // Looks at direct children only and stops at the first match, so a value inside a group
        // needs the group itself passed in. A void result means that the ID is absent or has no
        // value.
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == id)
                return child.getProperty ("value");

        return {};
    }

    std::unique_ptr<VortaneAudioProcessor> processor;
};

TEST (ParseStrictFloat, AcceptsOnlyPlainDecimalNumbers)
{
    struct Case { const char* text; bool accepted; double value; };

    // Outer whitespace is allowed, a comma or hex is not. The number needs a digit on at least one
    // side of the dot and, if it has an exponent, a digit there too. It must also fit a double:
    // 1e400 is refused instead of becoming infinity.
    const Case cases[] {
        { "0.25", true, 0.25 }, { "  0.25\t", true, 0.25 }, { "1.", true, 1.0 }, { ".5", true, 0.5 },
        { "-2e3", true, -2000.0 }, { "+7", true, 7.0 }, { "1E-2", true, 0.01 }, { "20001", true, 20001.0 },
        { "", false, 0 }, { "   ", false, 0 }, { ".", false, 0 }, { "-", false, 0 }, { "+.", false, 0 },
        { "1e", false, 0 }, { "1e+", false, 0 }, { "0x10", false, 0 }, { "1,5", false, 0 }, { "2,5", false, 0 },
        { "nan", false, 0 }, { "inf", false, 0 }, { "0.25x", false, 0 }, { "1e400", false, 0 },
        { "1e999", false, 0 }, { "--1", false, 0 }, { "1 2", false, 0 }, { "e5", false, 0 }
    };

    for (const auto& c : cases)
    {
        double value = -99.0;
        EXPECT_EQ (parseStrictFloat (c.text, value), c.accepted) << "'" << c.text << "'";

        if (c.accepted)
        {
            EXPECT_DOUBLE_EQ (value, c.value) << c.text;
        }
    }
}

TEST_F (SlotTreeTest, CollectRefusesOnlyOtherDocumentsAndContradictions)
{
    struct Case { const char* text; bool accepted; int count; };

    // The count is of parameters with a readable value, not of elements: 0.5 and 0.50 for mix are
    // equal as numbers and count once, while 0.5 and 0.6 contradict each other. Element names may
    // differ in case, attribute names may not, and a PARAM nested in another is not counted.
    const Case cases[] {
        { "<VortaneParams/>", true, 0 },
        { "<vortaneparams><param id='mix' value='0.5'/></vortaneparams>", true, 1 },
        { "<VortaneParams><PARAM id='mix' value='0.5'/><PARAM id='mix' value='0.50'/></VortaneParams>", true, 1 },
        { "<VortaneParams><PARAM id='mix' value='0.5'/><PARAM id='mix' value='0.6'/></VortaneParams>", false, 0 },
        { "<VortaneState><PARAM id='mix' value='0.5'/></VortaneState>", false, 0 },
        // Passed over: what a later version may write, and values that do not read (their
        // parameters take their defaults when the document is merged).
        { "<VortaneParams><PARAM id='mix'/></VortaneParams>", true, 0 },
        { "<VortaneParams><PARAM value='1'/></VortaneParams>", true, 0 },
        { "<VortaneParams><PARAM id='' value='1'/></VortaneParams>", true, 0 },
        { "<VortaneParams><PARAM ID='mix' value='1'/></VortaneParams>", true, 0 },
        { "<VortaneParams><PARAM id='gain' value='1'/><PARAM id='mix' value='1'/></VortaneParams>", true, 1 },
        { "<VortaneParams><PARAM id='mix' value='2,5'/></VortaneParams>", true, 0 },
        { "<VortaneParams><PARAM id='mix' value='1e999'/></VortaneParams>", true, 0 },
        { "<VortaneParams><PARAM id='mix' value='abc'/><PARAM id='mix' value='0.5'/></VortaneParams>", true, 1 },
        { "<VortaneParams><PARAM id='mix' value='0.5'><PARAM id='level' value='0'/></PARAM></VortaneParams>", true, 1 },
        { "<VortaneParams><PARAM id='mix' value='0.5'>text</PARAM></VortaneParams>", true, 1 },
        { "<VortaneParams><STATE><PARAM id='mix' value='0.5'/></STATE></VortaneParams>", true, 0 },
        { "<VortaneParams><EXTRA/></VortaneParams>", true, 0 },
        { "<VortaneParams>text<PARAM id='mix' value='0.5'/></VortaneParams>", true, 1 }
    };

    for (const auto& c : cases)
    {
        // Starts at -1 so that an accepted document without values has to write 0 itself.
        int count = -1;
        EXPECT_EQ (collect (c.text, count), c.accepted) << c.text;

        if (c.accepted)
        {
            EXPECT_EQ (count, c.count) << c.text;
        }
    }
}

TEST_F (SlotTreeTest, CollectHonoursAcceptedRootsStatesAndSkippedTags)
{
    auto xml = juce::parseXML ("<Bank><STATE><PARAM id='mix' value='0.5'/><Note/></STATE></Bank>");
    int count = 0;

    // Bank is refused until it is named as an accepted root; its values are then found one level
    // down, inside STATE.
    EXPECT_FALSE (collectParamValues (*xml, processor->parameters, {}, count, {}));
    EXPECT_TRUE (collectParamValues (*xml, processor->parameters, { "Bank" }, count, {}));
    EXPECT_EQ (count, 1);
    EXPECT_TRUE (collectParamValues (*xml, processor->parameters, { "Bank" }, count, { "Note" }));
    EXPECT_EQ (count, 1);

    // A contradiction inside a "STATE" is one all the same.
    xml = juce::parseXML ("<Bank><STATE><PARAM id='mix' value='0.5'/></STATE><STATE><PARAM id='mix' value='0.6'/></STATE></Bank>");
    EXPECT_FALSE (collectParamValues (*xml, processor->parameters, { "Bank" }, count, {}));
}

TEST_F (SlotTreeTest, MergeCompletesClampsAndSnaps)
{
    auto tree = treeOf ("<VortaneParams><PARAM id='spaceOne' value='700'/><PARAM id='mix' value=' 0.12345 '/>"
                        "<PARAM id='gain' value='3'/><PARAM id='spaceOne' value='1'/><PARAM id='bypassOn' value='1'/>"
                        "<param id='level' value='9'/><Other/></VortaneParams>");

    ASSERT_TRUE (mergeLoadedParams (tree, processor->parameters, { "bypassOn" }));

    // bypassOn was passed as an ID to leave out, so the tree holds the slot parameters plus the
    // unknown gain.
    EXPECT_EQ (tree.getNumChildren(), numSlotParameters + 1);
    // The first readable value wins and is clamped: 700 becomes 500, and the later 1 is ignored.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "spaceOne"), 500.0);
    EXPECT_NEAR ((double) valueOf (tree, "mix"), 0.123, 1.0e-6);
    // The lower-case param element is not recognised here, so its 9 is dropped and level gets its
    // default.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "level"), (double) defaultPlain (*processor, "level"));
    EXPECT_TRUE (valueOf (tree, "bypassOn").isVoid());
    EXPECT_EQ (valueOf (tree, "gain").toString(), "3") << "kept for the version that knows it";

    for (const auto& child : tree)
        EXPECT_TRUE (child.hasType ("PARAM"));
}

TEST_F (SlotTreeTest, MergeResetsAValueThatDoesNotReadAndNothingElse)
{
    for (auto* value : { "abc", "0x10", "1,5", "5e", "", " ", "nan", "1e999", "0.5.5", "--1" })
    {
        // The good values before and after the bad one show that the damage stays with mix.
        auto tree = treeOf (juce::String ("<VortaneParams><PARAM id='level' value='-3'/><PARAM id='mix' value='")
                            + value + "'/><PARAM id='spaceOne' value='123'/></VortaneParams>");

        ASSERT_TRUE (mergeLoadedParams (tree, processor->parameters, {})) << value;
        EXPECT_DOUBLE_EQ ((double) valueOf (tree, "mix"), (double) defaultPlain (*processor, "mix")) << value;
        EXPECT_DOUBLE_EQ ((double) valueOf (tree, "level"), -3.0) << value;
        EXPECT_DOUBLE_EQ ((double) valueOf (tree, "spaceOne"), 123.0) << value;
    }

    // A value that reads, written after one that does not, is the parameter's.
    auto tree = treeOf ("<VortaneParams><PARAM id='mix' value='abc'/><PARAM id='mix' value='0.25'/></VortaneParams>");
    ASSERT_TRUE (mergeLoadedParams (tree, processor->parameters, {}));
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "mix"), 0.25);
    // No ID is left out this time, so bypassOn is present too, and the two mix entries have become
    // one.
    EXPECT_EQ (tree.getNumChildren(), numParameters);

    // A value missing altogether stands for the default as well.
    tree = treeOf ("<VortaneParams><PARAM id='mix'/><PARAM id='level' value='-3'/></VortaneParams>");
    ASSERT_TRUE (mergeLoadedParams (tree, processor->parameters, {}));
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "mix"), (double) defaultPlain (*processor, "mix"));
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "level"), -3.0);
}

TEST_F (SlotTreeTest, MergeKeepsWhatALaterVersionWroteForItsOwnParameters)
{
    // A later version's tree: a parameter this one lacks, with an attribute and a child of
    // its own, and attributes and children on parameters both know.
    auto tree = treeOf ("<VortaneParams format='3'>"
                        "<PARAM id='mix' value='0.4' unit='percent'><MOD depth='0.2'/></PARAM>"
                        "<PARAM id='shimmer' value='0.75' curve='log'><MOD source='lfo3'/></PARAM>"
                        "<MACROS count='2'/></VortaneParams>");
    // A deep copy, since the merge changes the tree in place and a plain ValueTree would refer to
    // the same data.
    const auto laterParameter = tree.getChildWithProperty ("id", "shimmer").createCopy();

    ASSERT_TRUE (mergeLoadedParams (tree, processor->parameters, {}));

    EXPECT_TRUE (tree.getChildWithProperty ("id", "shimmer").isEquivalentTo (laterParameter));
    EXPECT_FLOAT_EQ ((float) (double) valueOf (tree, "mix"), 0.4f);
    // Just id and value remain on a known parameter; its unit and MOD child go, while shimmer
    // keeps everything.
    EXPECT_EQ (tree.getChildWithProperty ("id", "mix").getNumProperties(), 2);
    EXPECT_EQ (tree.getChildWithProperty ("id", "mix").getNumChildren(), 0);
    EXPECT_FALSE (tree.getChildWithName ("MACROS").isValid());
    EXPECT_EQ (tree.getNumChildren(), numParameters + 1);

    // Kept only up to a size that leaves every saved state and preset readable.
    juce::String many ("<VortaneParams>");

    // 200 unknown parameters with 100 digits each are 20000 characters in values alone. The merge
    // has to keep 21 to 63 of them and drop the rest, with the encoded tree below 12000 bytes.
    for (int i = 0; i < 200; ++i)
        many << "<PARAM id='later" << i << "' value='" << juce::String::repeatedString ("7", 100) << "'/>";

    tree = treeOf (many + "</VortaneParams>");
    ASSERT_TRUE (mergeLoadedParams (tree, processor->parameters, {}));
    EXPECT_GT (tree.getNumChildren(), numParameters + 20);
    EXPECT_LT (tree.getNumChildren(), numParameters + 64);
    EXPECT_LT (encodeSnapshot (tree).getSize(), 12000u);
}

TEST_F (SlotTreeTest, MergeRefusesOnlyTreesOfAnotherType)
{
    // The root name is compared with its case, unlike in collectParamValues(), which takes the
    // lower-case one.
    for (auto* text : { "<vortaneparams><PARAM id='mix' value='1'/></vortaneparams>", "<VortaneState/>" })
    {
        auto tree = treeOf (text);
        const auto before = tree.createCopy();
        EXPECT_FALSE (mergeLoadedParams (tree, processor->parameters, {})) << text;
        // A refusal must leave the tree exactly as it was.
        EXPECT_TRUE (tree.isEquivalentTo (before)) << text;
    }

    juce::ValueTree invalid;
    EXPECT_FALSE (mergeLoadedParams (invalid, processor->parameters, {}));
}

TEST_F (SlotTreeTest, SanitiseReplacesNonFiniteAndOutOfRangeValues)
{
    juce::ValueTree tree ("VortaneParams");
    // Four repairs follow: not-a-number becomes the default, 1.0e30 is clamped to 500, 2.6 snaps
    // to the whole number 3, and 5 for hpf goes to 0.
    setParamChildValue (tree, "mix", std::numeric_limits<double>::quiet_NaN());
    setParamChildValue (tree, "spaceOne", 1.0e30);
    setParamChildValue (tree, "waveformOne", 2.6);
    setParamChildValue (tree, "hpf", 5.0);

    // The helper has to descend into groups. nested still refers to the same data after being
    // appended, so the repaired value, -4 raised to 10, can be read through it.
    juce::ValueTree nested ("GROUP");
    setParamChildValue (nested, "lpf", -4.0);
    tree.appendChild (nested, nullptr);

    sanitiseParamValues (processor->parameters, tree);

    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "mix"), (double) defaultPlain (*processor, "mix"));
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "spaceOne"), 500.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "waveformOne"), 3.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "hpf"), 0.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (nested, "lpf"), 10.0);
}

TEST_F (SlotTreeTest, ChildHelpersWorkOnTopLevelParamChildren)
{
    auto tree = treeOf ("<VortaneParams isStateA='1' presetName='x'><PARAM id='bypassOn' value='1'/>"
                        "<PARAM id='mix' value='0.2'/><PARAM id='bypassOn' value='1'/></VortaneParams>");

    // Both copies of bypassOn are removed, not just the first, which leaves mix as the one child.
    removeNonSlotState (tree);
    EXPECT_FALSE (tree.hasProperty ("isStateA"));
    EXPECT_FALSE (tree.hasProperty ("presetName"));
    EXPECT_EQ (tree.getNumChildren(), 1);

    // Adds just the missing parameters, bypassOn among them; mix keeps its 0.2.
    ensureAllParamChildren (processor->parameters, tree);
    EXPECT_EQ (tree.getNumChildren(), numParameters);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "mix"), 0.2);

    writeDefaultValuesIntoTree (tree, processor->parameters);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "mix"), (double) defaultPlain (*processor, "mix"));

    // The round trip through the snapshot form has to keep the child count and the value of mix.
    const auto decoded = decodeSnapshot (encodeSnapshot (tree));
    EXPECT_EQ (decoded.getNumChildren(), numParameters);
    EXPECT_DOUBLE_EQ ((double) valueOf (decoded, "mix"), (double) defaultPlain (*processor, "mix"));
}
}

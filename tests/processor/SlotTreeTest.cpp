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
        return xml != nullptr && collectParamValues (*xml, processor->parameters, {}, count, {});
    }

    juce::ValueTree treeOf (const juce::String& text)
    {
        return juce::ValueTree::fromXml (*juce::parseXML (text));
    }

    static juce::var valueOf (const juce::ValueTree& tree, const juce::String& id)
    {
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

TEST_F (SlotTreeTest, CollectValidatesParamDocuments)
{
    struct Case { const char* text; bool accepted; };

    const Case cases[] {
        { "<VortaneParams/>", true },
        { "<vortaneparams><param id='mix' value='0.5'/></vortaneparams>", true },
        { "<VortaneParams><PARAM id='mix' value='0.5'/><PARAM id='mix' value='0.50'/></VortaneParams>", true },
        { "<VortaneParams><PARAM id='mix' value='0.5'/><PARAM id='mix' value='0.6'/></VortaneParams>", false },
        { "<VortaneState><PARAM id='mix' value='0.5'/></VortaneState>", false },
        { "<VortaneParams><PARAM id='mix'/></VortaneParams>", false },
        { "<VortaneParams><PARAM value='1'/></VortaneParams>", false },
        { "<VortaneParams><PARAM id='' value='1'/></VortaneParams>", false },
        { "<VortaneParams><PARAM ID='mix' value='1'/></VortaneParams>", false },
        { "<VortaneParams><PARAM id='gain' value='1'/></VortaneParams>", false },
        { "<VortaneParams><PARAM id='mix' value='2,5'/></VortaneParams>", false },
        { "<VortaneParams><PARAM id='mix' value='1e999'/></VortaneParams>", false },
        { "<VortaneParams><PARAM id='mix' value='0.5'><PARAM id='level' value='0'/></PARAM></VortaneParams>", false },
        { "<VortaneParams><PARAM id='mix' value='0.5'>text</PARAM></VortaneParams>", false },
        { "<VortaneParams><STATE><PARAM id='mix' value='0.5'/></STATE></VortaneParams>", false },
        { "<VortaneParams><EXTRA/></VortaneParams>", false },
        { "<VortaneParams>text<PARAM id='mix' value='0.5'/></VortaneParams>", false }
    };

    for (const auto& c : cases)
    {
        int count = -1;
        EXPECT_EQ (collect (c.text, count), c.accepted) << c.text;
    }

    int count = 0;
    ASSERT_TRUE (collect ("<VortaneParams><PARAM id='mix' value='1'/><PARAM id='level' value='0'/></VortaneParams>", count));
    EXPECT_EQ (count, 2);
}

TEST_F (SlotTreeTest, CollectHonoursAcceptedRootsStatesAndSkippedTags)
{
    auto xml = juce::parseXML ("<Bank><STATE><PARAM id='mix' value='0.5'/><Note/></STATE></Bank>");
    int count = 0;

    EXPECT_FALSE (collectParamValues (*xml, processor->parameters, {}, count, {}));
    EXPECT_FALSE (collectParamValues (*xml, processor->parameters, { "Bank" }, count, {}));
    EXPECT_TRUE (collectParamValues (*xml, processor->parameters, { "Bank" }, count, { "Note" }));
    EXPECT_EQ (count, 1);
}

TEST_F (SlotTreeTest, MergeCompletesClampsAndSnaps)
{
    auto tree = treeOf ("<VortaneParams><PARAM id='spaceOne' value='700'/><PARAM id='mix' value=' 0.12345 '/>"
                        "<PARAM id='gain' value='3'/><PARAM id='spaceOne' value='1'/><PARAM id='bypassOn' value='1'/>"
                        "<param id='level' value='9'/><Other/></VortaneParams>");

    ASSERT_TRUE (mergeLoadedParams (tree, processor->parameters, { "bypassOn" }));

    EXPECT_EQ (tree.getNumChildren(), numSlotParameters);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "spaceOne"), 500.0);
    EXPECT_NEAR ((double) valueOf (tree, "mix"), 0.123, 1.0e-6);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "level"), (double) defaultPlain (*processor, "level"));
    EXPECT_TRUE (valueOf (tree, "bypassOn").isVoid());
    EXPECT_TRUE (valueOf (tree, "gain").isVoid());

    for (const auto& child : tree)
        EXPECT_TRUE (child.hasType ("PARAM"));
}

TEST_F (SlotTreeTest, MergeRefusesBadTreesAndLeavesThemAlone)
{
    for (auto* text : { "<VortaneParams><PARAM id='mix' value='abc'/></VortaneParams>",
                        "<VortaneParams><PARAM id='mix'/></VortaneParams>",
                        "<vortaneparams><PARAM id='mix' value='1'/></vortaneparams>" })
    {
        auto tree = treeOf (text);
        const auto before = tree.createCopy();
        EXPECT_FALSE (mergeLoadedParams (tree, processor->parameters, {})) << text;
        EXPECT_TRUE (tree.isEquivalentTo (before)) << text;
    }

    juce::ValueTree invalid;
    EXPECT_FALSE (mergeLoadedParams (invalid, processor->parameters, {}));
}

TEST_F (SlotTreeTest, SanitiseReplacesNonFiniteAndOutOfRangeValues)
{
    juce::ValueTree tree ("VortaneParams");
    setParamChildValue (tree, "mix", std::numeric_limits<double>::quiet_NaN());
    setParamChildValue (tree, "spaceOne", 1.0e30);
    setParamChildValue (tree, "waveformOne", 2.6);
    setParamChildValue (tree, "hpf", 5.0);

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

    removeNonSlotState (tree);
    EXPECT_FALSE (tree.hasProperty ("isStateA"));
    EXPECT_FALSE (tree.hasProperty ("presetName"));
    EXPECT_EQ (tree.getNumChildren(), 1);

    ensureAllParamChildren (processor->parameters, tree);
    EXPECT_EQ (tree.getNumChildren(), numParameters);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "mix"), 0.2);

    writeDefaultValuesIntoTree (tree, processor->parameters);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "mix"), (double) defaultPlain (*processor, "mix"));

    const auto decoded = decodeSnapshot (encodeSnapshot (tree));
    EXPECT_EQ (decoded.getNumChildren(), numParameters);
    EXPECT_DOUBLE_EQ ((double) valueOf (decoded, "mix"), (double) defaultPlain (*processor, "mix"));
}
}

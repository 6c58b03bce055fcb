// The carried factory presets: table, resource order, file shape and the facts the set
// must keep (bypass off, phases off, voice One on, who syncs, limiter modes).

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/EmbeddedResources.h"
#include "processor/ParameterIds.h"
#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"

namespace
{
    // The folder test checks this list together with its count of 14: a folder outside the list
    // fails the lookup, and a listed folder without a preset fails the count.
    const juce::StringArray factoryFolders { "Bass", "Classic Chorus", "Creative FX", "Drums", "Factory", "Feedbackers",
                                             "Guitar", "Keys & Synths", "Mix Tools", "Rhythmic BPM", "Space & Width",
                                             "Studio Doublers", "Vintage & LoFi", "Vocals" };

    struct CarriedPreset
    {
        juce::String relativePath;
        juce::String text;
    };

    // A resource name that does not resolve gives an entry with empty text instead of being left
    // out, so the parameter count test fails on it by path.
    std::vector<CarriedPreset> carriedPresets()
    {
        std::vector<CarriedPreset> presets;

        for (const auto& entry : factoryPresetTable)
        {
            int size = 0;
            const auto* data = BinaryData::getNamedResource (entry.resourceName, size);
            presets.push_back ({ entry.relativePath, data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String() });
        }

        return presets;
    }

    // readParams keeps file order, so the file test can compare against this list by index: the
    // bypass at 0, then the slot parameters in array order.
    juce::StringArray expectedIdOrder()
    {
        juce::StringArray ids { bypassParameterId };
        for (auto* id : slotParameterIds)
            ids.add (id);
        return ids;
    }

    /** The PARAM values of a preset text by ID, in file order; empty when the text is not a preset. */
    std::vector<std::pair<juce::String, juce::String>> readParams (const juce::String& text)
    {
        std::vector<std::pair<juce::String, juce::String>> params;
        const auto xml = juce::XmlDocument::parse (text);

        if (xml == nullptr || ! xml->hasTagName ("VortaneParams"))
            return params;

        // A child with another tag is recorded under its tag name in angle brackets, which matches
        // no ID, so a stray element shows up as a mismatch. A missing value attribute reads as
        // empty text, which isPlainDecimal refuses.
        for (auto* child : xml->getChildIterator())
            params.emplace_back (child->getTagName() == "PARAM" ? child->getStringAttribute ("id") : juce::String ("<" + child->getTagName() + ">"),
                                 child->getStringAttribute ("value"));

        return params;
    }

    std::map<juce::String, double> valuesOf (const juce::String& text)
    {
        // File order is lost here and a repeated ID keeps its last value. Indexing the result with
        // an absent ID yields 0.0, so a missing parameter is for the count and order test to find.
        std::map<juce::String, double> values;
        for (const auto& [id, value] : readParams (text))
            values[id] = value.getDoubleValue();
        return values;
    }

    bool isPlainDecimal (const juce::String& text)
    {
        // "-0.4" is checked as "0.4", and "20001" passes because both dot searches give -1.
        // "1.2.3" fails because its dots are found at 1 and 3; "-", ".5", "5.", "+1" and "1e3"
        // fail too.
        auto body = text.startsWithChar ('-') ? text.substring (1) : text;
        return body.isNotEmpty() && body.containsOnly ("0123456789.") && body.indexOfChar ('.') == body.lastIndexOfChar ('.')
            && ! body.startsWithChar ('.') && ! body.endsWithChar ('.');
    }
}

TEST (FactoryPresetTable, ResourceOrderIsTheTableThenImagesAndFonts)
{
    // Fatal on purpose: the loops below index raw arrays without a bounds check. The last read is
    // at numFactoryPresets + 10, so 150 entries leave room for at most 139 presets.
    ASSERT_EQ (BinaryData::namedResourceListSize, 150);

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& entry = factoryPresetTable[(size_t) i];
        SCOPED_TRACE (entry.relativePath);
        EXPECT_STREQ (BinaryData::namedResourceList[i], entry.resourceName);
        // The original file name carries no folder, so "Bass/Wide Top Bass.zav" is compared as
        // "Wide Top Bass.zav".
        EXPECT_EQ (juce::String (BinaryData::originalFilenames[i]), juce::String (entry.relativePath).fromLastOccurrenceOf ("/", false, false));
    }

    const char* const tail[] { "vortane_BG_png", "vortane_KNOB_BLUE_png", "vortane_KNOB_AZZURRO_png", "vortane_KNOB_SKYBLUE_png",
                               "vortane_SLIDER_AZZURRO_png", "vortane_SLIDER_SKYBLUE_png", "JostBlack_ttf", "MontserratBold_ttf",
                               "MontserratLight_ttf", "MontserratMedium_ttf", "VEVA_KNOB_WHITE_png" };

    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ (BinaryData::namedResourceList[numFactoryPresets + i], tail[i]);
}

TEST (FactoryPresetTable, EveryEntryResolvesAndLiesInACategoryFolder)
{
    std::set<juce::String> paths;
    std::map<juce::String, int> perFolder;

    for (const auto& entry : factoryPresetTable)
    {
        const juce::String path (entry.relativePath);
        SCOPED_TRACE (path);

        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (entry.resourceName, size), nullptr);
        EXPECT_GT (size, 0);

        const auto folder = path.upToFirstOccurrenceOf ("/", false, false);
        EXPECT_TRUE (factoryFolders.contains (folder));
        // One folder level exactly: "A/B/c.zav" leaves "B/c.zav" and fails here. A path without a
        // slash passes this line but fails the folder lookup above, because the whole path is then
        // taken as the folder.
        EXPECT_EQ (path.fromFirstOccurrenceOf ("/", false, false).indexOfChar ('/'), -1);
        EXPECT_TRUE (path.endsWith (".zav"));
        EXPECT_TRUE (paths.insert (path).second) << "listed twice";
        ++perFolder[folder];
    }

    // The size has to be read before the lookups below, since indexing the map with a missing
    // folder would add it and raise the count.
    EXPECT_EQ (perFolder.size(), 14u);
    EXPECT_EQ (perFolder["Bass"], 9);
    EXPECT_EQ (perFolder["Space & Width"], 9);
    EXPECT_EQ (perFolder["Factory"], 11);
    EXPECT_STREQ (factoryPresetTable.back().relativePath, "Factory/Default.zav");
    EXPECT_STREQ (factoryPresetTable.back().resourceName, "Default_zav");
}

TEST (FactoryPresetFiles, EachHoldsTheThirtyNineParametersInOrderAsPlainDecimals)
{
    const auto ids = expectedIdOrder();

    for (const auto& preset : carriedPresets())
    {
        SCOPED_TRACE (preset.relativePath);
        const auto params = readParams (preset.text);
        // The count must hold before the loop, which pairs file entries with expected IDs by
        // position; one missing entry would shift all later pairs.
        ASSERT_EQ (params.size(), (size_t) numParameters);

        for (size_t i = 0; i < params.size(); ++i)
        {
            EXPECT_EQ (params[i].first, ids[(int) i]);
            EXPECT_TRUE (isPlainDecimal (params[i].second)) << params[i].second;
        }

        // The default preset has a blank line after the XML declaration and the others do not. The
        // comparison is on exact text, so writing the files out again with another layout fails
        // here.
        const auto expectedStart = preset.relativePath == "Factory/Default.zav"
                                     ? juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<VortaneParams>\n")
                                     : juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VortaneParams>\n");
        EXPECT_TRUE (preset.text.startsWith (expectedStart));
        EXPECT_TRUE (preset.text.endsWith ("</VortaneParams>\n"));
        EXPECT_FALSE (preset.text.containsChar ('\r'));
    }
}

TEST (FactoryPresetFiles, EveryInstalledPresetLoadsThroughThePresetLibrary)
{
    // The library's rules (size, document shape, strict numbers, known IDs) are stricter
    // than a plain XML reading: each installed file must pass them and set its values.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::TemporaryFile root;
    // The processor gets its own empty root, which keeps the test away from the user's presets.
    // The test copies no files itself: they have to be in place under this root once the processor
    // is constructed.
    ASSERT_TRUE (root.getFile().createDirectory());
    VortaneAudioProcessor processor (root.getFile());
    processor.presetLibrary->controlsLocked = false;

    for (const auto& preset : carriedPresets())
    {
        SCOPED_TRACE (preset.relativePath);
        // The file on disk is loaded, while the expected values below come from the embedded text,
        // so the installed copy is also held against its resource.
        ASSERT_TRUE (processor.presetLibrary->loadPresetFile (root.getFile().getChildFile (preset.relativePath)));

        for (const auto& [id, value] : valuesOf (preset.text))
        {
            if (id == bypassParameterId)
                continue;   // a preset never changes the bypass

            auto* parameter = processor.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // The file's value takes the same trip through the parameter's range as the loaded
            // one, so snapping and float rounding affect both sides alike.
            const auto expected = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) value));
            EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), expected) << id;
        }
    }

    // The root is a folder with files in it by now, which the plain delete in TemporaryFile's
    // destructor does not remove.
    root.getFile().deleteRecursively();
}

TEST (FactoryPresetFiles, ValuesLieInTheirParametersRanges)
{
    // Declared before the processor so that it is destroyed after it; the processor needs JUCE's
    // message manager for its whole life.
    juce::ScopedJuceInitialiser_GUI juceInit;
    VortaneAudioProcessor processor;

    for (const auto& preset : carriedPresets())
    {
        SCOPED_TRACE (preset.relativePath);

        for (const auto& [id, value] : valuesOf (preset.text))
        {
            auto* parameter = processor.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            const auto range = processor.parameters.getParameterRange (id);

            // The raw value is compared because converting would clamp it: the load test passes
            // both sides through the range and would not notice a value outside it.
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;

            if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr
                || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            {
                EXPECT_EQ (value, std::round (value)) << id;
            }
        }
    }
}

TEST (FactoryPresetFiles, TheSetKeepsItsFacts)
{
    int aggro = 0;
    int synced = 0;

    for (const auto& preset : carriedPresets())
    {
        SCOPED_TRACE (preset.relativePath);
        auto v = valuesOf (preset.text);

        EXPECT_EQ (v["bypassOn"], 0.0);
        EXPECT_EQ (v["phaseOne"], 0.0);
        EXPECT_EQ (v["phaseTwo"], 0.0);
        EXPECT_EQ (v["powerOne"], 1.0);
        EXPECT_EQ (v["powerTwo"], preset.relativePath == "Bass/Wide Top Bass.zav" ? 0.0 : 1.0);

        const auto rhythmic = preset.relativePath.startsWith ("Rhythmic BPM/");
        EXPECT_EQ (v["timeOne"], rhythmic ? 1.0 : 0.0);
        EXPECT_EQ (v["timeTwo"], rhythmic ? 1.0 : 0.0);
        // Counts presets, not voices: both time switches have to agree with the folder, so a
        // synced preset adds one.
        synced += rhythmic ? 1 : 0;

        EXPECT_NE (v["safeLimiterMode"], 0.0) << "limiter Off";
        aggro += v["safeLimiterMode"] == 2.0 ? 1 : 0;

        // Bass presets keep the low end out of the wet path; the mono-friendly one stays narrow.
        if (preset.relativePath.startsWith ("Bass/"))
        {
            EXPECT_GE (v["hpf"], 100.0);
        }

        if (preset.relativePath == "Factory/Mono Friendly.zav")
        {
            EXPECT_LE (v["width"], 1.0);
            EXPECT_LE (std::abs (v["panOne"]), 0.2);
            EXPECT_LE (std::abs (v["panTwo"]), 0.2);
        }

        // With both filters on, the low-pass stays above the high-pass.
        if (v["hpf"] > 0.0 && v["lpf"] <= 20000.0)
        {
            // An hpf of 0 or an lpf above 20000 counts as off and skips this check. The comparison
            // is strict, so 200 for both fails.
            EXPECT_GT (v["lpf"], v["hpf"]);
        }
    }

    // Exact totals over the whole set: adding a rhythmic preset, or changing a limiter mode to or
    // from 2, means updating them.
    EXPECT_EQ (synced, 10);
    EXPECT_EQ (aggro, 15);
}

TEST (FactoryPresetFiles, DefaultHoldsTheParameterDefaults)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VortaneAudioProcessor processor;

    int size = 0;
    const auto* data = BinaryData::getNamedResource ("Default_zav", size);
    // Without this stop a missing resource would give no values, and the loop would pass without
    // checking anything.
    ASSERT_NE (data, nullptr);

    for (const auto& [id, value] : valuesOf (juce::String::fromUTF8 (data, size)))
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        // getDefaultValue is normalised to 0..1 while the file holds plain values, so the default
        // is converted through the range first.
        const auto defaultPlain = processor.parameters.getParameterRange (id).convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_NEAR (value, defaultPlain, 1.0e-4) << id; // the range snaps to its 0.0001 interval
    }
}

TEST (FactoryPresetFiles, RhythmicPresetsUseTheDivisionsTheirNamesSay)
{
    struct Case
    {
        const char* path;
        const char* one;
        const char* two;
    };

    const Case cases[] {
        { "Rhythmic BPM/Dotted Eighth Wash.zav", "1/8D", "1/8D" },
        { "Rhythmic BPM/One Bar Slow Sea.zav", "1 Bar", "1 Bar" },
        { "Rhythmic BPM/Quarter Pulse.zav", "1/4", "1/4" },
        { "Rhythmic BPM/Sixteenth Flicker.zav", "1/16", "1/16" },
        { "Rhythmic BPM/Triplet Flutter.zav", "1/8T", "1/16T" },
        { "Rhythmic BPM/Two Bar Drift.zav", "2 Bars", "1/16D" },
    };

    // The stored value is a 0..1 position over 19 names, indices 0 to 18. Rounding absorbs the cut
    // decimals: 0.666667 * 18 is 12.000006 and gives index 12.
    const auto division = [] (double value) { return juce::String (bpmSubdivisionNames[(size_t) juce::roundToInt (value * 18.0)]); };
    const auto presets = carriedPresets();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto it = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.relativePath == c.path; });
        // Has to be fatal, as the iterator is dereferenced next; a renamed preset ends the test
        // here.
        ASSERT_NE (it, presets.end());

        auto v = valuesOf (it->text);
        EXPECT_EQ (division (v["rateBpmOne"]), c.one);
        EXPECT_EQ (division (v["rateBpmTwo"]), c.two);
    }
}

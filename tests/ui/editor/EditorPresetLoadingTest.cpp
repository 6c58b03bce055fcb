// Loading presets from the editor: a row clicked in the callout loads into the active slot
// (path, baseline, display, bypass and LOCK kept); presets that cannot be loaded change
// nothing and say so; odd names and large folders list and load; every carried factory
// preset loads from the callout with the values of its file.

#include <unistd.h>

#include "processor/EmbeddedResources.h"
#include "tests/ui/editor/EditorPresetTestSupport.h"

namespace
{
using presetui::PresetEditorFixture;
using testsupport::presetText;
using testsupport::writeFile;

struct LoadingFixture : PresetEditorFixture
{
    float plain (const juce::String& id) const { return testsupport::plain (*processor, id); }
    void setPlain (const juce::String& id, float value) const { testsupport::setPlain (*processor, id, value); }

    /** Waits for the change broadcast that follows a state change to reach the display. */
    void waitForDisplay (const juce::String& text)
    {
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return displayText() == text; })) << "shows '" << displayText() << "'";
    }

    std::vector<float> baselineOf (int slot) const
    {
        std::vector<float> values;
        processor->getSlotBaseline (slot, values);
        return values;
    }
};

/** Everything a failed load must leave alone. */
struct SlotPicture
{
    explicit SlotPicture (LoadingFixture& f)
        : paths { f.recordedPath (0), f.recordedPath (1) },
          masks { f.processor->dirtyMask[0].load(), f.processor->dirtyMask[1].load() },
          baseline (f.baselineOf (0)),
          values (testsupport::allValues (*f.processor)),
          display (f.displayText()),
          counter (f.processor->changeCounter.load())
    {
    }

    bool operator== (const SlotPicture& o) const
    {
        return paths == o.paths && masks == o.masks && baseline == o.baseline && values == o.values
            && display == o.display && counter == o.counter;
    }

    std::array<juce::String, 2> paths;
    std::array<uint64_t, 2> masks;
    std::vector<float> baseline;
    std::map<juce::String, float> values;
    juce::String display;
    int32_t counter;
};
}

TEST_F (LoadingFixture, APickedRowLoadsIntoTheActiveSlotKeepingBypassAndLock)
{
    clearPresets();
    writeFile (presetFile ("Bass/Warm"), presetText ({ { "depthOne", "0.8" }, { "waveformOne", "3" }, { "vintage", "1" },
                                                       { "safeLimiterMode", "2" }, { "mix", "0.2" }, { "level", "6" },
                                                       { "bypassOn", "0" } }));
    writeFile (presetFile ("Bass/Cold"), presetText ({ { "depthOne", "0.3" }, { "mix", "0.9" } }));
    openEditor();

    setPlain (bypassParameterId, 1.0f);
    setPlain ("depthOne", 0.1f);
    const auto mixBefore = plain ("mix");
    const auto levelBefore = plain ("level");
    waitForDisplay (" Default * ");
    const auto counterBefore = processor->changeCounter.load();

    ASSERT_TRUE (openCallout());
    testsupport::useFakeClock (*processor);
    ASSERT_TRUE (clickPresetRow ("Bass/Warm"));

    EXPECT_EQ (recordedPath (0), "Bass/Warm");
    EXPECT_GT (processor->changeCounter.load(), counterBefore);
    EXPECT_FLOAT_EQ (plain ("depthOne"), 0.8f);
    EXPECT_FLOAT_EQ (plain ("waveformOne"), 3.0f);
    EXPECT_FLOAT_EQ (plain (bypassParameterId), 1.0f) << "bypass stays as the host set it";
    EXPECT_FLOAT_EQ (plain ("mix"), mixBefore) << "LOCK keeps the global controls";
    EXPECT_FLOAT_EQ (plain ("level"), levelBefore);

    // A fresh baseline: nothing differs from the loaded preset, and the display says so.
    EXPECT_EQ (processor->dirtyMask[0].load(), 0u);
    EXPECT_TRUE (processor->baselineValid[0].load());
    auto* depth = processor->parameters.getParameter ("depthOne");
    EXPECT_NEAR (baselineOf (0)[7], depth->getValue(), 1e-4f);
    EXPECT_EQ (displayText(), " Warm ");
    EXPECT_EQ (editor->vintageButton.getToggleState(), true);
    EXPECT_EQ (editor->safeLimiterButton.getButtonText(), "AGGRO");
    EXPECT_TRUE (editor->presetFlashOverlay.isVisible());

    // Changes the host echoes back within 250 ms of the load mark nothing; later ones do.
    EXPECT_EQ (processor->dirtySuppressUntilMs.load(), testsupport::fakeNow + 250);
    setPlain ("depthOne", 0.75f);
    EXPECT_EQ (processor->dirtyMask[0].load(), 0u);
    testsupport::fakeNow += 250;
    setPlain ("depthOne", 0.5f);
    EXPECT_NE (processor->dirtyMask[0].load(), 0u);
    setPlain ("depthOne", 0.8f);
    EXPECT_EQ (processor->dirtyMask[0].load(), 0u);
    processor->millisecondClock = &juce::Time::getMillisecondCounter;
    processor->dirtySuppressUntilMs = 0;

    // The callout is gone, the header buttons let go, and nothing marks the slot afterwards.
    EXPECT_TRUE (waitUntilCalloutDeleted());
    EXPECT_FALSE (editor->presetDisplayButton.getProperties().contains ("menuHoverLock"));
    testing_support::pumpSeveralTicks();
    EXPECT_EQ (displayText(), " Warm ");
    EXPECT_EQ ((int) editor->waveformOneButton.getProperties()["waveformIndex"], 3);
    EXPECT_EQ (editor->topDialog.getComponent(), nullptr);

    // Into slot B, with LOCK off: slot A keeps its preset.
    click (editor->infoToggleButton);
    click (editor->lockButton);
    ASSERT_FALSE (processor->presetLibrary->controlsLocked.load());
    click (editor->slotBButton);
    ASSERT_EQ (processor->activeSlot.load(), 1);
    ASSERT_TRUE (openCallout());
    ASSERT_TRUE (clickPresetRow ("Bass/Cold"));

    EXPECT_EQ (recordedPath (1), "Bass/Cold");
    EXPECT_EQ (recordedPath (0), "Bass/Warm");
    EXPECT_FLOAT_EQ (plain ("mix"), 0.9f);
    EXPECT_EQ (displayText(), " Cold ");

    // Loading the preset the slot already records takes the baseline again without a change.
    setPlain ("depthOne", 0.6f);
    waitForDisplay (" Cold * ");
    const auto counter = processor->changeCounter.load();
    editor->loadPresetByName ("  Bass/Cold ");
    EXPECT_EQ (processor->dirtyMask[1].load(), 0u);
    EXPECT_EQ (displayText(), " Cold ");
    EXPECT_EQ (processor->changeCounter.load(), counter + 1) << "only the baseline's own signal";
}

TEST_F (LoadingFixture, APresetThatCannotLoadChangesNothingAndSaysSo)
{
    clearPresets();
    writeFile (presetFile ("User/Good"), presetText ({ { "depthOne", "0.4" } }));

    // What users' folders hold besides presets. None is listed (the list holds the presets
    // that load): each is asked for by name, as a stale list or a recorded path would.
    struct Bad { const char* what; const char* path; bool listed; std::function<void (const juce::File&)> make; };
    const auto hugeText = presetText ({ { "depthOne", "0.9" } }) + "<!--" + juce::String::repeatedString ("x", 70000) + "-->\n";
    const std::vector<Bad> table {
        { "bytes that do not parse", "User/Garbage", false, [] (const juce::File& f) { writeFile (f, "\x01\x02 not a preset"); } },
        { "an empty file", "User/Empty", false, [] (const juce::File& f) { ASSERT_TRUE (f.create()); } },
        { "another document", "User/Other", false, [] (const juce::File& f) { writeFile (f, "<?xml version=\"1.0\"?>\n<Other/>\n"); } },
        { "a file over 64 KB", "User/Huge", false, [hugeText] (const juce::File& f) { writeFile (f, hugeText); } },
        { "a folder in its place", "User/Folder", false, [] (const juce::File& f) { f.createDirectory(); } },
        { "a link to nowhere", "User/Dangling", false, [] (const juce::File& f) { ASSERT_EQ (::symlink ("nowhere.zav", f.getFullPathName().toRawUTF8()), 0); } },
        { "a link to itself", "User/Loop", false, [] (const juce::File& f) { ASSERT_EQ (::symlink ("Loop.zav", f.getFullPathName().toRawUTF8()), 0); } },
        { "a bare name found nowhere", "Nowhere", false, {} },
        { "a path out of the folder", "../Outside", false, {} },
    };

    for (const auto& bad : table)
        if (bad.make)
            bad.make (presetFile (bad.path));

    // A linked folder that loops back must not keep the listing going.
    ASSERT_EQ (::symlink ("..", root.folder.getChildFile ("User/Cycle").getFullPathName().toRawUTF8()), 0);
    openEditor();

    editor->loadPresetByName ("User/Good");
    setPlain ("depthOne", 0.7f);
    waitForDisplay (" Good * ");

    for (const auto& bad : table)
    {
        SCOPED_TRACE (bad.what);
        const SlotPicture before (*this);

        if (bad.listed)
        {
            ASSERT_TRUE (openCallout());
            ASSERT_TRUE (clickPresetRow (bad.path)) << "listed";
        }
        else
        {
            editor->loadPresetByName (bad.path);
        }

        auto* notice = topNotice();
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->titleLabel.getText(), "Preset not loaded");
        EXPECT_EQ (notice->messageLabel.getText(), "We couldn't load this preset. Please try again.");
        EXPECT_EQ (notice->okButton.getButtonText(), "OK");
        EXPECT_FALSE (notice->cancelButton.isVisible()) << "a single button";
        EXPECT_EQ (calloutBox(), nullptr);
        EXPECT_TRUE (SlotPicture (*this) == before) << "slot, baseline, values and display as they were";

        closeDialogs();
        EXPECT_TRUE (waitUntilCalloutDeleted());
    }

    // The list held only what may be a preset; none of the unlisted names slipped in.
    for (const auto& entry : editor->presetCache)
        EXPECT_FALSE (entry.path.startsWith ("User/Cycle/User/Cycle")) << entry.path;
}

TEST_F (LoadingFixture, OddNamesListLoadAndShow)
{
    clearPresets();
    const juce::StringArray names {
        juce::String::fromUTF8 ("Cafe\xcc\x81 Cre\xcc\x80me"),                            // decomposed accents
        juce::String::fromUTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 2"),                   // right to left
        juce::String::fromUTF8 ("\xf0\x9f\x8e\x9b\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5"), // emoji with a joiner
        juce::String::fromUTF8 ("\xe5\xa3\xb0\xe9\x9f\xb3"),                              // CJK
        ".hidden", "two  spaces", "semi;colon & \"quotes\"",
    };

    for (int i = 0; i < names.size(); ++i)
        addPreset ("User/" + names[i], 0.1f * (float) (i + 1));

    openEditor();

    for (int i = 0; i < names.size(); ++i)
    {
        const auto path = "User/" + names[i];
        SCOPED_TRACE (path);
        ASSERT_TRUE (openCallout());
        const auto row = visibleRowOf (PresetRowKind::preset, path);
        ASSERT_GE (row, 0) << "listed";
        EXPECT_EQ (callout()->rows[(size_t) row].label, names[i]);
        ASSERT_TRUE (clickPresetRow (path));

        EXPECT_EQ (recordedPath(), path);
        EXPECT_NEAR (plain ("depthOne"), 0.1f * (float) (i + 1), 1e-4f);
        EXPECT_EQ (displayText(), " " + names[i] + " ");
        EXPECT_EQ (editor->topDialog.getComponent(), nullptr);
        ASSERT_TRUE (waitUntilCalloutDeleted());
    }
}

TEST_F (LoadingFixture, FiveThousandUserPresetsOpenAndTheLastLoads)
{
    const auto text = presetText ({ { "depthOne", "0.25" } });

    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE (presetFile ("User/Take " + juce::String (i)).replaceWithText (text, false, false, "\n"));

    openEditor();
    ASSERT_TRUE (openCallout());

    // A library this large is listed on the scanner's thread; the open list shows it on arrival.
    for (int turn = 0; turn < 3000 && callout() != nullptr && callout()->allRows.size() != 157u + 5000u; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_EQ (callout()->allRows.size(), 157u + 5000u);

    // The box grows to the new rows and puts itself back in place a timer tick later.
    EXPECT_TRUE (testing_support::pumpUntil ([this]
    {
        return calloutBox()->getHeight() == 400
            && calloutBox()->getPosition() == juce::Point<int> (editor->prevPresetButton.getX(), editor->presetDisplayButton.getBottom() + 6);
    })) << "height " << calloutBox()->getHeight() << " around a list of " << callout()->getHeight();

    // Natural order: "Take 4999" is the last user preset.
    const auto& rows = callout()->rows;
    ASSERT_EQ (rows[rows.size() - 4].key, "User/Take 4999");
    ASSERT_TRUE (clickPresetRow ("User/Take 4999"));

    // Under load the click may reach a list of this length after clickPresetRow's short pump.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return recordedPath() == "User/Take 4999"; })) << recordedPath();
    EXPECT_FLOAT_EQ (plain ("depthOne"), 0.25f);
}

TEST_F (LoadingFixture, RowsThatArriveWhileTheListFadesInGrowItsBox)
{
    clearPresets();
    addPreset ("User/Only");
    openEditor();
    ASSERT_TRUE (openCallout());
    ASSERT_LT (calloutBox()->getHeight(), 400);

    // A large library's rows reach the list while it is still fading in.
    std::vector<PresetEntry> cache;

    for (int i = 0; i < 40; ++i)
        cache.push_back ({ "User/Take " + juce::String (i), "Take " + juce::String (i), false });

    callout()->showRows (buildPresetCalloutRows (cache, recordedPath()));
    uitest::pumpMessages (500);

    ASSERT_NE (calloutBox(), nullptr);
    EXPECT_EQ (callout()->getHeight(), 400);
    EXPECT_EQ (calloutBox()->getHeight(), 400) << "the fade-in put the box back to the height it opened with";
    EXPECT_EQ (calloutBox()->getPosition(), juce::Point<int> (editor->prevPresetButton.getX(), editor->presetDisplayButton.getBottom() + 6));
}

//==============================================================================
namespace
{
/** The values a carried preset file gives each parameter, legalised by its range. */
std::map<juce::String, float> valuesOfCarriedPreset (const FactoryPresetEntry& entry, juce::AudioProcessorValueTreeState& tree)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (entry.resourceName, size);
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (data, size));
    std::map<juce::String, float> values;

    if (xml == nullptr)
        return values;

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (auto* p = tree.getParameter (param->getStringAttribute ("id")))
            values[p->getParameterID()] = p->convertFrom0to1 (p->convertTo0to1 ((float) param->getDoubleAttribute ("value")));

    return values;
}

juce::MouseEvent clickOn (juce::Component& c)
{
    const juce::Point<float> at (10.0f, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}
}

TEST_F (LoadingFixture, EveryFactoryPresetLoadsFromTheCalloutWithItsValues)
{
    openEditor();
    processor->presetLibrary->controlsLocked = false;
    setPlain (bypassParameterId, 0.0f);
    auto& tree = processor->parameters;
    int loaded = 0;

    for (const auto& entry : factoryPresetTable)
    {
        const auto path = juce::String (entry.relativePath).dropLastCharacters (4);
        SCOPED_TRACE (path);
        const auto expected = valuesOfCarriedPreset (entry, tree);
        ASSERT_FALSE (expected.empty());

        editor->togglePresetCallout();
        auto* content = callout();
        ASSERT_NE (content, nullptr);
        const auto row = visibleRowOf (PresetRowKind::preset, path);
        ASSERT_GE (row, 0) << "listed in the callout";
        content->listBoxItemClicked (row, clickOn (content->list));

        ASSERT_EQ (recordedPath(), path);
        ASSERT_EQ (editor->topDialog.getComponent(), nullptr) << "loaded";
        EXPECT_EQ (processor->dirtyMask[0].load(), 0u);

        for (auto* id : slotParameterIds)
        {
            auto* p = tree.getParameter (id);
            const auto found = expected.find (id);
            const auto want = found != expected.end() ? found->second : p->convertFrom0to1 (p->getDefaultValue());
            const auto range = p->getNormalisableRange().getRange().getLength();
            EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), want, 1e-4f * range) << id;
        }

        EXPECT_FLOAT_EQ (testsupport::plain (*processor, bypassParameterId), 0.0f);
        ++loaded;
        uitest::pumpMessages (2);
    }

    EXPECT_EQ (loaded, numFactoryPresets);
}

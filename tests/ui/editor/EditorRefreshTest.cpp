// The editor following changes made behind its back: the preset name for every kind of
// recorded path, parameter changes made on another thread while the message loop runs, and
// two editors of one processor staying in step.

#include <thread>

#include "tests/ui/editor/EditorPresetTestSupport.h"

namespace
{
using presetui::PresetEditorFixture;

struct RefreshFixture : PresetEditorFixture
{
    void setPlain (const juce::String& id, float value) const { testsupport::setPlain (*processor, id, value); }
};
}

TEST_F (RefreshFixture, ThePresetNameFollowsTheRecordedPath)
{
    clearPresets();

    for (auto* path : { "Factory/Default", "Bass/Deep/X", "Keys/Pad", "User/Bare", "User/abc", "User/ABC", "User/Temp" })
        addPreset (path);

    openEditor();
    presetFile ("User/Temp").deleteFile(); // still in the list until it is built again

    struct Case { int slot; const char* recorded; bool dirty; const char* shown; };
    const std::vector<Case> cases {
        { 0, "Factory/Default", false, " Default " },
        { 0, "Factory/Default", true, " Default * " },
        { 0, "Bass/Deep/X", false, " X " },              // the part after the last '/'
        { 0, "keys/pad", false, " Pad " },               // in the list's letter case
        { 0, "User/abc", false, " abc " },               // two presets that differ in case each show their own
        { 0, "User/ABC", true, " ABC * " },
        { 0, "Bare", false, " Bare " },                  // a bare name that resolves is shown whole
        { 0, "Gone/Deleted", false, " Default " },       // neither listed nor on disk
        { 0, "../../etc/passwd", false, " Default " },   // a restored path that leaves the folder
        { 0, "User/Temp", false, " Temp " },             // listed: not looked for on disk
        { 0, "", false, " Default " },
        { 0, " \t ", true, " Default * " },
        { 1, "User/abc", false, " abc " },               // slot B shows its own path
    };

    for (const auto& c : cases)
    {
        processor->activeSlot = c.slot;
        setRecordedPath (c.recorded);
        processor->dirtyMask[(size_t) c.slot] = c.dirty ? 1u : 0u;
        editor->refreshPresetDisplay();
        EXPECT_EQ (displayText(), c.shown) << "slot " << c.slot << " '" << c.recorded << "'" << (c.dirty ? " dirty" : "");
        processor->dirtyMask[(size_t) c.slot] = 0;
    }

    processor->activeSlot = 0;
}

TEST_F (RefreshFixture, ChangesOnAnotherThreadShowWhileTheLoopRuns)
{
    openEditor();
    auto& e = *editor;

    // A burst of automation, as an audio thread sends it, ending on the values to show.
    std::thread automation ([this]
    {
        for (int i = 0; i < 50; ++i)
        {
            setPlain ("vintage", (float) (i % 2));
            setPlain ("safeLimiterMode", (float) (i % 3));
            setPlain ("waveformOne", (float) (i % 5));
            setPlain (bypassParameterId, (float) (i % 2));
        }

        setPlain ("waveformTwo", 4.0f);
        setPlain ("timeOne", 1.0f);
        setPlain ("depthOne", 0.93f);
    });

    const auto shown = [&e]
    {
        return e.vintageButton.getToggleState()
            && e.safeLimiterButton.getButtonText() == "SAFE"
            && (int) e.waveformOneButton.getProperties()["waveformIndex"] == 4
            && (int) e.waveformTwoButton.getProperties()["waveformIndex"] == 4
            && e.timeOneButton.getButtonText() == "BPM"
            && e.bypassDimOverlay.isVisible()
            && e.presetDisplayButton.getButtonText() == " Default * ";
    };

    const auto allShown = testing_support::pumpUntil (shown);
    automation.join();
    EXPECT_TRUE (allShown || testing_support::pumpUntil (shown))
        << "vintage " << (int) e.vintageButton.getToggleState() << ", limiter " << e.safeLimiterButton.getButtonText()
        << ", display '" << e.presetDisplayButton.getButtonText() << "'";
}

TEST_F (RefreshFixture, TwoEditorsOfOneProcessorStayInStep)
{
    clearPresets();
    addPreset ("Factory/Default");
    addPreset ("Bass/Warm", 0.8f);
    addPreset ("Bass/Zest", 0.6f);
    openEditor();

    controls_test::ControlWindow secondWindow;
    VortaneAudioProcessorEditor second (*processor);
    secondWindow.window.setBounds (960, 60, second.getWidth(), second.getHeight());
    secondWindow.window.addAndMakeVisible (second);
    uitest::pumpMessages (20);

    const auto inStep = [&] (const char* what, const std::function<bool (VortaneAudioProcessorEditor&)>& condition)
    {
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return condition (*editor) && condition (second); })) << what;
    };

    ASSERT_TRUE (openCallout());
    ASSERT_TRUE (clickPresetRow ("Bass/Warm"));
    inStep ("a pick in one editor", [] (auto& e) { return e.presetDisplayButton.getButtonText() == " Warm "; });

    click (editor->infoToggleButton);
    click (editor->vintageButton);
    inStep ("VINTAGE", [] (auto& e) { return e.vintageButton.getToggleState(); });

    const auto locked = processor->presetLibrary->controlsLocked.load();
    click (editor->lockButton);
    inStep ("LOCK", [locked] (auto& e) { return e.lockButton.getToggleState() != locked; });

    setPlain ("depthOne", 0.1f);
    inStep ("a host change marks both", [] (auto& e) { return e.presetDisplayButton.getButtonText() == " Warm * "; });

    click (editor->slotBButton);
    inStep ("slot B", [] (auto& e) { return e.slotBButton.active && ! e.slotAButton.active
                                            && e.presetDisplayButton.getButtonText() == " Default "; });

    secondWindow.click (secondWindow.pointIn (second.nextPresetButton, second.nextPresetButton.getLocalBounds().getCentre()));
    inStep ("a step in the other editor", [] (auto& e) { return e.presetDisplayButton.getButtonText() == " Warm "; });
    EXPECT_EQ (recordedPath (1), "Bass/Warm");

    click (editor->slotAButton);
    inStep ("back to slot A", [] (auto& e) { return e.slotAButton.active && e.presetDisplayButton.getButtonText() == " Warm * "; });
}

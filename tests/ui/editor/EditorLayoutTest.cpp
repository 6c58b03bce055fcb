// Layout: every placed component against the designed positions (written out here, not
// taken from the layout's own constants), the rules that follow the editor's width and
// height, and the background art drawn where the controls are.

#include <BinaryData.h>
#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/editor/VortaneAudioProcessorEditor.h"

namespace
{
using R = juce::Rectangle<int>;

// One row of the design table. The component pointer refers into the fixture's editor and owns
// nothing, so a row is usable only while that editor lives. The bounds are compared with
// getBounds(), which is relative to a component's own parent: two rows may overlap in numbers, as
// devOne and hitbox do, without overlapping on screen.
struct Placed
{
    // Printed with a failed check, since the bounds alone would not say which control moved.
    const char* name;
    juce::Component* component;
    R bounds;
    bool followsWidth; // moves right with the editor's width (the display grows instead)
};

// Gives each test a fresh processor and editor at the default size, plus the table of expected
// places that the tests compare them with.
struct LayoutFixture : ::testing::Test
{
    // Declared first because members are built in order and destroyed in reverse: JUCE's message
    // manager has to exist before the processor and the editor, and outlive both. The editor
    // refers to the processor, so their order matters as well.
    juce::ScopedJuceInitialiser_GUI gui;
    VortaneAudioProcessor processor;
    VortaneAudioProcessorEditor editor { processor };

    // Builds a new table on each call. The bounds are literals for an 848 x 640 editor, so a call
    // made after a resize would still return the 848 x 640 places; a test for another size has to
    // work out the difference itself. A new component needs a row here to be covered by both
    // layout tests.
    std::vector<Placed> designed()
    {
        auto& e = editor;
        return {
            { "prev", &e.prevPresetButton, { 172, 15, 34, 34 }, false },
            { "bypass", &e.bypassButton, { 750, 15, 50, 34 }, true },
            { "info", &e.infoToggleButton, { 704, 15, 34, 34 }, true },
            { "slotB", &e.slotBButton, { 658, 15, 34, 34 }, true },
            { "slotA", &e.slotAButton, { 624, 15, 34, 34 }, true },
            { "next", &e.nextPresetButton, { 578, 15, 34, 34 }, true },
            { "display", &e.presetDisplayButton, { 206, 15, 372, 34 }, false },
            { "infoPanel", &e.infoPanel, { 616, 72, 224, 216 }, true },
            { "devPanel", &e.devPanel, { 408, 164, 192, 192 }, true },
            { "lock", &e.lockButton, { 48, 20, 128, 32 }, false },
            { "rando", &e.randomiseButton, { 48, 60, 128, 32 }, false },
            { "vintage", &e.vintageButton, { 48, 100, 128, 32 }, false },
            { "safe", &e.safeLimiterButton, { 48, 140, 128, 32 }, false },
            { "version", &e.versionLabel, { 16, 184, 192, 16 }, false },
            { "devOne", &e.devOneButton, { 32, 24, 128, 32 }, false },
            { "devTwo", &e.devTwoButton, { 32, 64, 128, 32 }, false },
            { "svTpt", &e.svTptButton, { 32, 104, 128, 32 }, false },
            { "hitbox", &e.linksPanelHitbox, { 32, 0, 128, 64 }, false },
            { "linksPanel", &e.linksPanel, { 8, 72, 240, 288 }, false },
            { "manual", &e.manualButton, { 56, 152, 128, 32 }, false },
            { "website", &e.websiteButton, { 56, 192, 128, 32 }, false },
            { "shortcuts", &e.shortcutsButton, { 56, 232, 128, 32 }, false },
            { "powerOne", &e.powerOneButton, { 48, 128, 32, 32 }, false },
            { "phaseOne", &e.phaseOneButton, { 256, 128, 32, 32 }, false },
            { "timeOne", &e.timeOneButton, { 112, 360, 48, 48 }, false },
            { "waveformOne", &e.waveformOneButton, { 176, 360, 48, 48 }, false },
            { "orvelOne", &e.orvelOneButton, { 240, 360, 48, 48 }, false },
            { "powerTwo", &e.powerTwoButton, { 560, 128, 32, 32 }, false },
            { "phaseTwo", &e.phaseTwoButton, { 768, 128, 32, 32 }, false },
            { "timeTwo", &e.timeTwoButton, { 560, 360, 48, 48 }, false },
            { "waveformTwo", &e.waveformTwoButton, { 624, 360, 48, 48 }, false },
            { "orvelTwo", &e.orvelTwoButton, { 688, 360, 48, 48 }, false },
            { "rateOne", &e.rateOneSlider, { 96, 203, 224, 48 }, false },
            { "depthOne", &e.depthOneSlider, { 96, 251, 224, 48 }, false },
            { "detuneOne", &e.detuneOneSlider, { 96, 299, 224, 48 }, false },
            { "reactOne", &e.reactOneSlider, { 96, 427, 224, 48 }, false },
            { "spaceOne", &e.spaceOneSlider, { 96, 475, 224, 48 }, false },
            { "swirlOne", &e.swirlOneSlider, { 96, 523, 224, 48 }, false },
            { "rateTwo", &e.rateTwoSlider, { 544, 203, 224, 48 }, false },
            { "depthTwo", &e.depthTwoSlider, { 544, 251, 224, 48 }, false },
            { "detuneTwo", &e.detuneTwoSlider, { 544, 299, 224, 48 }, false },
            { "reactTwo", &e.reactTwoSlider, { 544, 427, 224, 48 }, false },
            { "spaceTwo", &e.spaceTwoSlider, { 544, 475, 224, 48 }, false },
            { "swirlTwo", &e.swirlTwoSlider, { 544, 523, 224, 48 }, false },
            { "sat", &e.satFader, { 360, 96, 48, 168 }, false },
            { "width", &e.widthFader, { 440, 96, 48, 168 }, false },
            { "widthMono", &e.widthMonoOverlay, { 440, 96, 48, 168 }, false },
            { "panOne", &e.panOneKnob, { 96, 112, 64, 64 }, false },
            { "levelOne", &e.levelOneKnob, { 176, 112, 64, 64 }, false },
            { "level", &e.levelKnob, { 352, 288, 64, 64 }, false },
            { "mix", &e.mixKnob, { 432, 288, 64, 64 }, false },
            { "depth", &e.depthKnob, { 352, 400, 64, 64 }, false },
            { "tilt", &e.tiltKnob, { 432, 400, 64, 64 }, false },
            { "hpf", &e.hpfKnob, { 352, 512, 64, 64 }, false },
            { "lpf", &e.lpfKnob, { 432, 512, 64, 64 }, false },
            { "panTwo", &e.panTwoKnob, { 608, 112, 64, 64 }, false },
            { "levelTwo", &e.levelTwoKnob, { 688, 112, 64, 64 }, false },
            { "rateOneCaption", &e.rateOneCaption, { 16, 196, 80, 48 }, false },
            { "depthOneCaption", &e.depthOneCaption, { 16, 244, 80, 48 }, false },
            { "detuneOneCaption", &e.detuneOneCaption, { 16, 292, 80, 48 }, false },
            { "reactOneCaption", &e.reactOneCaption, { 16, 420, 80, 48 }, false },
            { "spaceOneCaption", &e.spaceOneCaption, { 16, 468, 80, 48 }, false },
            { "swirlOneCaption", &e.swirlOneCaption, { 16, 516, 80, 48 }, false },
            { "rateTwoCaption", &e.rateTwoCaption, { 752, 196, 80, 48 }, false },
            { "depthTwoCaption", &e.depthTwoCaption, { 752, 244, 80, 48 }, false },
            { "detuneTwoCaption", &e.detuneTwoCaption, { 752, 292, 80, 48 }, false },
            { "reactTwoCaption", &e.reactTwoCaption, { 752, 420, 80, 48 }, false },
            { "spaceTwoCaption", &e.spaceTwoCaption, { 752, 468, 80, 48 }, false },
            { "swirlTwoCaption", &e.swirlTwoCaption, { 752, 516, 80, 48 }, false },
            { "panOneCaption", &e.panOneCaption, { 96, 180, 64, 24 }, false },
            { "levelOneCaption", &e.levelOneCaption, { 176, 180, 64, 24 }, false },
            { "panTwoCaption", &e.panTwoCaption, { 608, 180, 64, 24 }, false },
            { "levelTwoCaption", &e.levelTwoCaption, { 688, 180, 64, 24 }, false },
            { "levelCaption", &e.levelCaption, { 344, 363, 80, 24 }, false },
            { "mixCaption", &e.mixCaption, { 424, 363, 80, 24 }, false },
            { "depthCaption", &e.depthCaption, { 344, 475, 80, 24 }, false },
            { "tiltCaption", &e.tiltCaption, { 424, 475, 80, 24 }, false },
            { "satCaption", &e.satCaption, { 344, 248, 80, 24 }, false },
            { "widthCaption", &e.widthCaption, { 424, 248, 80, 24 }, false },
            { "bypassDim", &e.bypassDimOverlay, { 0, 64, 848, 576 }, false },
            { "underlay", &e.headerUnderlay, { 0, 0, 848, 640 }, false },
            { "background", e.backgroundLayer.get(), { 0, 0, 848, 640 }, false },
        };
    }
};
}

TEST_F (LayoutFixture, EveryComponentSitsAtItsDesignedPlace)
{
    // The table holds for this size alone, so a different default size stops the test here instead
    // of failing nearly every row below.
    ASSERT_EQ (editor.getBounds(), R (0, 0, 848, 640));

    for (const auto& p : designed())
    {
        // The background row comes from a smart pointer's get() and can be null, so the test stops
        // before the next line dereferences it. The other rows take the address of an object.
        ASSERT_NE (p.component, nullptr) << p.name;
        EXPECT_EQ (p.component->getBounds(), p.bounds) << p.name;
    }

    // The header groups touch edge to edge, which is what lets the underlay join them.
    EXPECT_EQ (editor.prevPresetButton.getRight(), editor.presetDisplayButton.getX());
    // getRight() is x + width, the first column past the component, so equality means neither a
    // gap nor an overlap: 206 + 372 = 578, which is the next button's x.
    EXPECT_EQ (editor.presetDisplayButton.getRight(), editor.nextPresetButton.getX());
    // 624 + 34 = 658, the x of slot B.
    EXPECT_EQ (editor.slotAButton.getRight(), editor.slotBButton.getX());

    // The mono cover is a pill over the width fader.
    EXPECT_FLOAT_EQ (editor.widthMonoOverlay.cornerRadius, 24.0f);
    // Two opposite corners stand for all four. With both rounded, the radius of 24 checked above
    // is half the 48 width, which makes each end a half circle.
    EXPECT_TRUE (editor.widthMonoOverlay.roundTopLeft && editor.widthMonoOverlay.roundBottomRight);
}

// Changes one dimension at a time, so a failure tells which rule broke: first the width with the
// full table, then the height with the dimming overlay, whose height is what remains below the
// header.
TEST_F (LayoutFixture, WidthMovesOnlyTheRightHandGroupAndHeightNeverGoesNegative)
{
    // The expected places start from the 848-wide design. The component pointers stay good across
    // the resize because the editor is the same object.
    const auto before = designed();
    // The height stays at 640, so a row that shifts vertically here is reacting to the width by
    // mistake.
    editor.setSize (900, 640);
    const auto dx = 900 - 848;

    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto& p = before[i];
        // dx is 52, so bypass is expected at x = 750 + 52 = 802 with its size unchanged. A row
        // without the flag has to stay exactly where it was.
        auto expected = p.followsWidth ? p.bounds.translated (dx, 0) : p.bounds;

        // The display keeps its x of 206 and takes up the extra width: 372 + 52 = 424, so its
        // right edge is 630, again the next button's x (578 + 52). The dimming, the underlay and
        // the background keep x = 0 and span the new width. These four rows have followsWidth
        // false, since that flag means a move and not a stretch.
        if (p.component == &editor.presetDisplayButton)
            expected.setWidth (372 + dx);
        else if (p.component == &editor.bypassDimOverlay || p.component == &editor.headerUnderlay
                 || p.component == editor.backgroundLayer.get())
            expected.setWidth (900);

        // The whole rectangle is compared, so a control that moves correctly but also changes size
        // fails too.
        EXPECT_EQ (p.component->getBounds(), expected) << p.name;
    }

    // The overlay starts at y = 64 and takes the rest of the height, 640 - 64 = 576 by default. At
    // 64 nothing is left, and at 10 the plain subtraction would give -54; both have to end as an
    // empty rectangle still placed at y = 64.
    for (int height : { 64, 10 })
    {
        editor.setSize (848, height);
        EXPECT_EQ (editor.bypassDimOverlay.getBounds(), R (0, 64, 848, 0)) << height;
    }
}

// Ties the painted tracks to the live slider bounds: moving a slider without redrawing the image,
// or the reverse, makes the sampled pixels miss the track. It compares brightness between
// neighbouring points instead of fixed colours, so a recoloured background passes as long as its
// tracks stay darker than the panel.
TEST (EditorArt, TheBackgroundDrawsTheTracksUnderTheSlidersAndFaders)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VortaneAudioProcessor processor;
    VortaneAudioProcessorEditor editor (processor);

    // An image that cannot be decoded comes back null with a width of 0, so the check below also
    // stops the test in that case.
    const auto art = juce::ImageFileFormat::loadFrom (BinaryData::vortane_BG_png, BinaryData::vortane_BG_pngSize);
    // The art has two pixels for each editor unit, 1696 across, and the sampling below depends on
    // that ratio.
    ASSERT_EQ (art.getWidth(), 2 * 848);
    // Takes a point in editor units and reads the matching art pixel, for example (208, 227) reads
    // pixel (416, 454). Slider bounds can be passed in directly only while the sliders are direct
    // children of the editor, because getBounds() is relative to the parent.
    const auto at = [&art] (juce::Point<int> p) { return art.getPixelAt (2 * p.x, 2 * p.y); };

    // A track is darker at its centre line than the panel just beside it; it starts and ends
    // half a thumb inside the control, where the thumb's centre stops.
    for (auto* slider : editor.allSliders())
    {
        // Rotary knobs have no straight track to sample.
        if (slider->getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
            continue;

        const auto b = slider->getBounds();
        const auto vertical = slider->isVertical();
        // For rateOne at (96, 203, 224, 48) the centre is (208, 227), the point beside it (208,
        // 236), the near end (118, 227) and the point past the end (108, 227). For the vertical
        // sat fader at (360, 96, 48, 168) they are (384, 180), (393, 180), (384, 118) and (384,
        // 108).
        const auto centre = b.getCentre();
        // Steps across the track, not along it: sideways for a vertical fader, downwards for a
        // horizontal slider. Along the track the second point would be just as dark as the first.
        const auto beside = vertical ? centre.translated (9, 0) : centre.translated (0, 9);
        // Only the left or top end is sampled. This point, 22 units in, has to be on the track
        // already.
        const auto nearEnd = vertical ? juce::Point<int> (centre.x, b.getY() + 22) : juce::Point<int> (b.getX() + 22, centre.y);
        // At 12 units in the panel has to show still, so together the two points pin the start of
        // the track between 12 and 22 units from the control's edge.
        const auto pastEnd = vertical ? juce::Point<int> (centre.x, b.getY() + 12) : juce::Point<int> (b.getX() + 12, centre.y);

        // The loop has no names to print, so the bounds identify the slider in a failure.
        SCOPED_TRACE (b.toString());
        // Brightness runs from 0 to 1; the 0.05 margin asks for a visible difference, so slight
        // noise in the panel cannot pass for a track.
        EXPECT_LT (at (centre).getBrightness() + 0.05f, at (beside).getBrightness());
        EXPECT_LT (at (nearEnd).getBrightness() + 0.05f, at (pastEnd).getBrightness());
    }
}

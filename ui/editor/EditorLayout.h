#pragma once

#include <array>

/** Every fixed position of the main editor, in pixels at its design size. resized() places
    the components from these, and the art generator draws the background around them, so
    the two can never disagree. Rectangles are (x, y, width, height) in the parent's space. */
namespace EditorLayout
{
struct Box
{
    int x, y, w, h;

    constexpr int right() const noexcept  { return x + w; }
    constexpr int bottom() const noexcept { return y + h; }
    constexpr int centreX2() const noexcept { return 2 * x + w; } // twice the centre, exact
    constexpr int centreY2() const noexcept { return 2 * y + h; }
};

inline constexpr int designWidth = 848;
inline constexpr int designHeight = 640;

/** The header bar above the dim line; the bypass dim covers everything below it. */
inline constexpr int headerHeight = 64;

// Header bar: "<" and BYP are placed first, the rest chained leftwards from BYP.
inline constexpr Box prevPreset { 172, 15, 34, 34 };
inline constexpr int headerY = 15;
inline constexpr int headerButtonSize = 34;
inline constexpr int bypassWidth = 50;
inline constexpr int bypassRightInset = 98;   // bypass x = W - 98
inline constexpr int headerStep = 46;         // button plus a 12 px gap
inline constexpr int presetDisplayX = 206;    // right edge of "<"

// Floating panels and their children (children in the panel's own space).
inline constexpr int infoPanelRightInset = 232; // x = W - 232
inline constexpr int infoPanelY = 72;
inline constexpr int infoPanelWidth = 224;
inline constexpr int infoPanelHeight = 216;
inline constexpr int devPanelGap = 16;          // between the developer and the info panel
inline constexpr int devPanelY = 164;
inline constexpr int devPanelSize = 192;

inline constexpr Box lockButton { 48, 20, 128, 32 };
inline constexpr Box randomiseButton { 48, 60, 128, 32 };
inline constexpr Box vintageButton { 48, 100, 128, 32 };
inline constexpr Box safeLimiterButton { 48, 140, 128, 32 };
inline constexpr Box versionLabel { 16, 184, 192, 16 };
inline constexpr Box devOneButton { 32, 24, 128, 32 };
inline constexpr Box devTwoButton { 32, 64, 128, 32 };
inline constexpr Box svTptButton { 32, 104, 128, 32 };

inline constexpr Box linksPanelHitbox { 32, 0, 128, 64 }; // over the logo
inline constexpr Box linksPanel { 8, 72, 240, 288 };
inline constexpr Box manualButton { 56, 152, 128, 32 };
inline constexpr Box websiteButton { 56, 192, 128, 32 };
inline constexpr Box shortcutsButton { 56, 232, 128, 32 };

// Voice toggles: power, polarity, rate unit, waveform, four-tap; [voice].
inline constexpr std::array<Box, 2> powerButton { Box { 48, 128, 32, 32 }, Box { 560, 128, 32, 32 } };
inline constexpr std::array<Box, 2> phaseButton { Box { 256, 128, 32, 32 }, Box { 768, 128, 32, 32 } };
inline constexpr std::array<Box, 2> timeButton { Box { 112, 360, 48, 48 }, Box { 560, 360, 48, 48 } };
inline constexpr std::array<Box, 2> waveformButton { Box { 176, 360, 48, 48 }, Box { 624, 360, 48, 48 } };
inline constexpr std::array<Box, 2> orvelButton { Box { 240, 360, 48, 48 }, Box { 688, 360, 48, 48 } };

// Voice sliders: rate, depth, detune, weave, space, swirl, top to bottom.
inline constexpr int numVoiceSliderRows = 6;
inline constexpr std::array<int, numVoiceSliderRows> voiceSliderY { 203, 251, 299, 427, 475, 523 };
inline constexpr std::array<int, 2> voiceSliderX { 96, 544 };
inline constexpr int voiceSliderWidth = 224;
inline constexpr int voiceSliderHeight = 48;
inline constexpr std::array<int, 2> voiceCaptionX { 16, 752 };
inline constexpr int voiceCaptionWidth = 80;
inline constexpr int voiceCaptionHeight = 48;
inline constexpr int voiceCaptionLift = 7;

/** Side of the slider dot and fader thumb images as the editor draws them. */
inline constexpr int sliderThumbSize = 40;

constexpr Box voiceSlider (int voice, int row) noexcept
{
    return { voiceSliderX[(size_t) voice], voiceSliderY[(size_t) row], voiceSliderWidth, voiceSliderHeight };
}

/** The caption beside a voice slider, from the slider's current bounds. */
constexpr Box voiceCaption (int voice, Box slider) noexcept
{
    return { voiceCaptionX[(size_t) voice], slider.y + (slider.h - voiceCaptionHeight) / 2 - voiceCaptionLift,
             voiceCaptionWidth, voiceCaptionHeight };
}

// Faders: saturation, width.
inline constexpr Box satFader { 360, 96, 48, 168 };
inline constexpr Box widthFader { 440, 96, 48, 168 };
inline constexpr int faderCaptionY = 248;

// Knobs, 64 x 64.
inline constexpr int knobSize = 64;
inline constexpr Box panOneKnob { 96, 112, knobSize, knobSize };
inline constexpr Box levelOneKnob { 176, 112, knobSize, knobSize };
inline constexpr Box panTwoKnob { 608, 112, knobSize, knobSize };
inline constexpr Box levelTwoKnob { 688, 112, knobSize, knobSize };
inline constexpr std::array<int, 2> globalKnobX { 352, 432 };
inline constexpr int globalKnobY = 288;
inline constexpr int globalKnobRowStep = 112;

/** The middle column: rows level/mix, depth/tilt, hpf/lpf; column 0 left, 1 right. */
constexpr Box globalKnob (int row, int column) noexcept
{
    return { globalKnobX[(size_t) column], globalKnobY + globalKnobRowStep * row, knobSize, knobSize };
}

inline constexpr int voiceKnobCaptionY = 180;
inline constexpr int voiceKnobCaptionWidth = 64;
inline constexpr int globalCaptionWidth = 80;
inline constexpr int globalCaptionGap = 11;

/** Top of the captions under a row of the middle column: 363, 475 (and 587 under the
    filter knobs, which have no caption label; the art names them there). */
constexpr int globalCaptionY (int row) noexcept
{
    return globalKnobY + globalKnobRowStep * row + knobSize + globalCaptionGap;
}
inline constexpr int smallCaptionHeight = 24;

/** A caption of the given width centred under a control, truncating like the layout does. */
constexpr int captionXUnder (Box control, int captionWidth) noexcept
{
    return control.x + (int) ((double) (control.w - captionWidth) * 0.5);
}
}

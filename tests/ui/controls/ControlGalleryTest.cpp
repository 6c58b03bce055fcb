// The control gallery: every control in its states, drawn at 100 % and 200 % into
// <build folder>/screenshots/controls for a person to look at. Headless; each sheet also
// checks a few pixels that show the state it claims to show.

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/AnimatedVortaneTextButton.h"
#include "ui/controls/BarButton.h"
#include "ui/controls/InlineInputCapsule.h"
#include "ui/controls/InteractiveSlider.h"
#include "ui/controls/Palette.h"
#include "ui/controls/VortaneButtonLAF.h"
#include "ui/controls/VortaneGRBar.h"
#include "ui/controls/VortaneHorizontalDotLAF.h"
#include "ui/controls/VortaneKnobLAF.h"
#include "ui/controls/VortaneLEDBar.h"
#include "ui/controls/VortaneSmallWhiteKnobLAF.h"
#include "ui/controls/VortaneThumbLAF.h"
#include "ui/controls/VortaneWidthRangeSlider.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace
{
// Builds sheets of live controls, puts each control into a fixed state by setting its fields or
// calling its handlers, and draws the sheet to PNG files at two scales. Sheet owns the controls
// and paints the panel and titles behind them; shoot() writes the files and hands back the 100 %
// picture, in which pixel positions equal sheet positions. What the controls refer to, such as
// look-and-feels, images and the processor, is declared before the sheet and so outlives it.
// Controls given a look-and-feel are detached from it at the end of their test.
const juce::Colour voicePanel { 0xff1e2126 };
const juce::Colour centrePanel { 0xffd3deec };
const juce::Colour captionBlue { 0xffa3c1e2 };

// Decodes through JUCE's image cache and scales to a square of the given edge, whatever the
// proportions of the source.
juce::Image embeddedImage (const char* data, int size, int edge)
{
    return juce::ImageCache::getFromMemory (data, size).rescaled (edge, edge, juce::Graphics::highResamplingQuality);
}

/** A sheet of controls on a panel colour, each with a small title above it. */
struct Sheet : juce::Component
{
    Sheet (juce::Colour panel, int width, int height) : background (panel) { setSize (width, height); }

    // Takes over the control and returns it by its own type for further set-up. The reference
    // stays good as long as the sheet does: when the vector grows, it moves its pointers, not the
    // controls.
    template <typename C>
    C& add (std::unique_ptr<C> control, juce::Rectangle<int> bounds, const juce::String& title = {})
    {
        auto& c = *control;
        addAndMakeVisible (c);
        c.setBounds (bounds);
        owned.push_back (std::move (control));

        // The title is 14 high and starts 16 above the control, which leaves a gap of 2. It is at
        // least 220 wide, so a long title over a narrow control is not cut to the control's width.
        if (title.isNotEmpty())
            titles.push_back ({ title, { bounds.getX(), bounds.getY() - 16, juce::jmax (bounds.getWidth(), 220), 14 } });

        return c;
    }

    void rowTitle (const juce::String& text, int y) { titles.push_back ({ text, { 8, y, 120, 14 } }); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);
        g.setFont (montserratFont (11.0f));
        // Chooses a title colour that can be read on the panel: blue on the light centre panel,
        // grey on the dark voice panel.
        g.setColour (background.getPerceivedBrightness() > 0.5f ? juce::Colour (0xff244f8d) : juce::Colour (0xff8e8e8e));

        for (const auto& [text, area] : titles)
            g.drawText (text, area, juce::Justification::centredLeft, false);
    }

    juce::Colour background;
    // Destroyed before the Component base, so each control still has a valid parent to leave when
    // it goes.
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> titles;
};

juce::File galleryFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
               .getParentDirectory().getChildFile ("screenshots").getChildFile ("controls");
}

/** Writes the sheet at 100 % and 200 % and returns the 100 % picture. */
juce::Image shoot (Sheet& sheet, const juce::String& name)
{
    // Sheets are shot by tests running side by side: the folder may appear meanwhile.
    const auto folder = galleryFolder();
    folder.createDirectory();
    EXPECT_TRUE (folder.isDirectory());
    juce::Image normal;

    for (const int scale : { 100, 200 })
    {
        // The scale changes only the drawing, not the layout: a sheet 760 wide gives pictures of
        // 760 and 1520 pixels.
        const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, (float) scale / 100.0f);
        EXPECT_EQ (image.getWidth(), sheet.getWidth() * scale / 100);

        auto file = folder.getChildFile (name + "-" + juce::String (scale) + ".png");
        // juce::FileOutputStream appends to an existing file, so without this a second run would
        // write its PNG behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        if (scale == 100)
            normal = image;
    }

    return normal;
}

/** The editor's colour set for the power, polarity and four-tap toggles. */
void useToggleSet (AnimatedVortaneTextButton& b)
{
    const auto c = [] (const char* argb) { return juce::Colour::fromString (argb); };
    // Off uses the third colour as text and the fourth as fill, on uses the first two. Both fills
    // are the same here, so switching changes only the text or icon colour.
    b.setStateColours (c ("FF231F20"), c ("FFA3C1E2"), c ("FF6A9BD1"), c ("FFA3C1E2"));
    b.setHotStateColours (c ("FF231F20"), c ("FFC5D4E5"), c ("FF6A9BD1"), c ("FFC5D4E5"));
}

/** The editor's colour set for the rate-unit and waveform buttons. */
void useFixedSet (AnimatedVortaneTextButton& b)
{
    const auto c = [] (const char* argb) { return juce::Colour::fromString (argb); };
    // The on and off colours are equal, so switching shows no change; only the hot set differs, by
    // its lighter fill.
    b.setStateColours (c ("FF231F20"), c ("FFA3C1E2"), c ("FF231F20"), c ("FFA3C1E2"));
    b.setHotStateColours (c ("FF231F20"), c ("FFC5D4E5"), c ("FF231F20"), c ("FFC5D4E5"));
}

enum class State { off, on, hover, pressed, disabled };
// The order is that of the columns: entry i is drawn at columnX[i].
const std::pair<State, const char*> buttonStates[] = {
    { State::off, "off" }, { State::on, "on" }, { State::hover, "hover" }, { State::pressed, "pressed" }, { State::disabled, "disabled" },
};

/** Puts an animated toggle into a state and lets its glide finish. */
void settle (AnimatedVortaneTextButton& b, State state)
{
    juce::uint32 now = 1000;
    // Refers to a local variable, so the clock has to be taken out again before this function
    // returns.
    b.clock = [&now] { return now; };
    b.setToggleState (state == State::on, juce::dontSendNotification);
    b.setEnabled (state != State::disabled);

    if (state == State::pressed)
        b.setState (juce::Button::buttonDown);

    // Two ticks, as for any glide: this one notices the new state, and the one 250 ms later
    // reaches its colours.
    b.tick();
    now += 250;
    b.tick();

    // Hover needs a real pointer; show the pair a hovered button glides to.
    if (state == State::hover)
    {
        // Written after the last tick, which would otherwise have replaced them with the colours
        // of a button that is not hovered. The hover column is off, hence the untoggled pair.
        b.currentFill = b.untoggledHotFill;
        b.currentText = b.untoggledHotText;
    }

    // From here on the lambda would read a variable that no longer exists.
    b.clock = nullptr;
}
}

TEST (ControlGallery, Buttons)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneButtonLAF look;
    Sheet sheet (voicePanel, 760, 640);

    // The row titles end at x = 128, left of the first column. Columns are 120 apart, enough for
    // the widest control, which is 100.
    const int columnX[] = { 150, 270, 390, 510, 630 };
    int y = 30;

    struct BarRow { const char* title; std::function<void (BarButton&)> style; };
    const BarRow barRows[] = {
        { "BarButton plain",  [] (BarButton&) {} },
        { "BarButton filled", [] (BarButton& b) { b.setFilledStyle (true); b.setCustomHoverColour (Palette::accentMagenta); } },
        { "BarButton toggle", [] (BarButton& b) { b.setToggleStyle (true); } },
    };

    for (const auto& row : barRows)
    {
        sheet.rowTitle (row.title, y + 10);

        for (size_t i = 0; i < std::size (buttonStates); ++i)
        {
            const auto [state, name] = buttonStates[i];
            auto& b = sheet.add (std::make_unique<BarButton> ("LOCK", montserratFont (16.0f)),
                                 { columnX[i], y, 100, 34 }, name);
            row.style (b);
            b.setToggleState (state == State::on, juce::dontSendNotification);
            b.setEnabled (state != State::disabled);
            // Set directly instead of gliding there. Hovered and pressed both get the full amount,
            // so those two columns are meant to look alike.
            b.hover = (state == State::hover || state == State::pressed) ? 1.0f : 0.0f;
        }

        // 34 for the button and 30 for the gap in which the next row's titles stand; the three
        // rows start at 30, 94 and 158.
        y += 64;
    }

    // fixed chooses between the two editor colour sets, so for colours it counts only with
    // editorColours; it also selects the larger text height.
    struct ToggleRow { const char* title; const char* text; const char* icon; int size; bool editorColours; bool fixed; };
    const ToggleRow toggleRows[] = {
        { "toggle, own colours", "ON", nullptr, 48, false, false },
        { "power (editor)",      "",   "power", 32, true,  false },
        { "polarity (editor)",   "",   "phase", 32, true,  false },
        { "four-tap (editor)",   "",   "orvel", 48, true,  false },
        { "rate unit (editor)",  "BPM", nullptr, 48, true, true },
    };

    for (const auto& row : toggleRows)
    {
        sheet.rowTitle (row.title, y + 10);

        for (size_t i = 0; i < std::size (buttonStates); ++i)
        {
            const auto [state, name] = buttonStates[i];
            auto& b = sheet.add (std::make_unique<AnimatedVortaneTextButton> (row.text), { columnX[i], y, row.size, row.size }, name);
            b.setLookAndFeel (&look);

            if (row.icon != nullptr)
                b.getProperties().set ("vortaneIcon", row.icon);

            if (row.editorColours)
                row.fixed ? useFixedSet (b) : useToggleSet (b);

            b.setTextHeight (row.fixed ? 20.0f : 18.0f);
            // Comes after the colours are set, because it glides to them and copies the hot pair
            // for the hover column.
            settle (b, state);
        }

        // The rows advance by 78 or 62, which puts the waveforms at y = 580. They end at 628, just
        // inside the sheet's 640.
        y += row.size + 30;
    }

    sheet.rowTitle ("waveforms (editor)", y + 10);
    const char* waveNames[] = { "sine", "triangle", "saw", "square", "random" };

    for (int i = 0; i < 5; ++i)
    {
        auto& b = sheet.add (std::make_unique<AnimatedVortaneTextButton> ("waveformOne"), { columnX[i], y, 48, 48 }, waveNames[i]);
        b.setLookAndFeel (&look);
        b.getProperties().set ("vortaneIcon", "wave");
        // The five buttons share one icon name; this index is what tells them apart.
        b.getProperties().set ("waveformIndex", i);
        useFixedSet (b);
        settle (b, State::off);
    }

    const auto image = shoot (sheet, "buttons");

    // The toggle-style BarButton body: plain when off, hover colour when hovered.
    EXPECT_EQ (image.getPixelAt (columnX[0] + 4, 30 + 128 + 17), Palette::toggleFill);
    // 30 + 2 * 64 is the top of the third row and 17 half its height; 4 pixels in from the left
    // the body is clear of the centred text.
    EXPECT_EQ (image.getPixelAt (columnX[2] + 4, 30 + 128 + 17), Palette::toggleFillHover);

    // The look-and-feel is a local of this test and the controls merely refer to it, so they let
    // go of it before it is destroyed.
    for (auto& c : sheet.owned)
        c->setLookAndFeel (nullptr);
}

TEST (ControlGallery, SlidersAndKnobs)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto sky = embeddedImage (BinaryData::vortane_SLIDER_SKYBLUE_png, BinaryData::vortane_SLIDER_SKYBLUE_pngSize, 40);
    const auto azzurro = embeddedImage (BinaryData::vortane_SLIDER_AZZURRO_png, BinaryData::vortane_SLIDER_AZZURRO_pngSize, 40);
    VortaneHorizontalDotLAF dotSky (sky);
    VortaneThumbLAF thumb (azzurro, { 0, 0, 40, 40 });
    VortaneKnobLAF knobBlue (embeddedImage (BinaryData::vortane_KNOB_BLUE_png, BinaryData::vortane_KNOB_BLUE_pngSize, 64));
    VortaneKnobLAF knobAzzurro (embeddedImage (BinaryData::vortane_KNOB_AZZURRO_png, BinaryData::vortane_KNOB_AZZURRO_pngSize, 64));
    VortaneKnobLAF knobSky (embeddedImage (BinaryData::vortane_KNOB_SKYBLUE_png, BinaryData::vortane_KNOB_SKYBLUE_pngSize, 64));
    VortaneSmallWhiteKnobLAF knobWhite;

    // Positions along the travel rather than values: the sliders with a 0 to 1 range take them as
    // they are, the knobs convert them to their own range.
    const std::pair<double, const char*> positions[] = { { 0.0, "minimum" }, { 0.5, "middle" }, { 1.0, "maximum" } };

    // Voice sliders on the dark panel: the caption shows the value while the slider is
    // touched (top row) and its own text at rest (bottom row).
    Sheet voice (voicePanel, 1040, 200);

    for (int row = 0; row < 2; ++row)
    {
        for (size_t i = 0; i < 3; ++i)
        {
            // Caption and slider take 80 + 224 = 304 of each 340, which leaves 36 between
            // neighbours.
            const auto x = 20 + (int) i * 340;
            const auto y = 40 + row * 90;
            auto& caption = voice.add (std::make_unique<juce::Label> (juce::String(), "depth"), { x, y, 80, 48 });
            caption.setFont (montserratFont (19.0f));
            caption.setColour (juce::Label::textColourId, captionBlue);
            caption.setJustificationType (juce::Justification::centredRight);

            auto& s = voice.add (std::make_unique<InteractiveSlider>(), { x + 80, y, 224, 48 },
                                 juce::String (positions[i].second) + (row == 0 ? ", value shown" : ", caption at rest"));
            s.setSliderStyle (juce::Slider::LinearHorizontal);
            s.setLookAndFeel (&dotSky);
            s.setRange (0.0, 1.0);
            s.percentMode = true;
            // The label belongs to the sheet, as the slider does; the slider only points to it.
            s.valueLabel = &caption;
            s.restingText = "depth";
            s.overlayEnabled = false;
            s.setValue (positions[i].first, juce::dontSendNotification);

            // Nobody touches the slider here, so the test writes the value into the caption
            // itself, in the slider's own format.
            if (row == 0)
                caption.setText (s.getTextFromValue (s.getValue()), juce::dontSendNotification);
        }
    }

    const auto voiceImage = shoot (voice, "voice-sliders");

    // Knobs and faders on the light centre panel, every value painted over its control.
    Sheet centre (centrePanel, 760, 420);
    struct KnobRow
    {
        const char* title;
        juce::LookAndFeel* look;
        juce::Colour readout;
        // Sets the range and number format of a row. It has to run before the value is set, since
        // the value is worked out from the range.
        std::function<void (InteractiveSlider&)> setUp;
    };

    const juce::Colour darkReadout (0xff1c1c1c), lightReadout (0xffa3c1e0);
    const KnobRow knobRows[] = {
        { "level: blue, two decimals", &knobBlue, lightReadout, [] (InteractiveSlider& k) { k.setRange (-24.0, 24.0); } },
        { "lpf: azzurro, off end", &knobAzzurro, darkReadout, [] (InteractiveSlider& k)
          {
              k.setRange (10.0, 20001.0);
              k.getProperties().set ("filterParam", "lpf");
              k.wholeNumbers = true;
              k.decimals = 0;
          } },
        { "pan: sky, percent", &knobSky, darkReadout, [] (InteractiveSlider& k) { k.setRange (-1.0, 1.0); k.percentMode = true; } },
        { "white, one decimal", &knobWhite, darkReadout, [] (InteractiveSlider& k) { k.setRange (-12.0, 12.0); k.decimals = 1; } },
    };
    InteractiveSlider* middleBlue = nullptr;

    for (int row = 0; row < 4; ++row)
    {
        const auto& knobRow = knobRows[row];
        // 24 below the top of a 64 high knob puts the 14 high title level with its middle. Rows
        // are 96 apart, so the last knob ends at 382 of 420.
        centre.rowTitle (knobRow.title, 30 + row * 96 + 24);

        for (size_t i = 0; i < 3; ++i)
        {
            auto& k = centre.add (std::make_unique<InteractiveSlider>(), { 170 + (int) i * 90, 30 + row * 96, 64, 64 },
                                  positions[i].second);
            k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            k.setLookAndFeel (knobRow.look);
            k.setColour (juce::Slider::textBoxTextColourId, knobRow.readout);
            k.readoutFontHeight = 14.0f;
            k.readoutFontFamily = "Montserrat";
            k.readoutFontStyle = 0;
            knobRow.setUp (k);
            // Turns the position into a value of the row's own range: in the level row 0, 0.5 and
            // 1 become -24, 0 and 24.
            k.setValue (k.proportionOfLengthToValue (positions[i].first), juce::dontSendNotification);
            // Brings up the readout that otherwise depends on someone using the knob, so that the
            // snapshot contains it.
            k.showValueText();

            if (row == 0 && i == 1)
                middleBlue = &k;
        }
    }

    for (size_t i = 0; i < 3; ++i)
    {
        auto& caption = centre.add (std::make_unique<juce::Label> (juce::String(), "S"), { 440 + (int) i * 100, 230, 80, 24 });
        caption.setFont (jostFont (24.0f));
        caption.setColour (juce::Label::textColourId, juce::Colour (0xff1d4e89));
        caption.setJustificationType (juce::Justification::centred);

        auto& f = centre.add (std::make_unique<InteractiveSlider>(), { 456 + (int) i * 100, 50, 48, 168 },
                              juce::String ("fader ") + positions[i].second);
        f.setSliderStyle (juce::Slider::LinearVertical);
        f.setLookAndFeel (&thumb);
        f.setRange (0.0, 1.0);
        f.percentMode = true;
        f.valueLabel = &caption;
        f.overlayEnabled = false;
        f.setValue (positions[i].first, juce::dontSendNotification);
        caption.setText (f.getTextFromValue (f.getValue()), juce::dontSendNotification);
    }

    const auto centreImage = shoot (centre, "knobs-faders");

    // The overlay readout draws over the knob: hiding it changes the picture.
    ASSERT_NE (middleBlue, nullptr);
    // Changed only after the sheet was shot, so centreImage still has the readout to compare with.
    middleBlue->valueAlpha = 0.0f;
    // Covers just the knob's area, at the same scale as centreImage. Pixel (x, y) here is
    // therefore (getX() + x, getY() + y) there.
    const auto withoutReadout = centre.createComponentSnapshot (middleBlue->getBounds());
    int differing = 0;

    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            differing += withoutReadout.getPixelAt (x, y) != centreImage.getPixelAt (middleBlue->getX() + x, middleBlue->getY() + y) ? 1 : 0;

    // Out of 64 * 64 = 4096 pixels. The limit asks for clearly visible digits, not for an exact
    // shape, which depends on how the font is drawn.
    EXPECT_GT (differing, 20);
    EXPECT_NE (voiceImage.getPixelAt (0, 0), centreImage.getPixelAt (0, 0));

    for (auto* sheet : { &voice, &centre })
        for (auto& c : sheet->owned)
            c->setLookAndFeel (nullptr);
}

TEST (ControlGallery, InlineEntries)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::uint32 now = 1000;

    const auto sky = embeddedImage (BinaryData::vortane_SLIDER_SKYBLUE_png, BinaryData::vortane_SLIDER_SKYBLUE_pngSize, 40);
    VortaneHorizontalDotLAF dotSky (sky);
    VortaneKnobLAF knobAzzurro (embeddedImage (BinaryData::vortane_KNOB_AZZURRO_png, BinaryData::vortane_KNOB_AZZURRO_pngSize, 64));

    Sheet sheet (voicePanel, 560, 130);
    auto& caption = sheet.add (std::make_unique<juce::Label> (juce::String(), "space"), { 20, 50, 80, 48 }, "capsule over the caption");
    caption.setFont (montserratFont (19.0f));
    caption.setColour (juce::Label::textColourId, captionBlue);
    caption.setJustificationType (juce::Justification::centredRight);

    auto& slider = sheet.add (std::make_unique<InteractiveSlider>(), { 100, 50, 224, 48 });
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setLookAndFeel (&dotSky);
    slider.setColour (juce::Slider::textBoxTextColourId, captionBlue);
    slider.setRange (0.0, 500.0);
    slider.setValue (120.0, juce::dontSendNotification);
    slider.valueLabel = &caption;
    slider.restingText = "space";
    slider.overlayEnabled = false;
    // now is declared before the sheet, so this reference holds for the slider's whole life.
    slider.clock = [&now] { return now; };

    // The knob sits on a light disc, as on the centre panel.
    struct Disc : juce::Component
    {
        void paint (juce::Graphics& g) override { g.setColour (centrePanel); g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f); }
    };
    // Added before the knob, because later children are drawn on top of earlier ones.
    sheet.add (std::make_unique<Disc>(), { 380, 30, 140, 96 }, "label across the knob");
    auto& knob = sheet.add (std::make_unique<InteractiveSlider>(), { 418, 46, 64, 64 });
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setLookAndFeel (&knobAzzurro);
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff1c1c1c));
    knob.readoutFontHeight = 14.0f;
    knob.readoutFontFamily = "Montserrat";
    knob.readoutFontStyle = 0;
    knob.setRange (-12.0, 12.0);

    // Makes a double click without a pointer: the click count is 2 and the component is both the
    // target and the origin of the event. It is passed straight to the handler.
    const auto event = [] (juce::Component& c)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time(), {}, juce::Time(), 2, false);
    };

    slider.mouseDoubleClick (event (slider));
    auto* capsule = slider.inlineCapsule.getComponent();
    ASSERT_NE (capsule, nullptr);
    // false keeps the editor from reporting the change, so the text is only shown and not treated
    // as typing.
    capsule->editor.setText ("250", false);
    // No message loop runs during this test, so it moves the clock and calls the timer function
    // itself. Without that the capsule would be shot before it had faded in.
    now += 50;
    capsule->timerCallback(); // the end of the fade-in
    EXPECT_FLOAT_EQ (capsule->getAlpha(), 1.0f);

    knob.mouseDoubleClick (event (knob));
    ASSERT_NE (knob.inlineLabel, nullptr);
    // The label exists before its editor is certain to be open, and the next line uses the editor,
    // so both are checked first.
    ASSERT_NE (knob.inlineLabel->getCurrentTextEditor(), nullptr);
    knob.inlineLabel->getCurrentTextEditor()->setText ("-3.5", false);

    // Taken while both entries are still open; closing them first would leave nothing to show.
    shoot (sheet, "inline-entry");

    slider.closeInlineEditor();
    knob.closeInlineEditor();
    // The caption and the slider are destroyed together with the sheet, so the link is cut before
    // one of them can outlive the other.
    slider.valueLabel = nullptr;

    for (auto& c : sheet.owned)
        c->setLookAndFeel (nullptr);
}

TEST (ControlGallery, Meters)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor;

    // Plays the part of the audio side. The counter goes up last, so a reader that sees the new
    // count also finds the new values. All limiter stages get the same reduction.
    const auto publish = [&processor] (float left, float right, float reduction)
    {
        processor.outputPeakDb[0].store (left);
        processor.outputPeakDb[1].store (right);

        for (auto& r : processor.limiterReductionDb)
            r.store (reduction);

        processor.meterCounter.fetch_add (1);
    };

    Sheet sheet (voicePanel, 760, 480);
    sheet.rowTitle ("level meter", 14);
    sheet.rowTitle ("gain reduction", 250);

    struct Level { float left, right; const char* name; };
    const Level levels[] = {
        { -50.0f, -50.0f, "-50 dB" }, { -30.0f, -22.0f, "-30 / -22 dB" }, { -16.0f, -16.0f, "-16 dB" },
        { -6.0f, -10.0f, "-6 / -10 dB" }, { 0.0f, 0.0f, "0 dB" }, { 6.0f, -3.0f, "+6 / -3 dB" },
    };

    // Pointers for ticking and for finding the LEDs later; the sheet owns the bars.
    std::vector<VortaneLEDBar*> bars;

    for (size_t i = 0; i < std::size (levels); ++i)
    {
        auto& bar = sheet.add (std::make_unique<VortaneLEDBar> (processor), { 20 + (int) i * 100, 50, 44, 167 }, levels[i].name);
        bars.push_back (&bar);
    }

    struct Reduction { int stage; float db; const char* name; };
    const Reduction reductions[] = {
        { 0, 0.0f, "0 dB" }, { 0, -3.5f, "-3.5 dB" }, { 0, -12.0f, "-12 dB" }, { 0, -24.0f, "-24 dB" }, { 1, -12.0f, "stage 1" },
    };

    std::vector<VortaneGRBar*> grBars;

    for (size_t i = 0; i < std::size (reductions); ++i)
        grBars.push_back (&sheet.add (std::make_unique<VortaneGRBar> (processor, reductions[i].stage),
                                      { 20 + (int) i * 100, 280, 24, 182 }, reductions[i].name));

    // All bars read the same processor, so they take turns: one gets its own levels for sixty
    // ticks, then rests and keeps what it reached while the next is fed. Ticking them together
    // would give them all the same levels.
    for (size_t i = 0; i < bars.size(); ++i)
        for (int t = 0; t < 60; ++t)
        {
            // Published again before each tick, so the counter has moved each time and the bar
            // sees new data instead of a stalled source.
            publish (levels[i].left, levels[i].right, 0.0f);
            bars[i]->tick();
        }

    for (size_t i = 0; i < grBars.size(); ++i)
        for (int t = 0; t < 60; ++t)
        {
            publish (0.0f, 0.0f, reductions[i].db);
            grBars[i]->tick();
        }

    // Mono: the right column mirrors the left whatever the right peak says.
    processor.setPlayConfigDetails (1, 1, 48000.0, 512);
    auto& mono = sheet.add (std::make_unique<VortaneLEDBar> (processor), { 620, 50, 44, 167 }, "mono, -16 dB");

    for (int t = 0; t < 60; ++t)
    {
        // The right peak is deliberately far from the left. If the bar used it, the two columns
        // would differ and the check at the end would fail.
        publish (-16.0f, 0.0f, 0.0f);
        mono.tick();
    }

    const auto image = shoot (sheet, "meters");

    // 0 dB lights the top LED in its red; -50 dB leaves the bottom LED unlit.
    const auto topLed = bars[4]->getBoundsInParent().getPosition() + bars[4]->ledBounds[0][8].getCentre().roundToInt();
    // LED rectangles are relative to their bar, so the bar's place on the sheet is added. The
    // second index counts upwards: 0 is the bottom LED, 8 the top one.
    const auto bottomLed = bars[0]->getBoundsInParent().getPosition() + bars[0]->ledBounds[0][0].getCentre().roundToInt();
    EXPECT_EQ (image.getPixelAt (topLed.x, topLed.y), juce::Colour (0xffc92451));
    // An unlit LED is a translucent dark layer over the panel. In red, 45 laid over 30 at 230/255
    // gives about 43.
    const auto unlit = voicePanel.overlaidWith (juce::Colour (0xe62d2d2d));
    const auto bottom = image.getPixelAt (bottomLed.x, bottomLed.y);
    // Allows a difference of 2, because the renderer may round the blend differently from
    // overlaidWith().
    EXPECT_NEAR (bottom.getRed(), unlit.getRed(), 2);
    EXPECT_NEAR (bottom.getGreen(), unlit.getGreen(), 2);
    EXPECT_NEAR (bottom.getBlue(), unlit.getBlue(), 2);
    EXPECT_EQ (mono.ledBrightness[1], mono.ledBrightness[0]);
}

TEST (ControlGallery, RangeSlider)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor;
    // References into the processor's parameter tree. Both range sliders are tied to these two
    // parameters, so one change serves both.
    auto& hpf = *processor.parameters.getParameter ("hpf");
    auto& lpf = *processor.parameters.getParameter ("lpf");

    Sheet sheet (voicePanel, 520, 260);
    const auto azzurro = embeddedImage (BinaryData::vortane_SLIDER_AZZURRO_png, BinaryData::vortane_SLIDER_AZZURRO_pngSize, 40);

    auto& open = sheet.add (std::make_unique<VortaneWidthRangeSlider> (processor.parameters, "hpf", "lpf"),
                            { 20, 40, 448, 60 }, "no thumb images: half discs, track shown");
    open.showTrack = true;

    auto& label = sheet.add (std::make_unique<juce::Label> (juce::String(), "band"), { 20, 200, 448, 24 });
    label.setFont (montserratFont (16.0f));
    label.setColour (juce::Label::textColourId, captionBlue);
    label.setJustificationType (juce::Justification::centred);

    // Hosts deal in 0 to 1, so the frequency in Hz is converted before it is handed over.
    hpf.setValueNotifyingHost (hpf.convertTo0to1 (120.0f));
    lpf.setValueNotifyingHost (lpf.convertTo0to1 (6500.0f));
    // Made after the parameters were set, so it is built on the new values; the first slider was
    // built on the old ones.
    auto& band = sheet.add (std::make_unique<VortaneWidthRangeSlider> (processor.parameters, "hpf", "lpf"),
                            { 20, 140, 448, 60 }, "120 Hz to 6.5 kHz with thumb images and its popup");
    band.lowThumbImage = azzurro;
    band.highThumbImage = azzurro;
    band.popupLabel = &label;
    // Fills the label, so it has to come after popupLabel is set and before the sheet is shot.
    band.showValuePopupHeld();
    // Makes the slider built earlier read the parameters now, so both show the same band in the
    // picture.
    open.syncFromParameters();

    // Below 1000 the popup shows plain Hz; 6500 is divided by 1000 and shown as 6.5kHz.
    EXPECT_EQ (label.getText(), "120Hz to 6.5kHz");
    shoot (sheet, "range-slider");
    // The label is destroyed along with the sheet, so the slider must stop pointing to it first.
    band.popupLabel = nullptr;
}

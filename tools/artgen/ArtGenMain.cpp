// Draws the editor's seven PNG images: the background (twice the 848 x 640 design
// size), three knobs, two slider thumbs and the small white knob. Knobs point to
// 12 o'clock; the look-and-feel rotates them. Usage: vortane_artgen <output folder>

#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <BinaryData.h>

#include "ui/editor/EditorLayout.h"

namespace
{
    using juce::Colour;

    constexpr float pi = juce::MathConstants<float>::pi;

    // Every position comes from the editor's own layout; only the panels and the drawing
    // around the controls are the art's.
    using EditorLayout::designWidth;
    using EditorLayout::designHeight;
    using EditorLayout::headerHeight;
    using EditorLayout::knobSize;
    using EditorLayout::voiceSliderWidth;
    using EditorLayout::voiceSliderHeight;
    using EditorLayout::sliderThumbSize;

    // The three panels fill the 848-unit width with gaps of 8: 8 + 320 + 8 + 176 + 8 + 320 + 8.
    // Vertically they run from 72 to 632, which leaves 8 below. Changing one width means moving
    // its neighbours.
    const juce::Rectangle<float> voiceOnePanel { 8.0f, 72.0f, 320.0f, 560.0f };
    const juce::Rectangle<float> globalPanel { 336.0f, 72.0f, 176.0f, 560.0f };
    const juce::Rectangle<float> voiceTwoPanel { 520.0f, 72.0f, 320.0f, 560.0f };

    juce::Rectangle<float> area (EditorLayout::Box b)
    {
        return { (float) b.x, (float) b.y, (float) b.w, (float) b.h };
    }

    // Describes only what the background paints around a knob. The knob itself is a separate
    // image, so nothing here affects it.
    struct KnobPlace
    {
        EditorLayout::Box box;
        // Adds a third mark at 12 o'clock, the middle of the travel.
        bool bipolar;
        // Selects the dark caption colour, because the light one is meant for the dark voice
        // panels.
        bool onLightPanel;
    };

    // A knob without a row here gets no scale on the background. The order of the rows doesn't
    // matter, since each scale is drawn on its own.
    const KnobPlace knobPlaces[] {
        { EditorLayout::panOneKnob, true, false },
        { EditorLayout::levelOneKnob, false, false },
        { EditorLayout::panTwoKnob, true, false },
        { EditorLayout::levelTwoKnob, false, false },
        { EditorLayout::globalKnob (0, 0), false, true }, // level
        { EditorLayout::globalKnob (0, 1), false, true }, // mix
        { EditorLayout::globalKnob (1, 0), true, true },  // depth
        { EditorLayout::globalKnob (1, 1), true, true },  // tilt
        { EditorLayout::globalKnob (2, 0), false, true }, // hpf
        { EditorLayout::globalKnob (2, 1), false, true }, // lpf
    };

    // Rotary travel of the framework's default slider: 1.2 pi to 2.8 pi from 12 o'clock.
    constexpr float rotaryStart = 1.2f * pi;
    // In degrees clockwise from the top the travel runs from 216 (lower left) to 504, which is 144
    // (lower right), a sweep of 288. The end stays above 2 pi so that the arc passes over the top;
    // written as 0.8 pi it would run backwards through the bottom. Halfway is 2 pi, which is 12
    // o'clock.
    constexpr float rotaryEnd = 2.8f * pi;

    const Colour captionLight (0xffa3c1e2);
    const Colour captionDark (0xff244f8d);

    // The font is built from bytes linked into the program, so the result doesn't depend on the
    // fonts installed on the machine. The size is the length of that data in bytes, the height is
    // in design units.
    juce::Font embeddedFont (const char* data, int size, float height)
    {
        return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size)).withHeight (height);
    }

    // Angles are radians clockwise from 12 o'clock, so angle 0 gives the point straight above the
    // centre, with a smaller y.
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return centre.getPointOnCircumference (radius, angle);
    }

    //==============================================================================
    struct KnobStyle
    {
        // The styles in main fill these by position. All five have the same type, so a swapped
        // pair still compiles and only shows in the picture.
        Colour faceInner, faceOuter, rim, cap, indicator;
    };

    /** A flat, rotationally symmetric knob with a notch at 12 o'clock, on a size x size canvas. */
    juce::Image drawKnob (int size, const KnobStyle& style)
    {
        // The last argument clears the canvas to transparent, which is what the corners outside
        // the halo keep.
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);

        // Measurements below are given for a 128-pixel canvas and scaled by s. At size 128 the
        // centre is 64, the body radius 54 and the halo radius 63, which leaves one pixel free at
        // the edge.
        const auto s = (float) size / 128.0f;
        const juce::Point<float> c ((float) size * 0.5f, (float) size * 0.5f);

        // Centred halo instead of an offset shadow, so it looks right at any rotation.
        juce::ColourGradient halo (juce::Colours::black.withAlpha (0.45f), c.x, c.y,
                                   juce::Colours::transparentBlack, c.x + 63.0f * s, c.y, true);
        // The halo stays nearly at full strength up to radius 52, just inside the body's edge at
        // 54, and then fades to nothing at 63. Without this stop it would already be faint where
        // it emerges from under the body, which is painted over it next.
        halo.addColour (52.0 / 63.0, juce::Colours::black.withAlpha (0.4f));
        g.setGradientFill (halo);
        g.fillEllipse (juce::Rectangle<float> (126.0f * s, 126.0f * s).withCentre (c));

        const auto bodyRadius = 54.0f * s;
        juce::ColourGradient face (style.faceInner, c.x, c.y, style.faceOuter, c.x + bodyRadius, c.y, true);
        g.setGradientFill (face);
        g.fillEllipse (juce::Rectangle<float> (bodyRadius * 2.0f, bodyRadius * 2.0f).withCentre (c));

        g.setColour (style.rim);
        // A stroke is centred on its outline, so the diameter is reduced by one line width: radius
        // 52.5 plus half of 3 puts the outer edge exactly on the body's 54.
        g.drawEllipse (juce::Rectangle<float> (bodyRadius * 2.0f - 3.0f * s, bodyRadius * 2.0f - 3.0f * s).withCentre (c), 3.0f * s);

        const auto capRadius = 38.0f * s;
        g.setColour (style.cap);
        g.drawEllipse (juce::Rectangle<float> (capRadius * 2.0f, capRadius * 2.0f).withCentre (c), 1.5f * s);

        juce::Path notch;
        // The notch reaches from 51 to 37 above the centre, so it starts at the rim's inner edge
        // and covers the cap ring at 38. It has to be painted after both. The corner radius is
        // half the width, which makes the ends round.
        notch.addRoundedRectangle (c.x - 4.0f * s, c.y - 51.0f * s, 8.0f * s, 14.0f * s, 4.0f * s);
        g.setColour (style.indicator);
        g.fillPath (notch);

        return image;
    }

    /** A round slider thumb with a soft halo and a short centre mark. */
    juce::Image drawThumb (int size, Colour fill, Colour ring, Colour mark, bool horizontalMark)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);

        // Measurements are for an 80-pixel canvas: halo radius 39 of the available 40, body radius
        // 26.
        const auto s = (float) size / 80.0f;
        const juce::Point<float> c ((float) size * 0.5f, (float) size * 0.5f);

        juce::ColourGradient halo (juce::Colours::black.withAlpha (0.5f), c.x, c.y,
                                   juce::Colours::transparentBlack, c.x + 39.0f * s, c.y, true);
        // Here the strong part of the halo ends at 28, slightly outside the body's radius of 26,
        // so a narrow dark band surrounds the thumb before the fade.
        halo.addColour (28.0 / 39.0, juce::Colours::black.withAlpha (0.42f));
        g.setGradientFill (halo);
        g.fillEllipse (juce::Rectangle<float> (78.0f * s, 78.0f * s).withCentre (c));

        const auto radius = 26.0f * s;
        juce::ColourGradient body (fill.brighter (0.25f), c.x, c.y, fill, c.x + radius, c.y, true);
        g.setGradientFill (body);
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c));

        g.setColour (ring);
        // Drawn at radius 24 with a width of 4, the ring covers 22 to 26 and stays within the
        // body.
        g.drawEllipse (juce::Rectangle<float> (radius * 2.0f - 4.0f * s, radius * 2.0f - 4.0f * s).withCentre (c), 4.0f * s);

        g.setColour (mark);
        // The mark is a bar with round ends or a dot, both centred, so the thumb's position is
        // still read at the middle of the image.
        if (horizontalMark)
            g.fillRoundedRectangle (juce::Rectangle<float> (24.0f * s, 5.0f * s).withCentre (c), 2.5f * s);
        else
            g.fillEllipse (juce::Rectangle<float> (10.0f * s, 10.0f * s).withCentre (c));

        return image;
    }

    //==============================================================================
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, Colour top, Colour bottom, Colour outline)
    {
        juce::ColourGradient fill (top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false);
        g.setGradientFill (fill);
        g.fillRoundedRectangle (area, 14.0f);

        g.setColour (outline);
        // Moving the outline in by half its width keeps the whole stroke on the panel.
        g.drawRoundedRectangle (area.reduced (0.5f), 14.0f, 1.0f);

        g.setColour (juce::Colours::white.withAlpha (0.06f));
        // The highlight stops 14 units short of either side, where the rounded corners begin.
        g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + 14.0f, area.getRight() - 14.0f);
    }

    // Both ends are the centres of the round caps, so the groove extends 3 units beyond them and
    // its edge 4.
    void drawGroove (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, Colour groove, Colour edge)
    {
        juce::Path path;
        path.startNewSubPath (from);
        path.lineTo (to);

        const juce::PathStrokeType outer (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const juce::PathStrokeType inner (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        g.setColour (edge);
        // The wider edge must be stroked first. Shifted down by half a unit, it shows 0.5 above
        // the 6-unit groove and 1.5 below it, which makes the groove look sunken.
        g.strokePath (path, outer, juce::AffineTransform::translation (0.0f, 0.5f));
        g.setColour (groove);
        g.strokePath (path, inner);
    }

    /** A thin arc over the knob's travel with marks at both ends (and the centre when bipolar). */
    void drawKnobScale (juce::Graphics& g, juce::Point<float> centre, bool bipolar, Colour colour)
    {
        constexpr float radius = 36.0f;

        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStart, rotaryEnd, true);
        g.setColour (colour.withMultipliedAlpha (0.35f));
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // Each tick runs from radius 33.5 to 39.5, across the arc at 36. The lambda draws in
        // whatever colour is current, so the stronger colour is set before the first call.
        const auto mark = [&] (float angle)
        {
            juce::Path tick;
            tick.startNewSubPath (onCircle (centre, radius - 2.5f, angle));
            tick.lineTo (onCircle (centre, radius + 3.5f, angle));
            g.strokePath (tick, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };

        g.setColour (colour.withMultipliedAlpha (0.8f));
        mark (rotaryStart);
        mark (rotaryEnd);

        if (bipolar)
            mark (0.0f);
    }

    // The index picks the title and the layout entries while the rectangle places the panel, so
    // the two arguments have to describe the same voice.
    void drawVoicePanel (juce::Graphics& g, juce::Rectangle<float> panel, int voice, const juce::Font& titleFont)
    {
        drawPanel (g, panel, Colour (0xff20252c), Colour (0xff171a1f), Colour (0x1fffffff));

        // Voice title above the top row of controls.
        const auto title = voice == 0 ? juce::String ("ONE") : juce::String ("TWO");
        const auto titleArea = juce::Rectangle<float> (panel.getX(), 78.0f, panel.getWidth(), 26.0f);
        g.setColour (captionLight);
        g.setFont (titleFont);
        g.drawText (title, titleArea, juce::Justification::centred);

        // The gap for the title is a fixed width, not measured from the text. In panel one,
        // centred on 168, the lines run from 32 to 133 and from 203 to 304; a longer title would
        // run into them.
        const auto titleWidth = 70.0f;
        g.setColour (captionLight.withAlpha (0.22f));
        g.drawLine (panel.getX() + 24.0f, titleArea.getCentreY(), titleArea.getCentreX() - titleWidth * 0.5f, titleArea.getCentreY(), 1.5f);
        g.drawLine (titleArea.getCentreX() + titleWidth * 0.5f, titleArea.getCentreY(), panel.getRight() - 24.0f, titleArea.getCentreY(), 1.5f);

        // A soft tray behind the row of three toggles between the two slider groups.
        const auto v = (size_t) voice;
        // The union of two buttons also covers what lies between them, so the third toggle needs
        // no mention as long as these two are the outer ones.
        const auto toggleRow = area (EditorLayout::timeButton[v]).getUnion (area (EditorLayout::orvelButton[v]));
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRoundedRectangle (toggleRow.expanded (12.0f, 10.0f), 12.0f);

        // The dot's centre runs from half a dot inside either end of the slider.
        for (int row = 0; row < EditorLayout::numVoiceSliderRows; ++row)
        {
            const auto slider = area (EditorLayout::voiceSlider (voice, row));
            // The margin is half the thumb size, which has to match the size the editor gives the
            // thumb, or the dot would stop short of the groove's ends or pass them.
            const auto margin = (float) sliderThumbSize * 0.5f;
            drawGroove (g, { slider.getX() + margin, slider.getCentreY() }, { slider.getRight() - margin, slider.getCentreY() },
                        Colour (0xff0b0d10), Colour (0x14ffffff));
        }
    }

    void drawGlobalPanel (juce::Graphics& g, const juce::Font& labelFont)
    {
        drawPanel (g, globalPanel, Colour (0xffdbe6f2), Colour (0xffc2d3e7), Colour (0x66ffffff));

        // The thumb's centre runs from half a thumb inside either end of the fader.
        for (int fader = 0; fader < 2; ++fader)
        {
            const auto box = area (fader == 0 ? EditorLayout::satFader : EditorLayout::widthFader);
            const auto cx = box.getCentreX();
            const auto top = box.getY() + (float) sliderThumbSize * 0.5f;
            const auto bottom = box.getBottom() - (float) sliderThumbSize * 0.5f;

            for (int i = 0; i <= 4; ++i)
            {
                // Mark 0 is at the bottom and mark 4 at the top, with the others at quarter steps
                // of the thumb's travel, not of the box's full height.
                const auto y = bottom + (top - bottom) * (float) i / 4.0f;
                // The end marks are longer and stronger. The middle one is as well, but only on
                // the second fader.
                const auto major = i == 0 || i == 4 || (fader == 1 && i == 2);
                g.setColour (captionDark.withAlpha (major ? 0.7f : 0.35f));
                // Marks begin 15 units from the centre line on both sides, clear of the groove,
                // whose edge reaches 4.
                g.drawLine (cx - (major ? 23.0f : 20.0f), y, cx - 15.0f, y, 1.5f);
                g.drawLine (cx + 15.0f, y, cx + (major ? 23.0f : 20.0f), y, 1.5f);
            }

            drawGroove (g, { cx, top }, { cx, bottom }, Colour (0xff8aa4c4), Colour (0x40ffffff));
        }

        // The two filter knobs have no caption label of their own.
        g.setColour (captionDark);
        g.setFont (labelFont);
        // Only the first entry spells out std::pair; the loop takes its element type from that
        // one, and the second entry is converted to it.
        for (auto [column, name] : { std::pair { 0, "HPF" }, { 1, "LPF" } })
        {
            const auto knob = EditorLayout::globalKnob (2, column);
            g.drawText (name, juce::Rectangle<float> ((float) EditorLayout::captionXUnder (knob, EditorLayout::globalCaptionWidth),
                                                      (float) EditorLayout::globalCaptionY (2),
                                                      (float) EditorLayout::globalCaptionWidth,
                                                      (float) EditorLayout::smallCaptionHeight),
                        juce::Justification::centred);
        }
    }

    void drawHeader (juce::Graphics& g, const juce::Font& logoFont)
    {
        juce::ColourGradient fill (Colour (0xff16181c), 0.0f, 0.0f, Colour (0xff111215), 0.0f, (float) headerHeight, false);
        g.setGradientFill (fill);
        g.fillRect (0.0f, 0.0f, (float) designWidth, (float) headerHeight);

        g.setColour (Colour (0xff2a2e35));
        // The separator takes the header's last unit, so it doesn't reach into the area below.
        g.fillRect (0.0f, (float) headerHeight - 1.0f, (float) designWidth, 1.0f);

        // Logo under the links-panel hit area: a small wave mark and the name.
        const auto logoArea = area (EditorLayout::linksPanelHitbox);

        juce::Path wave;
        const auto waveLeft = logoArea.getX() + 8.0f;
        const auto waveY = logoArea.getCentreY();
        wave.startNewSubPath (waveLeft, waveY);
        // The mark is one full sine period, 18 units wide and 6 high either way. The minus sign
        // puts the crest first, since y grows downwards: step 6 has t = 0.25 and lies 4.5 to the
        // right and 6 up.
        for (int i = 1; i <= 24; ++i)
        {
            const auto t = (float) i / 24.0f;
            wave.lineTo (waveLeft + t * 18.0f, waveY - std::sin (t * 2.0f * pi) * 6.0f);
        }
        g.setColour (Colour (0xff64c6b1));
        g.strokePath (wave, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setColour (captionLight);
        g.setFont (logoFont);
        // The wave ends 26 units from the left of the logo area, so trimming 30 leaves a small gap
        // before the name.
        g.drawText ("vortane", logoArea.withTrimmedLeft (30.0f), juce::Justification::centredLeft);
    }

    juce::Image drawBackground (int scale)
    {
        juce::Image image (juce::Image::ARGB, designWidth * scale, designHeight * scale, true);
        juce::Graphics g (image);
        // From here on coordinates, line widths and font heights are design units; at scale 2 a
        // 1.5-unit line becomes 3 pixels. The transform must be set before anything is drawn.
        g.addTransform (juce::AffineTransform::scale ((float) scale));

        juce::ColourGradient base (Colour (0xff15171b), 0.0f, 0.0f, Colour (0xff0e1013), 0.0f, (float) designHeight, false);
        g.setGradientFill (base);
        // This opaque fill covers the canvas and comes first, because the panel outlines and trays
        // are translucent and need something to blend with.
        g.fillRect (0, 0, designWidth, designHeight);

        const auto jost = [] (float height) { return embeddedFont (BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize, height); };
        const auto bold = embeddedFont (BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize, 20.0f);

        drawHeader (g, jost (27.0f));

        auto titleFont = jost (20.0f);
        // The spacing is a fraction of the font height, so 0.18 at height 20 adds 3.6 units
        // between letters. It is set on this font alone, and the logo keeps normal spacing.
        titleFont.setExtraKerningFactor (0.18f);
        drawVoicePanel (g, voiceOnePanel, 0, titleFont);
        drawVoicePanel (g, voiceTwoPanel, 1, titleFont);
        drawGlobalPanel (g, bold);

        // The scales come last because the panels are opaque and would cover them.
        for (const auto& knob : knobPlaces)
        {
            const auto centre = area (knob.box).getCentre();
            drawKnobScale (g, centre, knob.bipolar, knob.onLightPanel ? captionDark : captionLight);
        }

        return image;
    }


    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // FileOutputStream continues at the end of an existing file, so without this a second run
        // would append the new PNG to the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        juce::PNGImageFormat png;
        // The stream's status is asked as well as the encoder's result, so a write error such as a
        // full disk can also count as a failure.
        return png.writeImageToStream (image, out) && out.getStatus().wasOk();
    }
}

// Exit code 2 means wrong arguments, 1 a folder or file that could not be written, and 0 that the
// images were saved.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vortane_artgen <output folder>\n";
        return 2;
    }

    // Declared before the fonts and images, so it is destroyed after them. It shares its name with
    // the namespace, but a name in front of :: is only looked up among namespaces and types, so
    // juce::File still resolves.
    juce::ScopedJuceInitialiser_GUI juce;

    // A relative argument is resolved against the current directory, and an absolute path is used
    // as it is. The check above makes argc - 1 equal to 1.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[argc - 1])));
    // An existing folder counts as success, so the tool can be run again on the same output.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const KnobStyle blue { Colour (0xff285f9f), Colour (0xff1b477c), Colour (0xff4a82c4), Colour (0x33ffffff), Colour (0xffeaf2fb) };
    const KnobStyle azzurro { Colour (0xff8fc0ec), Colour (0xff6aa5dc), Colour (0xffb5d6f4), Colour (0x2612305a), Colour (0xff12305a) };
    const KnobStyle skyBlue { Colour (0xffcbe6fa), Colour (0xffa6d0f0), Colour (0xffe4f2fd), Colour (0x2612305a), Colour (0xff12305a) };
    const KnobStyle white { Colour (0xfffbfcfd), Colour (0xffe3e7ec), Colour (0xffffffff), Colour (0x1f2d2d2d), Colour (0xff2d2d2d) };

    // All drawing except the white knob's happens before the list is built, and that one is drawn
    // while building it, so no file is touched until the images are complete.
    const auto background = drawBackground (2);
    const auto knobBlue = drawKnob (128, blue);
    const auto knobAzzurro = drawKnob (128, azzurro);
    const auto knobSky = drawKnob (128, skyBlue);
    const auto thumbAzzurro = drawThumb (80, Colour (0xff3d86cf), juce::Colours::white, juce::Colours::white, true);
    const auto dotSky = drawThumb (80, Colour (0xff9fcdf0), Colour (0xffe8f4fd), Colour (0xff12305a), false);

    // The names are how the results are found, so renaming one also affects whoever loads it.
    // Copying a juce::Image into the list shares its pixels.
    const std::vector<std::pair<juce::String, juce::Image>> images {
        { "vortane_BG.png", background },
        { "vortane_KNOB_BLUE.png", knobBlue },
        { "vortane_KNOB_AZZURRO.png", knobAzzurro },
        { "vortane_KNOB_SKYBLUE.png", knobSky },
        { "vortane_SLIDER_AZZURRO.png", thumbAzzurro },
        { "vortane_SLIDER_SKYBLUE.png", dotSky },
        { "VEVA_KNOB_WHITE.png", drawKnob (128, white) }
    };

    // Stops at the first failure: if the third file can't be written, the first two are already
    // new and the remaining four are left as they were.
    for (const auto& [name, image] : images)
    {
        const auto file = folder.getChildFile (name);
        if (! writePng (image, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}

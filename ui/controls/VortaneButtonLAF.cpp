/*
 * Paints text buttons in two passes: JUCE asks for the background first, then for the text on top.
 * Both passes take their colours from an AnimatedVortaneTextButton when the button is one, and
 * otherwise work them out from the hover, press and toggle state. The text pass sets the colour
 * and offers the button's icon property to drawIcon; only when that returns false is the label
 * drawn. Icons are built as vector strokes from the proportions held in GlyphBox, so they scale
 * with the button.
 */
#include "ui/controls/VortaneButtonLAF.h"

#include <cmath>

#include "ui/controls/AnimatedVortaneTextButton.h"
#include "ui/controls/Palette.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace
{
// These names are the contract with whatever sets the properties on a button; a renamed one
// silently turns icons back into labels.
const juce::Identifier iconProperty { "vortaneIcon" };
const juce::Identifier waveformIndexProperty { "waveformIndex" };

const juce::Colour accentTeal { 0xff64c6b1 };
const juce::Colour untoggledFill { 0xff414042 };
const juce::Colour untoggledText { 0xff717376 };

constexpr float pi = juce::MathConstants<float>::pi;

bool isHot (juce::Button& button, bool highlighted, bool down)
{
    // Passing true also counts the mouse being over a child component of the button.
    return highlighted || down || button.isMouseOver (true);
}

/** The glyph box: 20 % in from each side of the button. */
struct GlyphBox
{
    // A 40 x 40 button gives a 24 x 24 box at (8, 8). Its fineStroke is 0.065 * 40 = 2.6, while
    // mainStroke is raised to its floor of 2.7. Both strokes follow the button's width only.
    GlyphBox (float w, float h)
        : x (0.2f * w), y (0.2f * h),
          width (juce::jmax (w - 0.4f * w, 0.0f)), height (juce::jmax (h - 0.4f * h, 0.0f)),
          cx (x + width * 0.5f), cy (y + height * 0.5f),
          m (juce::jmin (width, height)),
          mainStroke (juce::jmax (2.7f, 0.065f * w)),
          fineStroke (juce::jmax (1.4f, 0.065f * w))
    {
    }

    // Members are initialised in this order, and cx, cy and m read the ones before them, so keep
    // the order.
    float x, y, width, height, cx, cy, m, mainStroke, fineStroke;
};

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void drawPower (juce::Graphics& g, const GlyphBox& b)
{
    const auto r = 0.43f * b.m;
    juce::Path ring;
    // Arc angles run clockwise from 12 o'clock, so 0.22 pi to 1.78 pi leaves a gap of about 79
    // degrees at the top for the vertical bar.
    ring.addCentredArc (b.cx, b.cy + 0.08f * r, r, r, 0.0f, 0.22f * pi, 1.78f * pi, true);
    g.strokePath (ring, roundStroke (b.mainStroke));
    g.drawLine (b.cx, b.y, b.cx, b.cy, b.mainStroke);
}

void drawPhase (juce::Graphics& g, const GlyphBox& b)
{
    const auto r = 0.42f * b.m;
    g.drawEllipse (b.cx - r, b.cy - r, 2.0f * r, 2.0f * r, b.mainStroke);
    // The offset applies to both axes, so the slash ends about 1.58 r from the centre and sticks
    // out of the circle.
    const auto d = 1.12f * r;
    g.drawLine (b.cx - d, b.cy + d, b.cx + d, b.cy - d, b.mainStroke);
}

void drawOrvel (juce::Graphics& g, const GlyphBox& b)
{
    // Here s is the diameter of each circle; the four touch in a 2 x 2 grid centred in the box.
    const auto s = 0.42f * b.m;

    for (const auto corner : { juce::Point<float> (b.cx - s, b.cy - s), juce::Point<float> (b.cx, b.cy - s),
                               juce::Point<float> (b.cx - s, b.cy), juce::Point<float> (b.cx, b.cy) })
        g.drawEllipse (corner.x, corner.y, s, s, b.fineStroke);
}

// Y grows downwards, so mid - amp is the crest of a wave and mid + amp its trough.
juce::Path wavePath (const GlyphBox& b, int waveformIndex)
{
    const auto mid = b.cy;
    const auto amp = 0.35f * b.height;
    const auto left = b.x;
    const auto right = b.x + b.width;
    const auto centreX = left + b.width * 0.5f;
    juce::Path p;

    switch (waveformIndex)
    {
        case 0:
            p.startNewSubPath (left, mid);
            // One sine cycle in 24 straight segments. The minus sign makes it rise first: i = 6
            // gives sin = -1, the crest.
            for (int i = 1; i <= 24; ++i)
                p.lineTo (left + b.width * (float) i / 24.0f, mid + amp * std::sin (-2.0f * pi * (float) i / 24.0f));
            break;

        case 1:
            p.startNewSubPath (left, mid + amp);
            p.lineTo (centreX, mid - amp);
            p.lineTo (right, mid + amp);
            break;

        case 2:
            p.startNewSubPath (left, mid + amp);
            p.lineTo (right, mid - amp);
            // The drop is a sub-path of its own, so two round caps meet at the peak instead of a
            // curved joint.
            p.startNewSubPath (right, mid - amp);
            p.lineTo (right, mid + amp);
            break;

        case 3:
            p.startNewSubPath (left, mid + amp);
            p.lineTo (left, mid - amp);
            p.lineTo (centreX, mid - amp);
            p.lineTo (centreX, mid + amp);
            p.lineTo (right, mid + amp);
            break;

        // Also catches every index outside 0..3, negative ones included.
        default: // sample and hold
            p.startNewSubPath (left, mid - 0.75f * amp);
            p.lineTo (left + 0.28f * b.width, mid - 0.75f * amp);
            p.lineTo (left + 0.28f * b.width, mid + 0.2f * amp);
            p.lineTo (left + 0.62f * b.width, mid + 0.2f * amp);
            p.lineTo (left + 0.62f * b.width, mid - 0.2f * amp);
            p.lineTo (right, mid - 0.2f * amp);
            break;
    }

    return p;
}
} // namespace

void VortaneButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::Colour fill;

    // An animated button brings its own fill, so the hover and toggle tests below are skipped for
    // it.
    if (auto* animated = dynamic_cast<AnimatedVortaneTextButton*> (&button))
        fill = animated->currentFill;
    else if (isHot (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown))
        fill = juce::Colours::white;
    else
        fill = button.getToggleState() ? accentTeal : untoggledFill;

    g.setColour (fill);
    // Inset by one pixel on each side; the clamps keep a tiny button from producing a negative
    // size.
    g.fillRoundedRectangle ({ 1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0),
                              (float) juce::jmax (button.getHeight() - 2, 0) }, 12.0f);
}

juce::Font VortaneButtonLAF::fontForButtonText (const juce::String& text, float height)
{
    return (text == "Hz" || text == "BPM") ? jostFont (height) : montserratFont (height);
}

bool VortaneButtonLAF::drawIcon (juce::Graphics& g, const juce::String& icon, int waveformIndex, float width, float height)
{
    // No colour is set in here: the icon takes whatever colour the caller has put on the graphics
    // context.
    const GlyphBox box (width, height);

    if (icon == "power")
        drawPower (g, box);
    else if (icon == "phase")
        drawPhase (g, box);
    else if (icon == "orvel")
        drawOrvel (g, box);
    else if (icon == "wave")
        g.strokePath (wavePath (box, waveformIndex), roundStroke (box.fineStroke));
    else
        return false;

    return true;
}

void VortaneButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto* animated = dynamic_cast<AnimatedVortaneTextButton*> (&button);
    juce::Colour colour;

    if (animated != nullptr)
    {
        colour = animated->currentText;
    }
    else
    {
        const auto hot = isHot (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown)
                      || button.getState() == juce::Button::buttonDown;

        // The text colours pair with the fills of drawButtonBackground: a hot button is white and
        // needs teal or dark text, a resting toggled one is teal and takes white.
        if (button.getToggleState())
            colour = hot ? accentTeal : juce::Colours::white;
        else
            colour = hot ? Palette::background : untoggledText;
    }

    g.setColour (colour);

    const auto& properties = button.getProperties();
    const auto icon = properties.getWithDefault (iconProperty, {}).toString();
    // Without the property the index is 0, the sine.
    const auto waveformIndex = (int) properties.getWithDefault (waveformIndexProperty, 0);

    if (drawIcon (g, icon, waveformIndex, (float) button.getWidth(), (float) button.getHeight()))
        return;

    const auto height = animated != nullptr ? animated->textHeight : 18.0f;
    g.setFont (fontForButtonText (button.getButtonText(), height));
    // The text area runs from y = 1 to height - 3, which centres the label one pixel above the
    // button's middle. The last argument limits it to one line.
    g.drawFittedText (button.getButtonText(), 6, 1, juce::jmax (button.getWidth() - 12, 0),
                      juce::jmax (button.getHeight() - 4, 0), juce::Justification::centred, 1);
}

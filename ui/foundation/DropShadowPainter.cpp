/*
 * Paints floating panels from a style, using blurred shadow bitmaps kept in one map for the whole
 * process. drawRoundedShadow clips to the panel, has drawShadowLayer place two shadows, then
 * paints the body and its edges over them. Each visible layer gets its bitmap from
 * getCachedShadowImage, which renders it only when the key is new. The map is shared without a
 * lock, so the calls must stay on one thread.
 */
#include "ui/foundation/DropShadowPainter.h"

#include <map>
#include <tuple>

#include "ui/foundation/StackBlur.h"

namespace
{
using ShadowKey = std::tuple<int, int, int, int, uint32_t>; // width, height, radius x 100, blur, colour

std::map<ShadowKey, juce::Image>& shadowCache()
{
    // Never destroyed: cached images stay valid until the process ends.
    static auto* cache = new std::map<ShadowKey, juce::Image>();
    return *cache;
}

// Has to equal the margin getCachedShadowImage puts around its shape, or the layer lands off its
// place. A blur of 52 gives 2 * 52 + 6 = 110.
int shadowMargin (int blur) noexcept
{
    return 2 * juce::jmax (2, blur) + 6;
}

void drawShadowLayer (juce::Graphics& g, const ShadowedPanelStyle& style, juce::Rectangle<float> r,
                      uint32_t colour, int blur, float spread, float offsetY)
{
    // A fully transparent layer returns early, so no image is rendered or cached for it.
    if (juce::Colour (colour).getAlpha() == 0)
        return;

    // Spread widens the shape on both sides: a 300 x 200 panel with spread 8 asks for 316 x 216. A
    // strongly negative spread stops at 1 pixel.
    const auto iw = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, r.getWidth() + 2.0f * spread)));
    const auto ih = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, r.getHeight() + 2.0f * spread)));
    const auto& image = getCachedShadowImage (iw, ih, colour, blur, style.cornerRadius);
    const auto pad = shadowMargin (blur);
    // Moves back by the spread and the bitmap's margin: a panel at x = 50 with spread 8 and blur
    // 52 draws at 42 - 110 = -68.
    const auto dx = juce::roundToInt (r.getX() - spread) - pad;
    const auto dy = juce::roundToInt (r.getY() - spread + offsetY) - pad;

    if (image.isValid())
        g.drawImageAt (image, dx, dy, true);
}
} // namespace

ShadowedPanelStyle standardPanelStyle()
{
    // The values are matched to the struct's fields by position alone, so reordering the fields
    // means reordering these too.
    return { 0x7a000000, 52, 8.0f, 16.0f,
             0x3b000000, 32, 4.0f, 5.0f,
             0xde0f0f12, 0xd1030305,
             0x33ffffff, 0x1affffff, 0x3d000000,
             12.0f, 1.0f };
}

void drawRoundedShadow (juce::Graphics& g, const ShadowedPanelStyle& style, juce::Rectangle<float> r)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    juce::Path panel;
    panel.addRoundedRectangle (r, style.cornerRadius);

    // The clip keeps the shadows inside the panel, where they show through a translucent fill.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (panel);

    drawShadowLayer (g, style, r, style.shadow1Colour, style.shadow1Blur, style.shadow1Spread, style.shadow1OffsetY);
    drawShadowLayer (g, style, r, style.shadow2Colour, style.shadow2Blur, style.shadow2Spread, style.shadow2OffsetY);

    g.setGradientFill (juce::ColourGradient (juce::Colour (style.fillTopColour), x, y,
                                             juce::Colour (style.fillBottomColour), x, y + h, false));
    g.fillRoundedRectangle (r, style.cornerRadius);

    // The bands are inset by 1.5 pixels on each side, hence the 3. For h = 200, the highlight
    // covers 92 pixels from y + 1.5 and the shade 104 pixels, from y + 94.5 to y + 198.5.
    const auto innerW = juce::jmax (0.0f, w - 3.0f);
    const auto innerH = juce::jmax (0.0f, h - 3.0f);
    const auto cx = x + 1.5f + innerW / 2.0f;

    const auto highlight = juce::Colour (style.highlightColour);
    const auto e1 = juce::jmin (innerH, 0.46f * h);
    g.setGradientFill (juce::ColourGradient (highlight, cx, y + 1.5f,
                                             highlight.withAlpha ((uint8_t) 0), cx, y + 1.5f + e1, false));
    g.fillRect (juce::Rectangle<float> (x + 1.5f, y + 1.5f, innerW, e1));

    const auto shade = juce::Colour (style.shadeColour);
    const auto e2 = juce::jmin (innerH, 0.52f * h);
    const auto top = y + 1.5f + innerH - e2;
    g.setGradientFill (juce::ColourGradient (shade.withAlpha ((uint8_t) 0), cx, top,
                                             shade, cx, top + e2, false));
    g.fillRect (juce::Rectangle<float> (x + 1.5f, top, innerW, e2));

    // The half-pixel inset centres a 1-pixel line on the edge pixels, so the clip doesn't cut off
    // its outer half.
    g.setColour (juce::Colour (style.outlineColour));
    g.drawRoundedRectangle (juce::Rectangle<float> (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f)),
                            style.cornerRadius, style.outlineWidth);
}

const juce::Image& getCachedShadowImage (int width, int height, uint32_t colour, int blur, float radius)
{
    // Clamped before the key is built, so inputs that give the same image share one entry: widths
    // 0 and 1 are both stored as 1.
    const auto w = juce::jmax (1, width);
    const auto h = juce::jmax (1, height);
    const auto b = juce::jmax (2, blur);
    const ShadowKey key { w, h, juce::roundToInt (radius * 100.0f), b, colour };

    auto& cache = shadowCache();

    if (auto found = cache.find (key); found != cache.end())
        return found->second;

    const auto margin = 2 * b + 6;
    juce::Image image (juce::Image::ARGB, w + 2 * margin, h + 2 * margin, true);

    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (colour));
        g.fillRoundedRectangle (juce::Rectangle<float> ((float) margin, (float) margin, (float) w, (float) h), radius);
    }

    // Only the blur radius is capped; the margin and the key keep the uncapped b, in line with
    // shadowMargin.
    StackBlur::apply (image, juce::jmin (b, StackBlur::maxRadius));

    // A std::map doesn't move its elements on insertion, so references handed out earlier stay
    // valid as the cache grows.
    return cache.emplace (key, std::move (image)).first->second;
}

size_t getShadowCacheSize()
{
    return shadowCache().size();
}

/*
 * Turns a list of preset rows into a panel that paints itself and answers clicks. allRows holds
 * the full list; rows is the filtered copy that the list box indexes, so a change to allRows or to
 * the section state must go through rebuildVisibleRows before it shows. That call refilters,
 * refits the height and restores the selection. Scrolling to the current preset is a request left
 * in scrollToCurrentRequested and served by a later resized(). Clicks end in caller-supplied
 * callbacks that may destroy the panel, which is why the click path works on copies and a
 * SafePointer.
 */
#include "ui/presets/PresetCalloutContent.h"

#include "processor/FactoryPresetInstaller.h"
#include "ui/controls/Palette.h"
#include "ui/foundation/DropShadowPainter.h"
#include "ui/foundation/EmbeddedFonts.h"

juce::Font presetRowFont()
{
    return montserratFont (17.0f);
}

namespace ZavDialog
{
namespace
{
// Keeps the colour's red, green and blue and replaces its alpha: 0xff123456 with alpha 0x4c
// becomes 0x4c123456.
juce::uint32 withAlphaByte (juce::Colour colour, juce::uint32 alpha)
{
    return (colour.getARGB() & 0x00ffffffu) | (alpha << 24);
}

}

ShadowedPanelStyle PresetCalloutContent::panelStyle()
{
    const auto base = Palette::toggleFillHover;

    // The values are matched by position, so their order must follow the members of
    // ShadowedPanelStyle. The tinted entries derive from one palette colour and shift together
    // when it changes.
    return { withAlphaByte (juce::Colours::black, 0x4c), 36, 5.0f, 10.0f,
             withAlphaByte (base.brighter (0.24f), 0x24), 24, 2.0f, 2.0f,
             withAlphaByte (base.brighter (0.16f), 0xe6),
             withAlphaByte (base.darker (0.24f), 0xd6),
             withAlphaByte (juce::Colours::white, 0x2e),
             withAlphaByte (juce::Colours::white, 0x08),
             withAlphaByte (juce::Colours::black, 0x2e),
             12.0f, 1.0f };
}

namespace
{
const juce::Colour hoverFill = Palette::textMuted.withAlpha ((juce::uint8) 0xd9);

void strokeOpenPath (juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawRowText (juce::Graphics& g, const juce::String& text, float x, float width, int height)
{
    // The text box spans the full row height from y 0 and centres the text vertically; the last
    // argument ends text that is too wide with an ellipsis.
    g.drawText (text, juce::Rectangle<float> (x, 0.0f, width, (float) height), juce::Justification::centredLeft, true);
}
}

//==============================================================================
PresetCalloutContent::PresetCalloutContent (std::vector<PresetRow> rowsToShow,
                                            std::map<juce::String, bool>* expansionToUse,
                                            std::function<void()> dismiss,
                                            std::function<void (const juce::String&)> pick,
                                            std::function<void()> save,
                                            std::function<void()> deleteCurrent,
                                            bool canDelete)
    : rows (std::move (rowsToShow)),
      expansionInUse (expansionToUse),
      onDismiss (std::move (dismiss)),
      onPick (std::move (pick)),
      onSave (std::move (save)),
      onDelete (std::move (deleteCurrent)),
      deleteEnabled (canDelete)
{
    // Added hidden; resized() decides whether it shows.
    addChildComponent (noticeLabel);

    setOpaque (false);
    addAndMakeVisible (list);

    list.setMultipleSelectionEnabled (false);
    // Must come before showRows, because the height fit and the scroll offset read the row height
    // back from the list.
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    list.setColour (juce::ListBox::outlineColourId, juce::Colour (0x00000000));
    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80ffffff));
    list.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));

    showRows (rows);
    setWantsKeyboardFocus (true);
}

void PresetCalloutContent::showRows (std::vector<PresetRow> newRows)
{
    allRows = std::move (newRows);

    // emplace leaves an existing entry alone, so a section the user collapsed stays collapsed when
    // new rows arrive or when a shared map is reused.
    for (const auto& row : allRows)
        if (row.kind == PresetRowKind::sectionHeader)
            expansion().emplace (presetSectionNameOf (row), true);

    rebuildVisibleRows();

    if (const auto current = firstVisibleCurrentRow(); current >= 0)
    {
        list.selectRow (current, true, true);
        // Raised after the rebuild, whose resize can already run resized() and would use the
        // request up. In the constructor the width is still 0, so the bounds are empty and the
        // request waits for the first real layout.
        scrollToCurrentRequested = true;

        // Laid out already (new rows while open): scroll now, not at a layout that may not come.
        if (! getLocalBounds().isEmpty())
            resized();
    }
}

PresetCalloutContent::~PresetCalloutContent() = default;

std::map<juce::String, bool>& PresetCalloutContent::expansion() noexcept
{
    // A caller's map is used by reference, so toggles outlast this content, and the map must
    // outlive it.
    return expansionInUse != nullptr ? *expansionInUse : ownExpansion;
}

const std::map<juce::String, bool>& PresetCalloutContent::expansion() const noexcept
{
    return expansionInUse != nullptr ? *expansionInUse : ownExpansion;
}

bool PresetCalloutContent::isSectionExpanded (const PresetRow& header) const
{
    return isPresetSectionExpanded (expansion(), header);
}

int PresetCalloutContent::firstVisibleCurrentRow() const
{
    // Searches the filtered rows, so the result is a valid list index; a current preset that the
    // filter left out gives -1.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == PresetRowKind::preset && rows[i].isCurrent)
            return (int) i;

    return -1;
}

void PresetCalloutContent::selectCurrentRowOrNone()
{
    if (const auto current = firstVisibleCurrentRow(); current >= 0)
        list.selectRow (current, true, true);
    else
        list.deselectAllRows();
}

void PresetCalloutContent::scrollToRow (int row)
{
    auto* viewport = list.getViewport();
    // Puts the row at the top of the view and keeps the horizontal offset. With 28-pixel rows, row
    // 5 gives y 140; a negative row counts as 0.
    viewport->setViewPosition (viewport->getViewPositionX(), list.getRowHeight() * juce::jmax (row, 0));
}

void PresetCalloutContent::rebuildVisibleRows()
{
    auto* viewport = list.getViewport();
    // Read before the content and height change, since both can move the view, and put back once
    // they are done.
    const auto scrolled = viewport->getViewPosition();

    rows = visiblePresetRows (allRows, expansion());
    list.updateContent();
    applyHeightToMatchRows();

    viewport->setViewPosition (scrolled);
    selectCurrentRowOrNone();
    repaint();
}

void PresetCalloutContent::applyHeightToMatchRows()
{
    const auto rh = list.getRowHeight();
    // Past maxVisibleRows the height stops growing and the list scrolls. 3 rows give 84 + 8 = 92
    // pixels; 20 rows are capped at 14 and give 392 + 8 = 400.
    const auto height = juce::jmin (rh * maxVisibleRows, rh * (int) rows.size()) + 2 * panelInset;
    const auto width = preferredWidth > 0 ? preferredWidth : getWidth();

    auto* box = findParentComponentOfClass<juce::CallOutBox>();

    if (box == nullptr)
    {
        if (getWidth() != width || getHeight() != height)
            setSize (width, height);

        return;
    }

    // Taken before any resize, because the box's own position may have changed by the time it is
    // needed below.
    const auto target = rememberedTopLeft.value_or (box->getPosition());

    if (getWidth() != width || getHeight() != height)
        setSize (width, height);

    if (box->getWidth() != width || box->getHeight() != height)
        box->setSize (width, height);

    box->setTopLeftPosition (target);

    // A box still fading in is held by the animator at the bounds it opened with (rows that
    // arrived from the scanner meanwhile): the fade ends at these bounds instead.
    auto& animator = juce::Desktop::getInstance().getAnimator();

    if (animator.isAnimating (box))
        animator.animateComponent (box, { target.x, target.y, width, height }, 1.0f, fadeInRestMs, false, 1.0, 1.0);

    // The box places itself again when its content changes size; put it back afterwards.
    juce::Component::SafePointer<juce::CallOutBox> safeBox (box);
    // The box can be closed before the timer fires, so the callback holds a SafePointer and a copy
    // of the target, and nothing of this content.
    juce::Timer::callAfterDelay (1, [safeBox, target]
    {
        if (safeBox != nullptr)
            safeBox->setTopLeftPosition (target);
    });
}

void PresetCalloutContent::requestDismiss (juce::Component::SafePointer<PresetCalloutContent> content)
{
    if (content == nullptr || ! content->onDismiss)
        return;

    // Called through a copy: dismissing may delete the content, and with it the onDismiss object
    // that would still be running.
    auto dismiss = content->onDismiss;
    dismiss();
}

//==============================================================================
void PresetCalloutContent::paint (juce::Graphics& g)
{
    drawRoundedShadow (g, panelStyle(), getLocalBounds().toFloat());
}

void PresetCalloutContent::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 2 * panelInset, 0);
    const auto innerHeight = juce::jmax (getHeight() - 2 * panelInset, 0);

    // Read at each layout, so a failure flagged while the panel is open shows at the next resize.
    if (factoryPresetInstallFailed.load())
    {
        noticeLabel.setVisible (true);
        noticeLabel.setFont (juce::Font (14.0f));
        noticeLabel.resized();
        noticeLabel.repaint();
        noticeLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        noticeLabel.setText (installFailureNotice, juce::dontSendNotification);

        // The notice takes at most half of the inner height, so the list keeps the rest: with 392
        // pixels inside, the notice gets up to 196. Font and text are set first because the
        // measured height depends on them.
        const auto noticeHeight = juce::jmin (noticeLabel.getTextHeightForWidth (innerWidth), innerHeight / 2, innerHeight);
        noticeLabel.setBounds (panelInset, panelInset, innerWidth, noticeHeight);
        list.setBounds (panelInset, panelInset + noticeHeight, innerWidth, innerHeight - noticeHeight);
    }
    else
    {
        noticeLabel.setVisible (false);
        list.setBounds (panelInset, panelInset, innerWidth, innerHeight);
    }

    if (! scrollToCurrentRequested)
        return;

    // Cleared first, so that one request scrolls once and later resizes leave the user's position
    // alone.
    scrollToCurrentRequested = false;
    const auto current = firstVisibleCurrentRow();

    if (current < 0)
        return;

    list.selectRow (current, true, true);
    // Aims one row higher, so the row before the current preset stays in view above it; for row 0
    // the -1 is clamped to the top.
    scrollToRow (current - 1);
}

//==============================================================================
int PresetCalloutContent::getNumRows()
{
    return (int) rows.size();
}

void PresetCalloutContent::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The list box may ask for row numbers past the end of the model, so the index is checked
    // before use.
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;

    const auto& row = rows[(size_t) rowNumber];
    const auto hovered = rowNumber == list.getHoveredRow();
    std::optional<juce::Colour> fill;

    switch (row.kind)
    {
        case PresetRowKind::preset:
            // A preset's fill follows isCurrent and not the list selection, so the mark survives
            // deselectAllRows. The action rows below use the selection instead.
            if (row.isCurrent)   fill = Palette::background;
            else if (hovered)    fill = hoverFill;
            break;

        case PresetRowKind::savePreset:
            if (rowIsSelected)   fill = Palette::background;
            else if (hovered)    fill = hoverFill;
            break;

        case PresetRowKind::deleteCurrent:
            // A disabled delete row never gets the selected fill, but it still shows the hover
            // fill.
            if (rowIsSelected && deleteEnabled) fill = Palette::background;
            else if (hovered)                   fill = hoverFill;
            break;

        default:
            break;
    }

    if (fill.has_value())
    {
        g.setColour (*fill);
        // A 300 by 28 row gets a 292 by 24 fill at (4, 2); the radius of 12 is half that height,
        // so the ends are fully round.
        g.fillRoundedRectangle (juce::Rectangle<int> (4, 2, juce::jmax (width - 8, 0), juce::jmax (height - 4, 0)).toFloat(), 12.0f);
    }

    // Text starts at x 10, so taking off 20 leaves the same margin on the right.
    const auto textWidth = juce::jmax (width - 20, 0);

    switch (row.kind)
    {
        case PresetRowKind::sectionHeader:
            paintHeader (g, row, height, textWidth);
            break;

        case PresetRowKind::preset:
            paintPreset (g, row, height, textWidth);
            break;

        case PresetRowKind::separator:
            g.setColour (juce::Colours::black);
            g.drawLine (8.0f, (float) (height / 2), (float) (width - 8), (float) (height / 2), 1.0f);
            break;

        case PresetRowKind::savePreset:
            g.setFont (presetRowFont());
            g.setColour (juce::Colours::white);
            drawRowText (g, "Save Preset", 10.0f, (float) textWidth, juce::jmax (height, 0));
            break;

        case PresetRowKind::deleteCurrent:
            g.setFont (presetRowFont());
            g.setColour (deleteEnabled ? juce::Colours::white : Palette::background);
            drawRowText (g, "Delete Current Preset", 10.0f, (float) textWidth, juce::jmax (height, 0));
            break;

        default:
            break;
    }
}

void PresetCalloutContent::paintHeader (juce::Graphics& g, const PresetRow& row, int height, int textWidth) const
{
    g.setFont (montserratBoldFont (18.0f));
    g.setColour (juce::Colours::white);
    // Leaves out 26 pixels on the right: 20 for the folder icon and 6 as a gap.
    drawRowText (g, row.label, 10.0f, (float) juce::jmax (textWidth - 26, 0), juce::jmax (height, 0));

    // Fits the icon in a square of at most 20 pixels, centred in its slot. For a row of 300 by 28,
    // textWidth is 280 and s is 16, which gives x0 = 270 + 2 = 272, y0 = 6, r = 2.88 and tabY =
    // 11.28.
    const auto inner = (float) juce::jmax (height - 12, 0);
    const auto s = juce::jmin (inner, 20.0f);
    const auto x0 = (float) (textWidth - 10) + (20.0f - s) / 2.0f;
    const auto y0 = 6.0f + (inner - s) / 2.0f;
    const auto r = juce::jmin (0.18f * s, 3.0f);
    const auto tabY = y0 + 0.33f * s;

    juce::Path folder;
    folder.startNewSubPath (x0 + r, tabY);
    folder.lineTo (x0 + 0.1f * s, tabY);
    folder.lineTo (x0 + 0.2f * s, y0 + 0.18f * s);
    folder.lineTo (x0 + 0.65f * s, y0 + 0.18f * s);
    folder.lineTo (x0 + 0.75f * s, tabY);
    folder.lineTo (x0 + s - r, tabY);
    // The outline runs clockwise from the top left; each quadraticTo rounds one corner, with the
    // square corner as its control point.
    folder.quadraticTo (x0 + s, tabY, x0 + s, tabY + r);
    folder.lineTo (x0 + s, y0 + s - r);
    folder.quadraticTo (x0 + s, y0 + s, x0 + s - r, y0 + s);
    folder.lineTo (x0 + r, y0 + s);
    folder.quadraticTo (x0, y0 + s, x0, y0 + s - r);
    folder.lineTo (x0, tabY + r);
    folder.quadraticTo (x0, tabY, x0 + r, tabY);

    // An expanded section's icon has twice the alpha of a collapsed one, 230 against 115.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isSectionExpanded (row) ? 0xe6 : 0x73)));
    strokeOpenPath (g, folder, 1.6f);
}

void PresetCalloutContent::paintPreset (juce::Graphics& g, const PresetRow& row, int height, int textWidth) const
{
    g.setFont (presetRowFont());
    g.setColour (juce::Colours::white);

    if (! row.isCurrent)
    {
        // The leading spaces indent the label to make room for the tick that the current preset
        // shows there.
        drawRowText (g, "       " + row.label, 10.0f, (float) textWidth, juce::jmax (height, 0));
        return;
    }

    // In a 28-pixel row with room to spare, s is 16, a is 12 and b is 16, so the tick runs from
    // (13.8, 14.8) down to (16.8, 18.8) and up to (22.2, 9.2).
    const auto s = juce::jmin (textWidth, 16);
    const auto a = (float) (s >= 5 ? s - 4 : 0);
    const auto b = (float) juce::jmax (height - 12, 0);

    juce::Path tick;
    tick.startNewSubPath (12.0f + 0.15f * a, 6.0f + 0.55f * b);
    tick.lineTo (12.0f + 0.4f * a, 6.0f + 0.8f * b);
    tick.lineTo (12.0f + 0.85f * a, 6.0f + 0.2f * b);
    strokeOpenPath (g, tick, 2.0f);

    // Starting s pixels further right and s pixels narrower keeps the right edge where other rows
    // have it.
    drawRowText (g, "  " + row.label, (float) (s + 10), (float) (textWidth - s), juce::jmax (height, 0));
}

void PresetCalloutContent::listBoxItemClicked (int rowNumber, const juce::MouseEvent&)
{
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;

    // A copy, not a reference: rebuildVisibleRows replaces rows, and a callback may destroy this
    // object while the row is still needed.
    const auto row = rows[(size_t) rowNumber];
    juce::Component::SafePointer<PresetCalloutContent> self (this);

    switch (row.kind)
    {
        case PresetRowKind::sectionHeader:
        {
            const auto name = presetSectionNameOf (row);
            expansion()[name] = ! isSectionExpanded (row);
            rebuildVisibleRows();

            if (name.isNotEmpty())
            {
                // The rows were just rebuilt, so the header is looked up again by name and brought
                // to the top of the view.
                for (size_t i = 0; i < rows.size(); ++i)
                {
                    if (rows[i].kind == PresetRowKind::sectionHeader && presetSectionNameOf (rows[i]) == name)
                    {
                        scrollToRow ((int) i);
                        break;
                    }
                }
            }

            list.deselectAllRows();
            break;
        }

        case PresetRowKind::separator:
            list.deselectAllRows();
            break;

        case PresetRowKind::preset:
        {
            list.selectRow (rowNumber, true, true);

            // The callback runs from a local copy, as it may delete this content. Afterwards only
            // self is used, which is null in that case, and requestDismiss then does nothing.
            if (auto pick = onPick)
                pick (row.key);

            requestDismiss (self);
            break;
        }

        case PresetRowKind::savePreset:
        {
            if (auto save = onSave)
                save();

            requestDismiss (self);
            break;
        }

        case PresetRowKind::deleteCurrent:
        {
            // A disabled delete row skips the callback but still dismisses the panel.
            if (deleteEnabled)
                if (auto deleteCurrent = onDelete)
                    deleteCurrent();

            requestDismiss (self);
            break;
        }

        default:
            break;
    }
}
}

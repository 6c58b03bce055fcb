/*
 * Builds a column of row buttons, turns a click into a row index and closes the menu afterwards. A
 * click passes from the row's lambda to rowClicked, which reports the index first and closes
 * second. Layout and drawing share the rows: resized sets the bounds from which currentMark works
 * out the dot's place.
 */
#include "ui/editor/WaveformMenu.h"

#include "ui/controls/Palette.h"
#include "ui/foundation/EmbeddedFonts.h"

namespace ZavDialog
{
const char* const WaveformMenu::rowTexts[numRows] { "Sine", "Triangle", "Saw", "Square", "Random" };

// An index outside the rows is clamped: -1 marks row 0 and 5 marks row 4.
WaveformMenu::WaveformMenu (int current, std::function<void (int)> pick, std::function<void()> close)
    : currentIndex (juce::jlimit (0, numRows - 1, current)),
      onPick (std::move (pick)),
      onClose (std::move (close))
{
    for (int i = 0; i < numRows; ++i)
    {
        auto row = std::make_unique<BarButton> (rowTexts[i], montserratFont (18.0f));
        addAndMakeVisible (*row);

        // Every row in the lit text; a dot marks the current one.
        row->setOutline (false);
        row->setBrightText (true);
        row->setJustification (juce::Justification::centredLeft);
        row->setTextInset (16);
        row->setToggleStyle (true);
        row->setHoverOutline (true);
        row->setActive (i == currentIndex);

        row->onClick = [safe = juce::Component::SafePointer<WaveformMenu> (this), i]
        {
            if (auto* menu = safe.getComponent())
                menu->rowClicked (i);
        };

        rows.push_back (std::move (row));
    }
}

WaveformMenu::~WaveformMenu()
{
    while (! rows.empty())
        rows.pop_back();

    onClose = nullptr;
    onPick = nullptr;
}

void WaveformMenu::rowClicked (int index)
{
    // The pick may delete the menu, so this pointer is tested before any member is touched again.
    const juce::Component::SafePointer<WaveformMenu> safe (this);

    if (onPick)
    {
        // Calls a copy, because onPick would be destroyed in mid-call if the pick deleted the
        // menu.
        auto pick = onPick;
        pick (index);
    }

    if (safe == nullptr)
        return;

    if (onClose)
    {
        auto close = onClose;
        close();
    }
    else if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
    {
        // The framework's dismissal only posts itself: hide the box now.
        box->setVisible (false);
        box->dismiss();
    }
}

void WaveformMenu::paint (juce::Graphics&)
{
}

juce::Rectangle<float> WaveformMenu::currentMark() const
{
    if (! juce::isPositiveAndBelow (currentIndex, (int) rows.size()))
        return {};

    const auto row = rows[(size_t) currentIndex]->getBounds().toFloat();
    // For row 1 of a 160-wide menu the centre is x = 160 - 24 = 136, y = 32 + 16 = 48, so the
    // 8-pixel dot starts at (132, 44).
    return juce::Rectangle<float> (markSize, markSize).withCentre ({ row.getRight() - markInset, row.getCentreY() });
}

void WaveformMenu::paintOverChildren (juce::Graphics& g)
{
    g.setColour (Palette::textOn);
    g.fillEllipse (currentMark());
}

void WaveformMenu::resized()
{
    auto y = 0;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        const auto first = i == 0, last = i + 1 == rows.size();
        row.setCornerRounding (12.0f, first, first, last, last);

        // A menu that is too short cuts its last rows instead of overflowing: a height of 100
        // gives 32, 32, 32, 4 and 0.
        const auto height = juce::jmax (0, juce::jmin (rowHeight, getHeight() - y));
        row.setBounds (0, y, getWidth(), height);
        y += height;
    }
}
}

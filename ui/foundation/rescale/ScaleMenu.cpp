/*
 * Draws the scale menu and handles its closing. Each row animates its own hover highlight: mouse
 * enter and exit set a target, the timer moves the hover level towards it, and paintButton() turns
 * the level into opacity. The surrounding box sends both Escape and outside clicks to the owning
 * surface, which closes the menu.
 */
#include "ui/foundation/rescale/ScaleMenu.h"

namespace zavRescale
{
namespace
{
const juce::Colour menuFill    { 0xff383838 };
const juce::Colour rowHover    { 0xff4c4c4c };
const juce::Colour tickBar     { 0xffd366ac };
const juce::Colour tickedText  { 0xfff2f0e9 };
const juce::Colour plainText   { 0xffa0a0a0 };
constexpr float cornerRadius = 12.0f;
}

//==============================================================================
Surface::Menu::Menu() = default;
Surface::Menu::~Menu() = default;

void Surface::Menu::paint (juce::Graphics& g)
{
    g.setColour (menuFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
}

//==============================================================================
Surface::Row::Row (const juce::String& rowText, Clock clockToUse)
    : juce::Button (rowText),
      clock (std::move (clockToUse))
{
    setButtonText (rowText);
}

Surface::Row::~Row()
{
    stopTimer();
}

void Surface::Row::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    fadeTowards (1.0f);
}

void Surface::Row::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    fadeTowards (0.0f);
}

void Surface::Row::fadeTowards (float target)
{
    // Starts at the current level, so a pointer leaving at 0.4 fades down from 0.4 without a jump.
    // The full fade length applies even to such a partial fade.
    hoverFrom = hover;
    hoverTo = target;
    hoverStartMs = (juce::uint32) clock();
    startTimer (fadeIntervalMs);
}

void Surface::Row::timerCallback()
{
    // Unsigned subtraction stays right when the 32-bit time wraps: 0x10 - 0xFFFFFFF0 is 0x20, or
    // 32 ms.
    const auto elapsed = (double) ((juce::uint32) clock() - hoverStartMs);
    const auto t = juce::jmin (elapsed / fadeLengthMs, 1.0);
    hover = hoverFrom + (hoverTo - hoverFrom) * (float) t;
    repaint();

    if (t >= 1.0)
        stopTimer();
}

// Ignores the button's own highlight and down flags; the animated hover level replaces them.
void Surface::Row::paintButton (juce::Graphics& g, bool, bool)
{
    const auto bounds = getLocalBounds().toFloat();

    if (hover > 0.0f)
    {
        const auto alpha = hover >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (hover * 255.0f);

        juce::Path shape;
        // Rounds only the corners on the panel's outer edge: the top pair for the first row, the
        // bottom pair for the last. A row that is both gets all four.
        shape.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                   cornerRadius, cornerRadius,
                                   isFirst, isFirst, isLast, isLast);
        g.setColour (rowHover.withAlpha (alpha));
        g.fillPath (shape);
    }

    if (ticked)
    {
        g.setColour (tickBar);
        // Centres the 16 px bar vertically; in a 32 px row it starts at y = 8.
        g.fillRoundedRectangle (10.0f, (float) (getHeight() - 16) / 2.0f, 2.0f, 16.0f, 1.0f);
    }

    g.setColour (ticked ? tickedText : plainText);
    g.setFont (font);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
Surface::MenuBox::MenuBox (juce::Component& menuToShow, juce::Rectangle<int> areaToPointTo,
                           juce::Component* parent, Surface& ownerToUse)
    : juce::CallOutBox (menuToShow, areaToPointTo, parent),
      owner (&ownerToUse)
{
}

Surface::MenuBox::~MenuBox() = default;

bool Surface::MenuBox::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // The box does not own the surface, which must outlive it.
        owner->closeMenu();
        return true;
    }

    // Other keys are reported as unused, so JUCE can offer them elsewhere.
    return false;
}

// JUCE calls this when input lands outside the modal box; the override replaces CallOutBox's own
// dismissal.
void Surface::MenuBox::inputAttemptWhenModal()
{
    owner->closeMenu();
}
} // namespace zavRescale

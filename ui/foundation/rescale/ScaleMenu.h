#pragma once

#include <memory>
#include <vector>

#include "ui/foundation/rescale/Surface.h"

namespace zavRescale
{
/** The rows of the scale menu on a rounded panel. */
class Surface::Menu : public juce::Component
{
public:
    Menu();
    ~Menu() override;

    void paint (juce::Graphics&) override;

    std::vector<std::unique_ptr<Row>> rows;

    static constexpr int width = 80;
    static constexpr int rowHeight = 32;
    static constexpr int padding = 4;

private:
    JUCE_DECLARE_NON_COPYABLE (Menu)
};

/** One scale step of the menu: its text is the step followed by "%". */
class Surface::Row : public juce::Button,
                     public juce::Timer
{
public:
    Row (const juce::String& rowText, Clock clockToUse);
    ~Row() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    bool ticked = false;
    bool isFirst = false;
    bool isLast = false;
    juce::Font font;
    float hover = 0.0f;
    float hoverFrom = 0.0f;
    float hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
    Clock clock;

private:
    void fadeTowards (float target);

    JUCE_DECLARE_NON_COPYABLE (Row)
};

/** The call-out box around the menu; Escape and clicks outside close the menu. */
class Surface::MenuBox : public juce::CallOutBox
{
public:
    MenuBox (juce::Component& menuToShow, juce::Rectangle<int> areaToPointTo, juce::Component* parent, Surface& owner);
    ~MenuBox() override;

    bool keyPressed (const juce::KeyPress&) override;
    void inputAttemptWhenModal() override;

    Surface* owner;

private:
    JUCE_DECLARE_NON_COPYABLE (MenuBox)
};
} // namespace zavRescale

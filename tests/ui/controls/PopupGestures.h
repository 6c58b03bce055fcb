#pragma once

// Popup clicks as a hand makes them on the test display: the right button, and the left
// button with Ctrl (on Linux the framework's own popup test knows only the right button),
// each still and each with the pointer moving a pixel or two while held.

#include "tests/support/MessageLoop.h"
#include "tests/ui/XTestInput.h"
#include "tests/ui/controls/ControlWindow.h"

namespace controls_test
{
/** A real window on the test display, driven by the display's own pointer and keys. */
struct RealPointerFixture : ::testing::Test
{
    bool displayReady = uitest::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    uitest::XTestInput input;
    std::unique_ptr<ControlWindow> w;

    void SetUp() override
    {
        if (! displayReady)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        if (! input.isAvailable())
            GTEST_SKIP() << "needs the XTEST extension";

        w = std::make_unique<ControlWindow>();
    }

    void TearDown() override { w.reset(); }

    /** Shows a control in the window. */
    void show (juce::Component& c, juce::Rectangle<int> bounds)
    {
        w->window.addAndMakeVisible (c);
        c.setBounds (bounds);
    }
};

struct PopupGesture
{
    const char* name;
    unsigned int button;
    bool ctrl;
    juce::Point<int> move;
};

inline const PopupGesture popupGestures[] {
    { "right click", 3, false, {} },
    { "right press moved 2 px", 3, false, { 2, 0 } },
    { "right press moved 1 px up", 3, false, { 0, -1 } },
    { "Ctrl-click", 1, true, {} },
    { "Ctrl press moved 2 px", 1, true, { 2, 1 } },
};

/** Makes the gesture at the centre of a showing component. */
inline void makePopupGesture (uitest::XTestInput& input, juce::Component& c, const PopupGesture& g)
{
    const auto centre = c.getScreenBounds().getCentre();

    if (g.ctrl)
        input.drag (centre, centre + g.move, g.button, { uitest::XTestInput::controlKey });
    else
        input.drag (centre, centre + g.move, g.button);
}

/** The showing item of an open popup menu whose text is the given one. */
inline juce::Component* popupMenuItem (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            for (auto* item : window->getChildren())
                if (auto* handler = item->getAccessibilityHandler();
                    handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
                    return item;

    return nullptr;
}

/** Right-clicks into a text field and, once its menu shows, clicks the item of that text,
    or closes the menu with Escape when the text is empty. Returns false when no menu or
    item showed. */
inline bool pickFromFieldMenu (uitest::XTestInput& input, juce::TextEditor& field, const juce::String& item)
{
    input.click (field, 3);

    if (! testing_support::pumpUntil ([] { return popupMenuItem ("Paste") != nullptr; }))
        return false;

    uitest::pumpMessages (300); // a menu ignores releases in its first 250 ms

    if (item.isEmpty())
    {
        input.key (uitest::XTestInput::escapeKey);
    }
    else
    {
        auto* chosen = popupMenuItem (item);

        if (chosen == nullptr)
            return false;

        input.click (*chosen);
    }

    const auto closed = testing_support::pumpUntil ([] { return popupMenuItem ("Paste") == nullptr; });
    uitest::pumpMessages (50); // the menu's callbacks run from the message loop
    return closed;
}
}

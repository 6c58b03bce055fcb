#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/rescale/ScalePreference.h"

namespace zavRescale
{
/** Shows a component (the wrapped editor) at one of four fixed scales, through an affine
    transform, with a resize button in its bottom-right corner that opens the scale menu.

    The surface never sets its own size: it asks its owner through onSizeRequest and then
    measures what the host actually shows. Message thread only.
*/
class Surface : public juce::Component,
                public juce::Timer,
                public juce::ComponentListener
{
public:
    /** Milliseconds on a monotonic clock; replaceable so tests can drive fades and timeouts. */
    using Clock = std::function<double()>;

    //==============================================================================
    /** The corner button that opens the scale menu. */
    class ResizeButton : public juce::Button,
                         public juce::Timer
    {
    public:
        ResizeButton();
        ~ResizeButton() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void timerCallback() override;

        /** Starts a 250 ms glide of `hover` when its target (menu open, mouse over, pressed) changed. */
        void updateHover();

        juce::Path icon;
        bool pressStarted = false;
        bool menuOpen = false;
        float hover = 0.0f;
        float hoverFrom = 0.0f;
        float hoverTo = 0.0f;
        double hoverStartMs = 0.0;
        Clock clock;

    private:
        float hoverAt (double nowMs) const noexcept;

        JUCE_DECLARE_NON_COPYABLE (ResizeButton)
    };

    /** The call-out box's look: no background, no border. */
    class MenuLook : public juce::LookAndFeel_V4
    {
    public:
        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
        int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
    };

    class Menu;
    class Row;
    class MenuBox;

    //==============================================================================
    Surface (std::unique_ptr<juce::Component> content,
             const juce::String& settingsName,
             const juce::Font& menuFont,
             std::function<void (int, int)> onSizeRequest,
             const juce::File& settingsFile = {});
    ~Surface() override;

    void resized() override;
    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** The scale actually shown (75, 100, 150 or 200), or 0 when it cannot be measured: the
        wrapper must have the step's size and its parent must show all of it (within 1 px). */
    int detectCurrentScale() const;

    /** Whether the content at this percent fits the user area of the surface's display. */
    bool fitsOnScreen (int percent) const;

    /** Requests the largest allowed step up to this percent; persist writes it once confirmed. */
    void setScale (int percent, bool persist);

    void showMenu();
    void closeMenu();
    void destroyMenu();

    juce::PropertiesFile::Options makeSettingsOptions() const;

    /** Replaces the clock of the surface, its resize button and its menu rows. */
    void setClock (Clock newClock);

    /** Set in the Standalone, whose window is the application's own: once a size shows, the
        window is moved (never resized) so that all of it lies on its display. Plug-in hosts
        place their windows themselves. */
    bool keepsWindowOnScreen = false;

    static constexpr std::array<int, 4> scaleSteps { 75, 100, 150, 200 };
    static bool isScaleStep (int percent) noexcept;

    //==============================================================================
    MenuLook menuLook;
    std::unique_ptr<juce::Component> content;
    juce::String settingsName;
    juce::Font menuFont;
    std::function<void (int, int)> onSizeRequest;
    ResizeButton resizeButton;

    int menuState = 0; // 0 closed, 1 opening, 2 open, 3 closing
    float fadeFrom = 0.0f;
    float fadeTo = 0.0f;
    double fadeStartMs = 0.0;
    std::unique_ptr<Menu> menu;
    std::unique_ptr<MenuBox> menuBox;
    juce::Component::SafePointer<juce::Component> menuBoxRef;

    int committedScale = 100;
    int shownScale = 0;
    int requestedScale = 0;
    int lastContentWidth = 0;
    int lastContentHeight = 0;
    bool persistRequested = false;
    bool confirmedOnce = false;
    bool shrunkForScreen = false;
    juce::uint32 requestTimeMs = 0;

    static constexpr int idleIntervalMs = 200;
    static constexpr int fadeIntervalMs = 16;
    static constexpr double fadeLengthMs = 250.0;
    static constexpr juce::uint32 requestTimeoutMs = 1500;

private:
    void menuStep();
    void scaleStep();
    void toggleMenu();
    void pickScale (int percent);
    void placeMenuBox();
    void requestSize (int percent);
    void refreshResizeButton();
    void keepWindowOnScreen();
    MenuBox* getMenuBox() const noexcept;
    double now() const;
    juce::uint32 nowMs32() const;

    juce::File settingsFile;
    Clock clock;
    int menuBoxHeight = 0; // the height the box gave itself around the menu when it was made

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Surface)
};
} // namespace zavRescale

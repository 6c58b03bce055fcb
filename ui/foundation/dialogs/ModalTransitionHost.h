#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace nalvex::ui
{
/** Covers its parent, owns one content component and fades the content and a dark
    backdrop in and out over 250 ms. Stacked hosts pass the backdrop between them so the
    screen is never dimmed twice. */
class ModalTransitionHost : public juce::Component,
                            public juce::Timer
{
public:
    explicit ModalTransitionHost (std::unique_ptr<juce::Component> content);
    ~ModalTransitionHost() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Starts the fade-in, taking over the backdrop from any host below. */
    void present();

    /** Starts the fade-out; the completion runs once when it ends. Ignored while closing. */
    void dismiss (std::function<void()> completion);

    juce::Component* getContent() const noexcept { return ownedContent.get(); }
    bool isClosing() const noexcept { return closing; }
    bool isDrawingDim() const noexcept { return drawsDim; }
    float getDimLevel() const noexcept { return dimLevel; }

    /** High-resolution millisecond clock of the fades; tests replace it. */
    static std::function<double()>& clock();

protected:
    std::unique_ptr<juce::Component> ownedContent;
    std::function<void()> onClosed;
    double transitionStartMs = 0.0;
    float contentAlphaAtClose = 0.0f;
    float dimFrom = 0.0f;
    float dimLevel = 0.0f;
    bool closing = false;
    bool drawsDim = true;

private:
    static double now();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalTransitionHost)
};
}

/*
 * Fades a modal layer in and out from a 16 ms timer. present() and dismiss() record the starting
 * levels and the start time, timerCallback() turns elapsed time into the content's alpha and the
 * backdrop level, and paint() draws that level. Hosts find each other among their parent's
 * children, so a host must have its parent before either call for the backdrop to pass between
 * them.
 */
#include "ui/foundation/dialogs/ModalTransitionHost.h"

namespace nalvex::ui
{
namespace
{
constexpr double transitionMs = 250.0;

// Clamps before the narrowing cast, so an out-of-range value cannot wrap. A full backdrop gives
// 0.55 * 255 = 140.25, stored as 140.
juce::uint8 alphaByte (float alpha) noexcept
{
    if (alpha <= 0.0f)
        return 0;

    if (alpha >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}
}

std::function<double()>& ModalTransitionHost::clock()
{
    static std::function<double()> fn;
    return fn;
}

double ModalTransitionHost::now()
{
    auto& fn = clock();
    return fn ? fn() : juce::Time::getMillisecondCounterHiRes();
}

ModalTransitionHost::ModalTransitionHost (std::unique_ptr<juce::Component> content)
    : ownedContent (std::move (content))
{
    setOpaque (false);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    if (ownedContent != nullptr)
    {
        addAndMakeVisible (*ownedContent);
        ownedContent->setAlpha (0.0f);
    }
}

ModalTransitionHost::~ModalTransitionHost()
{
    stopTimer();
    setLookAndFeel (nullptr);
    // A host destroyed in mid-fade drops its completion without running it.
    onClosed = nullptr;
    ownedContent.reset();
}

void ModalTransitionHost::paint (juce::Graphics& g)
{
    if (! drawsDim)
        return;

    g.fillAll (juce::Colours::black.withAlpha (alphaByte (dimLevel * 0.55f)));
}

void ModalTransitionHost::present()
{
    if (auto* parent = getParentComponent())
    {
        for (int i = 0; i < parent->getNumChildComponents(); ++i)
        {
            auto* other = dynamic_cast<ModalTransitionHost*> (parent->getChildComponent (i));

            if (other != nullptr && other != this && other->drawsDim)
            {
                // Starting from the other host's level avoids a flash: at 1.0 the backdrop stays
                // at 1.0 for the whole fade-in.
                dimFrom = other->dimLevel;
                other->drawsDim = false;
                other->repaint();
            }
        }
    }

    dimLevel = dimFrom;
    transitionStartMs = now();
    startTimer (16);
}

void ModalTransitionHost::timerCallback()
{
    const auto t = (float) juce::jlimit (0.0, 1.0, (now() - transitionStartMs) / transitionMs);
    // Smoothstep easing, slow at both ends: t = 0.25 gives 0.156, t = 0.5 gives 0.5.
    const auto s = (3.0f - 2.0f * t) * t * t;

    if (ownedContent != nullptr)
    {
        const auto alpha = closing ? (1.0f - s) * contentAlphaAtClose : s;
        // setAlpha only notifies when the stored byte changes.
        ownedContent->setAlpha (alpha);
    }

    dimLevel = closing ? (1.0f - s) * dimFrom : dimFrom + (1.0f - dimFrom) * s;
    repaint();

    if (t >= 1.0f)
    {
        stopTimer();

        if (closing && onClosed)
        {
            // The callable moves to a local because deleting the host would otherwise destroy it
            // while it runs.
            auto completion = std::move (onClosed);
            onClosed = nullptr;
            completion(); // may delete this host
        }
    }
}

void ModalTransitionHost::dismiss (std::function<void()> completion)
{
    if (closing)
        return;

    closing = true;
    onClosed = std::move (completion);
    // Fading from the current alpha keeps a dismissal during the fade-in from jumping to full
    // opacity.
    contentAlphaAtClose = ownedContent != nullptr ? ownedContent->getAlpha() : 0.0f;
    dimFrom = dimLevel;

    if (drawsDim)
    {
        if (auto* parent = getParentComponent())
        {
            // Runs from the front child to the back, so the topmost host that is not closing
            // inherits the backdrop. With none left, this host keeps it and fades it out.
            for (int i = parent->getNumChildComponents(); --i >= 0;)
            {
                auto* other = dynamic_cast<ModalTransitionHost*> (parent->getChildComponent (i));

                if (other != nullptr && other != this && ! other->closing)
                {
                    other->drawsDim = true;
                    other->dimLevel = dimLevel;
                    other->dimFrom = dimLevel;
                    other->repaint();
                    drawsDim = false;
                    break;
                }
            }
        }
    }

    if (ownedContent != nullptr)
        ownedContent->setEnabled (false);

    transitionStartMs = now();
    startTimer (16);
}
}

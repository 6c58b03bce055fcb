/*
 * Paints the background stretched to the component's size, then the softened image over it at
 * softAlpha. startRamp records the current alpha, the target and the time; the timer then
 * interpolates by elapsed time and stops itself at the end.
 */
#include "ui/foundation/SoftenBackgroundLayer.h"

namespace
{
void drawStretched (juce::Graphics& g, const juce::Image& image, int w, int h)
{
    const auto iw = image.getWidth();
    const auto ih = image.getHeight();

    if (iw > 0 && ih > 0)
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) w / (float) iw, (float) h / (float) ih));
    else
        g.drawImageAt (image, 0, 0);
}
}

SoftenBackgroundLayer::SoftenBackgroundLayer()
{
    // An opaque component must cover its whole area, so paint falls back to a flat colour without
    // a background image.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

SoftenBackgroundLayer::~SoftenBackgroundLayer()
{
    stopTimer();
}

void SoftenBackgroundLayer::paint (juce::Graphics& g)
{
    if (background.isValid())
        drawStretched (g, background, getWidth(), getHeight());
    else
        g.fillAll (juce::Colour (0xff1c1c1c));

    if (softened.isValid() && softAlpha > 0.001f)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (juce::jmin (softAlpha, 1.0f));
        drawStretched (g, softened, getWidth(), getHeight());
    }
}

void SoftenBackgroundLayer::startRamp (float target)
{
    // Starting from the current alpha lets a new ramp interrupt a running one without a jump.
    softAlphaFrom = softAlpha;
    softAlphaTo = target;
    rampStartMs = juce::Time::getMillisecondCounter();
    startTimer (16);
}

void SoftenBackgroundLayer::timerCallback()
{
    // The unsigned difference stays right when the millisecond counter wraps. Progress follows the
    // clock, so late ticks do not lengthen the ramp: 125 of 250 ms gives 0.5.
    const auto elapsed = (float) (juce::Time::getMillisecondCounter() - rampStartMs);
    const auto t = juce::jlimit (0.0f, 1.0f, elapsed / (float) juce::jmax (1, rampDurationMs));
    softAlpha = softAlphaFrom + (softAlphaTo - softAlphaFrom) * t;

    if (t >= 1.0f)
        stopTimer();

    repaint();
}

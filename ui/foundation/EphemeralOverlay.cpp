/*
 * Animates the panel's alpha through a fade in and, in mode 0, a fade out that can repeat. Each
 * timer tick advances phaseSeconds, turns it into progress and interpolates the alpha; the end of
 * a phase starts the next one or stops the timer. The phase fields keep their last values when the
 * timer stops, so the owner sets them again before another run.
 */
#include "ui/foundation/EphemeralOverlay.h"

#include "ui/foundation/DropShadowPainter.h"

EphemeralOverlay::EphemeralOverlay()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
}

EphemeralOverlay::~EphemeralOverlay()
{
    stopTimer();
}

namespace
{
/** Progress of a phase; sums of 1/60 s steps land a hair short of exact multiples. */
float phaseProgress (float seconds, int lengthMs)
{
    // A length of 0 or less counts as 1 ms, which avoids a division by zero and ends the phase on
    // its first step. A 50 ms fade takes three steps: 3/60 s is 0.05 s.
    const auto t = juce::jlimit (0.0f, 1.0f, seconds / ((float) juce::jmax (1, lengthMs) / 1000.0f));
    return t > 0.9999f ? 1.0f : t;
}
}

void EphemeralOverlay::timerCallback()
{
    constexpr float step = 1.0f / 60.0f;
    phaseSeconds += step;

    float alpha = getAlpha();

    if (fadingOut == 0)
    {
        const auto t = phaseProgress (phaseSeconds, fadeInMs);
        alpha = startAlpha + (targetAlpha - startAlpha) * t;

        if (t >= 1.0f)
        {
            // Any mode but 0 ends here, visible at targetAlpha.
            if (mode != 0)
            {
                stopTimer();
            }
            else
            {
                fadingOut = 1;
                phaseSeconds = 0.0f;
                startAlpha = targetAlpha;
            }
        }
    }
    else
    {
        const auto t = phaseProgress (phaseSeconds, fadeOutMs);
        alpha = startAlpha * (1.0f - t);

        if (t >= 1.0f)
        {
            // Compared before the decrement, so repeatsLeft is the total number of flashes: 3
            // gives three, while 0 and 1 both give one.
            const auto runsBefore = repeatsLeft--;

            if (mode == 0 && runsBefore >= 2)
            {
                fadingOut = 0;
                phaseSeconds = 0.0f;
                startAlpha = 0.0f;
                alpha = 0.0f;
                setVisible (true);
            }
            else
            {
                stopTimer();
                setVisible (false);
            }
        }
    }

    setAlpha (alpha);
    repaint();
}

void EphemeralOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto allRounded = roundTopLeft && roundTopRight && roundBottomLeft && roundBottomRight;
    const auto anyRounded = roundTopLeft || roundTopRight || roundBottomLeft || roundBottomRight;

    // On this path fillColour is not used: the panel style supplies everything but the radius.
    if (shadowed && cornerRadius > 0.0f && allRounded)
    {
        auto style = standardPanelStyle();
        style.cornerRadius = cornerRadius;
        drawRoundedShadow (g, style, bounds);
        return;
    }

    g.setColour (fillColour);

    if (cornerRadius > 0.0f && allRounded)
    {
        g.fillRoundedRectangle (bounds, cornerRadius);
    }
    else if (cornerRadius > 0.0f && anyRounded)
    {
        // fillRoundedRectangle rounds all four corners, so a mix of round and square ones needs a
        // path.
        juce::Path p;
        p.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                               cornerRadius, cornerRadius, roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
        g.fillPath (p);
    }
    else
    {
        g.fillRect (bounds);
    }
}

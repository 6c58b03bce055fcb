/*
 * Paints a narrow strip over the shared edge of up to three pairs of controls, skipping pairs that
 * are unset or not aligned.
 */
#include "ui/foundation/JoinedUnderlay.h"

namespace zavRescale
{
JoinedUnderlay::JoinedUnderlay()
{
    setInterceptsMouseClicks (false, false);
}

JoinedUnderlay::~JoinedUnderlay() = default;

void JoinedUnderlay::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (seamColour));

    auto seam = [&g] (const juce::Component* left, const juce::Component* right)
    {
        if (left == nullptr || right == nullptr)
            return;

        // With the left control ending at x = 100, the strip covers columns 99 and 100, one in
        // each control.
        if (left->getRight() == right->getX() && left->getY() == right->getY() && left->getHeight() == right->getHeight())
            g.fillRect (left->getRight() - 1, left->getY(), 2, left->getHeight());
    };

    seam (firstLeft, firstRight);
    seam (secondLeft, secondRight);
    seam (thirdLeft, thirdRight);
}
}

// One pair of the weave delay network (see the header).

#include "engine/CrossfadeDelayPair.h"

#include <algorithm>
#include <cmath>
#include "engine/EngineTarget.h"

// Sizes, empties and resets the state that the header's per-sample read steps advance.
VORTANE_TARGET_BEGIN

void CrossfadeDelayPair::prepare (int maxDelaySamples)
{
    left.prepare (maxDelaySamples);
    right.prepare (maxDelaySamples);
}

void CrossfadeDelayPair::clearLines() noexcept
{
    left.clear();
    right.clear();
}

void CrossfadeDelayPair::setDelays (float leftSamples, float rightSamples) noexcept
{
    baseL = targetL = leftSamples;
    baseR = targetR = rightSamples;
    fadeLeft = 0;
    // A length of 1 keeps the division in fadeGains valid before any cross-fade has started.
    fadeLength = 1;
}

VORTANE_TARGET_END

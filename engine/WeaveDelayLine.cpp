// Delay lines of the weave stage (see the header).

#include "engine/WeaveDelayLine.h"

#include <algorithm>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

void WeaveDelayLine::prepare (int maxDelaySamples)
{
    maxDelay = std::max (1, maxDelaySamples);

    // A read at delay d touches up to d + 2 samples back.
    size = 4;

    while (size < maxDelay + 3)
        size *= 2;

    mask = size - 1;
    buffer.assign ((size_t) (size + guard), 0.0f);
    clear();
}

VORTANE_TARGET_END

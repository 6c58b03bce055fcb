#include "engine/WeaveDelayLine.h"

#include <algorithm>

void WeaveDelayLine::prepare (int maxDelaySamples)
{
    maxDelay = std::max (1, maxDelaySamples);

    // A read at delay d touches up to d + 2 samples back.
    size = maxDelay + 3;
    buffer.assign ((size_t) size, 0.0f);
    clear();
}

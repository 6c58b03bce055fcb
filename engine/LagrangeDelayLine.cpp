// The voice's main delay lines (see the header).

#include "engine/LagrangeDelayLine.h"

#include <algorithm>

namespace vortane::engine
{

void LagrangeDelayLine::prepare (int capacity)
{
    maxDelay = std::max (1, capacity);

    // A read at the longest delay touches two samples beyond it.
    size = maxDelay + 3;
    buffer.assign ((size_t) size, 0.0f);
    writePos = 0;
}

void LagrangeDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writePos = 0;
}

} // namespace vortane::engine

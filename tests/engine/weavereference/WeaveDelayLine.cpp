#include "tests/engine/weavereference/WeaveDelayLine.h"

#include <algorithm>

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
void WeaveDelayLine::prepare (int maxDelaySamples)
{
    maxDelay = std::max (1, maxDelaySamples);

    // A read at delay d touches up to d + 2 samples back.
    size = maxDelay + 3;
    buffer.assign ((size_t) size, 0.0f);
    clear();
}
} // namespace weavereference

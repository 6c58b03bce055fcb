/*
 * Computes one tick of meter animation. The level and reduction forms differ only in the target
 * they work out per element; both pass it to moveToward, which eases the brightness there.
 * Brightness and counters live in the caller's storage, so nothing is kept here between calls.
 */
#include "ui/controls/MeterBallistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MeterBallistics
{
namespace
{
template <typename TargetFn>
bool moveToward (float* brightness, int count, TargetFn target) noexcept
{
    bool changed = false;

    for (int i = 0; i < count; ++i)
    {
        const auto b = brightness[i];
        const auto t = target (i);
        // From 0 toward 1 the first steps give 0.45 and 0.6975; from 1 toward 0 the first gives
        // 0.85.
        auto next = b + (t - b) * (t > b ? 0.45f : 0.15f);

        // Each step covers only a fraction of the gap, so the last bit is closed by a snap.
        if (std::abs (next - t) < 0.002f)
            next = t;

        next = std::clamp (next, 0.0f, 1.0f);
        changed = changed || std::abs (next - b) > 0.003f;
        brightness[i] = next;
    }

    return changed;
}
}

float partialGlow (float f) noexcept
{
    f = std::clamp (f, 0.0f, 1.0f);
    const auto s = (3.0f - 2.0f * f) * f * f;

    if (s < 0.08f)
        return 0.0f;

    // For f = 0.5, s is 0.5 and the glow 0.42 / 0.92 * 0.82 + 0.1, about 0.47.
    return std::min (0.92f, (s - 0.08f) / 0.92f * 0.82f + 0.1f);
}

bool updateLedBrightness (const float* th, float* brightness, int count, float x) noexcept
{
    return moveToward (brightness, count, [th, x] (int i)
    {
        if (x >= th[i])
            return 1.0f;

        if (i > 0 && th[i - 1] < x)
            return partialGlow ((x - th[i - 1]) / std::max (th[i] - th[i - 1], 0.001f));

        return 0.0f;
    });
}

bool updateCellBrightness (const float* th, float* brightness, int count, float x) noexcept
{
    return moveToward (brightness, count, [th, x] (int i)
    {
        if (x <= th[i])
            return 1.0f;

        if (i > 0 && x < th[i - 1])
            return partialGlow ((th[i - 1] - x) / std::max (th[i - 1] - th[i], 0.001f));

        return 0.0f;
    });
}

bool noBlockArrived (uint32_t meterCount, uint32_t& lastMeterCount, int& staleTicks) noexcept
{
    if (meterCount != lastMeterCount)
    {
        lastMeterCount = meterCount;
        staleTicks = 0;
        return false;
    }

    const auto n = staleTicks;

    // Stops at the maximum so that a long silence cannot overflow the counter.
    if (staleTicks < std::numeric_limits<int>::max())
        ++staleTicks;

    return n >= 5;
}
}

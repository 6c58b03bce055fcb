/*
 * Moves a stereo delay to a new time by cross-fading between two read points instead of sliding
 * one. read starts a fade when a target is far enough from the base, and the base takes over the
 * target when the fade ends. Prepare the lines first, and in each sample read before writing.
 */
#include "tests/engine/weavereference/CrossfadeDelayPair.h"
#include "engine/ExactMath.h"

#include <algorithm>
#include <cmath>

using namespace vortane::engine;

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
namespace
{
float clampTo (float x, float lo, float hi) noexcept
{
    return std::min (std::max (x, lo), hi);
}
} // namespace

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
    fadeLength = 1;
}

void CrossfadeDelayPair::read (float& outL, float& outR, float sampleRate, float newTargetL, float newTargetR,
                               float modL, float modR, float fadeSeconds) noexcept
{
    const auto top = getTop();
    newTargetL = clampTo (newTargetL, 1.0f, top);
    newTargetR = clampTo (newTargetR, 1.0f, top);

    // New targets are ignored while a fade runs. The threshold is 0.25 ms, or 12 samples at 48
    // kHz, measured from the base, so slow drift adds up until it triggers. Either side can start
    // the fade, and both then move together.
    if (fadeLeft <= 0)
    {
        const auto threshold = std::max (1.0f, 0.00025f * sampleRate);

        if (std::abs (newTargetL - baseL) > threshold || std::abs (newTargetR - baseR) > threshold)
        {
            targetL = newTargetL;
            targetR = newTargetR;
            fadeLength = fadeLeft = std::max (1, (int32_t) std::lround ((double) sampleRate * (double) fadeSeconds));
        }
    }

    const auto rL = clampTo (baseL + modL, 1.0f, top);
    const auto rR = clampTo (baseR + modR, 1.0f, top);

    if (fadeLeft <= 0)
    {
        outL = left.read (rL);
        outR = right.read (rR);
        return;
    }

    const auto f = clampTo (1.0f - (float) fadeLeft / (float) fadeLength, 0.0f, 1.0f);
    // Smoothstep onto a quarter circle, so the squared gains add up to 1: halfway, both are about
    // 0.707.
    const auto a = (3.0f - 2.0f * f) * f * f * 1.57079633f;
    const auto cs = ExactMath::cos (a), sn = ExactMath::sin (a);

    const auto newL = left.read (clampTo (targetL + modL, 1.0f, top));
    const auto newR = right.read (clampTo (targetR + modR, 1.0f, top));
    outL = left.read (rL) * cs + newL * sn;
    outR = right.read (rR) * cs + newR * sn;

    if (fadeLeft-- <= 1)
    {
        baseL = targetL;
        baseR = targetR;
        fadeLeft = 0;
    }
}
} // namespace weavereference

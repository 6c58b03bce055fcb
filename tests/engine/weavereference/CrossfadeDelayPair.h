#pragma once

#include <cstdint>

#include "engine/LinearRamp.h"
#include "tests/engine/weavereference/WeaveDelayLine.h"

using namespace vortane::engine;

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
/** A stereo delay whose base delay jumps with an equal-power cross-fade instead of sliding.
    One pair of the weave delay network. */
class CrossfadeDelayPair
{
public:
    CrossfadeDelayPair() = default;

    /** Sizes both lines for reads up to maxDelaySamples and clears them. */
    void prepare (int maxDelaySamples);

    /** Empties both lines. */
    void clearLines() noexcept;

    /** Base and target delays in samples, with no cross-fade running. */
    void setDelays (float leftSamples, float rightSamples) noexcept;

    /** Reads one stereo sample (before the sample's write). Targets and modulations in samples. */
    void read (float& outL, float& outR, float sampleRate, float newTargetL, float newTargetR,
               float modL, float modR, float fadeSeconds) noexcept;

    void write (float inL, float inR) noexcept
    {
        left.push (inL);
        right.push (inR);
    }

    /** The longest read time, in samples. */
    float getTop() const noexcept   { return left.getMaximumDelay(); }

    WeaveDelayLine left, right;
    LinearRamp activation;

    float baseL = 1.0f, baseR = 1.0f;
    float targetL = 1.0f, targetR = 1.0f;
    int32_t fadeLeft = 0;
    int32_t fadeLength = 1;
    float phaseA = 0.0f, phaseB = 0.0f;

    float panCentre = 0.0f;
    float minDelayMs = 1.0f, maxDelayMs = 1.0f;
    float rateAHz = 0.0f, rateBHz = 0.0f;
    int32_t shape = 0;
};
} // namespace weavereference

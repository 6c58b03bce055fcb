// One pair of the weave delay network. read () and write () are the plain per-pair steps; the
// network runs the same steps for all pairs eight at a time, fadeGains' formula included.

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/ExactMath.h"
#include "engine/LinearRamp.h"
#include "engine/WeaveDelayLine.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** A stereo delay whose base delay jumps with an equal-power cross-fade instead of sliding.
    One pair of the weave delay network, which keeps the lines and activation here but runs
    the cross-fade steps of read() for all its pairs at once on its own copies of the state. */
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

    /** The cross-fade step of read() without the reads: fills delays with the base delays to read
        (left, right) and, while a cross-fade runs, the target delays (left, right), and returns
        whether one runs, with the gains of the base and the target reads. */
    bool beginRead (float sampleRate, float newTargetL, float newTargetR, float modL, float modR, float fadeSeconds,
                    float* delays, float& baseGain, float& targetGain) noexcept;

    void write (float inL, float inR) noexcept
    {
        left.push (inL);
        right.push (inR);
    }

    static float clampRead (float x, float lo, float hi) noexcept
    {
        return std::min (std::max (x, lo), hi);
    }

    /** The equal-power gains of the base and target reads with fadeLeft of fadeLength samples to go. */
    static void fadeGains (int32_t fadeLeft, int32_t fadeLength, float& baseGain, float& targetGain) noexcept
    {
        const auto f = clampRead (1.0f - (float) fadeLeft / (float) fadeLength, 0.0f, 1.0f);
        const auto a = (3.0f - 2.0f * f) * f * f * 1.57079633f;
        const auto gains = ExactMath::sinCos (a);
        baseGain = gains.cos;
        targetGain = gains.sin;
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

inline void CrossfadeDelayPair::read (float& outL, float& outR, float sampleRate, float newTargetL, float newTargetR,
                                      float modL, float modR, float fadeSeconds) noexcept
{
    float delays[4], baseGain, targetGain;

    if (! beginRead (sampleRate, newTargetL, newTargetR, modL, modR, fadeSeconds, delays, baseGain, targetGain))
    {
        outL = left.read (delays[0]);
        outR = right.read (delays[1]);
        return;
    }

    const auto newL = left.read (delays[2]);
    const auto newR = right.read (delays[3]);
    outL = left.read (delays[0]) * baseGain + newL * targetGain;
    outR = right.read (delays[1]) * baseGain + newR * targetGain;
}

inline bool CrossfadeDelayPair::beginRead (float sampleRate, float newTargetL, float newTargetR, float modL, float modR,
                                           float fadeSeconds, float* delays, float& baseGain, float& targetGain) noexcept
{
    const auto top = getTop();
    newTargetL = clampRead (newTargetL, 1.0f, top);
    newTargetR = clampRead (newTargetR, 1.0f, top);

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

    delays[0] = clampRead (baseL + modL, 1.0f, top);
    delays[1] = clampRead (baseR + modR, 1.0f, top);

    if (fadeLeft <= 0)
        return false;

    fadeGains (fadeLeft, fadeLength, baseGain, targetGain);
    delays[2] = clampRead (targetL + modL, 1.0f, top);
    delays[3] = clampRead (targetR + modR, 1.0f, top);

    if (fadeLeft-- <= 1)
    {
        baseL = targetL;
        baseR = targetR;
        fadeLeft = 0;
    }

    return true;
}

VORTANE_TARGET_END

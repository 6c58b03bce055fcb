#pragma once

#include <array>

#include "engine/LinearRamp.h"
#include "tests/engine/weavereference/WeaveDelayLine.h"

using namespace vortane::engine;

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
/** The last step of a voice's weave stage: joins the two bank sums with the ensemble,
    removes the lows, diffuses through two all-passes per channel, saturates, applies the
    network's fade and keeps the loop copy that the second bank feeds back. */
class WeaveOutputStage
{
public:
    WeaveOutputStage() = default;

    void prepare (double engineSampleRate);

    /** Engine reset: clears the states and puts the ramps at their react-0 values. */
    void reset() noexcept;

    /** Engage of the network: clears the states, leaves the ramps as they are. */
    void clearState() noexcept;

    /** Block targets from the slow react value (its current value). */
    void setBlockTargets (float reactSlow) noexcept;

    /** One engaged sample. reactSlow and react are this sample's ramp values, fade the network's. */
    void processSample (const float* sumA, const float* sumB, float eL, float eR, float reactSlow, float react,
                        float fade, float& wL, float& wR) noexcept;

    /** One disengaged sample: only the ramps advance. */
    void advanceIdle() noexcept;

    /** Loop state and the loop gain the second bank reads when it writes its inputs. */
    const std::array<float, 2>& getLoop() const noexcept { return weaveLoop; }
    float getLoopGain() const noexcept                     { return weaveLoopGain.getCurrentValue(); }

private:
    struct Section
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    float fs = 44100.0f;
    WeaveDelayLine weaveDiffuserL1, weaveDiffuserR1, weaveDiffuserL2, weaveDiffuserR2;
    float delay6 = 1.0f, delay8 = 1.0f, delay11 = 1.0f, delay15 = 1.0f;

    float hpB0 = 1.0f, hpB1 = 0.0f, hpB2 = 0.0f, hpA1 = 0.0f, hpA2 = 0.0f;
    std::array<Section, 2> weaveHighPass {};

    LinearRamp weaveDiffusion, weaveSatMix, weaveSatDrive, weaveLoopGain;
    std::array<float, 2> weaveSumBSmooth {};
    std::array<float, 2> weaveLoop {};
};
} // namespace weavereference

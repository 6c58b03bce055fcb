// The weave output stage of a voice. Both channels and the four diffusers run side by side with
// the plain stage's floats (tests/engine/weavereference).

#pragma once

#include <array>
#include <cstdint>

#include "engine/Float4.h"
#include "engine/LinearRamp.h"
#include "engine/WeaveDelayLine.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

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

    /** Disengaged samples: only the ramps advance (nothing once they have settled). */
    void advanceIdle (int numSamples = 1) noexcept
    {
        if (rampSteps > 0)
            advanceRamps (numSamples);
    }

    /** Loop state and the loop gain the second bank reads when it writes its inputs. */
    const std::array<float, 2>& getLoop() const noexcept { return weaveLoop; }
    float getLoopGain() const noexcept                     { return weaveLoopGain.getCurrentValue(); }

private:
    struct RampValues
    {
        float diffusion, satMix, satDrive, loopGain;
    };

    void advanceRamps (int numSamples) noexcept;
    void prepareDiffusers();
    void designHighPass() noexcept;

    // The steps of one engaged sample, in the order they run.
    inline void updateShape (float reactSlow) noexcept;
    inline Float4 joinAndHighPass (const float* sumA, const float* sumB, float eL, float eR, float gw) noexcept;
    inline Float4 diffuse (Float4 y) noexcept;
    inline __m128 readDiffusers() const noexcept;
    inline void writeDiffusers (const float* in) noexcept;
    inline RampValues nextRampValues() noexcept;
    inline Float4 blendAndSaturate (Float4 y, Float4 diffused, float fade) noexcept;

    struct ReactShape
    {
        float react = -1.0f, cB = 0.0f, gw = 0.0f, kB = 0.0f;

        // The diffusers' gains in ring order: 6, 8, 11.5 and 15 ms.
        alignas (16) float gains[4] {};
    };

    float fs = 44100.0f;
    ReactShape shape;
    WeaveDelayLine weaveDiffuserL1, weaveDiffuserR1, weaveDiffuserL2, weaveDiffuserR2;
    float delay6 = 1.0f, delay8 = 1.0f, delay11 = 1.0f, delay15 = 1.0f;
    WeaveDelayLine::Tap tap6, tap8, tap11, tap15;

    // The diffusers' rings, written and read here with one shared position (see processSample).
    std::array<float*, 4> diffuserData {};
    std::array<int, 4> diffuserMask {};
    int diffuserLargestMask = 0, diffuserSmallestMask = 0;
    int diffuserPosition = 0, diffuserPushes = 0;

    // The four taps side by side, in ring order, and the pushes after which every read is full.
    alignas (16) float tapC1[4] {}, tapC2[4] {}, tapC3[4] {}, tapC4[4] {}, tapPos[4] {};
    std::array<int, 4> tapWhole {};
    int fullReadPushes = 0;

    float hpB0 = 1.0f, hpB1 = 0.0f, hpB2 = 0.0f, hpA1 = 0.0f, hpA2 = 0.0f;

    LinearRamp weaveDiffusion, weaveSatMix, weaveSatDrive, weaveLoopGain;

    // Samples until every ramp above has settled on its target, and the react value of the targets.
    int32_t rampSteps = 0;
    float targetsReact = 0.0f;
    float cachedSatDrive = 1.0f, satScale = 1.0f;

    // Both channels side by side (lanes 0 and 1; lanes 2 and 3 stay zero).
    alignas (16) float weaveSumBSmooth[4] {};
    alignas (16) float highPassS1[4] {}, highPassS2[4] {};
    std::array<float, 2> weaveLoop {};
};

VORTANE_TARGET_END

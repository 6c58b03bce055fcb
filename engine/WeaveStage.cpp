// The weave stage of a voice (see the header).

#include "engine/WeaveStage.h"
#include "engine/EngineTarget.h"

// Runs the delay network, the ensemble and the output stage as one unit, with targets set per
// block and audio passed through sample by sample. The network alone decides whether the stage is
// engaged. At rest the output is zero and just the output stage's ramps move on. While engaged,
// the output stage's loop copy feeds the network's next sample, which closes a feedback path
// across the three parts.
VORTANE_TARGET_BEGIN

namespace
{
    constexpr double inputFadeSeconds = 0.01;
}

void WeaveStage::prepare (double engineSampleRate, int voiceIndex)
{
    network.prepare (engineSampleRate, voiceIndex);
    output.prepare (engineSampleRate);
    ensemble.prepare (engineSampleRate);
    inputFade.setLength (engineSampleRate, inputFadeSeconds);
    inputFade.snap (1.0f);
    targetsKept = false;
}

void WeaveStage::reset() noexcept
{
    network.reset();
    output.reset();
    ensemble.reset();
    inputFade.snap (1.0f);
    targetsKept = false;
}

void WeaveStage::retarget (const TargetInputs& inputs, float reactSlow, float nominalRateHz, bool stereo) noexcept
{
    ensemble.setBlockTargets (reactSlow, nominalRateHz, stereo);
    output.setBlockTargets (reactSlow);
    keptTargetInputs = inputs;
    targetsKept = true;
}

void WeaveStage::beginNetworkBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept
{
    const auto state = network.beginBlock (reactSlow, spaceMs, detune, numSamples);

    if (state != WeaveDelayNetwork::BlockState::disengaged)
        targetsKept = false;

    if (state == WeaveDelayNetwork::BlockState::engaging)
    {
        // clearState leaves the output stage's ramps where idle advancing brought them; its reset
        // would snap them back to their react-0 values.
        output.clearState();
        ensemble.reset();
        inputFade.snap (0.0f);
        inputFade.retarget (1.0f);
    }
}

inline void WeaveStage::processPlanned (float xL, float xR, float reactSlow, float react, float& wL, float& wR) noexcept
{
    // The faded input reaches both the network and the ensemble. At 48 kHz the 10 ms fade spans
    // about 480 samples.
    if (inputFade.isSmoothing())
    {
        const auto g = inputFade.next();
        xL *= g;
        xR *= g;
    }

    float sumA[2], sumB[2], eL, eR;
    // The loop and its gain are still the previous sample's here, because output.processSample
    // updates them last. Moving that call up would shorten the feedback by one sample.
    const auto fade = network.processPlanned (xL, xR, output.getLoop(), output.getLoopGain(), sumA, sumB);
    ensemble.followReact (reactSlow);
    ensemble.processSample (xL, xR, eL, eR);
    output.processSample (sumA, sumB, eL, eR, reactSlow, react, fade, wL, wR);
}

void WeaveStage::processBlock (const float* xL, const float* xR, const float* reactSlow, const float* react,
                               float* wL, float* wR, int numSamples) noexcept
{
    if (! network.isEngaged())
    {
        for (int k = 0; k < numSamples; ++k)
        {
            output.advanceIdle();
            wL[k] = wR[k] = 0.0f;
        }

        return;
    }

    targetsKept = false;    // the ensemble follows the react value

    for (int start = 0; start < numSamples;)
    {
        // The plan covers the run from start on and must be at least one sample long, or this loop
        // would not end.
        const auto end = start + network.plan (reactSlow + start, react + start, numSamples - start);

        for (int k = start; k < end; ++k)
            processPlanned (xL[k], xR[k], reactSlow[k], react[k], wL[k], wR[k]);

        start = end;
    }
}

VORTANE_TARGET_END

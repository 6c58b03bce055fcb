// The weave stage of a voice (see the header).

#include "engine/WeaveStage.h"
#include "engine/EngineTarget.h"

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
}

void WeaveStage::reset() noexcept
{
    network.reset();
    output.reset();
    ensemble.reset();
    inputFade.snap (1.0f);
}

void WeaveStage::setBlockTargets (float reactSlow, float nominalRateHz, bool stereo) noexcept
{
    ensemble.setBlockTargets (reactSlow, nominalRateHz, stereo);
    output.setBlockTargets (reactSlow);
}

void WeaveStage::beginBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept
{
    if (network.beginBlock (reactSlow, spaceMs, detune, numSamples) == WeaveDelayNetwork::BlockState::engaging)
    {
        output.clearState();
        ensemble.reset();
        inputFade.snap (0.0f);
        inputFade.retarget (1.0f);
    }
}

VORTANE_TARGET_END

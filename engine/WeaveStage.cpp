// The weave stage of a voice (see the header).

#include "engine/WeaveStage.h"

void WeaveStage::prepare (double engineSampleRate, int voiceIndex)
{
    network.prepare (engineSampleRate, voiceIndex);
    output.prepare (engineSampleRate);
    ensemble.prepare (engineSampleRate);
}

void WeaveStage::reset() noexcept
{
    network.reset();
    output.reset();
    ensemble.reset();
}

void WeaveStage::setBlockTargets (float reactSlow, float nominalRateHz, bool stereo) noexcept
{
    ensemble.setBlockTargets (reactSlow, nominalRateHz, stereo);
    output.setBlockTargets (reactSlow);
}

void WeaveStage::beginBlock (float reactSlow, float spaceMs, float detune) noexcept
{
    if (network.beginBlock (reactSlow, spaceMs, detune) == WeaveDelayNetwork::BlockState::engaging)
    {
        output.clearState();
        ensemble.reset();
    }
}

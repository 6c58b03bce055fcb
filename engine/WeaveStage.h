// The weave stage of a voice: network, ensemble and output stage in order, per sample. While the
// network rests, a block with the last block's inputs is one compare.

#pragma once

#include <array>
#include <cstdint>

#include "engine/LinearRamp.h"
#include "engine/WeaveDelayNetwork.h"
#include "engine/WeaveEnsemble.h"
#include "engine/WeaveOutputStage.h"
#include "engine/FloatBits.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The weave stage of one chorus voice: delay network, ensemble and output stage.

    Per sub-block the voice calls setBlockTargets (after retargeting its react ramps), then
    beginBlock (after its chorus stage), then processBlock on the samples of its second loop,
    which gives exactly zero while the network is disengaged. The network plans a run of
    samples at a time; the signal then goes through network, ensemble and output stage sample
    by sample.

    Engaging clears every line, so the stage's input fades in over a few milliseconds: the
    signal then enters the empty lines without a step, and each delayed copy starts smoothly.
*/
class WeaveStage
{
public:
    WeaveStage() = default;

    /** voiceIndex 0 for One, 1 for Two. Allocates every line; call before processing. */
    void prepare (double engineSampleRate, int voiceIndex);

    /** Engine reset: silent, disengaged, ramps at their react-0 values. */
    void reset() noexcept;

    /** Ensemble and output-stage targets from the slow react ramp's current value, the voice's
        nominal LFO rate in Hz and whether the engine runs two channels and is not mono. */
    void setBlockTargets (float reactSlow, float nominalRateHz, bool stereo) noexcept
    {
        const TargetInputs inputs { bitsOf (reactSlow), bitsOf (nominalRateHz), stereo ? 1u : 0u };

        if (! (targetsKept && inputs == keptTargetInputs))
            retarget (inputs, reactSlow, nominalRateHz, stereo);
    }

    /** Engagement and network targets for a block of numSamples from the slow react ramp's
        current value, the space ramp's value (ms) and the detune ramp's value. */
    void beginBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept
    {
        if (! network.staysIdleFor (reactSlow, spaceMs, detune))
            beginNetworkBlock (reactSlow, spaceMs, detune, numSamples);
    }

    /** numSamples samples of the voice signal in, the weave signal out. reactSlow and react hold
        the samples' values of the voice's two react ramps. */
    void processBlock (const float* xL, const float* xR, const float* reactSlow, const float* react,
                       float* wL, float* wR, int numSamples) noexcept;

    /** processBlock for one sample (inline while the network rests). */
    void processSample (float xL, float xR, float reactSlow, float react, float& wL, float& wR) noexcept
    {
        if (! network.isEngaged())
        {
            output.advanceIdle();
            wL = wR = 0.0f;
            return;
        }

        processBlock (&xL, &xR, &reactSlow, &react, &wL, &wR, 1);
    }

    /** processBlock's samples while the network rests (see isEngaged): the output stage's ramps
        move on, the weave signal is an exact zero. */
    void advanceIdle (int numSamples) noexcept { output.advanceIdle (numSamples); }

    bool isEngaged() const noexcept { return network.isEngaged(); }

private:
    /** setBlockTargets' inputs, bit for bit. */
    struct TargetInputs
    {
        uint32_t reactSlow, nominalRate, stereo;

        bool operator== (const TargetInputs& other) const noexcept
        {
            return reactSlow == other.reactSlow && nominalRate == other.nominalRate && stereo == other.stereo;
        }
    };

    void retarget (const TargetInputs& inputs, float reactSlow, float nominalRateHz, bool stereo) noexcept;
    void beginNetworkBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept;
    void processPlanned (float xL, float xR, float reactSlow, float react, float& wL, float& wR) noexcept;

    WeaveDelayNetwork network;
    WeaveEnsemble ensemble;
    WeaveOutputStage output;
    LinearRamp inputFade { 1.0f };

    // The inputs of the last retarget. Only an engaged network (its ensemble following the react
    // value sample by sample, or cleared on engaging) and a reset move the targets in between:
    // until then the same inputs again would leave the ensemble's and output stage's targets.
    TargetInputs keptTargetInputs {};
    bool targetsKept = false;
};

VORTANE_TARGET_END

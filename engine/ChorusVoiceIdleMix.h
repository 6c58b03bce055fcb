// The idle-weave second loop's mix into the engine's wet buffer (ChorusVoiceSecondLoop.cpp), inline
// so that a resting voice's block (ChorusVoice.cpp) runs its held form without a call. Lanes:
// eight consecutive samples (Float8), lane j on sample k + j.

#pragma once

#include "engine/ChorusVoice.h"
#include "engine/LaneLoops.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace ChorusVoiceIdleMix
{
    /** The main output with the orvel choruses' sum (chorus A + chorus B) at gain o (a float or
        lanes). */
    template <typename V>
    forcedinline V withChoruses (V main, V o, V chorusSum) noexcept { return main + o * chorusSum; }
}

/** The idle-weave second loop's gains of a block whose gains are all held, in lanes. */
template <typename V>
forcedinline ChorusVoice::IdleGains<V> ChorusVoice::heldGains (const SecondLoopValues& v) noexcept
{
    return { V (v.level.held), V (v.panLeft.held), V (v.panRight.held), V (v.orvel.held),
             V (v.power.held), V (v.polarity.held), V (v.weave.held) };
}

/** The buffers of one idle-weave second loop: wetR null for a mono wet buffer. */
forcedinline ChorusVoice::IdleMixRun ChorusVoice::idleMixRun (
    juce::AudioBuffer<float>& wet, bool stereoOut) noexcept
{
    return { mainOut.getReadPointer (0), mainOut.getReadPointer (1), swirl.chorusSum.getReadPointer (0),
             swirl.chorusSum.getReadPointer (1), wet.getWritePointer (0), stereoOut ? wet.getWritePointer (1) : nullptr };
}

/** Sample k (or the samples of a lane type from k) of the idle-weave second loop into the wet
    buffer: added, or (writes) added to +0 in place of the uncleared buffer, as adding into zeros
    gives (a -0 becomes +0). */
template <bool writes, typename V>
forcedinline void ChorusVoice::mixIntoWet (const IdleMixRun& run, const IdleGains<V>& g, bool choruses,
                                                                 int k) noexcept
{
    V xL = loadSamples<V> (run.mainL + k), xR = loadSamples<V> (run.mainR + k);

    if (choruses)
    {
        xL = ChorusVoiceIdleMix::withChoruses (xL, g.orvel, loadSamples<V> (run.chorusL + k));
        xR = ChorusVoiceIdleMix::withChoruses (xR, g.orvel, loadSamples<V> (run.chorusR + k));
    }

    // The weave's exact zero at its gain; where the choruses are silent, it also makes a -0 of
    // the main output +0, as main + 0 x sum + 0 would.
    const auto vL = xL + g.weave;
    const auto vR = xR + g.weave;
    const auto before = [] (const float* wet) { if constexpr (writes) return V (0.0f); else return loadSamples<V> (wet); };
    auto* wetL = run.wetL + k;

    if (run.wetR != nullptr)
    {
        auto* wetR = run.wetR + k;
        storeSamples (wetL, before (wetL) + vL * g.level * g.panLeft * g.polarity * g.power);
        storeSamples (wetR, before (wetR) + vR * g.level * g.panRight * g.polarity * g.power);
    }
    else
    {
        storeSamples (wetL, before (wetL) + (vL * g.level * g.panLeft + vR * g.level * g.panRight) * g.polarity * g.power * 0.5f);
    }
}

/** The idle-weave second loop's mix into the wet buffer with every gain held (values, in lanes
    in heldGainLanes). */
template <bool writes>
forcedinline void ChorusVoice::mixHeldIntoWet (const IdleMixRun& run, const SecondLoopValues& values,
                                                                     int numSamples) noexcept
{
    const auto& held = heldGainLanes;     // read in place: the multiplies take them from memory
    const auto choruses = values.choruses;
    int k = 0;

    for (; k + 8 <= numSamples; k += 8)
        mixIntoWet<writes> (run, held, choruses, k);

    if (k < numSamples)
        inFours (numSamples - k, [&] (auto lane, int i) { mixIntoWet<writes> (run, heldGains<decltype (lane)> (values), choruses, k + i); });
}

/** runIdleWeaveSecondLoop for a resting voice: the weave stage idle on the same inputs, the
    slow react follower and the loop's gains held (restingSecondLoop). */
forcedinline void ChorusVoice::runHeldSecondLoop (const BlockContext& context) noexcept
{
    weave.advanceIdle (context.numSamples);
    const auto run = idleMixRun (*context.wetBuffer, context.wetBuffer->getNumChannels() >= 2);

    if (context.writesWet)
        mixHeldIntoWet<true> (run, *restingSecondLoop, context.numSamples);
    else
        mixHeldIntoWet<false> (run, *restingSecondLoop, context.numSamples);
}

VORTANE_TARGET_END

// The chorus voice's second loop: the orvel choruses and the weave stage added to the main
// output, then power, polarity, level and pan into the engine's wet buffer (see ChorusVoice.cpp).
// Lanes: while the weave stage rests, eight consecutive samples (Float8), lane j on sample k + j; the
// followers run before, one sample at a time.

#include "engine/ChorusVoice.h"
#include "engine/ChorusVoiceIdleMix.h"
#include "engine/ExactMath.h"
#include "engine/FloatBits.h"
#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float extraChorusGain = 1.41253757f;  // +3 dB
    constexpr float weaveGain = 3.10736108f;

    float reactGain (float react) noexcept
    {
        return ExactMath::decibelsToGain (-3.6f * clampTo (react, 0.0f, 1.0f));
    }

    /** The equal-power pan law: cos and sin of (pan + 1) pi / 4 for the left and right channel. */
    struct PanGains
    {
        float left, right;
    };

    PanGains panGains (float pan) noexcept
    {
        const auto angle = (pan + 1.0f) * pi * 0.25f;
        const auto gains = ExactMath::sinCos (angle);
        return { gains.cos, gains.sin };
    }

    /** Adds sample k of the voice (vL, vR) at its level, pan, polarity q and power p to the wet
        buffer: both channels, or their mean where wetR is null (mono). */
    void addToWet (float* wetL, float* wetR, int k, float vL, float vR, float gLevel, PanGains pan, float q, float p) noexcept
    {
        if (wetR != nullptr)
        {
            wetL[k] += vL * gLevel * pan.left * q * p;
            wetR[k] += vR * gLevel * pan.right * q * p;
        }
        else
        {
            wetL[k] += (vL * gLevel * pan.left + vR * gLevel * pan.right) * q * p * 0.5f;
        }
    }
}

/** The second loop: the orvel choruses and the weave stage added to the main output, then
    power, polarity, level and pan into the wet buffer. With the weave stage disengaged for the
    block it runs eight samples at a time (mixIntoWet), else sample by sample. */
void ChorusVoice::runSecondLoop (const BlockContext& context) noexcept
{
    if (weave.isEngaged())
        runWeaveSecondLoop (context);
    else
        runIdleWeaveSecondLoop (context);
}

void ChorusVoice::runWeaveSecondLoop (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;
    auto& wet = *context.wetBuffer;
    const auto stereoOut = context.numChannels >= 2 && wet.getNumChannels() >= 2;
    clearWetForAdding (context);

    const auto levelMoving = levelRamp.isSmoothing();
    const auto panMoving = panRamp.isSmoothing();
    const auto reactMoving = reactRamp.isSmoothing();

    auto gLevel = OutputStage::gainForDb (levelRamp.getCurrentValue());
    auto gReact = reactGain (reactRamp.getCurrentValue());
    auto pan = panGains (panRamp.getCurrentValue());

    auto* wetL = wet.getWritePointer (0);
    auto* wetR = stereoOut ? wet.getWritePointer (1) : nullptr;

    // The weave stage takes a chunk of samples at a time: their inputs and react values first.
    constexpr int chunk = 64;
    alignas (32) float xL[chunk], xR[chunk], react[chunk], reactSlow[chunk], wL[chunk], wR[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto n = std::min (chunk, numSamples - start);
        weaveInputs (start, n, xL, xR, react, reactSlow);
        weave.processBlock (xL, xR, reactSlow, react, wL, wR, n);

        for (int i = 0; i < n; ++i)
        {
            if (levelMoving)
                gLevel = OutputStage::gainForDb (levelRamp.next());

            if (panMoving)
                pan = panGains (panRamp.next());

            if (reactMoving)
                gReact = reactGain (react[i]);

            const auto vL = xL[i] + wL[i] * weaveGain * gReact;
            const auto vR = xR[i] + wR[i] * weaveGain * gReact;

            const auto p = powerRamp.next();
            const auto q = polarityRamp.next();
            addToWet (wetL, wetR, start + i, vL, vR, gLevel, pan, q, p);
        }
    }
}

/** The weave stage's inputs of numSamples samples from start on: the main output with the orvel
    choruses, and the react ramps' values. */
void ChorusVoice::weaveInputs (int start, int numSamples, float* xL, float* xR, float* react,
                                                      float* reactSlow) noexcept
{
    const auto* mainL = mainOut.getReadPointer (0) + start;
    const auto* mainR = mainOut.getReadPointer (1) + start;
    const auto* chorusL = swirl.chorusSum.getReadPointer (0) + start;
    const auto* chorusR = swirl.chorusSum.getReadPointer (1) + start;

    for (int i = 0; i < numSamples; ++i)
    {
        react[i] = reactRamp.next();
        reactSlow[i] = reactSlowRamp.next();
        const auto o = orvelRamp.next() * extraChorusGain * 0.5f;
        xL[i] = ChorusVoiceIdleMix::withChoruses (mainL[i], o, chorusL[i]);
        xR[i] = ChorusVoiceIdleMix::withChoruses (mainR[i], o, chorusR[i]);
    }
}


/** The second loop while the weave stage rests: its output is an exact zero, so each sample's
    voice signal is x + 0 x weaveGain x gReact. The followers run first, one sample at a time, into
    per-sample values (held values where they rest); then the signals eight samples at a time. */
void ChorusVoice::runIdleWeaveSecondLoop (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;

    // Followers that rested in an earlier block, with no parameter moved since (runBlockStage
    // drops the held values), rest at the same values: the block takes the values held then.
    if (! restingSecondLoop.has_value())
    {
        const auto values = secondLoopValues (numSamples);

        if (values.allHeld())
        {
            restingSecondLoop = values;
            heldGainLanes = heldGains<Float8> (values);
        }
        else
            secondLoopMoving = values;
    }

    // The resting stage's ramps, and the slow react follower (still while it rests).
    weave.advanceIdle (numSamples);

    for (int k = 0; k < numSamples && reactSlowRamp.isSmoothing(); ++k)
        reactSlowRamp.next();

    const auto stereoOut = context.numChannels >= 2 && context.wetBuffer->getNumChannels() >= 2;
    const auto run = idleMixRun (*context.wetBuffer, stereoOut);

    // Held gains are broadcast once for the block; moving ones are loaded sample by sample.
    if (restingSecondLoop.has_value())
        context.writesWet ? mixHeldIntoWet<true> (run, *restingSecondLoop, numSamples)
                          : mixHeldIntoWet<false> (run, *restingSecondLoop, numSamples);
    else
        context.writesWet ? mixMovingIntoWet<true> (run, numSamples) : mixMovingIntoWet<false> (run, numSamples);
}

template <bool writes>
void ChorusVoice::mixMovingIntoWet (const IdleMixRun& run, int numSamples) noexcept
{
    // A local copy: the loop below keeps it in registers.
    const auto values = secondLoopMoving;
    inEights (numSamples, [&] (auto lane, int k) { mixIntoWet<writes> (run, gainsAt<decltype (lane)> (values, k), values.choruses, k); });
}

/** The first voice's wet buffer comes uncleared: a block that adds into it (or writes nothing)
    clears the voice's channels first. */
void ChorusVoice::clearWetForAdding (const BlockContext& context) noexcept
{
    auto* wet = context.wetBuffer;

    if (! context.writesWet || wet == nullptr)
        return;

    const auto channels = std::min (context.numChannels, wet->getNumChannels());
    const auto n = std::min (context.numSamples, wet->getNumSamples());

    for (int c = 0; c < channels; ++c)
        std::fill_n (wet->getWritePointer (c), n, 0.0f);
}

/** The idle-weave second loop's gains of one sample (float) or of consecutive ones (lanes). */
template <typename V>
ChorusVoice::IdleGains<V> ChorusVoice::gainsAt (const SecondLoopValues& v, int k) noexcept
{
    return { v.level.at<V> (k), v.panLeft.at<V> (k), v.panRight.at<V> (k), v.orvel.at<V> (k),
             v.power.at<V> (k), v.polarity.at<V> (k), v.weave.at<V> (k) };
}

/** The idle-weave second loop's per-sample gains of the block: its followers run first. */
ChorusVoice::SecondLoopValues ChorusVoice::secondLoopValues (int numSamples) noexcept
{
    SecondLoopValues values;
    values.choruses = chorusSumsHeard();     // before the orvel follower moves on
    HeldShape orvelShape, powerShape, polarityShape;     // cheap shapes: not kept
    values.level = followerValues (levelRamp, lanes.levelGain, numSamples, [] (float db) { return OutputStage::gainForDb (db); }, heldLevel);
    values.orvel = followerValues (orvelRamp, lanes.orvelGain, numSamples, [] (float o) { return o * extraChorusGain * 0.5f; }, orvelShape);
    values.power = followerValues (powerRamp, lanes.power, numSamples, [] (float p) { return p; }, powerShape);
    values.polarity = followerValues (polarityRamp, lanes.polarity, numSamples, [] (float q) { return q; }, polarityShape);
    values.weave = followerValues (reactRamp, lanes.weaveShare, numSamples,
                                   [] (float react) { return 0.0f * weaveGain * reactGain (react); }, heldWeaveShare);
    followPan (values, numSamples);
    return values;
}

/** A follower's value of every sample of the block, shaped: held when the follower rests (the
    shape kept in held from the block before where the value is the same), else one per sample in out. */
template <typename Shape>
ChorusVoice::BlockValues ChorusVoice::followerValues (
    LinearRamp& ramp, float* out, int numSamples, Shape shape, HeldShape& held) noexcept
{
    if (! ramp.isSmoothing())
    {
        const auto value = ramp.getTargetValue();
        const auto bits = bitsOf (value);

        if (bits != held.inputBits)
            held = { bits, shape (value) };

        return { nullptr, held.output };
    }

    for (int k = 0; k < numSamples; ++k)
        out[k] = shape (ramp.next());

    return { out, 0.0f };
}

/** The pan law's left and right gains of every sample. */
void ChorusVoice::followPan (SecondLoopValues& values, int numSamples) noexcept
{
    if (! panRamp.isSmoothing())
    {
        const auto value = panRamp.getCurrentValue();

        if (bitsOf (value) != heldPan.inputBits)
        {
            const auto pan = panGains (value);
            heldPan = { bitsOf (value), pan.left, pan.right };
        }

        values.panLeft = { nullptr, heldPan.output };
        values.panRight = { nullptr, heldPan.second };
        return;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        const auto pan = panGains (panRamp.next());
        lanes.panLeft[k] = pan.left;
        lanes.panRight[k] = pan.right;
    }

    values.panLeft = { lanes.panLeft, 0.0f };
    values.panRight = { lanes.panRight, 0.0f };
}

VORTANE_TARGET_END

#include "engine/ChorusVoice.h"
#include "engine/ParameterRead.h"
#include "engine/ExactFloor.h"
#include "engine/ExactSin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float twoPi = 6.283185307179586f;
    constexpr float duckGain = 0.707945764f;        // -3 dB
    constexpr float extraChorusGain = 1.41253757f;  // +3 dB
    constexpr float weaveGain = 3.10736108f;

    // Modulation spread and stereo offset by waveform.
    constexpr std::array<float, 5> spreadBase { 0.03f, 0.035f, 0.045f, 0.06f, 0.055f };
    constexpr std::array<float, 5> offsetBase { 0.36f, 0.44f, 0.58f, 0.72f, 0.62f };

    // Tap weights of the left and right modulation mixes.
    struct TapMix
    {
        std::array<float, 4> gain, offsetMs, left, right;
        float leftNormA, leftNormB, rightNormA, rightNormB;
    };

    TapMix makeTapMix() noexcept
    {
        constexpr std::array<float, 4> gains { 1.0f, 0.92f, 0.78f, 0.65f };
        constexpr std::array<float, 4> offsets { 0.0f, 1.7f, 3.1f, 4.6f };
        constexpr std::array<float, 4> pans { -0.75f, 0.75f, -0.35f, 0.35f };

        TapMix mix {};

        for (size_t i = 0; i < 4; ++i)
        {
            mix.gain[i] = gains[i];
            mix.offsetMs[i] = offsets[i];
            mix.left[i] = (1.0f - pans[i]) * 0.5f;
            mix.right[i] = (1.0f + pans[i]) * 0.5f;
        }

        mix.leftNormA = 1.0f / std::max (0.001f, mix.left[0] + mix.left[1]);
        mix.leftNormB = 1.0f / std::max (0.001f, mix.left[2] + mix.left[3]);
        mix.rightNormA = 1.0f / std::max (0.001f, mix.right[0] + mix.right[1]);
        mix.rightNormB = 1.0f / std::max (0.001f, mix.right[2] + mix.right[3]);
        return mix;
    }

    const TapMix tapMix = makeTapMix();

    float clampf (float x, float lo, float hi) noexcept
    {
        return std::min (std::max (x, lo), hi);
    }

    float wrap (float x) noexcept
    {
        const auto r = x - exactFloor (x);
        return r < 1.0f ? r : 0.0f;
    }

    float levelGain (float db) noexcept
    {
        return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
    }

    float reactGain (float react) noexcept
    {
        return std::pow (10.0f, -3.6f * clampf (react, 0.0f, 1.0f) / 20.0f);
    }

    // The swirl stages of the two delay-time sets, recomputed only when their swirl value moves.
    struct StageCache
    {
        const SwirlNetwork::Stages& get (int set, float swirl) noexcept
        {
            if (swirl != value[set])
            {
                value[set] = swirl;
                stages[set] = SwirlNetwork::stagesOf (swirl);
            }

            return stages[set];
        }

        float value[2] = { -1.0f, -1.0f };
        SwirlNetwork::Stages stages[2];
    };

    // Moves two taps apart to at least minGap, within -1..1.
    void separate (float& a, float& b, float minGap, float fallbackDirection) noexcept
    {
        const auto diff = a - b;
        const auto gap = std::abs (diff);

        if (gap >= minGap)
            return;

        const auto d = gap > 0.0001f ? (diff >= 0.0f ? 1.0f : -1.0f) : fallbackDirection;
        const auto push = d * (minGap - gap) * 0.5f;
        a = clampf (a + push, -1.0f, 1.0f);
        b = clampf (b - push, -1.0f, 1.0f);
    }
}

//==============================================================================
VortaneAudioProcessor::ChorusVoice::ChorusVoice() = default;
VortaneAudioProcessor::ChorusVoice::~ChorusVoice() = default;

void VortaneAudioProcessor::ChorusVoice::setVoiceIndex (int index) noexcept
{
    voiceIndex = index != 0 ? 1 : 0;
}

void VortaneAudioProcessor::ChorusVoice::requestWaveform (float parameterValue) noexcept
{
    modulation.requestWaveform (parameterValue);
}

float VortaneAudioProcessor::ChorusVoice::parameter (Parameter index, float fallback) const noexcept
{
    return readParameter (parameterPointers[(size_t) index], fallback);
}

int VortaneAudioProcessor::ChorusVoice::waveformParameter() const noexcept
{
    auto* p = parameterPointers[(size_t) waveformParam];

    if (p == nullptr)
        return -1;

    const auto value = p->load (std::memory_order_relaxed);
    return value > 0.0f ? (int) std::min (4.0f, value) : 0;
}

float VortaneAudioProcessor::ChorusVoice::nominalRate (double hostBpm) const noexcept
{
    const auto synced = parameter (timeParam, 0.0f) > 0.5f;
    const auto value = synced ? parameter (rateBpmParam, 0.5f) : parameter (rateParam, 0.5f);
    return (float) VoiceModulation::nominalRate (synced, value, hostBpm);
}

//==============================================================================
void VortaneAudioProcessor::ChorusVoice::prepare (double fs, int blockSize, int longDelay, double hostBpm,
                                                  juce::Random& randomState)
{
    sampleRate = std::max (1.0f, (float) fs);
    longDelaySize = std::max (1, longDelay);
    const auto block = std::max (1, blockSize);

    const auto waveform = std::max (0, waveformParameter());
    modulation.prepare (fs, voiceIndex, waveform, randomState);

    mainDelayL.prepare (longDelaySize);
    mainDelayR.prepare (longDelaySize);

    prepareWeave (fs);

    swirl.prepare (fs, block, parameter (swirlParam, 0.0f));

    mainOut.setSize (2, block, false, false, true);
    mainOut.clear();
    scratch.setSize (numLanes, block, false, false, true);
    scratch.clear();
    tapScratch.setSize (1, 4 * block, false, false, true);
    tapScratch.clear();

    const auto space = parameter (spaceParam, 5.0f);

    depthRamp.setLength (fs, 0.065);
    depthRamp.snap (parameter (depthParam, 1.0f));
    detuneRamp.setLength (fs, 0.085);
    detuneRamp.snap (parameter (detuneParam, 0.0f));
    reactRamp.setLength (fs, 0.06);
    reactRamp.snap (parameter (reactParam, 0.0f));
    reactSlowRamp.setLength (fs, 0.14);
    reactSlowRamp.snap (parameter (reactParam, 0.0f));
    spaceRamp.setLength (fs, 0.11);
    spaceRamp.snap (space);
    panRamp.setLength (fs, 0.02);
    panRamp.snap (parameter (panParam, 0.0f));
    levelRamp.setLength (fs, 0.02);
    levelRamp.snap (parameter (levelParam, 0.0f));
    powerRamp.setLength (fs, 0.035);
    powerRamp.snap (parameter (powerParam, 1.0f) >= 0.5f ? 1.0f : 0.0f);
    polarityRamp.setLength (fs, 0.035);
    polarityRamp.snap (parameter (phaseParam, 0.0f) > 0.5f ? -1.0f : 1.0f);
    orvelRamp.setLength (fs, 0.08);
    orvelRamp.snap (parameter (orvelParam, 0.0f) > 0.5f ? 1.0f : 0.0f);
    spaceJumpRamp.setLength (fs, 0.025);
    spaceJumpRamp.snap (0.0f);

    for (auto* ramp : { &delayFromL, &delayFromR, &delayToL, &delayToR })
        ramp->setLength (fs, 0.025);

    snapDelayFollowers (space * sampleRate / 1000.0f);

    stereoSpread.setLength (fs, 0.015);
    stereoSpread.snap (spreadBase[(size_t) waveform]);
    stereoOffset.setLength (fs, 0.04);
    stereoOffset.snap (0.0f);
    spaceDuck.setLength (fs, 0.01);
    spaceDuck.snap (1.0f);

    lastSpace = space;
    dragHold = 0;
    tapDirection = 1.0f;
    probe = {};

    updateLfoRate (hostBpm, true);
    modulation.snapRate();
}

void VortaneAudioProcessor::ChorusVoice::reset (juce::Random& randomState) noexcept
{
    mainDelayL.clear();
    mainDelayR.clear();

    resetWeave();

    swirl.reset (parameter (swirlParam, swirl.getSwirlValue()));
    mainOut.clear();

    const auto waveform = waveformParameter();

    detuneRamp.snap (parameter (detuneParam, 0.0f));
    reactRamp.snap (parameter (reactParam, 0.0f));
    reactSlowRamp.snap (parameter (reactParam, 0.0f));

    const auto space = parameter (spaceParam, lastSpace);
    spaceRamp.snap (space);
    lastSpace = space;

    snapDelayFollowers (space * sampleRate / 1000.0f);
    spaceJumpRamp.snap (0.0f);
    spaceDuck.snap (1.0f);
    dragHold = 0;

    modulation.reset (waveform, randomState);

    stereoOffset.snap (0.0f);
    stereoSpread.snap (spreadBase[(size_t) modulation.getSettledWaveform()]);
    probe = {};
}

void VortaneAudioProcessor::ChorusVoice::snapDelayFollowers (float samples) noexcept
{
    for (auto* ramp : { &delayFromL, &delayFromR, &delayToL, &delayToR })
        ramp->snap (samples);
}

void VortaneAudioProcessor::ChorusVoice::updateLfoRate (double hostBpm, bool force) noexcept
{
    const auto synced = parameter (timeParam, 0.0f) > 0.5f;
    const auto value = synced ? parameter (rateBpmParam, 0.5f) : parameter (rateParam, 0.5f);
    const auto detune = parameter (detuneParam, 0.0f);

    modulation.setRate (VoiceModulation::voiceRate (synced, value, detune, voiceIndex, hostBpm), force);
}

//==============================================================================
void VortaneAudioProcessor::ChorusVoice::process (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;

    if (numSamples < 1)
        return;

    const auto* drag = context.dragFlags;
    const auto spaceDrag = drag != nullptr && (*drag)[(size_t) voiceIndex].load (std::memory_order_relaxed) != 0;
    const auto swirlDrag = drag != nullptr && (*drag)[(size_t) (2 + voiceIndex)].load (std::memory_order_relaxed) != 0;

    runBlockStage (context, spaceDrag, swirlDrag);

    const auto* wet = context.wetBuffer;
    const auto channelsNeeded = std::clamp (context.numChannels, 1, 2);

    if (wet == nullptr || wet->getNumChannels() < channelsNeeded || wet->getNumSamples() < numSamples
        || mainOut.getNumSamples() < numSamples || context.inputLeft == nullptr || context.randomState == nullptr)
        return;

    if (spaceDrag)
        dragHold = context.holdSamples;

    // runFirstLoop writes every sample of both channels of mainOut.
    runFirstLoop (context, spaceDrag, swirlDrag);
    swirl.processChoruses (mainOut, numSamples);
    beginWeaveBlock (reactSlowRamp.getCurrentValue(), spaceRamp.getCurrentValue(), detuneRamp.getCurrentValue());
    runSecondLoop (context);
}

void VortaneAudioProcessor::ChorusVoice::runBlockStage (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept
{
    detuneRamp.retarget (parameter (detuneParam, 0.0f));
    updateLfoRate (context.hostBpm, false);
    modulation.beginBlock();
    depthRamp.retarget (parameter (depthParam, 1.0f));

    const auto react = parameter (reactParam, 0.0f);
    reactRamp.retarget (react);
    reactSlowRamp.retarget (react);
    setWeaveBlockTargets (reactSlowRamp.getCurrentValue(), nominalRate (context.hostBpm),
                          ! context.isMono && context.numChannels >= 2);

    const auto space = parameter (spaceParam, 5.0f);
    const auto jump = spaceDrag ? 0.0f : (std::abs (space - lastSpace) > 20.0f ? 1.0f : 0.0f);
    spaceRamp.retarget (space);
    lastSpace = space;

    swirl.beginBlock (parameter (swirlParam, 0.0f), swirlDrag);

    panRamp.retarget (parameter (panParam, 0.0f));
    levelRamp.retarget (parameter (levelParam, 0.0f));
    powerRamp.retarget (parameter (powerParam, 1.0f) < 0.5f ? 0.0f : 1.0f);
    polarityRamp.retarget (parameter (phaseParam, 0.0f) > 0.5f ? -1.0f : 1.0f);
    orvelRamp.retarget (parameter (orvelParam, 0.0f) > 0.5f ? 1.0f : 0.0f);
    spaceJumpRamp.retarget (jump);
}

void VortaneAudioProcessor::ChorusVoice::runFirstLoop (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept
{
    const auto numSamples = context.numSamples;
    const auto stereo = context.numChannels >= 2;
    const auto* inputL = context.inputLeft;
    const auto* inputR = stereo && context.inputRight != nullptr ? context.inputRight : inputL;
    auto& random = *context.randomState;

    const auto fs = sampleRate;
    const auto M = fs / 1000.0f;
    const auto minRead = 0.1f * M;
    const auto maxRead = (float) (longDelaySize - 1);
    const auto clampRead = [minRead, maxRead] (float x) { return clampf (x, minRead, maxRead); };

    const auto o0 = orvelRamp.getCurrentValue();
    const auto w = context.widthTerm;
    const auto v = context.vintageTerm;
    const auto transportHold = context.transportStartCounter > 0;
    const auto extraPhase = voiceIndex == 0 ? 0.25f : 0.75f;

    auto* outL = mainOut.getWritePointer (0);
    auto* outR = mainOut.getWritePointer (1);

    float t[4] {};
    float readL = 0.0f, readR = 0.0f;
    StageCache setStages;
    int waveform = 0;
    auto stagesValue = -1.0f;
    SwirlNetwork::Stages stages;

    // Values of the slowly moving inputs, recomputed only when an input changes.
    constexpr auto unset = std::numeric_limits<float>::quiet_NaN();
    auto cachedC = unset, m = 0.0f, spread = 0.0f, mM = 0.0f, mM26 = 0.0f, mM16 = 0.0f, mM7 = 0.0f;
    auto cachedDepth = unset, h = 0.0f;
    auto baseDepth = unset, baseM = unset, depthBase = 0.0f;
    auto mixM = unset, mixC = unset, b = 0.0f, oL = 0.0f, oR = 0.0f;
    auto spreadM = unset, spreadE = unset, spreadC = unset;
    auto spreadWaveform = -1;
    auto K = 0.0f, offsetScale = 0.0f;

    // The terms of one set of delay times, recomputed only when one of their inputs moves.
    struct SetTimes
    {
        float s = std::numeric_limits<float>::quiet_NaN(), depthBase = 0.0f, spaceMs = 0.0f, m = 0.0f, oL = 0.0f, oR = 0.0f;
        float D = 0.0f, off1 = 0.0f, off2 = 0.0f, l = 0.0f, base = 0.0f;

        void refresh (float swirlValue, float newDepthBase, float newSpaceMs, float newM, float newOL, float newOR,
                      float M, float mM, StageCache& stageCache, int set) noexcept
        {
            if (swirlValue == s && newDepthBase == depthBase && newSpaceMs == spaceMs && newM == m
                && newOL == oL && newOR == oR)
                return;

            s = swirlValue;
            depthBase = newDepthBase;
            spaceMs = newSpaceMs;
            m = newM;
            oL = newOL;
            oR = newOR;

            const auto& st = stageCache.get (set, s);
            D = depthBase * (1.0f + 0.35f * st.b + 0.35f * st.c + 0.55f * st.a);
            off1 = (5.0f * st.b + 6.0f * st.c + 9.0f * st.a) * M;
            off2 = (0.25f * st.b + 0.35f * st.c + 0.3f * st.a) * M;
            const auto lFull = (oL - oR) * (0.08f + 0.04f * st.e + 0.08f * st.c + 0.16f * m) * M;
            l = lFull * 0.5f;
            base = std::max (spaceMs * M, 1.35f * D + 0.35f * M + off1 + off2 + 11.2f * mM + std::abs (lFull) * 0.5f);
        }
    };

    SetTimes setTimes[2];

    auto* const* lanes = scratch.getArrayOfWritePointers();

    const auto detuneSettled = ! detuneRamp.isSmoothing();

    // Pass 1: detune amount and oscillator. Nothing here reads the delay lines.
    auto detuneFollower = detuneRamp;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto c = clampf (detuneFollower.next(), 0.0f, 1.0f);

        if (! (c == cachedC))
        {
            cachedC = c;
            m = clampf ((22.0f * c + 2.0f) * (3.0f - 2.0f * c) * c * c / 24.0f, 0.0f, 1.0f);
            spread = 0.85f * m + 0.15f;
        }

        lanes[spreadLane][k] = spread;
        lanes[detuneLane][k] = m;
    }

    detuneRamp = detuneFollower;

    auto* tapValues = tapScratch.getWritePointer (0);
    modulation.processBlock (lanes[spreadLane], numSamples, random, tapValues, lanes[phaseLane], lanes[waveformLane]);
    waveform = (int) lanes[waveformLane][numSamples - 1];

    for (int k = 0; k < numSamples; ++k)
        lanes[extraLane][k] = twoPi * wrap (lanes[phaseLane][k] + extraPhase);

    ExactSin::process (lanes[extraLane], lanes[extraLane], numSamples);

    // The stages of the swirl follower's value and the mix weights; pure functions of their keys.
    const auto updateStages = [&] (float swirlValue)
    {
        if (swirlValue != stagesValue)
        {
            stagesValue = swirlValue;
            stages = SwirlNetwork::stagesOf (swirlValue);
        }

        if (! (m == mixM && stages.c == mixC))
        {
            mixM = m;
            mixC = stages.c;
            b = clampf (clampf (0.28f * m, 0.0f, 0.35f) + 0.25f + 0.14f * stages.c, 0.25f, 0.48f);

            const auto& f = tapMix.offsetMs;
            const auto& lw = tapMix.left;
            const auto& rw = tapMix.right;
            oL = (1.0f - b) * (f[0] * lw[0] + f[1] * lw[1]) * tapMix.leftNormA
               + b * (f[2] * lw[2] + f[3] * lw[3]) * tapMix.leftNormB;
            oR = (1.0f - b) * (f[0] * rw[0] + f[1] * rw[1]) * tapMix.rightNormA
               + b * (f[2] * rw[2] + f[3] * rw[3]) * tapMix.rightNormB;
        }
    };

    const auto swirlSettled = swirl.isSwirlSettled();
    swirl.nextSwirls (lanes[swirlLane], numSamples);

    auto cachedM = unset;

    // The usual block: stereo, no drag, no cross-fade. Passes 2 and 3 in one, on local copies of the followers.
    const auto usual = stereo && ! swirlDrag && ! spaceDrag && dragHold == 0 && ! swirl.isCrossfading();

    if (usual)
    {
        auto spreadFollower = stereoSpread, offsetFollower = stereoOffset;
        auto depthFollower = depthRamp, spaceFollower = spaceRamp, jumpFollower = spaceJumpRamp;
        auto fromFollowerL = delayFromL, fromFollowerR = delayFromR, duckFollower = spaceDuck;
        auto direction = tapDirection;
        const auto from = swirl.getFrom();
        const auto& g = tapMix.gain;
        const auto& lw = tapMix.left;
        const auto& rw = tapMix.right;

        auto& p = setTimes[0];

        // Everything that depends only on the detune, swirl, depth and space followers.
        const auto refresh = [&] (float detune, float swirlValue, float depth, float spaceMs)
        {
            m = detune;
            updateStages (swirlValue);

            if (! (m == cachedM))
            {
                cachedM = m;
                mM = m * M;
                mM26 = 2.6f * mM;
                mM16 = 1.6f * mM;
                mM7 = 7.0f * mM;
            }

            if (! (depth == cachedDepth))
            {
                cachedDepth = depth;
                h = clampf (0.1f * w + 0.45f * depth + 0.25f * o0 + 0.2f * v, 0.0f, 1.0f);
            }

            if (! (depth == baseDepth && m == baseM))
            {
                baseDepth = depth;
                baseM = m;
                depthBase = depth * (1.0f + 0.38f * m) * 0.02f * fs * (1.0f - 0.18f * h);
            }

            p.refresh (from, depthBase, spaceMs, m, oL, oR, M, mM, setStages, 0);
        };

        // settled: the detune, swirl, depth, space and jump followers hold still for the whole block,
        // so the values above are refreshed once. A settled follower's next () is its target.
        // With b constant and no tap separation, the tap mixes of the whole block, four samples at a time.
        const auto mixTaps = [&]
        {
            int k = 0;

#if defined (__SSE2__)
            const auto oneMinusB = _mm_set1_ps (1.0f - b), bv = _mm_set1_ps (b), half = _mm_set1_ps (0.5f);
            const auto c = [] (float x) { return _mm_set1_ps (x); };

            for (; k + 4 <= numSamples; k += 4)
            {
                auto t0 = _mm_loadu_ps (tapValues + 4 * k);
                auto t1 = _mm_loadu_ps (tapValues + 4 * k + 4);
                auto t2 = _mm_loadu_ps (tapValues + 4 * k + 8);
                auto t3 = _mm_loadu_ps (tapValues + 4 * k + 12);
                _MM_TRANSPOSE4_PS (t0, t1, t2, t3);

                const auto mL = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (oneMinusB, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (c (g[0]), t0), c (lw[0])),
                                                                                         _mm_mul_ps (_mm_mul_ps (c (g[1]), t1), c (lw[1])))),
                                                        c (tapMix.leftNormA)),
                                            _mm_mul_ps (_mm_mul_ps (bv, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (c (g[2]), t2), c (lw[2])),
                                                                                  _mm_mul_ps (_mm_mul_ps (c (g[3]), t3), c (lw[3])))),
                                                        c (tapMix.leftNormB)));
                const auto mR = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (oneMinusB, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (c (g[0]), t0), c (rw[0])),
                                                                                         _mm_mul_ps (_mm_mul_ps (c (g[1]), t1), c (rw[1])))),
                                                        c (tapMix.rightNormA)),
                                            _mm_mul_ps (_mm_mul_ps (bv, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (c (g[2]), t2), c (rw[2])),
                                                                                  _mm_mul_ps (_mm_mul_ps (c (g[3]), t3), c (rw[3])))),
                                                        c (tapMix.rightNormB)));

                _mm_storeu_ps (lanes[modLeftLane] + k, _mm_mul_ps (_mm_add_ps (mL, mR), half));
                _mm_storeu_ps (lanes[modRightLane] + k, _mm_mul_ps (_mm_sub_ps (mL, mR), half));
                _mm_storeu_ps (lanes[mixLeftLane] + k, _mm_add_ps (_mm_add_ps (_mm_mul_ps (c (0.2f), t0), _mm_mul_ps (c (0.65f), t2)),
                                                                   _mm_mul_ps (c (0.15f), t3)));
                _mm_storeu_ps (lanes[mixRightLane] + k, _mm_add_ps (_mm_add_ps (_mm_mul_ps (c (0.2f), t1), _mm_mul_ps (c (0.65f), t3)),
                                                                    _mm_mul_ps (c (0.15f), t2)));
                _mm_storeu_ps (lanes[tap2Lane] + k, _mm_sub_ps (t2, t3));
                _mm_storeu_ps (lanes[tap3Lane] + k, _mm_sub_ps (t3, t2));
            }
#endif

            for (; k < numSamples; ++k)
            {
                const auto* tk = tapValues + 4 * k;
                const auto mL = (1.0f - b) * (g[0] * tk[0] * lw[0] + g[1] * tk[1] * lw[1]) * tapMix.leftNormA
                              + b * (g[2] * tk[2] * lw[2] + g[3] * tk[3] * lw[3]) * tapMix.leftNormB;
                const auto mR = (1.0f - b) * (g[0] * tk[0] * rw[0] + g[1] * tk[1] * rw[1]) * tapMix.rightNormA
                              + b * (g[2] * tk[2] * rw[2] + g[3] * tk[3] * rw[3]) * tapMix.rightNormB;
                lanes[modLeftLane][k] = (mL + mR) * 0.5f;
                lanes[modRightLane][k] = (mL - mR) * 0.5f;
                lanes[mixLeftLane][k] = 0.2f * tk[0] + 0.65f * tk[2] + 0.15f * tk[3];
                lanes[mixRightLane][k] = 0.2f * tk[1] + 0.65f * tk[3] + 0.15f * tk[2];
                lanes[tap2Lane][k] = tk[2] - tk[3];
                lanes[tap3Lane][k] = tk[3] - tk[2];
            }
        };

        // mixed: the tap mixes come from mixTaps (settled blocks without the random waveform).
        // longRamps: every follower retargeted per sample ramps over 2 samples or more.
        const auto run = [&] (auto settledTag, auto mixedTag, auto longTag)
        {
            constexpr bool settled = decltype (settledTag)::value;
            constexpr bool mixed = decltype (mixedTag)::value;
            constexpr bool longRamps = decltype (longTag)::value;
            auto depth = depthFollower.getTargetValue();
            auto spaceMs = spaceFollower.getTargetValue();
            auto jump = jumpFollower.getTargetValue();

            if (settled)
                refresh (lanes[detuneLane][0], lanes[swirlLane][0], depth, spaceMs);

            if (mixed)
                mixTaps();

            // A duck follower resting at 1 stays there: no drag in the usual block.
            const auto duckSettled = ! duckFollower.isSmoothing() && duckFollower.getTargetValue() == 1.0f;

            for (int k = 0; k < numSamples; ++k)
            {
                if (! settled)
                {
                    depth = depthFollower.next();
                    spaceMs = spaceFollower.next();
                    jump = jumpFollower.next();
                    refresh (lanes[detuneLane][k], lanes[swirlLane][k], depth, spaceMs);
                }

                const auto waveformNow = (int) lanes[waveformLane][k];
                float mid, halfDiff, xL, xR, t23, t32;

                if (mixed)
                {
                    mid = lanes[modLeftLane][k];
                    halfDiff = lanes[modRightLane][k];
                    xL = lanes[mixLeftLane][k];
                    xR = lanes[mixRightLane][k];
                    t23 = lanes[tap2Lane][k];
                    t32 = lanes[tap3Lane][k];
                }
                else
                {
                    std::copy (tapValues + 4 * k, tapValues + 4 * k + 4, t);

                    if (waveformNow == VoiceModulation::random)
                    {
                        separate (t[0], t[1], 0.22f, direction);
                        separate (t[2], t[3], 0.18f, -direction);
                    }

                    const auto mL = (1.0f - b) * (g[0] * t[0] * lw[0] + g[1] * t[1] * lw[1]) * tapMix.leftNormA
                                  + b * (g[2] * t[2] * lw[2] + g[3] * t[3] * lw[3]) * tapMix.leftNormB;
                    const auto mR = (1.0f - b) * (g[0] * t[0] * rw[0] + g[1] * t[1] * rw[1]) * tapMix.rightNormA
                                  + b * (g[2] * t[2] * rw[2] + g[3] * t[3] * rw[3]) * tapMix.rightNormB;
                    mid = (mL + mR) * 0.5f;
                    halfDiff = (mL - mR) * 0.5f;
                    xL = 0.2f * t[0] + 0.65f * t[2] + 0.15f * t[3];
                    xR = 0.2f * t[1] + 0.65f * t[3] + 0.15f * t[2];
                    t23 = t[2] - t[3];
                    t32 = t[3] - t[2];
                }

                // When settled, the stages and m match after the first sample; only the waveform can move.
                if (settled ? waveformNow != spreadWaveform
                            : ! (waveformNow == spreadWaveform && stages.e == spreadE && stages.c == spreadC && m == spreadM))
                {
                    spreadWaveform = waveformNow;
                    spreadE = stages.e;
                    spreadC = stages.c;
                    spreadM = m;
                    K = spreadBase[(size_t) waveformNow] + 0.012f * stages.e + 0.024f * stages.c + 0.02f * m;
                    offsetScale = offsetBase[(size_t) waveformNow] + 0.1f * stages.e + 0.22f * stages.c + 0.22f * m + 0.12f * o0;
                }

                const auto N = K * t23 * 0.5f + halfDiff;

                if (std::abs (N) > 0.00001f)
                    direction = N >= 0.0f ? 1.0f : -1.0f;

                const auto n = spreadFollower.follow<longRamps> (N);
                const auto modL = clampf (mid + n, -1.35f, 1.35f);
                const auto modR = clampf (mid - n, -1.35f, 1.35f);

                const auto S = t23 * 0.5f * offsetScale * M * 0.5f;
                const auto o = offsetFollower.follow<longRamps> (S);

                const auto eM = mM7 * lanes[extraLane][k];

                const auto fromL = clampRead (clampRead (p.base + p.D * modL + p.off1 * xL - p.off2 + mM26 * t23 - mM16 + eM + p.l) + o);
                const auto fromR = clampRead (clampRead (p.base + p.D * modR + p.off1 * xR + p.off2 + mM26 * t32 + mM16 - eM - p.l) - o);

                readL = clampRead (fromFollowerL.follow<longRamps> (fromL));
                readR = clampRead (fromFollowerR.follow<longRamps> (fromR));
                lanes[readLeftLane][k] = readL;
                lanes[readRightLane][k] = readR;

                lanes[duckLane][k] = duckSettled ? 1.0f : duckFollower.follow (1.0f);
                lanes[stageBLane][k] = stages.b;
                lanes[stageALane][k] = stages.a;
                lanes[loadLane][k] = h;
                lanes[jumpLane][k] = jump;
            }
        };

        const auto longRamps = std::min ({ spreadFollower.getLengthInSamples(), offsetFollower.getLengthInSamples(),
                                           fromFollowerL.getLengthInSamples(), fromFollowerR.getLengthInSamples() }) >= 2;

        const auto runWithLength = [&] (auto settledTag, auto mixedTag)
        {
            if (longRamps)
                run (settledTag, mixedTag, std::true_type {});
            else
                run (settledTag, mixedTag, std::false_type {});
        };

        if (detuneSettled && swirlSettled && ! depthFollower.isSmoothing() && ! spaceFollower.isSmoothing()
            && ! jumpFollower.isSmoothing())
        {
            if (std::find (lanes[waveformLane], lanes[waveformLane] + numSamples, (float) VoiceModulation::random)
                    == lanes[waveformLane] + numSamples)
            {
                runWithLength (std::true_type {}, std::true_type {});
                std::copy (tapValues + 4 * (numSamples - 1), tapValues + 4 * numSamples, t);
            }
            else
            {
                runWithLength (std::true_type {}, std::false_type {});
            }
        }
        else
        {
            runWithLength (std::false_type {}, std::false_type {});
        }

        stereoSpread = spreadFollower;
        stereoOffset = offsetFollower;
        depthRamp = depthFollower;
        spaceRamp = spaceFollower;
        spaceJumpRamp = jumpFollower;
        delayFromL = fromFollowerL;
        delayFromR = fromFollowerR;
        spaceDuck = duckFollower;
        tapDirection = direction;
        delayToL.snap (readL);
        delayToR.snap (readR);
    }
    else
    {
        // Pass 2: modulation signals and the stereo followers.
        for (int k = 0; k < numSamples; ++k)
        {
            m = lanes[detuneLane][k];
            std::copy (tapValues + 4 * k, tapValues + 4 * k + 4, t);
            const auto waveformNow = (int) lanes[waveformLane][k];

            const auto swirlValue = lanes[swirlLane][k];
            updateStages (swirlValue);

            if (waveformNow == VoiceModulation::random)
            {
                separate (t[0], t[1], 0.22f, tapDirection);
                separate (t[2], t[3], 0.18f, -tapDirection);
            }

            // Modulation signals.
            const auto& g = tapMix.gain;
            const auto& lw = tapMix.left;
            const auto& rw = tapMix.right;

            const auto mL = (1.0f - b) * (g[0] * t[0] * lw[0] + g[1] * t[1] * lw[1]) * tapMix.leftNormA
                          + b * (g[2] * t[2] * lw[2] + g[3] * t[3] * lw[3]) * tapMix.leftNormB;
            const auto mR = (1.0f - b) * (g[0] * t[0] * rw[0] + g[1] * t[1] * rw[1]) * tapMix.rightNormA
                          + b * (g[2] * t[2] * rw[2] + g[3] * t[3] * rw[3]) * tapMix.rightNormB;

            if (! (waveformNow == spreadWaveform && stages.e == spreadE && stages.c == spreadC && m == spreadM))
            {
                spreadWaveform = waveformNow;
                spreadE = stages.e;
                spreadC = stages.c;
                spreadM = m;
                K = spreadBase[(size_t) waveformNow] + 0.012f * stages.e + 0.024f * stages.c + 0.02f * m;
                offsetScale = offsetBase[(size_t) waveformNow] + 0.1f * stages.e + 0.22f * stages.c + 0.22f * m + 0.12f * o0;
            }

            const auto N = K * (t[2] - t[3]) * 0.5f + (mL - mR) * 0.5f;

            if (std::abs (N) > 0.00001f)
                tapDirection = N >= 0.0f ? 1.0f : -1.0f;

            stereoSpread.retarget (N);
            const auto n = stereoSpread.next();
            const auto mid = (mL + mR) * 0.5f;
            lanes[modLeftLane][k] = clampf (mid + n, -1.35f, 1.35f);
            lanes[modRightLane][k] = clampf (mid - n, -1.35f, 1.35f);
            lanes[mixLeftLane][k] = 0.2f * t[0] + 0.65f * t[2] + 0.15f * t[3];
            lanes[mixRightLane][k] = 0.2f * t[1] + 0.65f * t[3] + 0.15f * t[2];
            lanes[tap2Lane][k] = t[2];
            lanes[tap3Lane][k] = t[3];

            // Opposite offsets of the two channels.
            if (stereo)
            {
                const auto S = (t[2] - t[3]) * 0.5f * offsetScale * M * 0.5f;
                stereoOffset.retarget (S);
                lanes[offsetLane][k] = stereoOffset.next();
            }
            else
            {
                stereoOffset.retarget (0.0f);
            }
        }

        // Pass 3: delay times, cross-fade and duck. Nothing here reads the delay lines either.
        for (int k = 0; k < numSamples; ++k)
        {
            m = lanes[detuneLane][k];

            if (! (m == cachedM))
            {
                cachedM = m;
                mM = m * M;
                mM26 = 2.6f * mM;
                mM16 = 1.6f * mM;
                mM7 = 7.0f * mM;
            }

            const auto depth = depthRamp.next();
            const auto spaceMs = spaceRamp.next();
            const auto jump = spaceJumpRamp.next();
            const auto swirlValue = lanes[swirlLane][k];
            updateStages (swirlValue);

            if (! (depth == cachedDepth))
            {
                cachedDepth = depth;
                h = clampf (0.1f * w + 0.45f * depth + 0.25f * o0 + 0.2f * v, 0.0f, 1.0f);
            }

            const auto modL = lanes[modLeftLane][k];
            const auto modR = lanes[modRightLane][k];

            // Delay times for a swirl value.
            if (! (depth == baseDepth && m == baseM))
            {
                baseDepth = depth;
                baseM = m;
                depthBase = depth * (1.0f + 0.38f * m) * 0.02f * fs * (1.0f - 0.18f * h);
            }

            const auto xL = lanes[mixLeftLane][k];
            const auto xR = lanes[mixRightLane][k];
            const auto t23 = lanes[tap2Lane][k] - lanes[tap3Lane][k];
            const auto t32 = lanes[tap3Lane][k] - lanes[tap2Lane][k];
            const auto eM = mM7 * lanes[extraLane][k];

            const auto delayTimes = [&] (int set, float s, float& dL, float& dR)
            {
                auto& cache = setTimes[set];
                cache.refresh (s, depthBase, spaceMs, m, oL, oR, M, mM, setStages, set);

                const auto& p = cache;
                dL = clampRead (p.base + p.D * modL + p.off1 * xL - p.off2 + mM26 * t23 - mM16 + eM + p.l);
                dR = clampRead (p.base + p.D * modR + p.off1 * xR + p.off2 + mM26 * t32 + mM16 - eM - p.l);
            };

            const auto crossfading = swirl.isCrossfading();

            float fromL, fromR, toL = 0.0f, toR = 0.0f;
            delayTimes (0, swirlDrag ? swirlValue : swirl.getFrom(), fromL, fromR);

            if (crossfading)
                delayTimes (1, swirl.getTo(), toL, toR);

            if (stereo)
            {
                const auto o = lanes[offsetLane][k];
                fromL = clampRead (fromL + o);
                fromR = clampRead (fromR - o);
                toL = clampRead (toL + o);
                toR = clampRead (toR - o);
            }

            // Read the main delay, cross-fading between two sets of times on a swirl jump.
            delayFromL.retarget (fromL);
            delayFromR.retarget (fromR);
            readL = clampRead (delayFromL.next());
            readR = clampRead (delayFromR.next());
            lanes[readLeftLane][k] = readL;
            lanes[readRightLane][k] = readR;
            lanes[fadingLane][k] = crossfading ? 1.0f : 0.0f;

            if (! crossfading)
            {
                delayToL.snap (readL);
                delayToR.snap (readR);
            }
            else
            {
                const auto weight = swirl.nextFadeWeight (swirlDrag);
                delayToL.retarget (toL);
                delayToR.retarget (toR);
                const auto newTimeL = clampRead (delayToL.next());
                const auto newTimeR = clampRead (delayToR.next());

                const auto angle = weight * pi * 0.5f;
                lanes[newLeftLane][k] = newTimeL;
                lanes[newRightLane][k] = newTimeR;
                lanes[fadeInLane][k] = std::sin (angle);
                lanes[fadeOutLane][k] = std::cos (angle);

                if (swirl.crossfadeDone())
                {
                    swirl.finishCrossfade();
                    delayFromL.snap (delayToL.getCurrentValue());
                    delayFromR.snap (delayToR.getCurrentValue());
                }
            }

            if (swirlDrag)
                swirl.followLatest();

            // Duck while the space control is dragged, and briefly after.
            auto duckTarget = 1.0f;

            if (spaceDrag)
            {
                duckTarget = duckGain;
            }
            else if (dragHold > 0)
            {
                duckTarget = dragHold > 1 ? duckGain : 1.0f;
                --dragHold;
            }

            spaceDuck.retarget (duckTarget);
            lanes[duckLane][k] = spaceDuck.next();
            lanes[stageBLane][k] = stages.b;
            lanes[stageALane][k] = stages.a;
            lanes[loadLane][k] = h;
            lanes[jumpLane][k] = jump;
        }
    }

    // The read weights of the main delay's times, ahead of the reads.
    const LagrangeDelayLine::Weights weightsL { lanes[offsetLeftLane], lanes[fracLeftLane], lanes[c1LeftLane],
                                                lanes[c2LeftLane], lanes[c3LeftLane], lanes[c4LeftLane] };
    const LagrangeDelayLine::Weights weightsR { lanes[offsetRightLane], lanes[fracRightLane], lanes[c1RightLane],
                                                lanes[c2RightLane], lanes[c3RightLane], lanes[c4RightLane] };
    mainDelayL.prepareReads (lanes[readLeftLane], numSamples, weightsL);
    mainDelayR.prepareReads (lanes[readRightLane], numSamples, weightsR);

    // The feedback amounts do not depend on the reads either.
    swirl.nextFeedbackAmounts (lanes[swirlLane], lanes[loadLane], lanes[jumpLane], transportHold, lanes[feedbackLane], numSamples);

    // Pass 4: read the main delay, cross-fading between two sets of times on a swirl jump; feedback and write-back.
    // Runs on local copies of the delay lines' write positions and of the feedback shaping state.
    auto lineL = mainDelayL.getCursor();
    auto lineR = mainDelayR.getCursor();
    auto shaper = swirl.getFeedbackShape();

    const auto readAndWrite = [&] (auto mayFade)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const auto inL = inputL[k];
            const auto inR = inputR[k];
            auto L = lineL.readWeighted (weightsL.offset[k], weightsL.frac[k], weightsL.c1[k], weightsL.c2[k], weightsL.c3[k], weightsL.c4[k]);
            auto R = lineR.readWeighted (weightsR.offset[k], weightsR.frac[k], weightsR.c1[k], weightsR.c2[k], weightsR.c3[k], weightsR.c4[k]);

            if (decltype (mayFade)::value && lanes[fadingLane][k] != 0.0f)
            {
                const auto sn = lanes[fadeInLane][k];
                const auto cs = lanes[fadeOutLane][k];
                L = L * cs + lineL.read (lanes[newLeftLane][k]) * sn;
                R = R * cs + lineR.read (lanes[newRightLane][k]) * sn;
            }

            const auto duck = lanes[duckLane][k];
            outL[k] = L * duck;
            outR[k] = R * duck;

            float feedbackL, feedbackR;
            shaper.shape (L, R, lanes[feedbackLane][k], lanes[stageBLane][k], lanes[stageALane][k], feedbackL, feedbackR);

            const auto mono = (inL + inR) * 0.5f;
            lineL.push (0.85f * inL + 0.15f * mono + feedbackL);
            lineR.push (0.85f * inR + 0.15f * mono + feedbackR);
        }
    };

    if (usual)
        readAndWrite (std::false_type {});
    else
        readAndWrite (std::true_type {});

    mainDelayL.moveTo (lineL);
    mainDelayR.moveTo (lineR);
    swirl.setFeedbackShape (shaper);

    probe.readLeft = readL;
    probe.readRight = readR;
    std::copy (std::begin (t), std::end (t), probe.taps.begin());
    probe.waveform = waveform;
    probe.feedback = swirl.getLastFeedback();
    probe.feedbackPeak = swirl.getLastFeedbackPeak();
}

void VortaneAudioProcessor::ChorusVoice::runSecondLoop (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;
    auto& wet = *context.wetBuffer;
    const auto stereoOut = context.numChannels >= 2 && wet.getNumChannels() >= 2;

    const auto levelMoving = levelRamp.isSmoothing();
    const auto panMoving = panRamp.isSmoothing();
    const auto reactMoving = reactRamp.isSmoothing();

    auto gLevel = levelGain (levelRamp.getCurrentValue());
    auto gReact = reactGain (reactRamp.getCurrentValue());
    auto panAngle = (panRamp.getCurrentValue() + 1.0f) * pi * 0.25f;
    auto sn = std::sin (panAngle);
    auto cs = std::cos (panAngle);

    const auto* mainL = mainOut.getReadPointer (0);
    const auto* mainR = mainOut.getReadPointer (1);
    const auto* chorusAL = swirl.chorusABuffer.getReadPointer (0);
    const auto* chorusAR = swirl.chorusABuffer.getReadPointer (1);
    const auto* chorusBL = swirl.chorusBBuffer.getReadPointer (0);
    const auto* chorusBR = swirl.chorusBBuffer.getReadPointer (1);

    auto* wetL = wet.getWritePointer (0);
    auto* wetR = stereoOut ? wet.getWritePointer (1) : nullptr;

    for (int k = 0; k < numSamples; ++k)
    {
        if (levelMoving)
            gLevel = levelGain (levelRamp.next());

        if (panMoving)
        {
            panAngle = (panRamp.next() + 1.0f) * pi * 0.25f;
            sn = std::sin (panAngle);
            cs = std::cos (panAngle);
        }

        const auto react = reactRamp.next();
        const auto reactSlow = reactSlowRamp.next();

        if (reactMoving)
            gReact = reactGain (react);

        const auto o = orvelRamp.next() * extraChorusGain * 0.5f;
        const auto xL = mainL[k] + o * (chorusAL[k] + chorusBL[k]);
        const auto xR = mainR[k] + o * (chorusAR[k] + chorusBR[k]);

        float wL, wR;
        processWeaveSample (xL, xR, reactSlow, react, wL, wR);
        const auto vL = xL + wL * weaveGain * gReact;
        const auto vR = xR + wR * weaveGain * gReact;

        const auto p = powerRamp.next();
        const auto q = polarityRamp.next();

        if (stereoOut)
        {
            wetL[k] += vL * gLevel * cs * q * p;
            wetR[k] += vR * gLevel * sn * q * p;
        }
        else
        {
            wetL[k] += (vL * gLevel * cs + vR * gLevel * sn) * q * p * 0.5f;
        }
    }
}

//==============================================================================
void VortaneAudioProcessor::ChorusVoice::prepareWeave (double fs)
{
    weave.prepare (fs, voiceIndex);
}

void VortaneAudioProcessor::ChorusVoice::resetWeave() noexcept
{
    weave.reset();
}

void VortaneAudioProcessor::ChorusVoice::setWeaveBlockTargets (float reactSlow, float nominalRateHz, bool stereo) noexcept
{
    weave.setBlockTargets (reactSlow, nominalRateHz, stereo);
}

void VortaneAudioProcessor::ChorusVoice::beginWeaveBlock (float reactSlow, float spaceMs, float detune) noexcept
{
    weave.beginBlock (reactSlow, spaceMs, detune);
}

void VortaneAudioProcessor::ChorusVoice::processWeaveSample (float xL, float xR, float reactSlow, float react,
                                                            float& wL, float& wR) noexcept
{
    weave.processSample (xL, xR, reactSlow, react, wL, wR);
}

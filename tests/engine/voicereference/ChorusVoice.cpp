/*
 * Renders one chorus voice and adds it to the shared wet buffer. process takes the parameters into
 * ramps once per block; a first loop then reads two modulated delay lines into mainOut and writes
 * input plus feedback back. swirl derives two chorus buffers from mainOut, and a second loop adds
 * them and the weave signal, then applies level, pan, polarity and power. prepare must come first,
 * since it sizes the delays and block buffers. Ramps, delay contents and swirl state carry over
 * between blocks, so the order of the stages matters.
 */
#include "tests/engine/voicereference/ChorusVoice.h"
#include "engine/ExactMath.h"
#include "engine/ParameterRead.h"
#include "tests/engine/voicereference/ExactFloor.h"

#include <algorithm>
#include <cmath>

using namespace vortane::engine;

namespace voicereference
{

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
        // Taps 0 and 1 form pair A, taps 2 and 3 pair B. Each side has a norm per pair, so the
        // balance between the pairs can change without altering the pan weights.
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
            // A pan of -0.75 gives 0.875 on the left and 0.125 on the right; the two weights of a
            // tap add up to 1.
            mix.left[i] = (1.0f - pans[i]) * 0.5f;
            mix.right[i] = (1.0f + pans[i]) * 0.5f;
        }

        // The lower bound only guards the division. With these pans each sum is 1, for example
        // 0.875 + 0.125.
        mix.leftNormA = 1.0f / std::max (0.001f, mix.left[0] + mix.left[1]);
        mix.leftNormB = 1.0f / std::max (0.001f, mix.left[2] + mix.left[3]);
        mix.rightNormA = 1.0f / std::max (0.001f, mix.right[0] + mix.right[1]);
        mix.rightNormB = 1.0f / std::max (0.001f, mix.right[2] + mix.right[3]);
        return mix;
    }

    const TapMix tapMix = makeTapMix();

    // NaN passes through, and hi wins if lo is above it.
    float clampf (float x, float lo, float hi) noexcept
    {
        return std::min (std::max (x, lo), hi);
    }

    // The result stays below 1. For a tiny negative x such as -1e-9, subtracting a floor of -1
    // rounds to exactly 1.0f, which is turned into 0.
    float wrap (float x) noexcept
    {
        const auto r = x - exactFloor (x);
        return r < 1.0f ? r : 0.0f;
    }

    float levelGain (float db) noexcept
    {
        return db <= -100.0f ? 0.0f : ExactMath::decibelsToGain (db);
    }

    // Falls from 0 dB at react 0 to -3.6 dB at react 1; 0.5 gives -1.8 dB.
    float reactGain (float react) noexcept
    {
        return ExactMath::decibelsToGain (-3.6f * clampf (react, 0.0f, 1.0f));
    }

    // The swirl stages of the two delay-time sets, recomputed only when their swirl value moves.
    struct StageCache
    {
        // One entry per set, because a crossfade asks for both sets on every sample and a single
        // entry would be recomputed each time.
        const SwirlNetwork::Stages& get (int set, float swirl) noexcept
        {
            if (swirl != value[set])
            {
                value[set] = swirl;
                stages[set] = SwirlNetwork::stagesOf (swirl);
            }

            return stages[set];
        }

        // Starts outside the range 0 and up, so the first request for such a swirl value computes
        // its stages.
        float value[2] = { -1.0f, -1.0f };
        SwirlNetwork::Stages stages[2];
    };

    // Moves two taps apart to at least minGap, within -1..1.
    void separate (float& a, float& b, float minGap, float fallbackDirection) noexcept
    {
        // With a = 0.1, b = 0.06 and minGap = 0.22 the gap is 0.04, so each tap moves by 0.09, to
        // 0.19 and -0.03.
        const auto diff = a - b;
        const auto gap = std::abs (diff);

        if (gap >= minGap)
            return;

        // Taps that nearly coincide have no dependable order, so the caller's direction decides.
        // Otherwise the sign of a tiny difference could swap them from sample to sample.
        const auto d = gap > 0.0001f ? (diff >= 0.0f ? 1.0f : -1.0f) : fallbackDirection;
        const auto push = d * (minGap - gap) * 0.5f;
        // The range takes priority over the gap: two taps at 1 with a minGap of 0.22 end at 1 and
        // 0.89.
        a = clampf (a + push, -1.0f, 1.0f);
        b = clampf (b - push, -1.0f, 1.0f);
    }
}

//==============================================================================
ChorusVoice::ChorusVoice() = default;
ChorusVoice::~ChorusVoice() = default;

void ChorusVoice::setVoiceIndex (int index) noexcept
{
    // Held to 0 or 1 because it indexes the drag flags. modulation and weave receive it in
    // prepare, so set it before that.
    voiceIndex = index != 0 ? 1 : 0;
}

void ChorusVoice::requestWaveform (float parameterValue) noexcept
{
    // process does not read the waveform parameter itself; a change during playback goes through
    // this request, while prepare and reset read the parameter directly.
    modulation.requestWaveform (parameterValue);
}

float ChorusVoice::parameter (Parameter index, float fallback) const noexcept
{
    return readParameter (parameterPointers[(size_t) index], fallback);
}

int ChorusVoice::waveformParameter() const noexcept
{
    auto* p = parameterPointers[(size_t) waveformParam];

    if (p == nullptr)
        return -1;

    const auto value = p->load (std::memory_order_relaxed);
    // The test sends negative values and NaN to 0, and the upper bound is applied before the cast.
    // 2.9 gives 2 and 9 gives 4, which keeps the result a valid index into the five-entry tables.
    return value > 0.0f ? (int) std::min (4.0f, value) : 0;
}

float ChorusVoice::nominalRate (double hostBpm) const noexcept
{
    // Unlike updateLfoRate this leaves out detune and the voice index; the result goes to the
    // weave stage.
    const auto synced = parameter (timeParam, 0.0f) > 0.5f;
    const auto value = synced ? parameter (rateBpmParam, 0.5f) : parameter (rateParam, 0.5f);
    return (float) VoiceModulation::nominalRate (synced, value, hostBpm);
}

//==============================================================================
void ChorusVoice::prepare (double fs, int blockSize, int longDelay, double hostBpm,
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
    // The last argument lets the buffer keep its present memory, which may hold old audio, hence
    // the clear.
    mainOut.clear();
    swirlValues.assign ((size_t) block, 0.0f);
    // Makes the first block start its three glides at their values instead of gliding from stale
    // ones.
    loadGlidesPrimed = false;

    const auto space = parameter (spaceParam, 5.0f);

    depthRamp.setLength (fs, 0.065);
    // Every ramp is snapped to its parameter after its length is set, so playback starts at the
    // current settings without a fade.
    depthRamp.snap (parameter (depthParam, 1.0f));
    detuneRamp.setLength (fs, 0.085);
    detuneRamp.snap (parameter (detuneParam, 0.0f));
    reactRamp.setLength (fs, 0.06);
    reactRamp.snap (parameter (reactParam, 0.0f));
    // React is followed twice: the 60 ms ramp drives the gain, and both this slower one and the
    // fast one go to the weave stage.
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
    // Polarity glides between 1 and -1 and so passes through 0; an inversion becomes a brief dip
    // instead of a step.
    polarityRamp.snap (parameter (phaseParam, 0.0f) > 0.5f ? -1.0f : 1.0f);
    orvelRamp.setLength (fs, 0.08);
    orvelRamp.snap (parameter (orvelParam, 0.0f) > 0.5f ? 1.0f : 0.0f);
    spaceJumpRamp.setLength (fs, 0.025);
    spaceJumpRamp.snap (0.0f);

    for (auto* ramp : { &delayFromL, &delayFromR, &delayToL, &delayToR })
        ramp->setLength (fs, 0.025);

    // Milliseconds to samples: 5 ms at 48 kHz is 240.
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
    // updateLfoRate only hands over the rate; snapping makes the voice start at it without a
    // glide.
    modulation.snapRate();
}

// Clears the audio history and restarts the modulation, but keeps sizes and ramp lengths. The
// depth, pan, level, power, polarity and orvel ramps are not touched and continue where they are.
void ChorusVoice::reset (juce::Random& randomState) noexcept
{
    mainDelayL.clear();
    mainDelayR.clear();

    resetWeave();

    // Falls back to the present swirl value, and space below to lastSpace, so a missing parameter
    // does not move the sound.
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
    // Has to follow modulation.reset, since the settled waveform it reads may change there.
    stereoSpread.snap (spreadBase[(size_t) modulation.getSettledWaveform()]);
    probe = {};
}

void ChorusVoice::snapDelayFollowers (float samples) noexcept
{
    for (auto* ramp : { &delayFromL, &delayFromR, &delayToL, &delayToR })
        ramp->snap (samples);
}

void ChorusVoice::updateLfoRate (double hostBpm, bool force) noexcept
{
    const auto synced = parameter (timeParam, 0.0f) > 0.5f;
    const auto value = synced ? parameter (rateBpmParam, 0.5f) : parameter (rateParam, 0.5f);
    // Uses the raw detune parameter, not detuneRamp.
    const auto detune = parameter (detuneParam, 0.0f);

    modulation.setRate (VoiceModulation::voiceRate (synced, value, detune, voiceIndex, hostBpm), force);
}

//==============================================================================
void ChorusVoice::process (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;

    if (numSamples < 1)
        return;

    const auto* drag = context.dragFlags;
    // The flags are laid out as space for voices 0 and 1, then swirl for voices 0 and 1.
    const auto spaceDrag = drag != nullptr && (*drag)[(size_t) voiceIndex].load (std::memory_order_relaxed) != 0;
    const auto swirlDrag = drag != nullptr && (*drag)[(size_t) (2 + voiceIndex)].load (std::memory_order_relaxed) != 0;

    // Runs before the buffers are checked, so ramps and rates receive their new targets even when
    // the block cannot be rendered.
    runBlockStage (context, spaceDrag, swirlDrag);

    const auto* wet = context.wetBuffer;
    const auto channelsNeeded = std::clamp (context.numChannels, 1, 2);

    // mainOut has the block size given to prepare; a longer block is left unrendered instead of
    // being written past its end.
    if (wet == nullptr || wet->getNumChannels() < channelsNeeded || wet->getNumSamples() < numSamples
        || mainOut.getNumSamples() < numSamples || context.inputLeft == nullptr || context.randomState == nullptr)
        return;

    // Reloaded on each dragged block, so the hold begins to count down only once dragging stops.
    if (spaceDrag)
        dragHold = context.holdSamples;

    mainOut.clear (0, numSamples);

    runFirstLoop (context, spaceDrag, swirlDrag);
    // Needs the finished mainOut and the swirl value that the first loop stored for each sample.
    swirl.processChoruses (mainOut, numSamples, swirlValues.data());
    // Space and detune have already reached the end of this block here, whereas the slow react
    // ramp still stands at its start, as only the second loop advances it.
    beginWeaveBlock (reactSlowRamp.getCurrentValue(), spaceRamp.getCurrentValue(), detuneRamp.getCurrentValue(), numSamples);
    runSecondLoop (context);
}

void ChorusVoice::runBlockStage (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept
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
    // A move of more than 20 ms between two blocks counts as a jump unless it is dragged: 5 to 30
    // sets the target to 1. With space then unchanged, the next block sets it back to 0.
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

void ChorusVoice::runFirstLoop (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept
{
    const auto numSamples = context.numSamples;
    const auto stereo = context.numChannels >= 2;
    const auto* inputL = context.inputLeft;
    // Without a second channel or its pointer, both delay lines are fed from the left input.
    const auto* inputR = stereo && context.inputRight != nullptr ? context.inputRight : inputL;
    auto& random = *context.randomState;

    const auto fs = sampleRate;
    const auto M = fs / 1000.0f;
    const auto minRead = 0.1f * M;
    // Read times end one sample short of the delay's length and start at 0.1 ms, 4.8 samples at 48
    // kHz.
    const auto maxRead = (float) (longDelaySize - 1);
    const auto clampRead = [minRead, maxRead] (float x) { return clampf (x, minRead, maxRead); };

    if (loadGlidesPrimed)
    {
        widthGlide.start (context.widthTerm, numSamples);
        // orvelRamp is advanced in the second loop, so this is its value at the start of the
        // block; the glide spreads the step from the last block over this one.
        orvelGlide.start (orvelRamp.getCurrentValue(), numSamples);
        vintageGlide.start (context.vintageTerm, numSamples);
    }
    else
    {
        widthGlide.snap (context.widthTerm);
        orvelGlide.snap (orvelRamp.getCurrentValue());
        vintageGlide.snap (context.vintageTerm);
        loadGlidesPrimed = true;
    }

    const auto transportHold = context.transportStartCounter > 0;
    // A quarter and three quarters of a cycle, so the extra sine of one voice is the negative of
    // the other's for the same tap phase.
    const auto extraPhase = voiceIndex == 0 ? 0.25f : 0.75f;

    auto* outL = mainOut.getWritePointer (0);
    auto* outR = mainOut.getWritePointer (1);

    float t[4] {};
    float readL = 0.0f, readR = 0.0f;
    StageCache setStages;
    int waveform = 0;
    auto stagesValue = -1.0f;
    SwirlNetwork::Stages stages;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto inL = inputL[k];
        const auto inR = inputR[k];

        // Detune amount and the per-sample followers.
        const auto c = clampf (detuneRamp.next(), 0.0f, 1.0f);
        // A smoothstep weighted towards the top: c = 0.5 gives 13 * 2 * 0.25 / 24, about 0.27, and
        // c = 1 gives exactly 1.
        const auto m = clampf ((22.0f * c + 2.0f) * (3.0f - 2.0f * c) * c * c / 24.0f, 0.0f, 1.0f);

        const auto rate = modulation.nextRate();
        const auto depth = depthRamp.next();
        const auto spaceMs = spaceRamp.next();
        const auto jump = spaceJumpRamp.next();
        const auto swirlValue = swirl.nextSwirl();
        swirlValues[(size_t) k] = swirlValue;

        if (swirlValue != stagesValue)
        {
            stagesValue = swirlValue;
            stages = SwirlNetwork::stagesOf (swirlValue);
        }

        const auto w = widthGlide.next();
        const auto o0 = orvelGlide.next();
        const auto v = vintageGlide.next();
        // The four weights add up to 1, so with inputs from 0 to 1 the clamp changes nothing
        // beyond rounding.
        const auto h = clampf (0.1f * w + 0.45f * depth + 0.25f * o0 + 0.2f * v, 0.0f, 1.0f);

        // Oscillator.
        waveform = modulation.processSample (rate, 0.85f * m + 0.15f, random, t);
        const auto e = ExactMath::sin (twoPi * wrap (modulation.getTap (0).phase + extraPhase));

        // Random taps can land on almost the same value, which would collapse the stereo width, so
        // each pair is pushed apart. The pairs use opposite fallback directions.
        if (waveform == VoiceModulation::random)
        {
            separate (t[0], t[1], 0.22f, tapDirection);
            separate (t[2], t[3], 0.18f, -tapDirection);
        }

        // Modulation signals.
        const auto b = clampf (clampf (0.28f * m, 0.0f, 0.35f) + 0.25f + 0.14f * stages.c, 0.25f, 0.48f);
        const auto& g = tapMix.gain;
        const auto& lw = tapMix.left;
        const auto& rw = tapMix.right;

        // b is the share of taps 2 and 3. Its clamp keeps it between 0.25 and 0.48, so taps 0 and
        // 1 weigh more.
        const auto mL = (1.0f - b) * (g[0] * t[0] * lw[0] + g[1] * t[1] * lw[1]) * tapMix.leftNormA
                      + b * (g[2] * t[2] * lw[2] + g[3] * t[3] * lw[3]) * tapMix.leftNormB;
        const auto mR = (1.0f - b) * (g[0] * t[0] * rw[0] + g[1] * t[1] * rw[1]) * tapMix.rightNormA
                      + b * (g[2] * t[2] * rw[2] + g[3] * t[3] * rw[3]) * tapMix.rightNormB;

        const auto K = spreadBase[(size_t) waveform] + 0.012f * stages.e + 0.024f * stages.c + 0.02f * m;
        // Half the wanted left-right difference; it is added to the middle on the left and
        // subtracted on the right after 15 ms of smoothing.
        const auto N = K * (t[2] - t[3]) * 0.5f + (mL - mR) * 0.5f;

        // Remembers the side of the last clear difference, which separate falls back on when two
        // taps coincide. Near zero the old direction is kept.
        if (std::abs (N) > 0.00001f)
            tapDirection = N >= 0.0f ? 1.0f : -1.0f;

        stereoSpread.retarget (N);
        const auto n = stereoSpread.next();
        const auto mid = (mL + mR) * 0.5f;
        const auto modL = clampf (mid + n, -1.35f, 1.35f);
        const auto modR = clampf (mid - n, -1.35f, 1.35f);

        const auto& f = tapMix.offsetMs;
        // The mean tap offset in milliseconds under the same weights; only the difference between
        // the sides is used. With b = 0.25 it is about 1.06 on the left and 2.14 on the right.
        const auto oL = (1.0f - b) * (f[0] * lw[0] + f[1] * lw[1]) * tapMix.leftNormA
                      + b * (f[2] * lw[2] + f[3] * lw[3]) * tapMix.leftNormB;
        const auto oR = (1.0f - b) * (f[0] * rw[0] + f[1] * rw[1]) * tapMix.rightNormA
                      + b * (f[2] * rw[2] + f[3] * rw[3]) * tapMix.rightNormB;

        // Delay times for a swirl value.
        const auto depthBase = depth * (1.0f + 0.38f * m) * 0.02f * fs * (1.0f - 0.18f * h);
        const auto xL = 0.2f * t[0] + 0.65f * t[2] + 0.15f * t[3];
        const auto xR = 0.2f * t[1] + 0.65f * t[3] + 0.15f * t[2];
        const auto mM = m * M;

        const auto delayTimes = [&] (int set, float s, float& dL, float& dR)
        {
            // Each set has its own stages because the two sides of a crossfade use different swirl
            // values. The rest of the modulation is common to both.
            const auto& st = setStages.get (set, s);
            const auto D = depthBase * (1.0f + 0.35f * st.b + 0.35f * st.c + 0.55f * st.a);
            const auto off1 = (5.0f * st.b + 6.0f * st.c + 9.0f * st.a) * M;
            const auto off2 = (0.25f * st.b + 0.35f * st.c + 0.3f * st.a) * M;
            const auto l = (oL - oR) * (0.08f + 0.04f * st.e + 0.08f * st.c + 0.16f * m) * M;
            // Raises the centre time above the space setting when the swing needs room. 1.35
            // matches the clamp on modL and modR: with D at 15 ms and the other terms at 0 the
            // base is at least 20.25 + 0.35 = 20.6 ms, so a space of 5 ms gives way.
            const auto base = std::max (spaceMs * M, 1.35f * D + 0.35f * M + off1 + off2 + 11.2f * mM + std::abs (l) * 0.5f);

            dL = clampRead (base + D * modL + off1 * xL - off2 + 2.6f * mM * (t[2] - t[3]) - 1.6f * mM + 7.0f * mM * e + l * 0.5f);
            dR = clampRead (base + D * modR + off1 * xR + off2 + 2.6f * mM * (t[3] - t[2]) + 1.6f * mM - 7.0f * mM * e - l * 0.5f);
        };

        const auto crossfading = swirl.isCrossfading();

        float fromL, fromR, toL = 0.0f, toR = 0.0f;
        // While swirl is dragged, the times follow its smoothed value directly instead of the
        // value a crossfade starts from.
        delayTimes (0, swirlDrag ? swirlValue : swirl.getFrom(), fromL, fromR);

        if (crossfading)
            delayTimes (1, swirl.getTo(), toL, toR);

        // Opposite offsets of the two channels.
        if (stereo)
        {
            const auto S = (t[2] - t[3]) * 0.5f
                         * (offsetBase[(size_t) waveform] + 0.1f * stages.e + 0.22f * stages.c + 0.22f * m + 0.12f * o0)
                         * M * 0.5f;
            stereoOffset.retarget (S);
            const auto o = stereoOffset.next();
            // The offset may push a time out of the range again, so all four are clamped once
            // more.
            fromL = clampRead (fromL + o);
            fromR = clampRead (fromR - o);
            toL = clampRead (toL + o);
            toR = clampRead (toR - o);
        }
        else
        {
            stereoOffset.retarget (0.0f);
        }

        // Read the main delay, cross-fading between two sets of times on a swirl jump.
        delayFromL.retarget (fromL);
        delayFromR.retarget (fromR);
        readL = clampRead (delayFromL.next());
        readR = clampRead (delayFromR.next());

        float L, R;

        if (! crossfading)
        {
            L = mainDelayL.read (readL);
            R = mainDelayR.read (readR);
            // Keeps the idle followers on the present read position, so the next crossfade starts
            // from there and glides to its new time.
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

            // An equal-power fade: at weight 0.5 both factors are about 0.707, and their squares
            // always add up to 1.
            const auto angle = weight * pi * 0.5f;
            const auto sn = ExactMath::sin (angle);
            const auto cs = ExactMath::cos (angle);
            L = mainDelayL.read (readL) * cs + mainDelayL.read (newTimeL) * sn;
            R = mainDelayR.read (readR) * cs + mainDelayR.read (newTimeR) * sn;

            if (swirl.crossfadeDone())
            {
                swirl.finishCrossfade();
                // The old pair takes over the new pair's position, so the next sample, read from
                // the old pair alone, continues without a jump.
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
            // The last held sample already aims at 1, so the release starts as the counter runs
            // out: a hold of 3 ducks two samples.
            duckTarget = dragHold > 1 ? duckGain : 1.0f;
            --dragHold;
        }

        spaceDuck.retarget (duckTarget);
        const auto duck = spaceDuck.next();
        // Only the output is ducked. The feedback below takes L and R as read, so a drag does not
        // thin out the delay's content.
        outL[k] = L * duck;
        outR[k] = R * duck;

        // Feedback and write-back.
        float feedbackL, feedbackR;
        swirl.computeFeedback (L, R, swirlValue, stages, h, jump, transportHold, feedbackL, feedbackR);

        const auto mono = (inL + inR) * 0.5f;
        // Written after the reads, so a sample is first heard on a later pass. The 15 % mono share
        // spreads a left-only input as 0.925 left and 0.075 right.
        mainDelayL.push (0.85f * inL + 0.15f * mono + feedbackL);
        mainDelayR.push (0.85f * inR + 0.15f * mono + feedbackR);
    }

    // The probe holds the state after the block's last sample.
    probe.readLeft = readL;
    probe.readRight = readR;
    std::copy (std::begin (t), std::end (t), probe.taps.begin());
    probe.waveform = waveform;
    probe.feedback = swirl.getLastFeedback();
    probe.feedbackPeak = swirl.getLastFeedbackPeak();
    probe.tapDirection = tapDirection;
}

void ChorusVoice::runSecondLoop (const BlockContext& context) noexcept
{
    const auto numSamples = context.numSamples;
    auto& wet = *context.wetBuffer;
    const auto stereoOut = context.numChannels >= 2 && wet.getNumChannels() >= 2;

    // Checked once per block: a gain whose ramp rests is computed before the loop and spares the
    // per-sample conversion.
    const auto levelMoving = levelRamp.isSmoothing();
    const auto panMoving = panRamp.isSmoothing();
    const auto reactMoving = reactRamp.isSmoothing();

    auto gLevel = levelGain (levelRamp.getCurrentValue());
    auto gReact = reactGain (reactRamp.getCurrentValue());
    // Maps pan -1 to 1 onto 0 to a quarter turn. In the centre cosine and sine are both about
    // 0.707, so the power stays even across the range.
    auto panAngle = (panRamp.getCurrentValue() + 1.0f) * pi * 0.25f;
    auto sn = ExactMath::sin (panAngle);
    auto cs = ExactMath::cos (panAngle);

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
            sn = ExactMath::sin (panAngle);
            cs = ExactMath::cos (panAngle);
        }

        // Advanced even when at rest, because the weave stage takes both react values on each
        // sample.
        const auto react = reactRamp.next();
        const auto reactSlow = reactSlowRamp.next();

        if (reactMoving)
            gReact = reactGain (react);

        // The half averages the two chorus buffers before the 3 dB boost.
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
            // Adds to the buffer instead of overwriting it, so several voices can share it;
            // clearing it is left to the caller.
            wetL[k] += vL * gLevel * cs * q * p;
            wetR[k] += vR * gLevel * sn * q * p;
        }
        else
        {
            // Mono sums both sides and halves them. In the centre, equal sides v give 0.707 v
            // before polarity and power.
            wetL[k] += (vL * gLevel * cs + vR * gLevel * sn) * q * p * 0.5f;
        }
    }
}

//==============================================================================
void ChorusVoice::prepareWeave (double fs)
{
    weave.prepare (fs, voiceIndex);
}

void ChorusVoice::resetWeave() noexcept
{
    weave.reset();
}

void ChorusVoice::setWeaveBlockTargets (float reactSlow, float nominalRateHz, bool stereo) noexcept
{
    // Called from the block stage, where reactSlow is still last block's end value and the ramp
    // has only been given its new target.
    weave.setBlockTargets (reactSlow, nominalRateHz, stereo);
}

void ChorusVoice::beginWeaveBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept
{
    weave.beginBlock (reactSlow, spaceMs, detune, numSamples);
}

void ChorusVoice::processWeaveSample (float xL, float xR, float reactSlow, float react,
                                                            float& wL, float& wR) noexcept
{
    // Must run for each sample in order, after beginWeaveBlock has received the block's length.
    weave.processSample (xL, xR, reactSlow, react, wL, wR);
}
} // namespace voicereference

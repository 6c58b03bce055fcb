// The vintage stage of the global chain. processSettled (settled ramps) and processMoving give
// the floats of the plain per-sample stage kept in tests/engine/globalreference.

#pragma once

#include <algorithm>
#include <cstdint>

#include <juce_dsp/juce_dsp.h>

#include "engine/LinearDelayLine.h"
#include "engine/InlineIirFilter.h"
#include "engine/LinearGlide.h"
#include "engine/LinearRamp.h"
#include "engine/FloatBits.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** Stage of the global chain between width and saturation: two short echoes per channel,
    soft saturation and a +1.5 dB / -1.5 dB shelf pair, faded in by the vintage switch,
    plus a slowly swept tap that thickens the sound when the voices run deep.
*/
class VintageStage
{
public:
    /** Block values from the rest of the engine, taken after the voices have run. */
    struct Load
    {
        float meanVoiceDepth = 0.0f;   // mean of both voices' depth followers, 0..1
        float maxOrvel = 0.0f;         // largest orvel follower of the two voices, 0..1
        float width = 0.0f;            // current global width follower
    };

    /** Sizes the delay lines, designs flat shelves and snaps the ramps (allocates). */
    void prepare (double sampleRate, int shortDelaySize, bool switchedOn, float lfoPhase);

    /** Empties the delay lines and filter states; the ramps and designs stay. */
    void reset (float lfoPhase) noexcept;

    /** Processes one sub-block in place; right may be null for one channel. */
    void process (float* left, float* right, int numSamples, bool switchedOn, const Load& load) noexcept
    {
        if (holdsSteady (left, right, numSamples, switchedOn, load))
            processSteady (left, right, numSamples, load);
        else
            processChanging (left, right, numSamples, switchedOn, load);
    }

    const LinearRamp& getSwitchRamp() const noexcept { return vintageRamp; }
    float getLfoPhase() const noexcept               { return vintageLfoPhase; }
    bool isStateClear() const noexcept               { return vintageDelayL.isEmpty() && vintageDelayR.isEmpty(); }

    /** True while the stage rests: switched off and settled, its shelves flat at a zero state. */
    bool isResting() const noexcept                  { return isResting (true); }

    /** True while a stereo block at the last settled block's switch and load takes that block's
        decisions and terms without working them out again. */
    bool isSteady() const noexcept                   { return steadyStereo; }

    static constexpr float lowShelfOnGain = 1.18850223f;    // 10^0.075, +1.5 dB
    static constexpr float highShelfOnGain = 0.841395142f;  // 10^-0.075, -1.5 dB

private:
    using Filter = InlineIirFilter;
    static constexpr int chunkSize = 64;   // samples a settled block runs at a time

    void redesign (float lowGain, float highGain) noexcept;
    bool isSettled() const noexcept;
    void advanceCountdown (int numSamples) noexcept;
    /** Values of a block that follow from the load and the sample rate. */
    struct BlockTerms
    {
        float base, sD, wv, maxD, msToSamples, phaseStep, l1, l2, r1, r2;

        /** base, sD and wv from the load. */
        void setLoad (const Load& load) noexcept;

        /** A tap time in ms to samples, within the line. */
        float tap (float ms) const noexcept { return std::clamp (ms * msToSamples, 1.0f, maxD); }
    };

    BlockTerms blockTerms (const Load& load) const noexcept;

    /** The echoes' and the sweep's block values at the switch's value v. */
    struct EchoTerms
    {
        float wet = 0.0f, k1 = 0.0f, k2 = 0.0f, mA = 0.0f;
        bool echoesSilent = true, sweepSilent = true, sweepAhead = false;
    };

    EchoTerms echoTerms (const BlockTerms& terms, float v) const noexcept;

    /** One channel's line, its pushes since the last huge or non-finite input, its echo taps,
        its sweep's centre and depth in ms, and how far back its reads in lanes reach. */
    struct EchoChannel
    {
        LinearDelayLine& line;
        int& cleanRun;
        LinearDelayLine::Tap tap1, tap2;
        float tapMs, sweepDepth;
        int reach;
    };

    void advanceLfo (float* lfo, int n, float phaseStep, bool angles) noexcept;
    void echoChunk (const float* x, float* y2, int n, const EchoTerms& e, EchoChannel& channel, const BlockTerms& terms,
                    const float* lfo) noexcept;
    bool echoChunkInLanes (const float* x, float* y2, int n, const EchoTerms& e, EchoChannel& channel,
                           const BlockTerms& terms, const float* sweep) noexcept;
    static int pushForLanes (EchoChannel& channel, const float* x, int n) noexcept;
    bool echoStereoInLanes (float* const* in, float (*y2)[chunkSize], int n, const EchoTerms& e, EchoChannel* channels,
                            const BlockTerms& terms, const float* sweep, bool& resting) noexcept;

    /** The terms, echo terms and echo taps of a settled block, worked out again only when its
        load or the switch's value differs (bit for bit) from the last settled block's. */
    struct SettledTerms
    {
        uint32_t inputBits[4] {};
        bool valid = false;
        BlockTerms terms;
        EchoTerms echoes;
        LinearDelayLine::Tap tapsL[2], tapsR[2];
        int reachL = 0, reachR = 0;
    };

    const SettledTerms& settledTerms (const Load& load, float v) noexcept;

    /** Starts the load's glide from the last block's values to these; true when one moves. */
    bool glideLoad (const Load& load, int numSamples) noexcept;

    /** Off and settled with the shelves flat at a state of +0 (both channels' with stereo): the
        shelves need not run while the samples leave that state alone (vintage off costs only its
        delay lines and sweep). Tested on the state itself. */
    bool isResting (bool stereo) const noexcept;

    /** A block of a stage that rested through the last one at the same load, its echoes and sweep
        silent and its lines clean, whose samples all pass unchanged: only the lines, the LFO and
        the countdown move. Returns false, having done nothing, otherwise. */
    bool restQuietly (const float* left, const float* right, int numSamples, bool switchedOn, const Load& load) noexcept;

    /** Whether the last block leaves the stage as restQuietly needs it. */
    bool leftQuiet (int channels) const noexcept;

    /** Whether a block takes the decisions and terms of the last one as they stand: stereo, at
        the switch and load (bit for bit) of a stereo block that ran settled. */
    bool holdsSteady (const float* left, const float* right, int numSamples, bool switchedOn, const Load& load) const noexcept
    {
        return steadyStereo && right != nullptr && left != nullptr && numSamples >= 1 && switchedOn == steadySwitchedOn
            && bitsOf (load.meanVoiceDepth) == settled.inputBits[0] && bitsOf (load.maxOrvel) == settled.inputBits[1]
            && bitsOf (load.width) == settled.inputBits[2];
    }

    /** A block that holdsSteady: the last block's decisions and terms, in one call. */
    void processSteady (float* left, float* right, int numSamples, const Load& load) noexcept;

    /** Any other block: ramps, glides, designs and terms worked out for it. */
    void processChanging (float* left, float* right, int numSamples, bool switchedOn, const Load& load) noexcept;

    /** Returns true where the stage rested through the block. */
    bool processSettled (float* left, float* right, int numSamples, const SettledTerms& blockValues, bool resting) noexcept;
    void processMoving (float* left, float* right, int numSamples, const Load& load, bool loadGliding, bool resting) noexcept;

    /** The saturation, the shelves and the switch's blend of one chunk of echo sums y2. */
    void saturateAndShelve (float* inL, float* inR, const float* y2L, const float* y2R, int n, float v, float gv) noexcept;

    Filter vintageLowL, vintageLowR, vintageHighL, vintageHighR;
    float vintageLowDesigned = -1.0f, vintageHighDesigned = -1.0f;
    int vintageCountdown = 0;
    LinearRamp vintageLowGain { 1.0f }, vintageHighGain { 1.0f }, vintageRamp;
    LinearDelayLine vintageDelayL, vintageDelayR;
    float vintageLfoPhase = 0.0f;

    float fs = 44100.0f;
    int delaySize = 1;
    float lastSwitch = 0.0f, lastSwitchGain = 1.0f;

    // The load's block values glide from one block's to the next.
    LinearGlide depthGlide, orvelGlide, widthGlide;
    bool loadPrimed = false;

    SettledTerms settled;

    int cleanRunL = 0, cleanRunR = 0;   // pushes since the last huge or non-finite input
    int restedChannels = 0;             // the channels of a last block the stage rested through
    int quietChannels = 0;              // the same, where restQuietly may take the next block
    bool steadyStereo = false;          // the last block ran settled in stereo at steadySwitchedOn
    bool steadySwitchedOn = false;
};

VORTANE_TARGET_END

#pragma once

#include <array>
#include <cstdint>

#include "engine/CrossfadeDelayPair.h"
#include "engine/LinearRamp.h"

/** The weave delay network of one voice: ten short and six long cross-fading delay pairs
    that fade in one after another as weave rises, with wandering delay times, two slow
    pan oscillators and a 150 ms hold after weave drops. */
class WeaveDelayNetwork
{
public:
    static constexpr int numPairsA = 10;
    static constexpr int numPairsB = 6;

    /** What the block stage found. */
    enum class BlockState { disengaged, engaged, engaging };

    WeaveDelayNetwork() = default;

    // Holds pointers to its own lines.
    WeaveDelayNetwork (const WeaveDelayNetwork&) = delete;
    WeaveDelayNetwork& operator= (const WeaveDelayNetwork&) = delete;

    /** voiceIndex 0 for One, 1 for Two. Sizes every line to the longest delay it can read. */
    void prepare (double engineSampleRate, int voiceIndex);

    /** Engine reset: empty lines, pairs at their base delays, disengaged. */
    void reset() noexcept;

    /** Engagement, fade and activation targets, once per block. reactSlow and spaceMs are
        the current ramp values, detune the detune ramp's value held through the block.
        On BlockState::engaging the lines have just been cleared; the caller clears the rest. */
    BlockState beginBlock (float reactSlow, float spaceMs, float detune) noexcept;

    bool isEngaged() const noexcept { return weaveEngaged; }

    /** One engaged sample: fills the two bank sums and returns the fade value of this sample.
        loop and loopGain are the output stage's loop state and current loop gain. */
    float processSample (float xL, float xR, float reactSlow, float react, const std::array<float, 2>& loop,
                         float loopGain, float* sumA, float* sumB) noexcept;

private:
    static constexpr int numPairs = numPairsA + numPairsB;
    static constexpr int numLines = 2 * numPairs;

    // Per-pair arrays of each bank are padded to a multiple of four for the four-wide passes.
    static constexpr int paddedA = (numPairsA + 3) & ~3;
    static constexpr int paddedB = (numPairsB + 3) & ~3;

    /** Everything a sample derives from the slow react value, the space factor and the detune
        value alone; recomputed only when one of them moves. */
    struct Derived
    {
        float reactSlow = -1.0f, space = -1.0f, detune = 0.0f;
        float r72 = 0.0f, increment1 = 0.0f, increment2 = 0.0f, gainScaleA = 0.0f;
        float panDepthA = 0.0f, tanhScale = 0.0f, q = 0.0f, crossA = 0.0f, widthA = 0.0f;
        alignas (16) std::array<float, paddedA> incrementA {}, incrementB {}, depthMs {}, bm {}, spaceOffsetL {}, spaceOffsetR {};
        float panDepthB = 0.0f, modDepthL = 0.0f, modDepthR = 0.0f;
        alignas (16) std::array<float, paddedB> incrementBankA {}, incrementBankB {}, targetL {}, targetR {}, cross {}, width {};
    };

    void updateDerived (float reactSlow) noexcept;
    void resetPairs() noexcept;
    void setPairDelays (int pair, float leftSamples, float rightSamples) noexcept;

    Derived derived;

    float fs = 44100.0f;
    float msToSamples = 44.1f;
    float inverseFs = 1.0f / 44100.0f;
    int voice = 0;

    std::array<CrossfadeDelayPair, numPairsA> weavePairsA;
    std::array<CrossfadeDelayPair, numPairsB> weavePairsB;
    alignas (16) std::array<float, paddedA> positionWeight {};
    std::array<float, numPairsA> spreadPosition {};

    // The wandering phases and fixed settings of the pairs, bank by bank.
    alignas (16) std::array<float, paddedA> phaseAA {}, phaseBA {}, pairPanA {}, rateBA {};
    alignas (16) std::array<int32_t, paddedA> shapeOneA {};
    alignas (16) std::array<float, paddedB> phaseAB {}, phaseBB {}, pairPanB {};

    // The cross-fade state of every pair, bank A first (see CrossfadeDelayPair).
    alignas (16) std::array<float, numPairs> baseL {}, baseR {}, targetL {}, targetR {}, pairTop {};
    alignas (16) std::array<int32_t, numPairs> fadeLeft {}, fadeLength {}, fadeSamples {};
    float fadeThreshold = 1.0f;

    // Every line of the network, the left lines of all pairs first: its ring, mask and longest
    // delay. The network writes and reads the rings itself: all lines take the same pushes, so
    // one write position (modulo the largest ring, whose mask all others divide) and one count
    // of pushes since the last clear (up to the largest ring's size) serve them all.
    std::array<float*, numLines> lineData {};
    alignas (16) std::array<int, numLines> lineMask {};
    alignas (16) std::array<float, numLines> lineTop {};
    int largestMask = 0, smallestMask = 0;
    int linePosition = 0, linePushes = 0;

    void clearLines() noexcept;

    // The activation ramps' targets, and whether every ramp has reached its target.
    void settleActivations() noexcept;
    alignas (16) std::array<float, paddedA> settledGainA {};
    alignas (16) std::array<float, paddedB> settledGainB {};
    bool activationsSettled = false;

    LinearRamp weaveFade, weaveNorm;
    float weavePhase1 = 0.0f, weavePhase2 = 0.0f;
    int32_t weaveHold = 0;
    bool weaveEngaged = false;

    float blockReact = 0.0f;
    float spaceFactor = 0.0f;
    float detuneValue = 0.0f;
};

// The weave delay network of a voice. Its four-pair passes give each pair the floats of the
// plain network kept in tests/engine/weavereference; the class comment says how.

#pragma once

#include <array>
#include <cstdint>

#include "engine/CrossfadeDelayPair.h"
#include "engine/LinearGlide.h"
#include "engine/LinearRamp.h"
#include "engine/WeaveReactStages.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The weave delay network of one voice: ten short and six long cross-fading delay pairs
    that fade in one after another as weave rises, with wandering delay times, two slow
    pan oscillators and a 150 ms hold after weave drops.

    A sample runs as passes over all pairs at once, eight pairs or lines side by side (Float8):
    pans and phases, the sines, the delay targets, the cross-fade state, every read, every
    write, then the sums in pair order. Each pair gets the same floats as CrossfadeDelayPair::read and write called
    pair after pair would give; the tests keep that plain form as their reference. */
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

    /** Engagement, fade and activation targets, once per block of numSamples. reactSlow and
        spaceMs are the current ramp values, detune the detune ramp's value at the block's end;
        while engaged, space and detune glide to them over the block. On BlockState::engaging
        the lines have just been cleared; the caller clears the rest. */
    BlockState beginBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept;

    bool isEngaged() const noexcept { return weaveEngaged; }

    /** One engaged sample: fills the two bank sums and returns the fade value of this sample.
        loop and loopGain are the output stage's loop state and current loop gain. */
    float processSample (float xL, float xR, float reactSlow, float react, const std::array<float, 2>& loop,
                         float loopGain, float* sumA, float* sumB) noexcept;

private:
    static constexpr int numPairs = numPairsA + numPairsB;
    static constexpr int numLines = 2 * numPairs;

    // Per-pair arrays of each bank are padded to a multiple of eight for the eight-wide passes.
    // Arrays of all pairs put bank A first; bank B starts at numPairsA, and a pass over bank A
    // runs before bank B's, whose stores then cover bank A's padding.
    static constexpr int paddedA = (numPairsA + 7) & ~7;
    static constexpr int paddedB = (numPairsB + 7) & ~7;
    static constexpr int paddedPairs = numPairsA + paddedB;

    /** Each pair's two wandering sines (phases in cycles) and the centre its pan moves around. */
    template <size_t padded>
    struct BankOscillators
    {
        alignas (32) std::array<float, padded> phaseA {}, phaseB {}, panCentre {};
    };

    /** Everything a sample derives from the slow react value, the space factor and the detune
        value alone; recomputed only when one of them moves. */
    struct Derived
    {
        float reactSlow = -1.0f, space = -1.0f, detune = 0.0f;
        float panIncrement1 = 0.0f, panIncrement2 = 0.0f;

        struct BankA
        {
            float panDepth = 0.0f, tanhScale = 0.0f, panLaw = 0.0f, crossShare = 0.0f, widthShare = 0.0f, gainScale = 0.0f;
            alignas (32) std::array<float, paddedA> incrementA {}, incrementB {}, depthMs {}, baseMs {};
            alignas (32) std::array<float, paddedA> spaceOffsetL {}, spaceOffsetR {};
        } bankA;

        struct BankB
        {
            float panDepth = 0.0f, modDepthL = 0.0f, modDepthR = 0.0f;
            alignas (32) std::array<float, paddedB> incrementA {}, incrementB {}, targetL {}, targetR {}, cross {}, width {};
        } bankB;
    };

    /** What the passes of one sample hand each other (defined with the passes). */
    struct SampleScratch;

    void preparePairLines (CrossfadeDelayPair& pair, float readMarginMs);
    void prepareBankA();
    void prepareBankB();
    void gatherLines() noexcept;
    void engage (float reactSlow) noexcept;
    void retargetActivations (float reactSlow, bool active) noexcept;
    void updateDerived (float reactSlow) noexcept;
    void updateDerivedA (const WeaveReactStages& stages) noexcept;
    void updateDerivedB (const WeaveReactStages& stages) noexcept;
    void resetPairs() noexcept;
    void setPairDelays (int pair, float leftSamples, float rightSamples) noexcept;
    void clearLines() noexcept;
    void settleActivations() noexcept;

    // The passes of one sample, in the order they run.
    inline void advanceBankA (float pan1, float pan2, SampleScratch&) noexcept;
    inline void advanceBankB (float pan1, float pan2, SampleScratch&) noexcept;
    inline void bankATargets (SampleScratch&) const noexcept;
    inline void bankBTargets (SampleScratch&) const noexcept;
    inline void startCrossfades (SampleScratch&) noexcept;
    inline void advanceCrossfades (SampleScratch&) noexcept;
    inline void readLines (SampleScratch&) const noexcept;
    inline void writeLines (const SampleScratch&, float xL, float xR, const std::array<float, 2>& loop, float loopGain) noexcept;
    struct Activations { const float* a; const float* b; };
    inline Activations nextActivations (float* gainA, float* gainB) noexcept;
    inline void sumBankA (const SampleScratch&, const float* activation, float gainCommon, float* sum) const noexcept;
    inline void sumBankB (const SampleScratch&, const float* activation, float react, float* sum) const noexcept;

    Derived derived;

    float fs = 44100.0f;
    float msToSamples = 44.1f;
    float inverseFs = 1.0f / 44100.0f;
    int voice = 0;

    // The pairs hold their lines, activation ramps and fixed settings; their running state lives
    // in the arrays below.
    std::array<CrossfadeDelayPair, numPairsA> weavePairsA;
    std::array<CrossfadeDelayPair, numPairsB> weavePairsB;

    BankOscillators<paddedA> bankA;
    BankOscillators<paddedB> bankB;

    // Bank A's shape-1 pairs speed their second sine up with the pan: its base rate, and 1 on
    // those pairs (0 on the others).
    alignas (32) std::array<float, paddedA> secondRateHzA {};
    alignas (32) std::array<float, paddedA> panDrivesSecondRate {};

    // Bank A's position weights c_k and spread positions |s_k|.
    alignas (32) std::array<float, paddedA> positionWeight {};
    alignas (32) std::array<float, paddedA> spreadPosition {};

    /** Bank A's fixed per-pair values for updateDerivedA: 1 where the pair has shape 0 (or 1),
        the sines' base rates, the shortest delay and the span to the longest, and the space
        offsets' factors 0.08 k and 0.07 (10 - k). */
    struct BankAConstants
    {
        alignas (32) std::array<float, paddedA> shape0 {}, shape1 {}, rateA {}, rateB {}, minMs {}, spanMs {}, spaceL {}, spaceR {};
    } bankAConstants;

    /** The cross-fade state of every pair (see CrossfadeDelayPair::read), bank A first. */
    struct Crossfades
    {
        alignas (32) std::array<float, numPairs> baseL {}, baseR {}, targetL {}, targetR {}, top {};
        alignas (32) std::array<int32_t, numPairs> fadeLeft {}, fadeLength {}, fadeSamples {};
        float threshold = 1.0f;
    } fades;

    // Every line of the network, the left lines of all pairs first: its ring, mask and longest
    // delay. The network writes and reads the rings itself: all lines take the same pushes, so
    // one write position (modulo the largest ring, whose mask all others divide) and one count
    // of pushes since the last clear (up to the largest ring's size) serve them all.
    std::array<float*, numLines> lineData {};
    alignas (32) std::array<int, numLines> lineMask {};
    alignas (32) std::array<float, numLines> lineTop {};
    int largestMask = 0, smallestMask = 0;
    int linePosition = 0, linePushes = 0;

    // The activation ramps' targets, and whether every ramp has reached its target.
    alignas (32) std::array<float, paddedA> settledGainA {};
    alignas (32) std::array<float, paddedB> settledGainB {};
    bool activationsSettled = false;

    LinearRamp weaveFade, weaveNorm;
    float weavePhase1 = 0.0f, weavePhase2 = 0.0f;
    int32_t weaveHold = 0;
    bool weaveEngaged = false;

    float blockReact = 0.0f;
    float spaceFactor = 0.0f;
    float detuneValue = 0.0f;
    LinearGlide spaceGlide, detuneGlide;
};

VORTANE_TARGET_END

// The weave delay network of a voice. Its four-pair passes give each pair the floats of the
// plain network kept in tests/engine/weavereference; the class comment says how.

#pragma once

#include <array>
#include <cstdint>

#include "engine/CrossfadeDelayPair.h"
#include "engine/LinearGlide.h"
#include "engine/LinearRamp.h"
#include "engine/WeaveReactStages.h"
#include "engine/FloatBits.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The weave delay network of one voice: ten short and six long cross-fading delay pairs
    that fade in one after another as weave rises, with wandering delay times, two slow
    pan oscillators and a 150 ms hold after weave drops.

    Its passes go over all pairs at once, eight pairs or lines side by side (Float8). A plan
    takes a run of samples through every pass that does not hear the signal, each pass over all
    of them before the next: pans and phases, the sines, the delay targets, the cross-fade state,
    the gains of the sums. Then each planned sample runs on its own: every read, every write,
    the sums in pair order. Each pair gets the same floats as CrossfadeDelayPair::read and write
    called pair after pair would give; the tests keep that plain form as their reference. */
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

    /** Whether beginBlock with these inputs would leave everything as it is: disengaged, and the
        inputs of the last beginBlock that left it so, bit for bit. */
    bool staysIdleFor (float reactSlow, float spaceMs, float detune) const noexcept
    {
        return ! weaveEngaged && idleInputsKnown && bitsOf (reactSlow) == idleInputBits[0]
            && bitsOf (spaceMs) == idleInputBits[1] && bitsOf (detune) == idleInputBits[2];
    }

    /** The most samples one plan holds. */
    static constexpr int maxPlanned = 16;

    /** Plans up to numSamples engaged samples from the next one on: every pass that does not hear
        the signal (settings, pans, sines, delay times, cross-fades, activations, gains), each
        pass over all of them before the next. reactSlow and react hold the samples' slow and
        fast react values. A change of the derived settings ends a plan, so it holds at least one
        sample and at most maxPlanned; returns how many. Each must then be run by processPlanned
        before the next plan. */
    int plan (const float* reactSlow, const float* react, int numSamples) noexcept;

    /** The next planned sample: its reads and writes; fills the two bank sums and returns the
        fade value of this sample. loop and loopGain are the output stage's loop state and current
        loop gain. */
    float processPlanned (float xL, float xR, const std::array<float, 2>& loop, float loopGain,
                          float* sumA, float* sumB) noexcept;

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

    /** A planned sample: what the plan's passes hand each other and processPlanned. */
    struct PlannedSample
    {
        alignas (32) float panAmount[paddedA];                      // bank A: |pan| up to the limit
        alignas (32) float pan[paddedPairs];                        // every pair's pan, clamped
        alignas (32) float delays[numLines], fadeDelays[numLines];  // every line's base and target reads
        alignas (32) float baseGain[numPairs], targetGain[numPairs];   // pairs in a cross-fade
        alignas (32) float crossA[paddedA];                         // bank A's cross-mix into the lines
        alignas (32) float widthA[paddedA];                         // bank A's share of the other channel
        alignas (32) float gainLA[paddedA], gainRA[paddedA];        // each bank's gains with the pan law
        alignas (32) float gainLB[paddedB], gainRB[paddedB];
        float norm = 0.0f, fade = 0.0f;
        int fadingMask = 0;
    };

    // A plan's sines and exponentials, every sample's arguments side by side (each sample's
    // stores may spill over into the next sample's, which come later, or into the spare lanes).
    static constexpr int numSines = 32, numExps = 12;

    struct PlanLanes
    {
        alignas (32) float panSines[2 * maxPlanned + 8];
        alignas (32) float sines[numSines * maxPlanned + 8];
        alignas (32) float exps[numExps * maxPlanned + 8];
    };

    /** What the passes of one planned sample hand each other (defined with the passes). */
    struct SampleTargets;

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

    // A plan's passes, in the order they run.
    int planSettings (const float* reactSlow, int numSamples) noexcept;
    inline void advanceBankA (float pan1, float pan2, PlannedSample&, float* sines) noexcept;
    inline void advanceBankB (float pan1, float pan2, PlannedSample&, float* sines) noexcept;
    inline void bankATanhArguments (const float* sines, float* exps) const noexcept;
    void planDelays (const float* react, int count) noexcept;
    inline void bankATargets (const PlannedSample&, const float* exps, SampleTargets&) const noexcept;
    inline void bankBTargets (const float* sines, SampleTargets&) const noexcept;
    inline void startCrossfades (const SampleTargets&, PlannedSample&) noexcept;
    inline void advanceCrossfades (const SampleTargets&, PlannedSample&) noexcept;
    struct Activations { const float* a; const float* b; };
    inline Activations nextActivations (float* movingA, float* movingB) noexcept;
    inline void bankATerms (PlannedSample&, const float* activation, float gainCommon) const noexcept;
    inline void bankBTerms (PlannedSample&, const float* activation, float react) const noexcept;

    // The passes of a planned sample, in the order they run.
    inline void readLines (const PlannedSample&, float* outs) const noexcept;
    inline void writeLines (const PlannedSample&, float xL, float xR, const std::array<float, 2>& loop, float loopGain) noexcept;
    inline void sumBankA (const PlannedSample&, const float* outs, float* sum) const noexcept;
    inline void sumBankB (const PlannedSample&, const float* outs, float* sum) const noexcept;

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

    std::array<PlannedSample, maxPlanned> planned;
    PlanLanes planLanes;
    int plannedCount = 0, plannedNext = 0;

    LinearRamp weaveFade, weaveNorm;
    float weavePhase1 = 0.0f, weavePhase2 = 0.0f;
    int32_t weaveHold = 0;
    bool weaveEngaged = false;

    float blockReact = 0.0f;
    float spaceFactor = 0.0f;
    float detuneValue = 0.0f;
    LinearGlide spaceGlide, detuneGlide;

    // The inputs of the last beginBlock that left the network disengaged (reactSlow, spaceMs,
    // detune, bit for bit): until it engages or resets, the same inputs leave everything as it is.
    uint32_t idleInputBits[3] {};
    bool idleInputsKnown = false;
};

VORTANE_TARGET_END

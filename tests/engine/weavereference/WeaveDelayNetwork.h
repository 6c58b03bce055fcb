#pragma once

#include <array>
#include <cstdint>

#include "tests/engine/weavereference/CrossfadeDelayPair.h"
#include "engine/LinearGlide.h"
#include "engine/LinearRamp.h"

using namespace vortane::engine;

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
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

    /** voiceIndex 0 for One, 1 for Two. Sizes every line to the longest delay it can read. */
    void prepare (double engineSampleRate, int voiceIndex);

    /** Engine reset: empty lines, pairs at their base delays, disengaged. */
    void reset() noexcept;

    /** Engagement, fade and activation targets, once per block. reactSlow and spaceMs are
        the current ramp values, detune the detune ramp's value held through the block.
        On BlockState::engaging the lines have just been cleared; the caller clears the rest. */
    BlockState beginBlock (float reactSlow, float spaceMs, float detune, int numSamples) noexcept;

    bool isEngaged() const noexcept { return weaveEngaged; }

    /** One engaged sample: fills the two bank sums and returns the fade value of this sample.
        loop and loopGain are the output stage's loop state and current loop gain. */
    float processSample (float xL, float xR, float reactSlow, float react, const std::array<float, 2>& loop,
                         float loopGain, float* sumA, float* sumB) noexcept;

private:
    /** Everything a sample derives from the slow react value, the space factor and the detune
        value alone; recomputed only when one of them moves. */
    struct Derived
    {
        float reactSlow = -1.0f, space = -1.0f, detune = 0.0f;
        float r72 = 0.0f, increment1 = 0.0f, increment2 = 0.0f, gainScaleA = 0.0f;
        float panDepthA = 0.0f, tanhScale = 0.0f, q = 0.0f, crossA = 0.0f, widthA = 0.0f;
        std::array<float, numPairsA> incrementA {}, incrementB {}, depthMs {}, bm {};
        float panDepthB = 0.0f, modDepthL = 0.0f, modDepthR = 0.0f;
        std::array<float, numPairsB> incrementBankA {}, incrementBankB {}, targetL {}, targetR {}, cross {}, width {};
    };

    void updateDerived (float reactSlow) noexcept;
    void resetPairs() noexcept;

    Derived derived;

    float fs = 44100.0f;
    float msToSamples = 44.1f;
    int voice = 0;

    std::array<CrossfadeDelayPair, numPairsA> weavePairsA;
    std::array<CrossfadeDelayPair, numPairsB> weavePairsB;
    std::array<float, numPairsA> positionWeight {}, spreadPosition {};

    LinearRamp weaveFade, weaveNorm;
    float weavePhase1 = 0.0f, weavePhase2 = 0.0f;
    int32_t weaveHold = 0;
    bool weaveEngaged = false;

    float blockReact = 0.0f;
    float spaceFactor = 0.0f;
    float detuneValue = 0.0f;
    LinearGlide spaceGlide, detuneGlide;
};
} // namespace weavereference

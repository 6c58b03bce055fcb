#pragma once

#include <juce_dsp/juce_dsp.h>

#include "tests/engine/globalreference/LinearDelayLine.h"
#include "tests/engine/globalreference/InlineIirFilter.h"
#include "engine/LinearGlide.h"
#include "engine/LinearRamp.h"

using namespace vortane::engine;

/** The global chain as it was before its speed work, kept to check the optimised code against. */
namespace globalreference
{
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
    void process (float* left, float* right, int numSamples, bool switchedOn, const Load& load) noexcept;

    const LinearRamp& getSwitchRamp() const noexcept { return vintageRamp; }
    float getLfoPhase() const noexcept               { return vintageLfoPhase; }
    bool isStateClear() const noexcept               { return vintageDelayL.isEmpty() && vintageDelayR.isEmpty(); }

    static constexpr float lowShelfOnGain = 1.18850223f;    // 10^0.075, +1.5 dB
    static constexpr float highShelfOnGain = 0.841395142f;  // 10^-0.075, -1.5 dB

private:
    void redesign (float lowGain, float highGain) noexcept;

    using Filter = InlineIirFilter;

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
};
} // namespace globalreference

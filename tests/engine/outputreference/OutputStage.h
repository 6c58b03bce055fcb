#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/LinearRamp.h"

using namespace vortane::engine;

/** The output stage as it was before it was optimised, on the framework's filter; the engine's
    version must match it bit for bit. */
namespace outputreference
{
/** Output level and the fixed output filters (25 Hz high-pass, 19.5 kHz low-pass where the
    rate allows it), run after the global chain and before the safe limiter.
*/
class OutputStage
{
public:
    /** Designs the filters and snaps the level ramp (allocates). */
    void prepare (double sampleRate, float levelDb);

    /** Clears the four filter states; coefficients and the level ramp stay. */
    void reset() noexcept;

    /** Retargets the level ramp at the start of a host block. */
    void beginBlock (float levelDb) noexcept;

    /** Applies level and filters to channels [0, numChannels) of one sub-block (numChannels 1 or 2). */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Settles a ramp that did not move during the block. */
    void endBlock (int numSamples) noexcept;

    /** Linear gain for a level in dB; exact silence at -100 dB and below. */
    static float gainForDb (float db) noexcept;

    bool isLowPassActive() const noexcept          { return outputLowPassActive; }
    const LinearRamp& getLevelRamp() const noexcept { return outputLevelRamp; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    Filter outputHighPass[2], outputLowPass[2];
    bool outputLowPassActive = false;
    LinearRamp outputLevelRamp;

    bool smoothing = false;
    float blockGain = 1.0f;
};
} // namespace outputreference

#pragma once

#include <array>

#include <cstdint>

#include <juce_dsp/juce_dsp.h>

#include "engine/FeedbackChorus.h"
#include "engine/CoefficientGlide.h"
#include "engine/InlineIirFilter.h"
#include "engine/LinearRamp.h"
#include "tests/engine/weavereference/WeaveDelayLine.h"

using namespace vortane::engine;

/** The straightforward weave implementation the optimised engine code is checked against. */
namespace weavereference
{
/** The weave ensemble of one voice: two one-sample choruses (left, right) with a tone shelf,
    a short extra delay on the right, a width control and a soft clipper. */
class WeaveEnsemble
{
public:
    WeaveEnsemble() = default;

    void prepare (double engineSampleRate);
    void reset() noexcept;

    /** Pushes the chorus settings, detuned for the right chorus, where they moved. */
    void setParameters (float rateHz, float depth, float centreDelayMs, float feedback, int glideSamples) noexcept;

    /** Block targets from the slow react value (its current value), the voice's nominal LFO rate
        and whether the engine runs in stereo. */
    void setBlockTargets (float reactSlow, float nominalRateHz, bool stereo) noexcept;

    /** Per sample: the targets follow the slow react value while it moves, so the settings
        glide through the block instead of turning a corner at each block start. */
    void followReact (float reactSlow) noexcept;

    /** One sample in, one ensemble pair out. */
    void processSample (float xL, float xR, float& eL, float& eR) noexcept;

private:
    void retargetSettings (float react) noexcept;

    void designTone (float gainDb, int glideSamples) noexcept;
    void setToneCoefficients() noexcept;

    double sampleRate = 44100.0;
    bool prepared = false;
    bool stereoEnabled = false;
    float blockRateHz = 0.01f;      // the voice's nominal rate, clamped
    float targetsReact = -1.0f;     // the react value the targets were set for

    float leftIn = 0.0f, rightIn = 0.0f;
    FeedbackChorus ensembleA, ensembleB;
    InlineIirFilter toneL, toneR;

    // Fixed whole-sample delay of the right channel, where interpolation is exact.
    WeaveDelayLine rightDelay;
    int rightDelaySamples = 1;

    LinearRamp ensRate, ensDepth, ensCentreMs, ensFeedback, ensStereo, ensTone, ensDrive, ensBlend;

    CoefficientGlide toneGlide;
    float cachedToneDb = 999.0f;
    float cachedRateA = -1.0f, cachedRateB = -1.0f, cachedDepthA = -1.0f, cachedDepthB = -1.0f,
          cachedDelayA = -1.0f, cachedDelayB = -1.0f;
    float cachedFeedbackA = 999.0f, cachedFeedbackB = 999.0f;
    int32_t updateCountdown = 0;
    bool mixInitialised = false;

    JUCE_DECLARE_NON_COPYABLE (WeaveEnsemble)
};
} // namespace weavereference

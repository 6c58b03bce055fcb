// The weave ensemble of a voice. Both channels run side by side in one register with the plain
// ensemble's floats (tests/engine/weavereference).

#pragma once

#include <cstdint>

#include <juce_dsp/juce_dsp.h>

#include <array>

#include "engine/FeedbackChorus.h"
#include "engine/Float4.h"
#include "engine/CoefficientGlide.h"
#include "engine/LinearRamp.h"
#include "engine/WeaveDelayLine.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The weave ensemble of one voice: two one-sample choruses (left, right) with a tone shelf,
    a short extra delay on the right, a width control and a soft clipper. */
class WeaveEnsemble
{
public:
    WeaveEnsemble() = default;

    void prepare (double engineSampleRate);
    void reset() noexcept;

    /** Pushes the chorus settings, detuned for the right chorus, where they moved; a centre delay
        glides there over glideSamples samples (at once for 0). */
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

    /** The values of the eight setting ramps for one sample. */
    struct Settings
    {
        float rate, depth, centreMs, feedback, stereo, tone, drive, blend;
    };

    // The steps of one sample, in the order they run.
    inline void updateChoruses (const Settings&) noexcept;
    inline void chorusAndTone (float xL, float xR, float stereo, float& l, float& r) noexcept;
    inline float blendRightDelay (float r, float blend) noexcept;

    /** The shelves' coefficients for a gain, reached over glideSamples samples (at once for 0). */
    void designTone (float gainDb, int glideSamples) noexcept;

    double sampleRate = 44100.0;
    bool prepared = false;
    bool stereoEnabled = false;
    float blockRateHz = 0.01f;      // the voice's nominal rate, clamped
    float targetsReact = -1.0f;     // the react value the targets were set for
    bool targetsCurrent = false;    // the ramps hold the targets of the values above

    FeedbackChorus ensembleA, ensembleB;

    // The tone shelf of both channels: one second-order section (transposed direct form II) each,
    // with coefficients b0, b1, b2, a1, a2 that glide from one design to the next.
    CoefficientGlide tone;
    alignas (16) float toneS1[4] {}, toneS2[4] {}; // left in lane 0, right in lane 1

    // Fixed whole-sample delay of the right channel, where interpolation is exact.
    WeaveDelayLine rightDelay;
    int rightDelaySamples = 1;
    WeaveDelayLine::Tap rightDelayTap;

    LinearRamp ensRate, ensDepth, ensCentreMs, ensFeedback, ensStereo, ensTone, ensDrive, ensBlend;

    // Samples until every ramp above has settled on its target.
    int32_t rampSteps = 0;

    float cachedToneDb = 999.0f;
    float cachedRateA = -1.0f, cachedRateB = -1.0f, cachedDepthA = -1.0f, cachedDepthB = -1.0f,
          cachedDelayA = -1.0f, cachedDelayB = -1.0f;
    float cachedFeedbackA = 999.0f, cachedFeedbackB = 999.0f;
    int32_t updateCountdown = 0;
    bool mixInitialised = false;

    JUCE_DECLARE_NON_COPYABLE (WeaveEnsemble)
};

VORTANE_TARGET_END

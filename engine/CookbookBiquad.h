// Filter design for the tone stages: audio-EQ-cookbook coefficients written in place, so a
// redesign never allocates. Design code only, no fast path.

#pragma once

#include <juce_dsp/juce_dsp.h>
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** Audio-EQ-cookbook second-order designs written in place into an existing coefficient
    object, so that redesigning on the audio thread never allocates.
*/
namespace CookbookBiquad
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    /** A new second-order object that passes the signal unchanged (prepare only: allocates). */
    Coefficients::Ptr makeUnity();

    /** Largest cutoff a design may use at this rate: min (limit, 0.45 x rate). */
    float limitCutoff (float frequency, float limit, float sampleRate) noexcept;

    /** Writes b0, b1, b2, a1, a2 divided by a0; does nothing when the object is not second order
        (or a0 is 0). Also into five bare coefficients. */
    void assign (Coefficients& target, float b0, float b1, float b2, float a0, float a1, float a2) noexcept;
    void assign (float* coefficients, float b0, float b1, float b2, float a0, float a1, float a2) noexcept;

    /** Shelves and peaking filter; A is the cookbook's amplitude (sqrt of the linear gain). The
        shelves also into five bare coefficients. */
    void lowShelf (Coefficients& target, float w, float q, float A) noexcept;
    void highShelf (Coefficients& target, float w, float q, float A) noexcept;
    void lowShelf (float* coefficients, float w, float q, float A) noexcept;
    void highShelf (float* coefficients, float w, float q, float A) noexcept;
    void peaking (Coefficients& target, float w, float q, float A) noexcept;

    /** The cookbook amplitude for a gain in dB: sqrt (max (1e-15, 10^(dB / 20))). */
    float amplitudeForDb (float gainDb) noexcept;

    /** The cookbook amplitude for a linear gain: sqrt (max (1e-15, gain)). */
    float amplitudeForGain (float gain) noexcept;

    /** The framework's second-order high-pass and low-pass (IIR::Coefficients::makeHighPass and
        makeLowPass, the bilinear transform with tan (pi f / fs)), with the engine's own tangent:
        b0, b1, b2, a1, a2 (a0 is 1). */
    void bilinearHighPass (float* coefficients, double sampleRate, float frequency, float q) noexcept;
    void bilinearLowPass (float* coefficients, double sampleRate, float frequency, float q) noexcept;

    /** The angular frequency 2 pi f / fs of a cutoff clamped below 0.45 fs. */
    float omega (float frequency, float sampleRate) noexcept;
}

VORTANE_TARGET_END

// The framework's IIR filter, inlined for the tone stages. The second-order path and
// SecondOrder compute what the general path computes; a Stereo section runs a left and a right
// filter in lanes 0 and 1, each lane with the float steps of its channel's filter.

#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include <juce_dsp/juce_dsp.h>

#include "engine/BiquadStep.h"
#include "engine/EngineTarget.h"
#include "engine/StereoLanes.h"

VORTANE_TARGET_BEGIN

/** The framework's IIR filter (transposed direct form II, shared coefficient object), computed
    the same way sample for sample, but defined inline so the per-sample loops of the tone
    stages can inline it, with a straight path for the second order every stage uses.
    Like the framework's filter it resets its state when the coefficients change order.
*/
class InlineIirFilter
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    static constexpr size_t maxOrder = 8;

    InlineIirFilter() : coefficients (new Coefficients (1.0f, 0.0f, 1.0f, 0.0f))
    {
        reset();
    }

    /** Sets the state to a value, taking up the order of the present coefficients. */
    void reset (float value = 0.0f) noexcept
    {
        order = orderOfCoefficients();

        for (size_t i = 0; i < order; ++i)
            state[i] = value;
    }

    float processSample (float sample) noexcept
    {
        syncOrder();
        return processSampleUnchecked (sample);
    }

    /** Resets the state when the coefficients changed order since the last sample; call before
        a run of processSampleUnchecked, during which the coefficients keep their order. */
    void syncOrder() noexcept
    {
        if (order != orderOfCoefficients())
            reset();
    }

    /** processSample without the order check (see syncOrder). */
    float processSampleUnchecked (float sample) noexcept
    {
        const auto* c = coefficients->coefficients.begin();

        if (order == 2)
            return biquadStep (sample, state[0], state[1], c[0], c[1], c[2], c[3], c[4]);

        return processAnyOrder (c, sample);
    }

    /** A second-order section with its coefficients and state copied into locals, for a run
        of samples over which the coefficients stay put; computes as processSample does. For one
        filter (float) or two side by side (Float4, see loadStereo). */
    template <typename V>
    struct Section
    {
        V c0, c1, c2, c3, c4, s0, s1;

        V process (V sample) noexcept
        {
            return biquadStep (sample, s0, s1, c0, c1, c2, c3, c4);
        }
    };

    using SecondOrder = Section<float>;
    using Stereo = Section<Float4>;

    /** True for a flat second-order design (b0 = 1, b1 = a1, b2 = a2) with a state of exactly +0:
        the filter then gives back every finite input but -0 (which comes out as +0) and its state
        stays +0; only a -0 input can leave a negative zero in it. */
    bool restsAtZero() const noexcept
    {
        if (! isSecondOrder())
            return false;

        const auto* c = coefficients->coefficients.begin();
        const auto positiveZero = [] (float x) { return x == 0.0f && ! std::signbit (x); };
        return c[0] == 1.0f && c[1] == c[3] && c[2] == c[4] && positiveZero (state[0]) && positiveZero (state[1]);
    }

    /** The last two inputs and outputs of a second-order section in direct form I. */
    struct DirectForm
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    /** A direct-form-I history that continues the present state of a second-order filter (with
        a2 other than 0): zero inputs and the two outputs that give the same next samples. */
    DirectForm toDirectForm() const noexcept
    {
        const auto* c = coefficients->coefficients.begin();
        const auto y1 = -state[1] / c[4];
        return { 0.0f, 0.0f, y1, -(state[0] + c[3] * y1) / c[4] };
    }

    /** The state that continues a direct-form-I history with the present coefficients. */
    void fromDirectForm (const DirectForm& h) noexcept
    {
        const auto* c = coefficients->coefficients.begin();
        state[1] = c[2] * h.x1 - c[4] * h.y1;
        state[0] = c[1] * h.x1 - c[3] * h.y1 + (c[2] * h.x2 - c[4] * h.y2);
    }

    /** One sample in direct form I with the present coefficients. Coefficients that move every
        sample disturb it far less than the transposed form II of processSample. */
    float processDirectForm (float x, DirectForm& h) const noexcept
    {
        const auto* c = coefficients->coefficients.begin();
        const auto y = c[0] * x + c[1] * h.x1 + c[2] * h.x2 - c[3] * h.y1 - c[4] * h.y2;
        h = { x, h.x1, y, h.y1 };
        return y;
    }

    /** True when the coefficients and the state both have the second order. */
    bool isSecondOrder() const noexcept { return order == 2 && orderOfCoefficients() == 2; }

    /** Copies out the coefficients and state of a second-order filter (see isSecondOrder). */
    SecondOrder loadSecondOrder() const noexcept
    {
        const auto* c = coefficients->coefficients.begin();
        return { c[0], c[1], c[2], c[3], c[4], state[0], state[1] };
    }

    /** Takes back the state after a run of SecondOrder::process. */
    void storeSecondOrder (const SecondOrder& section) noexcept
    {
        state[0] = section.s0;
        state[1] = section.s1;
    }

    /** Two second-order filters side by side: left in lane 0, right in lane 1. */
    static Stereo loadStereo (const InlineIirFilter& left, const InlineIirFilter& right) noexcept
    {
        const auto l = left.loadSecondOrder(), r = right.loadSecondOrder();
        return { stereoLanes (l.c0, r.c0), stereoLanes (l.c1, r.c1), stereoLanes (l.c2, r.c2), stereoLanes (l.c3, r.c3),
                 stereoLanes (l.c4, r.c4), stereoLanes (l.s0, r.s0), stereoLanes (l.s1, r.s1) };
    }

    /** Takes back both states after a run of Stereo::process. */
    static void storeStereo (const Stereo& section, InlineIirFilter& left, InlineIirFilter& right) noexcept
    {
        left.state[0] = leftLane (section.s0);
        left.state[1] = leftLane (section.s1);
        right.state[0] = rightLane (section.s0);
        right.state[1] = rightLane (section.s1);
    }

    Coefficients::Ptr coefficients;

private:
    float processAnyOrder (const float* c, float sample) noexcept
    {
        const auto output = (c[0] * sample) + state[0];

        for (size_t j = 0; j + 1 < order; ++j)
            state[j] = (c[j + 1] * sample) - (c[order + j + 1] * output) + state[j + 1];

        if (order > 0)
            state[order - 1] = (c[order] * sample) - (c[order * 2] * output);

        return output;
    }

    size_t orderOfCoefficients() const noexcept
    {
        const auto size = (size_t) coefficients->coefficients.size();
        return std::min (maxOrder, size > 0 ? (size - 1) / 2 : 0);
    }

    std::array<float, maxOrder + 1> state {};
    size_t order = 0;
};

VORTANE_TARGET_END

#pragma once

#include <array>
#include <cstddef>

#include <juce_dsp/juce_dsp.h>

/** The global chain as it was before its speed work, kept to check the optimised code against. */
namespace globalreference
{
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
        if (order != orderOfCoefficients())
            reset();

        const auto* c = coefficients->coefficients.begin();

        if (order == 2)
        {
            const auto output = (c[0] * sample) + state[0];
            state[0] = (c[1] * sample) - (c[3] * output) + state[1];
            state[1] = (c[2] * sample) - (c[4] * output);
            return output;
        }

        const auto output = (c[0] * sample) + state[0];

        for (size_t j = 0; j + 1 < order; ++j)
            state[j] = (c[j + 1] * sample) - (c[order + j + 1] * output) + state[j + 1];

        if (order > 0)
            state[order - 1] = (c[order] * sample) - (c[order * 2] * output);

        return output;
    }

    /** The first two state values, and setting them (a second-order filter's whole state). */
    std::array<float, 2> getState() const noexcept { return { state[0], state[1] }; }
    void setState (float s0, float s1) noexcept    { state[0] = s0; state[1] = s1; }

    Coefficients::Ptr coefficients;

private:
    size_t orderOfCoefficients() const noexcept
    {
        const auto size = (size_t) coefficients->coefficients.size();
        return std::min (maxOrder, size > 0 ? (size - 1) / 2 : 0);
    }

    std::array<float, maxOrder + 1> state {};
    size_t order = 0;
};
} // namespace globalreference

// The five coefficients of a second-order section gliding from one design to the next, for
// filters the engine redesigns every few samples while a control moves.

#pragma once

#include <array>

#include "engine/LinearGlide.h"

namespace vortane::engine
{

/** The coefficients b0, b1, b2, a1, a2 of a second-order section on their way from one design
    to the next: a redesign every few samples then changes the filter a little every sample
    instead of in one step. A glide of no samples takes the new design at once. */
class CoefficientGlide
{
public:
    static constexpr int numCoefficients = 5;

    /** Heads for a new design from where the coefficients are, over samples samples. */
    void start (const float* designed, int samples) noexcept
    {
        for (int i = 0; i < numCoefficients; ++i)
            values[(size_t) i].start (designed[i], samples);

        left = samples > 0 ? samples : 0;
    }

    bool isMoving() const noexcept { return left > 0; }

    /** One sample further (while moving). */
    void next() noexcept
    {
        if (left <= 0)
            return;

        --left;

        for (auto& v : values)
            v.next();
    }

    /** Writes the present coefficients into a filter's coefficient array. */
    void write (float* coefficients) const noexcept
    {
        for (int i = 0; i < numCoefficients; ++i)
            coefficients[i] = values[(size_t) i].getValue();
    }

    float operator[] (int i) const noexcept { return values[(size_t) i].getValue(); }

private:
    std::array<LinearGlide, numCoefficients> values { LinearGlide (1.0f), LinearGlide(), LinearGlide(),
                                                      LinearGlide(), LinearGlide() };
    int left = 0;
};

} // namespace vortane::engine

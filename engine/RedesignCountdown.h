// The filter-redesign countdown of the tone stages: skipping n samples at once gives the result
// of n single steps.

#pragma once

namespace vortane::engine
{

/** Advances a filter-redesign countdown by n samples at once, with the same result as n steps
    of `if (countdown-- <= 1) countdown = interval`. */
inline void advanceRedesignCountdown (int& countdown, int interval, int n) noexcept
{
    if (n < 1)
        return;

    if (countdown < 1 || countdown > interval)
    {
        const auto before = countdown--;
        if (before <= 1)
            countdown = interval;
        --n;
    }

    // In range the countdown runs interval .. 1 and wraps.
    countdown = (countdown - 1 - n % interval + interval) % interval + 1;
}

} // namespace vortane::engine

// The follower of every parameter in the engine. follow () is retarget () then next () in one
// inlined step, with the same result. LinearRamp4 holds four of them, one per lane.

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/Float4.h"

namespace vortane::engine
{

/** A linear smoothed value with fixed-length ramps.

    Every parameter follower of the engine uses it. The behaviour is exact and does not
    depend on the framework version: the length in samples is floor (seconds x rate),
    a retarget within float tolerance of the present target is ignored, and a retarget
    during a running ramp starts a new ramp of the full length from the current value.
*/
class LinearRamp
{
public:
    LinearRamp() = default;
    explicit LinearRamp (float initialValue) noexcept : current (initialValue), target (initialValue) {}

    /** Sets the ramp length to floor (seconds x sampleRate) samples and stops any ramp. */
    void setLength (double sampleRate, double seconds) noexcept
    {
        const auto samples = std::floor (seconds * sampleRate);
        length = samples >= (double) INT32_MAX ? INT32_MAX : (samples > 0.0 ? (int32_t) samples : 0);
        current = target;
        countdown = 0;
    }

    /** Jumps to a value at once. */
    void snap (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    /** Starts a ramp of the full length towards a new target, unless it equals the present one. */
    void retarget (float value) noexcept
    {
        // An equal value is always the same target; the tolerance test only runs otherwise.
        if (value == target || isSameTarget (value))
            return;

        if (length < 1)
        {
            snap (value);
            return;
        }

        target = value;
        countdown = length;
        step = (target - current) / (float) length;
    }

    /** retarget (value) then next (), in one inlined step, for followers retargeted every sample.
        longRamp: the caller knows the length is at least 2. */
    template <bool longRamp = false>
#if defined (__GNUC__)
    __attribute__ ((always_inline))
#endif
    inline float follow (float value) noexcept
    {
        if (value == target || isSameTarget (value))
            return next();

        if (! longRamp && length < 1)
        {
            snap (value);
            return value;
        }

        target = value;
        step = (value - current) / (float) length;
        countdown = length - 1;
        current = (! longRamp && countdown == 0) ? value : current + step;
        return current;
    }

    /** Advances one sample and returns the new value. */
    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown == 0 ? target : current + step;
        return current;
    }

    /** Advances n samples at once. */
    void skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            current = target;
            countdown = 0;
            return;
        }

        current += step * (float) numSamples;
        countdown -= numSamples;
    }

    bool isSmoothing() const noexcept            { return countdown > 0; }
    float getCurrentValue() const noexcept       { return current; }
    float getTargetValue() const noexcept        { return target; }
    int32_t getLengthInSamples() const noexcept  { return length; }
    int32_t getStepsLeft() const noexcept        { return countdown; }

private:
    friend class LinearRamp4;

    // The tolerance test for a value that is not equal to the target. A non-finite value or
    // target is never within tolerance then: an infinite one makes the scale infinite, a NaN
    // makes the difference NaN.
    bool isSameTarget (float value) const noexcept
    {
        const auto diff = std::abs (value - target);
        const auto scale = std::max (std::abs (value), std::abs (target));
        return scale <= 3.40282347e+38f
            && (diff <= 1.17549435e-38f || diff <= 1.1920929e-7f * scale);
    }

    // LinearRamp4 moves current, target, step and countdown as one row of four.
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int32_t countdown = 0, length = 0;
};

//==============================================================================
/** Four LinearRamps side by side, ramp i in lane i, for followers retargeted every sample:
    follow gives every lane what LinearRamp::follow gives its ramp, bit for bit. */
class LinearRamp4
{
public:
    /** Takes the state of four ramps. */
    explicit LinearRamp4 (const std::array<const LinearRamp*, 4>& ramps) noexcept
    {
        // Each ramp's current, target, step and countdown in one row, turned into one per field.
        Float4 rows[4] { 0.0f, 0.0f, 0.0f, 0.0f };
        alignas (16) int32_t lengths[4];

        for (size_t i = 0; i < 4; ++i)
        {
            rows[i] = Float4::load (&ramps[i]->current);
            lengths[i] = ramps[i]->length;
        }

        transpose (rows[0], rows[1], rows[2], rows[3]);
        current = rows[0];
        target = rows[1];
        step = rows[2];
        countdown = _mm_castps_si128 (rows[3].v);

        const auto l = _mm_load_si128 (reinterpret_cast<const __m128i*> (lengths));
        length = Float4 (_mm_cvtepi32_ps (l));
        startCountdown = _mm_sub_epi32 (l, _mm_set1_epi32 (1));             // a ramp shorter than one sample jumps
        startCountdown = _mm_andnot_si128 (_mm_srai_epi32 (startCountdown, 31), startCountdown);
        allLong = _mm_movemask_epi8 (_mm_cmpgt_epi32 (l, _mm_set1_epi32 (1))) == 0xffff;
        jumps = length < Float4 (1.0f);
    }

    /** Four ramps of one length from their state held in aligned arrays, lane i from index i. */
    LinearRamp4 (const float* currents, const float* targets, const float* steps, const int32_t* countdowns,
                 int32_t rampLength) noexcept
        : current (Float4::loadAligned (currents)), target (Float4::loadAligned (targets)),
          step (Float4::loadAligned (steps)), length ((float) rampLength),
          countdown (_mm_load_si128 (reinterpret_cast<const __m128i*> (countdowns))),
          startCountdown (_mm_set1_epi32 (std::max (0, rampLength - 1))),
          jumps (length < Float4 (1.0f)), allLong (rampLength >= 2)
    {
    }

    /** Takes the state a copy of these four ramps has moved on to (the lengths stay). */
    void takeStateOf (const LinearRamp4& moved) noexcept
    {
        current = moved.current;
        target = moved.target;
        step = moved.step;
        countdown = moved.countdown;
    }

    /** Hands the state back to aligned arrays. */
    void keepIn (float* currents, float* targets, float* steps, int32_t* countdowns) const noexcept
    {
        current.storeAligned (currents);
        target.storeAligned (targets);
        step.storeAligned (steps);
        _mm_store_si128 (reinterpret_cast<__m128i*> (countdowns), countdown);
    }

    /** Hands the state back to the four ramps. */
    void keepIn (const std::array<LinearRamp*, 4>& ramps) const noexcept
    {
        Float4 rows[4] { current, target, step, Float4 (_mm_castsi128_ps (countdown)) };
        transpose (rows[0], rows[1], rows[2], rows[3]);

        for (size_t i = 0; i < 4; ++i)
            rows[i].store (&ramps[i]->current);
    }

    /** LinearRamp::follow in every lane. */
#if defined (__GNUC__)
    __attribute__ ((always_inline))
#endif
    inline Float4 follow (Float4 value) noexcept
    {
        const auto same = isSameTarget (value);

        // Every lane takes a new target and ramps over two samples or more: the usual case.
        if (allLong && ! same.any())
        {
            target = value;
            step = (value - current) / length;
            countdown = startCountdown;
            current = current + step;
            return current;
        }

        // The lanes that keep their target step on without arriving; the others start new ramps.
        const auto stepping = _mm_castsi128_ps (_mm_cmpgt_epi32 (countdown, _mm_set1_epi32 (1)));

        if (allLong && _mm_movemask_ps (_mm_and_ps (same.v, stepping)) == same.bits())
        {
            target = select (same, target, value);
            step = select (same, step, (value - current) / length);
            countdown = selectLanes (_mm_castps_si128 (same.v), _mm_sub_epi32 (countdown, _mm_set1_epi32 (1)), startCountdown);
            current = current + step;
            return current;
        }

        return followLanes<false> (value, Mask4 { _mm_setzero_ps() });
    }

    /** Puts lanes 0 and 1 (lowHalf) or lanes 2 and 3 back in the state of an earlier copy, for
        follows that only the other two lanes needed: one shuffle per field. */
    template <bool lowHalf>
    void restoreHalf (const LinearRamp4& earlier) noexcept
    {
        const auto pick = [] (__m128 now, __m128 then)
        {
            return lowHalf ? _mm_shuffle_ps (then, now, _MM_SHUFFLE (3, 2, 1, 0)) : _mm_shuffle_ps (now, then, _MM_SHUFFLE (3, 2, 1, 0));
        };

        current = Float4 (pick (current.v, earlier.current.v));
        target = Float4 (pick (target.v, earlier.target.v));
        step = Float4 (pick (step.v, earlier.step.v));
        countdown = _mm_castps_si128 (pick (_mm_castsi128_ps (countdown), _mm_castsi128_ps (earlier.countdown)));
    }

    /** LinearRamp::follow in the active lanes; the others keep their state. */
    Float4 follow (Float4 value, Mask4 active) noexcept
    {
        // Every active lane takes a new target and ramps over two samples or more: the usual case.
        if (allLong && ! (isSameTarget (value) & active).any())
        {
            const auto newStep = (value - current) / length;
            target = select (active, value, target);
            step = select (active, newStep, step);
            countdown = selectLanes (_mm_castps_si128 (active.v), startCountdown, countdown);
            current = select (active, current + newStep, current);
            return current;
        }

        return followLanes<true> (value, active);
    }

private:
    static_assert (offsetof (LinearRamp, target) == offsetof (LinearRamp, current) + 4
                    && offsetof (LinearRamp, step) == offsetof (LinearRamp, current) + 8
                    && offsetof (LinearRamp, countdown) == offsetof (LinearRamp, current) + 12,
                   "the ramps' current, target, step and countdown move as one row of four");

    /** follow in every lane, or (masked) in the active lanes alone. */
    template <bool masked>
    Float4 followLanes (Float4 value, Mask4 active) noexcept;

    /** LinearRamp's test for a value that retargets nothing: equal, or within float tolerance. */
    Mask4 isSameTarget (Float4 value) const noexcept
    {
        const auto diff = absOf (value - target);
        const auto scale = maxOf (absOf (value), absOf (target));
        return (value == target)
             | ((scale <= Float4 (3.40282347e+38f)) & ((diff <= Float4 (1.17549435e-38f)) | (diff <= 1.1920929e-7f * scale)));
    }

    Float4 current { 0.0f }, target { 0.0f }, step { 0.0f }, length { 0.0f };
    __m128i countdown, startCountdown;
    Mask4 jumps;
    bool allLong = true;
};

template <bool masked>
inline Float4 LinearRamp4::followLanes (Float4 value, Mask4 active) noexcept
{
    const auto same = isSameTarget (value);
    const auto zero = _mm_setzero_si128();

    // Lanes whose target stays advance as next () does.
    const auto running = _mm_cmpgt_epi32 (countdown, zero);
    const auto left = _mm_add_epi32 (countdown, running);
    const auto arrived = Mask4 { _mm_castsi128_ps (_mm_and_si128 (running, _mm_cmpeq_epi32 (left, zero))) };
    const auto isRunning = Mask4 { _mm_castsi128_ps (running) };
    const auto keptCurrent = select (isRunning, select (arrived, target, current + step), current);
    const auto keptValue = select (isRunning, keptCurrent, target);

    // Lanes with a new target start a ramp of the full length; a ramp shorter than one sample
    // jumps, and so does the last step of a one-sample ramp.
    const auto newStep = select (jumps, step, (value - current) / length);
    const auto landed = Mask4 { _mm_castsi128_ps (_mm_cmpeq_epi32 (startCountdown, zero)) };
    const auto newCurrent = select (landed, value, current + newStep);

    const auto keeps = masked ? Mask4 { _mm_and_ps (same.v, active.v) } : same;
    const auto moves = masked ? Mask4 { _mm_andnot_ps (same.v, active.v) } : Mask4 { _mm_xor_ps (same.v, _mm_castsi128_ps (_mm_set1_epi32 (-1))) };
    target = select (moves, value, target);
    step = select (moves, newStep, step);
    current = select (keeps, keptCurrent, select (moves, newCurrent, current));
    countdown = selectLanes (_mm_castps_si128 (keeps.v), left,
                             selectLanes (_mm_castps_si128 (moves.v), startCountdown, countdown));
    return select (same, keptValue, newCurrent);
}

} // namespace vortane::engine

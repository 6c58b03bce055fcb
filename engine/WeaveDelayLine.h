// Delay lines of the weave stage. readFour, readRing and writeRing are read and push on bare
// rings, four lines at a time where the owner shares one write position, with read's floats.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Float8.h"
#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** A one-channel delay line with third-order Lagrange reads, sized to the longest delay
    it will be asked for.

    Per sample: read first (delays of at least 1 sample), then push. Clearing only rewinds:
    samples older than the pushes since the clear read as zero, so a clear costs the same at
    any size and the audio thread may clear without touching the memory.

    The ring is a power of two long, indexed with a mask, and its first three samples are
    mirrored past its end, so the four taps of a read are four neighbouring samples.
*/
class WeaveDelayLine
{
public:
    WeaveDelayLine() = default;

    /** Allocates room for reads of up to maxDelaySamples and clears the line. */
    void prepare (int maxDelaySamples);

    /** Empties the line: every read gives zero until new samples arrive. */
    void clear() noexcept { writePos = 0; written = 0; }

    /** The longest delay a read may ask for, in samples. */
    float getMaximumDelay() const noexcept   { return (float) maxDelay; }

    /** Number of samples the line holds. */
    size_t getCapacity() const noexcept      { return (size_t) size; }

    void push (float x) noexcept
    {
        auto* s = buffer.data();
        s[writePos] = x;

        if (writePos < guard)
            s[writePos + size] = x;

        writePos = (writePos + 1) & mask;

        if (written < size)
            ++written;
    }

    /** Where and how a read at one delay interpolates; a line read at a fixed delay keeps one. */
    struct Tap
    {
        int whole = 1;
        float pos = 0.0f, c1 = 1.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    };

    Tap makeTap (float delaySamples) const noexcept
    {
        return makeTap (delaySamples, getMaximumDelay());
    }

    /** The tap of a line whose getMaximumDelay() is top. */
    static Tap makeTap (float delaySamples, float top) noexcept
    {
        // Written so that a NaN delay reads at 1 sample.
        const auto d = delaySamples >= 1.0f ? std::min (delaySamples, top) : 1.0f;
        Tap t;
        t.whole = (int) d;
        t.pos = d - (float) t.whole;

        // Centre the four taps around the delay where the newest sample allows it.
        if (t.whole >= 2)
        {
            --t.whole;
            t.pos += 1.0f;
        }

        const auto d1 = t.pos - 1.0f, d2 = t.pos - 2.0f, d3 = t.pos - 3.0f;
        t.c1 = -d1 * d2 * d3 / 6.0f;
        t.c2 = d2 * d3 * 0.5f;
        t.c3 = -d1 * d3 * 0.5f;
        t.c4 = d1 * d2 / 6.0f;
        return t;
    }

    /** The input delaySamples pushes ago (1 = the last push), Lagrange-interpolated. */
    float read (float delaySamples) const noexcept
    {
        return read (makeTap (delaySamples));
    }

    float read (const Tap& t) const noexcept
    {
        return readRing (buffer.data(), mask, writePos, written, t);
    }

    /** read() on a bare ring: its samples, mask, write position and the pushes since its clear
        (or any count from the ring's size up, once that many were pushed). */
    static float readRing (const float* data, int mask, int writePos, int written, const Tap& t) noexcept
    {
        const auto whole = t.whole;

        // Taps from the oldest (v4) to the newest (v1).
        const auto* s = data + ((writePos - whole - 3) & mask);
        float v1, v2, v3, v4;

        if (whole + 3 <= written)
        {
            v4 = s[0]; v3 = s[1]; v2 = s[2]; v1 = s[3];
        }
        else
        {
            // Right after a clear, taps beyond what was pushed since read as silence.
            v1 = whole <= written ? s[3] : 0.0f;
            v2 = whole + 1 <= written ? s[2] : 0.0f;
            v3 = whole + 2 <= written ? s[1] : 0.0f;
            v4 = 0.0f;
        }

        return v1 * t.c1 + t.pos * (v2 * t.c2 + v3 * t.c3 + v4 * t.c4);
    }

    /** The raw ring: getCapacity() samples, then the mirror of the first mirrorLength. An owner
        that writes the ring itself keeps its own write position and count of pushes (see
        writeRing and readRing) and leaves push() and read() alone. */
    float* getData() noexcept               { return buffer.data(); }
    int getMask() const noexcept            { return mask; }

    static constexpr int mirrorLength = 3;

    /** push() on a bare ring, at position (below the ring's size); the position then moves on by one. */
    static void writeRing (float* data, int mask, int position, float x) noexcept
    {
        data[position] = x;

        if (position < mirrorLength)
            data[position + mask + 1] = x;
    }

    /** Reads four rings at once, as readRing() would, for rings that have all taken the same
        pushes since they were last cleared. data and mask hold each ring's getData() and getMask(),
        top each line's getMaximumDelay(); writePos is the shared write position, taken modulo
        the largest ring (the masks take it down to each ring's), written the count of pushes
        since the clear, held at the largest ring's size: taps beyond those pushes read as silence.
        With checkWritten false the caller knows every ring is full and written is not looked at.
        prefetch asks the cache for what the taps will reach next. */
    template <bool checkWritten = true>
    static void readFour (const float* const* data, const int* mask, int writePos, int written,
                          __m128 delays, __m128 top, bool prefetch, __m128& out) noexcept
    {
        const auto one = _mm_set1_ps (1.0f);

        // A NaN delay reads at 1 sample.
        const auto d = _mm_min_ps (top, _mm_max_ps (delays, one));
        const auto w = _mm_cvttps_epi32 (d);

        // Centre the four taps where the newest sample allows it.
        const auto centre = _mm_cmpgt_epi32 (w, _mm_set1_epi32 (1));
        const auto whole = _mm_add_epi32 (w, centre);
        const auto q = _mm_add_ps (_mm_sub_ps (d, _mm_cvtepi32_ps (w)), _mm_and_ps (_mm_castsi128_ps (centre), one));

        const auto d1 = _mm_sub_ps (q, one), d2 = _mm_sub_ps (q, _mm_set1_ps (2.0f)), d3 = _mm_sub_ps (q, _mm_set1_ps (3.0f));
        const auto minusD1 = _mm_xor_ps (d1, _mm_set1_ps (-0.0f));
        const auto six = _mm_set1_ps (6.0f), half = _mm_set1_ps (0.5f);
        const auto c1 = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (minusD1, d2), d3), six);
        const auto c2 = _mm_mul_ps (_mm_mul_ps (d2, d3), half);
        const auto c3 = _mm_mul_ps (_mm_mul_ps (minusD1, d3), half);
        const auto c4 = _mm_div_ps (_mm_mul_ps (d1, d2), six);

        alignas (16) int index[4];
        _mm_store_si128 ((__m128i*) index,
                         _mm_and_si128 (_mm_sub_epi32 (_mm_set1_epi32 (writePos - 3), whole),
                                        _mm_loadu_si128 ((const __m128i*) mask)));

        // Each line's four taps, oldest first, turned into one register per tap.
        auto t0 = _mm_loadu_ps (data[0] + index[0]);
        auto t1 = _mm_loadu_ps (data[1] + index[1]);
        auto t2 = _mm_loadu_ps (data[2] + index[2]);
        auto t3 = _mm_loadu_ps (data[3] + index[3]);
        _MM_TRANSPOSE4_PS (t0, t1, t2, t3);

        // The taps move on by about a sample per sample: fetch a few cache lines ahead (an address
        // past the ring is harmless to a prefetch).
        for (int i = 0; i < 4 && prefetch; ++i)
            _mm_prefetch ((const char*) (reinterpret_cast<uintptr_t> (data[i] + index[i]) + 256), _MM_HINT_T0);

        auto v4 = t0, v3 = t1, v2 = t2, v1 = t3;

        if (checkWritten)
        {
            // Right after a clear, taps beyond what was pushed since read as silence.
            const auto pushes = _mm_set1_epi32 (written);
            const auto beyond = [&] (int older) { return _mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (older)), pushes)); };
            v1 = _mm_andnot_ps (beyond (0), v1);
            v2 = _mm_andnot_ps (beyond (1), v2);
            v3 = _mm_andnot_ps (beyond (2), v3);
            v4 = _mm_andnot_ps (beyond (3), v4);
        }

        out = _mm_add_ps (_mm_mul_ps (v1, c1),
                          _mm_mul_ps (q, _mm_add_ps (_mm_add_ps (_mm_mul_ps (v2, c2), _mm_mul_ps (v3, c3)),
                                                     _mm_mul_ps (v4, c4))));
    }

    /** readFour for eight rings at once, delays and tops in lanes. */
    template <bool checkWritten = true>
    static void readEight (const float* const* data, const int* mask, int writePos, int written,
                           Float8 delays, Float8 top, bool prefetch, Float8& out) noexcept
    {
       #if VORTANE_TARGET_AVX2
        const auto one = _mm256_set1_ps (1.0f);

        // A NaN delay reads at 1 sample.
        const auto d = _mm256_min_ps (top.v, _mm256_max_ps (delays.v, one));
        const auto w = _mm256_cvttps_epi32 (d);

        // Centre the four taps where the newest sample allows it.
        const auto centre = _mm256_cmpgt_epi32 (w, _mm256_set1_epi32 (1));
        const auto whole = _mm256_add_epi32 (w, centre);
        const auto q = _mm256_add_ps (_mm256_sub_ps (d, _mm256_cvtepi32_ps (w)), _mm256_and_ps (_mm256_castsi256_ps (centre), one));

        const auto d1 = _mm256_sub_ps (q, one), d2 = _mm256_sub_ps (q, _mm256_set1_ps (2.0f)), d3 = _mm256_sub_ps (q, _mm256_set1_ps (3.0f));
        const auto minusD1 = _mm256_xor_ps (d1, _mm256_set1_ps (-0.0f));
        const auto six = _mm256_set1_ps (6.0f), half = _mm256_set1_ps (0.5f);
        const auto c1 = _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (minusD1, d2), d3), six);
        const auto c2 = _mm256_mul_ps (_mm256_mul_ps (d2, d3), half);
        const auto c3 = _mm256_mul_ps (_mm256_mul_ps (minusD1, d3), half);
        const auto c4 = _mm256_div_ps (_mm256_mul_ps (d1, d2), six);

        // Each line's oldest tap: its ring's address plus the index, four addresses at a time.
        const auto index = _mm256_and_si256 (_mm256_sub_epi32 (_mm256_set1_epi32 (writePos - 3), whole),
                                             _mm256_loadu_si256 ((const __m256i*) mask));
        const auto addressesOf = [&] (int first, __m128i indices)
        {
            const auto rings = _mm256_loadu_si256 ((const __m256i*) (data + first));
            return _mm256_add_epi64 (rings, _mm256_slli_epi64 (_mm256_cvtepi32_epi64 (indices), 2));
        };

        alignas (32) const float* taps[8];
        _mm256_store_si256 ((__m256i*) taps, addressesOf (0, _mm256_castsi256_si128 (index)));
        _mm256_store_si256 ((__m256i*) (taps + 4), addressesOf (4, _mm256_extracti128_si256 (index, 1)));

        // Each line's four taps, oldest first: lines 0 to 3 in the low halves, 4 to 7 in the high
        // halves, then turned into one register per tap.
        const auto rows = [&] (int i)
        {
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (taps[i])), _mm_loadu_ps (taps[i + 4]), 1);
        };

        const auto r0 = rows (0), r1 = rows (1), r2 = rows (2), r3 = rows (3);
        const auto t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpacklo_ps (r2, r3);
        const auto t2 = _mm256_unpackhi_ps (r0, r1), t3 = _mm256_unpackhi_ps (r2, r3);
        auto v4 = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0));
        auto v3 = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2));
        auto v2 = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0));
        auto v1 = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2));

        if (checkWritten)
        {
            // Right after a clear, taps beyond what was pushed since read as silence.
            const auto pushes = _mm256_set1_epi32 (written);
            const auto beyond = [&] (int older) { return _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_add_epi32 (whole, _mm256_set1_epi32 (older)), pushes)); };
            v1 = _mm256_andnot_ps (beyond (0), v1);
            v2 = _mm256_andnot_ps (beyond (1), v2);
            v3 = _mm256_andnot_ps (beyond (2), v3);
            v4 = _mm256_andnot_ps (beyond (3), v4);
        }

        if (prefetch)
            for (int i = 0; i < 8; ++i)
                _mm_prefetch ((const char*) (reinterpret_cast<uintptr_t> (taps[i]) + 256), _MM_HINT_T0);

        out = Float8 (_mm256_add_ps (_mm256_mul_ps (v1, c1),
                                     _mm256_mul_ps (q, _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (v2, c2), _mm256_mul_ps (v3, c3)),
                                                                      _mm256_mul_ps (v4, c4)))));
       #else
        __m128 lo, hi;
        readFour<checkWritten> (data, mask, writePos, written, delays.lo, top.lo, prefetch, lo);
        readFour<checkWritten> (data + 4, mask + 4, writePos, written, delays.hi, top.hi, prefetch, hi);
        out = Float8 (lo, hi);
       #endif
    }

private:
    static constexpr int guard = mirrorLength;

    std::vector<float> buffer;
    int size = 0, mask = 0, writePos = 0, maxDelay = 1, written = 0;
};

VORTANE_TARGET_END

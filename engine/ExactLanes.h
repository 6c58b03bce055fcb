// What the engine's exact replacements of C library functions (ExactSin, ExactExp) share: the
// load-time comparison with the library, the switch between paths, and the loop that takes eight
// or four values at a time through a kernel, the library itself for lanes out of the kernel's range.

#pragma once

#include <cstddef>
#include <cstring>

namespace ExactLanes
{
using Kernel = void (*) (const float*, float*, int);

/** Whether candidate gives library's very floats for every probe. */
template <size_t count>
bool agreeOn (const float (&probes)[count], float (*library) (float), Kernel candidate) noexcept
{
    float result[count];
    candidate (probes, result, (int) count);

    for (size_t i = 0; i < count; ++i)
    {
        volatile float v = probes[i];   // keeps the compiler from folding the call
        const auto expected = library ((float) v);

        if (std::memcmp (&expected, &result[i], sizeof (float)) != 0)
            return false;
    }

    return true;
}

/** out[i] = library (in[i]) through the path selected: fused, plain or the library itself. */
template <typename Path>
void run (Path selected, Kernel fused, Kernel plain, float (*library) (float), const float* in, float* out, int n) noexcept
{
    switch (selected)
    {
        case Path::fused: fused (in, out, n); return;
        case Path::plain: plain (in, out, n); return;
        case Path::library: break;
    }

    for (int i = 0; i < n; ++i)
        out[i] = library (in[i]);
}
}

/** Runs kernel (__m128 -> __m128) over in[0..n) into out, four values at a time, where
    inRange (__m128 -> bool) holds for all four, else library (float -> float) on each; the
    last few values go through a padded group of four. A macro, so that the kernel inlines into
    a function compiled for the kernel's own instruction set. */
#define VORTANE_EXACT_LOOP(kernel, inRange, library) VORTANE_EXACT_LOOP_FROM (0, kernel, inRange, library)

/** VORTANE_EXACT_LOOP from in[first] and out[first] on. */
#define VORTANE_EXACT_LOOP_FROM(first, kernel, inRange, library)                       \
    int i = first;                                                                  \
                                                                                    \
    for (; i + 4 <= n; i += 4)                                                      \
    {                                                                               \
        const auto x = _mm_loadu_ps (in + i);                                       \
                                                                                    \
        if (inRange (x))                                                            \
        {                                                                           \
            _mm_storeu_ps (out + i, kernel (x));                                    \
        }                                                                           \
        else                                                                        \
        {                                                                           \
            for (int j = i; j < i + 4; ++j)                                         \
                out[j] = library (in[j]);                                           \
        }                                                                           \
    }                                                                               \
                                                                                    \
    if (i < n)                                                                      \
    {                                                                               \
        float x[4] = { 0.0f, 0.0f, 0.0f, 0.0f };                                    \
        std::memcpy (x, in + i, sizeof (float) * (size_t) (n - i));                 \
        const auto v = _mm_loadu_ps (x);                                            \
                                                                                    \
        if (inRange (v))                                                            \
        {                                                                           \
            float y[4];                                                             \
            _mm_storeu_ps (y, kernel (v));                                          \
            std::memcpy (out + i, y, sizeof (float) * (size_t) (n - i));            \
        }                                                                           \
        else                                                                        \
        {                                                                           \
            for (; i < n; ++i)                                                      \
                out[i] = library (in[i]);                                           \
        }                                                                           \
    }

/** Runs kernel (__m256 -> __m256) over in[0..n) into out, eight values at a time, up to the end
    of the last whole eight or the first eight for which inRange (__m256 -> bool) fails; leaves
    in first where it stopped, for VORTANE_EXACT_LOOP_FROM to go on. */
#define VORTANE_EXACT_EIGHTS(kernel, inRange)                                          \
    int first = 0;                                                                  \
                                                                                    \
    for (; first + 8 <= n && inRange (_mm256_loadu_ps (in + first)); first += 8)    \
        _mm256_storeu_ps (out + first, kernel (_mm256_loadu_ps (in + first)));

// The loop shared by the engine's exact replacements of C library functions (ExactSin, ExactExp):
// four values at a time through a kernel, the library itself for lanes out of the kernel's range.

#pragma once

#include <cstring>

/** Runs kernel (__m128 -> __m128) over in[0..n) into out, four values at a time, where
    inRange (__m128 -> bool) holds for all four, else library (float -> float) on each; the
    last few values go through a padded group of four. A macro, so that the kernel inlines into
    a function compiled for the kernel's own instruction set. */
#define VORTANE_EXACT_LOOP(kernel, inRange, library)                                   \
    int i = 0;                                                                      \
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

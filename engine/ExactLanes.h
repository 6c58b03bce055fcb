// What the engine's exact replacements of C library functions (ExactSin, ExactExp) share: the
// load-time comparison with the library, the switch between paths, and the loops that take
// eight or four values at a time through a kernel, the library itself for lanes out of the
// kernel's range.

#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
 #define VORTANE_EXACT_X86 1
 #include <immintrin.h>
#else
 #define VORTANE_EXACT_X86 0
#endif

/** The instruction sets of the wide path: eight doubles in one register. */
#define VORTANE_EXACT_WIDE_TARGET __attribute__ ((target ("avx512f,avx512dq,avx512vl,avx2,fma")))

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

/** Whether the processor can run the fused path. */
inline bool hasFusedLanes() noexcept
{
   #if VORTANE_EXACT_X86
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
   #else
    return false;
   #endif
}

/** Whether the processor can run the wide path (the system saving its registers included). */
inline bool hasWideLanes() noexcept
{
   #if VORTANE_EXACT_X86
    return hasFusedLanes() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512vl");
   #else
    return false;
   #endif
}

/** Whether the environment leaves the wide path allowed: VORTANE_ENGINE_PATH=avx2 (or plain)
    keeps the engine off AVX-512, for tests and measurements of the narrower paths. */
inline bool wideLanesAllowed() noexcept
{
    const auto* value = std::getenv ("VORTANE_ENGINE_PATH");
    return value == nullptr || (std::strcmp (value, "avx2") != 0 && std::strcmp (value, "plain") != 0);
}

/** Whether the load-time choice may take the wide path: the processor has it and the
    environment allows it. */
inline bool mayChooseWideLanes() noexcept
{
    return hasWideLanes() && wideLanesAllowed();
}

/** out[i] = library (in[i]) through the path selected: wide, fused, plain or the library itself. */
template <typename Path>
void run (Path selected, Kernel wide, Kernel fused, Kernel plain, float (*library) (float), const float* in, float* out, int n) noexcept
{
    switch (selected)
    {
        case Path::wide: wide (in, out, n); return;
        case Path::fused: fused (in, out, n); return;
        case Path::plain: plain (in, out, n); return;
        case Path::library: break;
    }

    for (int i = 0; i < n; ++i)
        out[i] = library (in[i]);
}

#if VORTANE_EXACT_X86
/** Eight lanes of each of a kernel's results. */
template <size_t count>
struct Eights { __m256 lanes[count]; };

/** The lanes of xs picked by outside through Kernel::library (float, float (&)[count]) into
    out[k][first + lane]; kept apart so that the kernels' loops call nothing. */
template <typename Kernel, size_t count>
__attribute__ ((noinline, cold)) void libraryLanes (const float* xs, float* const (&out)[count], int first, unsigned outside) noexcept
{
    for (int j = 0; j < 8; ++j)
    {
        if ((outside >> j) & 1)
        {
            float y[count];
            Kernel::library (xs[j], y);

            for (size_t k = 0; k < count; ++k)
                out[k][first + j] = y[k];
        }
    }
}

/** in[0..lanes), lanes 1 to 7, then zeros, read float by float: a vector load of floats the
    caller has just stored one by one would wait until those stores are done. */
VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline __m256 loadFew (const float* in, int lanes) noexcept
{
    auto low = _mm_load_ss (in), high = _mm_setzero_ps();
    if (lanes > 1) low = _mm_insert_ps (low, _mm_load_ss (in + 1), 0x10);
    if (lanes > 2) low = _mm_insert_ps (low, _mm_load_ss (in + 2), 0x20);
    if (lanes > 3) low = _mm_insert_ps (low, _mm_load_ss (in + 3), 0x30);
    if (lanes > 4) high = _mm_load_ss (in + 4);
    if (lanes > 5) high = _mm_insert_ps (high, _mm_load_ss (in + 5), 0x10);
    if (lanes > 6) high = _mm_insert_ps (high, _mm_load_ss (in + 6), 0x20);
    return _mm256_set_m128 (high, low);
}

/** Kernel over in[first..first + lanes) (lanes 1 to 8, whole when 8): each value below
    Kernel::limitBits in magnitude through Kernel::apply (__m256 -> Eights<count>), the others
    through the library. */
template <typename Kernel, size_t count, bool whole>
VORTANE_EXACT_WIDE_TARGET __attribute__ ((always_inline)) inline
void wideGroup (const float* in, float* const (&out)[count], int first, int lanes) noexcept
{
    const auto mask = (__mmask8) ((1u << lanes) - 1);
    const auto x = whole ? _mm256_loadu_ps (in + first) : loadFew (in + first, lanes);
    const auto magnitude = _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7fffffff));
    const auto outside = _mm256_mask_cmpge_epi32_mask (mask, magnitude, _mm256_set1_epi32 (Kernel::limitBits));
    const auto results = Kernel::apply (x);

    for (size_t k = 0; k < count; ++k)
    {
        if (whole)
            _mm256_storeu_ps (out[k] + first, results.lanes[k]);
        else
            _mm256_mask_storeu_ps (out[k] + first, mask, results.lanes[k]);
    }

    if (outside != 0)
    {
        float xs[8];   // in may be out: its values are gone
        _mm256_storeu_ps (xs, x);
        libraryLanes<Kernel, count> (xs, out, first, outside);
    }
}

/** Kernel over in[0..n) into out[0..count), eight values at a time, the last few in a group of
    their own. */
template <typename Kernel, size_t count>
VORTANE_EXACT_WIDE_TARGET void runWide (const float* in, float* const (&out)[count], int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
        wideGroup<Kernel, count, true> (in, out, i, 8);

    if (i < n)
        wideGroup<Kernel, count, false> (in, out, i, n - i);
}
#endif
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

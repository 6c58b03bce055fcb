// The SSE2 operations of the engine's four-wide code. Elsewhere the plain C++ stand-ins of
// Sse2Portable.h give the same results lane by lane (Sse2PortableTest).

#pragma once

/** The SSE2 operations the engine's four-wide code uses: the processor's own where it has them,
    else plain C++ with the same results (engine/Sse2Portable.h). */
#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
#else
 #include "engine/Sse2Portable.h"

 using namespace sse2portable;

 #ifndef _MM_SHUFFLE
  #define _MM_SHUFFLE(z, y, x, w) (((z) << 6) | ((y) << 4) | ((x) << 2) | (w))
 #endif
 #undef _MM_TRANSPOSE4_PS
 #define _MM_TRANSPOSE4_PS(r0, r1, r2, r3) ::sse2portable::transpose4 (r0, r1, r2, r3)
 #ifndef _MM_HINT_T0
  #define _MM_HINT_T0 3
 #endif
#endif

namespace vortane::engine
{

/** The lanes of a where the mask's lanes are set, else those of b. */
inline __m128 selectLanes (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128i selectLanes (__m128i mask, __m128i a, __m128i b) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
}

} // namespace vortane::engine

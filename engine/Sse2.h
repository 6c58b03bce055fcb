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

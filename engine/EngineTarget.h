// The engine's code is compiled twice on x86-64: plainly (SSE2) and a second time for AVX2, and
// EngineDispatch picks one of the two once per preparation. A file takes part by putting all of
// its declarations and definitions (never an #include) between these two lines:
//
//     VORTANE_TARGET_BEGIN
//     ...
//     VORTANE_TARGET_END
//
// Both open the engine's namespace, vortane::engine. In the AVX2 copy (VORTANE_AVX2_COPY) they
// also open the inline namespace vortane_avx2 inside it, so every name defined there is the
// copy's own, and compile what lies between them for AVX2. The standard library, the framework
// and unwrapped headers (in vortane::engine, shared by both copies), all included before the
// region opens, keep the plain instruction set: their inline functions inline into the AVX2
// code, and any copy of them the compiler keeps out of line is plain code that the plain build
// may share.

#pragma once

// The plain copy of an engine source must hold no fused multiply-add: the build compiles the
// engine's sources with -mno-fma (cmake/Engine.cmake), and -ffp-contract=off everywhere.
#if VORTANE_ENGINE_SOURCE && ! VORTANE_AVX2_COPY && defined (__FMA__)
 #error "The engine's plain copy is compiled with FMA enabled: compile engine/*.cpp with -mno-fma (and -ffp-contract=off)."
#endif

#if defined (__x86_64__) || defined (_M_X64)
 #define VORTANE_TARGET_X86_64 1
#else
 #define VORTANE_TARGET_X86_64 0
#endif

#if VORTANE_AVX2_COPY && VORTANE_TARGET_X86_64
 #define VORTANE_TARGET_AVX2 1
#else
 #define VORTANE_TARGET_AVX2 0
#endif

#if VORTANE_TARGET_AVX2 && defined (__clang__)
 #define VORTANE_TARGET_BEGIN namespace vortane::engine { inline namespace vortane_avx2 { \
     _Pragma ("clang attribute push (__attribute__ ((target (\"avx2\"))), apply_to = function)")
 #define VORTANE_TARGET_END _Pragma ("clang attribute pop") } }
#elif VORTANE_TARGET_AVX2
 #define VORTANE_TARGET_BEGIN namespace vortane::engine { inline namespace vortane_avx2 { \
     _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2\")")
 #define VORTANE_TARGET_END _Pragma ("GCC pop_options") } }
#elif VORTANE_AVX2_COPY
 // The copy on another processor: the names stay apart, the code stays plain (never called).
 #define VORTANE_TARGET_BEGIN namespace vortane::engine { inline namespace vortane_avx2 {
 #define VORTANE_TARGET_END } }
#else
 #define VORTANE_TARGET_BEGIN namespace vortane::engine {
 #define VORTANE_TARGET_END }
#endif

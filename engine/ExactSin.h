// Sines for every oscillator of the engine (and the cosines of the weave network's cross-fades).
// The several-at-a-time paths give the C library's sinf and cosf bit for bit; where that cannot
// be made sure of, the plain std::sin and std::cos run instead.

#pragma once

/** std::sin on float arrays, several values at a time, giving the very same result as the C
    library's sinf for every input. The C library picks one of two builds of its sinf when the
    program loads (one using fused multiply-adds where the processor has them); this does the
    same operations, in the same order, as the build in use, lane by lane, for |x| < 120.
    Larger arguments, infinities and NaN go to std::sin itself, as does everything when the
    build in use cannot be told apart at load time.
*/
namespace ExactSin
{
/** out[i] = std::sin (in[i]); out may be in. */
void process (const float* in, float* out, int n) noexcept;

/** Which path process() takes: std::sin alone, the plain double-precision steps, the fused ones
    four doubles at a time, or the fused ones eight doubles at a time. */
enum class Path { library, plain, fused, wide };
Path path() noexcept;

/** The paths, callable directly (the fused one only where the processor has FMA and AVX2, the
    wide one only where it also has AVX-512 F, DQ and VL). */
void processPlain (const float* in, float* out, int n) noexcept;
void processFused (const float* in, float* out, int n) noexcept;
void processWide (const float* in, float* out, int n) noexcept;

/** sines[i] = std::sin (in[i]) and cosines[i] = std::cos (in[i]), on the same path as process();
    the C library's cosf takes the other of the two polynomials, in the same steps. */
void processSinCos (const float* in, float* sines, float* cosines, int n) noexcept;
void processSinCosPlain (const float* in, float* sines, float* cosines, int n) noexcept;
void processSinCosFused (const float* in, float* sines, float* cosines, int n) noexcept;
void processSinCosWide (const float* in, float* sines, float* cosines, int n) noexcept;
}

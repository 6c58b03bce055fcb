// The exponential of the weave network's tanh, several values at a time, giving the C library's
// expf bit for bit; where that cannot be made sure of, the plain std::exp runs instead.

#pragma once

/** std::exp on float arrays, several values at a time, giving the very same result as the C
    library's expf for every input. The C library picks one of two builds of its expf when the
    program loads (one with fused multiply-adds where the processor has them); this does the
    same double-precision operations, in the same order, as the build in use, lane by lane, for
    |x| below 88. Larger arguments, infinities and NaN go to std::exp itself, as does everything
    when the build in use cannot be told apart at load time.
*/
namespace ExactExp
{
/** out[i] = std::exp (in[i]); out may be in. */
void process (const float* in, float* out, int n) noexcept;

/** Which path process() takes: std::exp alone, the plain double-precision steps, the fused ones
    four doubles at a time, or the fused ones eight doubles at a time. */
enum class Path { library, plain, fused, wide };
Path path() noexcept;

/** The paths, callable directly (the fused one only where the processor has FMA and AVX2, the
    wide one only where it also has AVX-512 F, DQ and VL). */
void processPlain (const float* in, float* out, int n) noexcept;
void processFused (const float* in, float* out, int n) noexcept;
void processWide (const float* in, float* out, int n) noexcept;
}

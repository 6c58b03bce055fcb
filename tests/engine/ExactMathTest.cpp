#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/EngineDispatch.h"
#include "engine/ExactMath.h"

using namespace vortane::engine;

namespace
{
using FloatBits::fromBits;
using FloatBits::sameBits;
using MathFunction = EngineDispatch::MathFunction;

/** A float's place on the number line in steps of one ulp (-0 and +0 both at 0). */
int64_t placeOf (float x)
{
    int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits < 0 ? -(int64_t) (bits & 0x7fffffff) : (int64_t) bits;
}

float atPlace (int64_t place)
{
    return fromBits (place < 0 ? (uint32_t) -place | 0x80000000u : (uint32_t) place);
}

struct Function
{
    const char* name;
    MathFunction id;
    float (*exact) (float);
    double (*reference) (double);
};

const Function functions[] = {
    { "sin", MathFunction::sin, [] (float x) { return ExactMath::sin (x); }, [] (double x) { return std::sin (x); } },
    { "cos", MathFunction::cos, [] (float x) { return ExactMath::cos (x); }, [] (double x) { return std::cos (x); } },
    { "exp", MathFunction::exp, [] (float x) { return ExactMath::exp (x); }, [] (double x) { return std::exp (x); } },
    { "tanh", MathFunction::tanh, [] (float x) { return ExactMath::tanh (x); }, [] (double x) { return std::tanh (x); } },
};

const Function& functionNamed (MathFunction id)
{
    for (const auto& f : functions)
        if (f.id == id)
            return f;

    std::abort();
}

/** Every stride-th float of [lo, hi] through the function, against the double-precision value
    rounded to float; returns the largest distance in ulps and where. */
std::pair<int64_t, float> largestError (const Function& f, float lo, float hi, int64_t stride)
{
    std::pair<int64_t, float> worst { 0, lo };

    for (auto place = placeOf (lo); place <= placeOf (hi); place += stride)
    {
        const auto x = atPlace (place);
        const auto error = std::llabs (placeOf (f.exact (x)) - placeOf ((float) f.reference ((double) x)));

        if (error > worst.first)
            worst = { error, x };
    }

    return worst;
}

/** A spread over every bit pattern, the ranges' ends and the values where each function
    changes steps, and the special values. */
std::vector<float> spreadOfInputs()
{
    std::vector<float> cases;

    for (uint64_t bits = 0; bits < (1ull << 32); bits += 9973)
        cases.push_back (fromBits ((uint32_t) bits));

    for (const auto edge : { 0.0f, 0.625f, 0.785398163f, 1.57079633f, 3.14159265f, 12.5663706f, 9.0f, 44.0f,
                             ExactMath::sinCosLimit, ExactMath::expLimit, std::numeric_limits<float>::min() })
        for (int64_t step = -40; step <= 40; ++step)
            for (const auto sign : { 1.0f, -1.0f })
                cases.push_back (sign * atPlace (placeOf (edge) + step));

    for (const auto special : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::denorm_min(), -0.0f })
        cases.push_back (special);

    return cases;
}

/** The function over an array in the copy this test is compiled into (the plain one). */
void processHere (MathFunction id, const float* in, float* out, int n)
{
    switch (id)
    {
        case MathFunction::sin: ExactMath::sin (in, out, n); return;
        case MathFunction::cos: ExactMath::process (in, out, n, [] (auto x) { return ExactMath::cos (x); }); return;
        case MathFunction::exp: ExactMath::exp (in, out, n); return;
        case MathFunction::tanh: ExactMath::tanh (in, out, n); return;
    }
}

Float4 inFourLanes (MathFunction id, Float4 x)
{
    switch (id)
    {
        case MathFunction::sin: return ExactMath::sin (x);
        case MathFunction::cos: return ExactMath::cos (x);
        case MathFunction::exp: return ExactMath::exp (x);
        case MathFunction::tanh: return ExactMath::tanh (x);
    }

    return x;
}

std::string describe (const char* path, const Function& f, float x, float expected, float got)
{
    return std::string (path) + ": " + f.name + " (" + std::to_string (x) + ") gave " + std::to_string (got)
         + " instead of " + std::to_string (expected);
}
}

TEST (ExactMath, StaysWithinOneUlpOverTheEnginesRanges)
{
    // The engine's arguments: phases of up to two turns (the weave's second sines), quarter-turn
    // fade and pan angles, filter design angles below pi; exponentials of the weave's tanh (|x|
    // below 3) and of the smoothing coefficients (-1 to 0); tanh of any sample.
    struct Range { MathFunction function; float lo, hi; int64_t stride; };
    const Range ranges[] = {
        { MathFunction::sin, -13.0f, 13.0f, 29 }, { MathFunction::cos, -13.0f, 13.0f, 29 },
        { MathFunction::sin, 13.0f, ExactMath::sinCosLimit, 7 }, { MathFunction::cos, -ExactMath::sinCosLimit, -13.0f, 7 },
        { MathFunction::exp, -ExactMath::expLimit, ExactMath::expLimit, 41 },
        { MathFunction::tanh, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 47 },
    };

    for (const auto& range : ranges)
    {
        const auto& f = functionNamed (range.function);
        const auto worst = largestError (f, range.lo, range.hi, range.stride);
        EXPECT_LE (worst.first, 1) << f.name << " over [" << range.lo << ", " << range.hi << "] is " << worst.first
                                   << " ulps off at " << worst.second;
    }

    // The filter designs' tangent of pi f / fs (below 0.45 pi), the sine over the cosine: 2 ulps.
    const Function tangent { "tan", MathFunction::sin, [] (float x) { return ExactMath::tan (x); }, [] (double x) { return std::tan (x); } };
    const auto worst = largestError (tangent, 0.0f, 1.45f, 13);
    EXPECT_LE (worst.first, 2) << "tan is " << worst.first << " ulps off at " << worst.second;

    // The gain of a level in decibels, e^(dB ln 10 / 20): the product's rounding adds a few ulps.
    const Function gain { "decibelsToGain", MathFunction::exp, [] (float x) { return ExactMath::decibelsToGain (x); },
                          [] (double x) { return std::pow (10.0, x / 20.0); } };
    const auto worstGain = largestError (gain, -100.0f, 24.0f, 499);
    EXPECT_LE (worstGain.first, 8) << "decibelsToGain is " << worstGain.first << " ulps off at " << worstGain.second;
}

TEST (ExactMath, EveryPathGivesTheSameBits)
{
    // One float at a time, four lanes, eight lanes and whole arrays in both engine copies, for
    // every input (beyond the ranges and the special values too): one definition, the same floats.
    const auto in = spreadOfInputs();
    const auto n = (int) in.size();
    std::vector<float> plain ((size_t) n), avx2 ((size_t) n);

    for (const auto& f : functions)
    {
        EngineDispatch::processMathInAvx2Copy (f.id, in.data(), avx2.data(), n);
        processHere (f.id, in.data(), plain.data(), n);
        int failures = 0;

        for (int i = 0; i + 4 <= n && failures < 10; i += 4)
        {
            float four[4];
            inFourLanes (f.id, Float4::load (in.data() + i)).store (four);

            for (int j = i; j < i + 4; ++j)
            {
                const auto x = in[(size_t) j], one = f.exact (x);

                for (const auto& [path, got] : { std::pair { "four lanes", four[j - i] }, std::pair { "plain copy", plain[(size_t) j] },
                                                 std::pair { "AVX2 copy", avx2[(size_t) j] } })
                {
                    if (! sameBits (one, got))
                    {
                        ADD_FAILURE() << describe (path, f, x, one, got);
                        ++failures;
                    }
                }
            }
        }
    }
}

TEST (ExactMath, HandlesEveryLengthInPlace)
{
    // Runs of 1 to 40 values in place, so every group of eight and every tail is met.
    std::vector<float> in;
    for (int i = 0; i < 1000; ++i)
        in.push_back (-7.0f + 0.0173f * (float) i);

    for (const auto& f : functions)
    {
        for (int length = 1; length <= 40; ++length)
        {
            for (const auto avx2 : { false, true })
            {
                auto values = in;

                for (size_t first = 0; first < values.size(); first += (size_t) length)
                {
                    const auto count = (int) std::min ((size_t) length, values.size() - first);

                    if (avx2)
                        EngineDispatch::processMathInAvx2Copy (f.id, values.data() + first, values.data() + first, count);
                    else
                        processHere (f.id, values.data() + first, values.data() + first, count);
                }

                for (size_t i = 0; i < in.size(); ++i)
                    ASSERT_TRUE (sameBits (f.exact (in[i]), values[i])) << f.name << ", runs of " << length << (avx2 ? " (AVX2 copy)" : "")
                                                                       << ", value " << i;
            }
        }
    }
}

TEST (ExactMath, KeepsTheLimitsAndSpecialValues)
{
    const auto inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE (std::isnan (ExactMath::sin (inf)));
    EXPECT_TRUE (std::isnan (ExactMath::exp (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (1.0f, ExactMath::tanh (inf));
    EXPECT_EQ (-1.0f, ExactMath::tanh (-1.0e30f));
    EXPECT_EQ (1.0f, ExactMath::cos (0.0f));
    EXPECT_EQ (1.0f, ExactMath::exp (0.0f));
    EXPECT_EQ (ExactMath::exp (ExactMath::expLimit), ExactMath::exp (1000.0f));   // the nearest end beyond the range
    EXPECT_EQ (ExactMath::exp (-ExactMath::expLimit), ExactMath::exp (-inf));
}

TEST (ExactMath, SineWithKeptConstantsGivesTheSameFloats)
{
    // The form whose constants a caller keeps, in one lane, four and eight, against sin (x).
    const auto inputs = spreadOfInputs();
    const ExactMath::SinConstants<float> one;
    const ExactMath::SinConstants<Float4> four;
    const ExactMath::SinConstants<Float8> eight;
    int failures = 0;

    for (size_t i = 0; i + 8 <= inputs.size() && failures < 10; i += 8)
    {
        float lanes4[8], lanes8[8];
        ExactMath::sin (Float4::load (inputs.data() + i), four).store (lanes4);
        ExactMath::sin (Float4::load (inputs.data() + i + 4), four).store (lanes4 + 4);
        ExactMath::sin (Float8::load (inputs.data() + i), eight).store (lanes8);

        for (size_t j = 0; j < 8; ++j)
        {
            const auto x = inputs[i + j], expected = ExactMath::sin (x);

            for (const auto got : { ExactMath::sin (x, one), lanes4[j], lanes8[j] })
            {
                if (! sameBits (expected, got))
                {
                    ADD_FAILURE() << "sin (" << x << ") gave " << got << " instead of " << expected;
                    ++failures;
                }
            }
        }
    }
}

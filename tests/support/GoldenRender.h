// What the golden renders of the engine (tests/engine) and of the processor (tests/frame) share:
// their input and their hash.

#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include <juce_core/juce_core.h>

namespace golden
{
/** Noise and a tone with a quiet stretch in the middle, the same for every run: set (c, i, x)
    for sample i of channel c. */
template <typename SetSample>
void makeInput (int channels, int samples, double sampleRate, SetSample&& set)
{
    juce::Random noise (2024);

    for (int i = 0; i < samples; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto quiet = t > 1.2 && t < 1.45;
        const auto tone = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);

        for (int c = 0; c < channels; ++c)
        {
            const auto x = 0.4f * (2.0f * noise.nextFloat() - 1.0f) + (c == 0 ? tone : -0.5f * tone);
            set (c, i, quiet ? 0.0f : x);
        }
    }
}

constexpr uint64_t emptyHash = 14695981039346656037ull;

/** FNV-1a over the bit patterns of n samples, on from hash (channel after channel). */
inline uint64_t hashOf (const float* samples, int n, uint64_t hash = emptyHash)
{
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);

        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }

    return hash;
}
} // namespace golden

#pragma once

#include <cstdint>
#include <cstring>

/** Floats by their bit patterns, for tests that compare results bit for bit. */
namespace FloatBits
{
    inline float fromBits (uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    inline bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

// A float's bits, for checks that a value is the same as before, sign of zero included.

#pragma once

#include <cstdint>
#include <cstring>

namespace vortane::engine
{

inline uint32_t bitsOf (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

} // namespace vortane::engine

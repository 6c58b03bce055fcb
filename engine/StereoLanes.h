// Left and right side by side in lanes 0 and 1 of a Float4, for the per-sample recursive stages
// of the global chain and the output stage; lanes 2 and 3 carry zeros.

#pragma once

#include "engine/EngineTarget.h"
#include "engine/Float4.h"

VORTANE_TARGET_BEGIN

/** A left and a right value in lanes 0 and 1. */
inline Float4 stereoLanes (float left, float right) noexcept
{
    return Float4 (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)));
}

inline float leftLane (Float4 x) noexcept  { return _mm_cvtss_f32 (x.v); }
inline float rightLane (Float4 x) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1))); }

/** Lane 0 and lane 1 negated: (a, -b) from (a, b). */
inline Float4 negateRightLane (Float4 x) noexcept
{
    return Float4 (_mm_xor_ps (x.v, _mm_setr_ps (0.0f, -0.0f, 0.0f, 0.0f)));
}

VORTANE_TARGET_END

// The weave value's stages, shared by the weave network and the weave output stage.

#pragma once

#include "engine/Smoothstep.h"

namespace vortane::engine
{

/** The stages through which the slow weave value r brings the weave stage in, each a smoothstep
    over its own range of r: r15 over 0..0.15, r10 over 0.1..0.45, r40 over 0.4..0.75 and r72
    over 0.72..1. The delay network and the output stage shape everything from them. */
struct WeaveReactStages
{
    float r15, r10, r40, r72;

    static WeaveReactStages of (float r) noexcept
    {
        return { Smoothstep::ss (r / 0.15f), Smoothstep::ss ((r - 0.1f) / 0.35f),
                 Smoothstep::ss ((r - 0.4f) / 0.35f), Smoothstep::ss ((r - 0.72f) / 0.28f) };
    }
};

} // namespace vortane::engine

// Which of the engine's two compiled copies runs (see EngineTarget.h), and the entry points that
// call into the chosen one. Both copies give the same floats; only their speed differs.

#pragma once

#include "engine/ChorusVoice.h"
#include "engine/GlobalToneChain.h"
#include "engine/OutputStage.h"
#include "engine/SafeLimiter.h"
#include "engine/WeaveStage.h"

namespace vortane::engine
{

/** The choice between the plain copy of the engine and its AVX2 copy, and the calls into them.

    select() chooses once per preparation: the AVX2 copy where the build has it, the processor
    and the system support AVX2, the copies agree on the size of every object handed across, and
    neither the environment (VORTANE_ENGINE_PATH=plain) nor a test (ScopedPath) asks for the
    plain one. The entry points below run the object's own function in the chosen copy; calling
    the function directly always runs the plain copy.
*/
namespace EngineDispatch
{
    enum class Path { plain, avx2 };

    /** The path the entry points take now. */
    Path active() noexcept;

    /** Chooses the path (message thread, or wherever the processor is prepared). */
    Path select() noexcept;

    /** True where the AVX2 copy exists and could run on this machine. */
    bool avx2Available() noexcept;

    /** Test hook: forces a path while it lives (AVX2 only where available), then selects again. */
    class ScopedPath
    {
    public:
        explicit ScopedPath (Path path) noexcept;
        ~ScopedPath();

        ScopedPath (const ScopedPath&) = delete;
        ScopedPath& operator= (const ScopedPath&) = delete;
    };

    //==============================================================================
    void processVoice (ChorusVoice& voice, const ChorusVoice::BlockContext& context) noexcept;

    void processGlobalChain (GlobalToneChain& chain, float* const* wet, float* const* out, int channels,
                             int numSamples, float meanVoiceDepth, float maxOrvel) noexcept;

    void processOutputStage (OutputStage& stage, float* const* channels, int numChannels, int numSamples) noexcept;

    float processSafeLimiter (SafeLimiter& limiter, float* const* channels, int numChannels, int numSamples,
                              int mode, float sampleRate, float* peaks = nullptr) noexcept;

    /** The output stage and then the limiter over one sub-block, in one call, with the output's
        peaks measured on the way: what processOutputStage then processSafeLimiter give. Where
        the output stage's state is no longer finite afterwards, the limiter has not run
        (finite false): the caller starts the stages afresh and limits the block itself. */
    struct OutputPathResult
    {
        float minGain;
        bool finite;
    };

    OutputPathResult processOutputPath (OutputStage& stage, SafeLimiter& limiter, float* const* channels, int numChannels,
                                        int numSamples, int mode, float sampleRate, float* peaks) noexcept;

    /** One sub-block of the engine in one call: both voices into the context's wet buffer (the
        first writes it, the second adds), the global chain from wet into out (where the wet
        buffer fits), then the output path over out. What processVoice twice, processGlobalChain
        and processOutputPath give one after the other. The processor keeps one: the stages,
        the rate and the wet channels are set where they change (preparation, scratch), the
        rest for each sub-block. */
    struct EngineBlock
    {
        ChorusVoice* voices[2] {};
        GlobalToneChain* chain = nullptr;
        OutputStage* stage = nullptr;
        SafeLimiter* limiter = nullptr;
        float sampleRate = 44100.0f;
        float* wet[2] {};                       // the wet buffer's channels (null past its last)

        ChorusVoice::BlockContext context;      // writesWet is set here for each voice
        bool wetFits = false;                   // the wet buffer fits the sub-block: the chain runs
        float* out[2] {};
        int channels = 0, numSamples = 0, mode = 0;
        float* peaks = nullptr;
    };

    OutputPathResult processEngineBlock (EngineBlock& block) noexcept;

    /** A block of a weave stage (for tests: the voices call it inside their own copy). */
    void processWeaveBlock (WeaveStage& stage, const float* xL, const float* xR, const float* reactSlow, const float* react,
                            float* wL, float* wR, int numSamples) noexcept;

    /** One of ExactMath's functions over an array in the AVX2 copy (for tests; the plain copy
        where there is none). */
    enum class MathFunction { sin, cos, exp, tanh };
    void processMathInAvx2Copy (MathFunction function, const float* in, float* out, int n) noexcept;
}

} // namespace vortane::engine

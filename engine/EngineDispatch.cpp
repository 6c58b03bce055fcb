// The choice of the engine's copy and the entry points (see the header). This file is compiled
// twice too: the plain build holds the choice and the entry points, the AVX2 copy the other half
// of each entry point, which takes the objects as the copy's own types (the two copies compile
// the same declarations, so every object has the same layout in both; the sizes are compared
// before the AVX2 copy is chosen).

#include "engine/EngineDispatch.h"
#include "engine/ExactMath.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/EngineTarget.h"

namespace vortane::engine
{
// The AVX2 copy's halves of the entry points, named alike in both builds.
namespace vortane_avx2_entries
{
    // Chooses between two compiled copies of the engine and forwards each processing call to the
    // chosen one. The plain build makes the choice when the library loads and again on each
    // select, keeps it in one atomic, and reads that in its entry points. A call for the AVX2 copy
    // crosses through the functions declared here, whose bodies exist only in that copy's build;
    // they cast the pointers back and run the same member functions or shared helpers. Objects are
    // therefore built by one copy and worked on by the other, which holds only while both agree on
    // their layout.
    std::size_t layoutSignature() noexcept;
    // Objects cross as void pointers because the AVX2 copy's classes live in its own inline
    // namespace and are different types to the compiler. With only built-in and shared types in
    // the signatures, both builds name the same symbol and the linker can join them.
    void processVoice (void* voice, const void* context) noexcept;
    void processGlobalChain (void* chain, float* const* wet, float* const* out, int channels, int numSamples,
                             float meanVoiceDepth, float maxOrvel) noexcept;
    void processOutputStage (void* stage, float* const* channels, int numChannels, int numSamples) noexcept;
    float processSafeLimiter (void* limiter, float* const* channels, int numChannels, int numSamples,
                              int mode, float sampleRate, float* peaks) noexcept;
    EngineDispatch::OutputPathResult processOutputPath (void* stage, void* limiter, float* const* channels, int numChannels,
                                                        int numSamples, int mode, float sampleRate, float* peaks) noexcept;
    EngineDispatch::OutputPathResult processEngineBlock (void* block) noexcept;
    void processWeaveBlock (void* stage, const float* xL, const float* xR, const float* reactSlow, const float* react,
                            float* wL, float* wR, int numSamples) noexcept;
    void processMath (int function, const float* in, float* out, int n) noexcept;
}
} // namespace vortane::engine

// Both builds compile this region for themselves. The unnamed namespace gives the helpers internal
// linkage, so the linker cannot merge the AVX2 versions with the plain ones.
VORTANE_TARGET_BEGIN
namespace
{
    // Folds the sizes and alignments into one number that depends on their order: 8 then 16 gives
    // 8 * 1000003 + 16 = 8000040, while 16 then 8 gives 16000056. Overflow just wraps, the same
    // way in both copies. It does not see members of equal size changing places.
    std::size_t layoutSignature() noexcept
    {
        std::size_t signature = 0;

        // A type whose objects are handed across to the AVX2 copy belongs in this list, or a
        // difference in its size would go unnoticed.
        for (auto size : { sizeof (ChorusVoice), alignof (ChorusVoice),
                           sizeof (ChorusVoice::BlockContext), sizeof (GlobalToneChain),
                           alignof (GlobalToneChain), sizeof (OutputStage), sizeof (SafeLimiter), sizeof (WeaveStage),
                           alignof (WeaveStage), sizeof (EngineDispatch::EngineBlock) })
            signature = signature * 1000003u + size;

        return signature;
    }

    // Inlined where the copy calls it (runEngineBlock, runOutputPathEntry): no call per sub-block.
#if defined (__GNUC__)
    __attribute__ ((always_inline))
#endif
    inline EngineDispatch::OutputPathResult runOutputPath (OutputStage& stage, SafeLimiter& limiter, float* const* channels,
                                                    int numChannels, int numSamples, int mode, float sampleRate,
                                                    float* peaks) noexcept
    {
        // The limiter's mode first: at rest, the output stage stores its outputs as the limiter
        // would leave them, and measures the peaks the limiter needs.
        const auto atRest = limiter.beginBlock (mode, sampleRate);
        // Left unset until processMeasured fills it, so it is read only on the branch where that
        // call returned true. Its two entries set the limit of two channels.
        float blockPeaks[2];

        if (stage.processMeasured (channels, numChannels, numSamples, blockPeaks, atRest))
        {
            // Checked before the limiter runs, so that non-finite samples do not get into the
            // limiter's own state. The gain of 1 means nothing here; callers have to look at the
            // finite flag first.
            if (! stage.hasFiniteState())
                return { 1.0f, false };

            // The shortcut: when the limiter was at rest and accepts the measured peaks, the
            // samples already stand as it would leave them, and its pass over the block is skipped
            // with a gain of 1.
            if (atRest && limiter.takeAtRest (blockPeaks, numChannels, peaks))
                return { 1.0f, true };

            // The limiter is told whether the samples were stored its way (atRest) and gets the
            // peaks already measured, including when it has just declined the shortcut.
            return { limiter.processMeasured (channels, numChannels, numSamples, blockPeaks, atRest, peaks), true };
        }

        // Reached when the measured pass declined the block. This relies on the refusal having
        // left the samples and the filter state untouched, as the block would otherwise be
        // processed twice.
        stage.process (channels, numChannels, numSamples);

        if (! stage.hasFiniteState())
            return { 1.0f, false };

        // The null pointer and false tell the limiter that no peaks were measured and that the
        // samples are not yet in the form it would leave them.
        return { limiter.processMeasured (channels, numChannels, numSamples, nullptr, false, peaks), true };
    }

    // An ordinary function around the always-inline one. The callers lie outside the target
    // region, and code built for AVX2 cannot be forced inline into a function that is not.
    EngineDispatch::OutputPathResult runOutputPathEntry (OutputStage& stage, SafeLimiter& limiter, float* const* channels,
                                                         int numChannels, int numSamples, int mode, float sampleRate,
                                                         float* peaks) noexcept
    {
        return runOutputPath (stage, limiter, channels, numChannels, numSamples, mode, sampleRate, peaks);
    }

    EngineDispatch::OutputPathResult runEngineBlock (EngineDispatch::EngineBlock& block) noexcept
    {
        auto* one = block.voices[0];
        auto* two = block.voices[1];
        auto& context = block.context;
        // The flag makes the first voice write the wet buffer and the second add to it. Swapping
        // the order or leaving the flag set would lose one voice or keep the previous block's
        // sound.
        context.writesWet = true;
        one->process (context);
        context.writesWet = false;
        two->process (context);

        if (block.wetFits)
        {
            // Read after both voices have run, so the ramps stand where this block left them.
            // Depths of 0.2 and 0.6 give a mean of 0.4; the maximum below never falls under 0.
            const auto meanDepth = (one->depthRamp.getCurrentValue() + two->depthRamp.getCurrentValue()) * 0.5f;
            const auto maxOrvel = std::max ({ 0.0f, one->orvelRamp.getCurrentValue(), two->orvelRamp.getCurrentValue() });
            block.chain->process (block.wet, block.out, block.channels, block.numSamples, meanDepth, maxOrvel);
        }

        // Runs whether or not the chain did: without a fitting wet buffer, the samples in out go
        // through the output path without the chain's work.
        return runOutputPath (*block.stage, *block.limiter, block.out, block.channels, block.numSamples, block.mode,
                              block.sampleRate, block.peaks);
    }

    void processMath (EngineDispatch::MathFunction function, const float* in, float* out, int n) noexcept
    {
        // A value outside the four enumerators matches no case and leaves the output array
        // unwritten.
        switch (function)
        {
            case EngineDispatch::MathFunction::sin: ExactMath::sin (in, out, n); return;
            case EngineDispatch::MathFunction::cos: ExactMath::process (in, out, n, [] (auto x) { return ExactMath::cos (x); }); return;
            case EngineDispatch::MathFunction::exp: ExactMath::exp (in, out, n); return;
            case EngineDispatch::MathFunction::tanh: ExactMath::tanh (in, out, n); return;
        }
    }
}
// From here on the code is compiled for the plain instruction set again, even in the AVX2 copy's
// build. The entry points below only cast and call into the region above.
VORTANE_TARGET_END

namespace vortane::engine
{
#if VORTANE_AVX2_COPY
//==============================================================================
std::size_t vortane_avx2_entries::layoutSignature() noexcept
{
    // The qualifier matters: inside this function the plain name would find the function itself
    // and recurse without end.
    return engine::layoutSignature();
}

void vortane_avx2_entries::processVoice (void* voice, const void* context) noexcept
{
    using Voice = ChorusVoice;
    // The address came from the other build's class of the same name. Reading it as this copy's
    // class works only because avx2Available compared the layouts before this path could be
    // chosen.
    static_cast<Voice*> (voice)->process (*static_cast<const Voice::BlockContext*> (context));
}

void vortane_avx2_entries::processGlobalChain (void* chain, float* const* wet, float* const* out, int channels,
                                               int numSamples, float meanVoiceDepth, float maxOrvel) noexcept
{
    static_cast<GlobalToneChain*> (chain)->process (wet, out, channels, numSamples, meanVoiceDepth, maxOrvel);
}

void vortane_avx2_entries::processOutputStage (void* stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    static_cast<OutputStage*> (stage)->process (channels, numChannels, numSamples);
}

float vortane_avx2_entries::processSafeLimiter (void* limiter, float* const* channels, int numChannels, int numSamples,
                                                int mode, float sampleRate, float* peaks) noexcept
{
    return static_cast<SafeLimiter*> (limiter)->process (channels, numChannels, numSamples, mode, sampleRate, peaks);
}

EngineDispatch::OutputPathResult vortane_avx2_entries::processOutputPath (void* stage, void* limiter, float* const* channels,
                                                                          int numChannels, int numSamples, int mode,
                                                                          float sampleRate, float* peaks) noexcept
{
    return runOutputPathEntry (*static_cast<OutputStage*> (stage), *static_cast<SafeLimiter*> (limiter), channels, numChannels,
                               numSamples, mode, sampleRate, peaks);
}

EngineDispatch::OutputPathResult vortane_avx2_entries::processEngineBlock (void* block) noexcept
{
    return runEngineBlock (*static_cast<EngineDispatch::EngineBlock*> (block));
}

void vortane_avx2_entries::processWeaveBlock (void* stage, const float* xL, const float* xR, const float* reactSlow,
                                              const float* react, float* wL, float* wR, int numSamples) noexcept
{
    static_cast<WeaveStage*> (stage)->processBlock (xL, xR, reactSlow, react, wL, wR, numSamples);
}

void vortane_avx2_entries::processMath (int function, const float* in, float* out, int n) noexcept
{
    // The function number travels as an int, so it has to be one of MathFunction's values when it
    // is cast back.
    engine::processMath ((EngineDispatch::MathFunction) function, in, out, n);
}

#else
//==============================================================================
namespace EngineDispatch
{
namespace
{
    // Lies outside Path's values, which are 0 for plain and 1 for avx2.
    constexpr int noForce = -1;

    // Initialised with a constant, so it already holds noForce when activePath's initialiser calls
    // choose while the library loads.
    std::atomic<int> forcedPath { noForce };

    bool processorHasAvx2() noexcept
    {
       #if VORTANE_TARGET_X86_64 && (defined (__GNUC__) || defined (__clang__))
        // The compiler's check includes the system's support for the wide registers.
        __builtin_cpu_init();
        // Other compilers and processors take the branch below and stay on the plain copy.
        return __builtin_cpu_supports ("avx2");
       #else
        return false;
       #endif
    }

    bool plainRequested() noexcept
    {
        // Only the exact word counts: an unset variable, an empty one or "Plain" leaves the choice
        // open. It is read again on each unforced choice where AVX2 is available.
        const auto* value = std::getenv ("VORTANE_ENGINE_PATH");
        return value != nullptr && std::strcmp (value, "plain") == 0;
    }

    Path choose() noexcept
    {
        const auto forced = forcedPath.load();

        // A forced path overrides the environment. Forcing avx2 where it is not available still
        // yields plain, so a test has to check active() to know which copy it ran.
        if (forced != noForce)
            return forced == (int) Path::avx2 && avx2Available() ? Path::avx2 : Path::plain;

        return avx2Available() && ! plainRequested() ? Path::avx2 : Path::plain;
    }

    // Chosen when the library loads, so that engine objects used without a processor (tests)
    // take the same path as a prepared processor would.
    std::atomic<int> activePath { (int) choose() };

    // Out of line, so that the entry into the AVX2 copy saves no registers for the plain one.
#if defined (__GNUC__)
    __attribute__ ((noinline))
#endif
    OutputPathResult runPlainEngineBlock (EngineBlock& block) noexcept
    {
        return runEngineBlock (block);
    }

    bool useAvx2() noexcept
    {
       #if VORTANE_HAS_AVX2_COPY
        // Relaxed order is enough, as the number stands alone and no other data is published
        // through it.
        return activePath.load (std::memory_order_relaxed) == (int) Path::avx2;
       #else
        return false;
       #endif
    }
}

bool avx2Available() noexcept
{
   #if VORTANE_HAS_AVX2_COPY
    // Worked out once, on first use. The order of the two tests matters: the AVX2 copy's
    // layoutSignature may itself contain AVX2 instructions, so it is called only once the
    // processor is known to support them.
    static const bool available = processorHasAvx2() && vortane_avx2_entries::layoutSignature() == layoutSignature();
    return available;
   #else
    return false;
   #endif
}

Path active() noexcept
{
    return (Path) activePath.load (std::memory_order_relaxed);
}

Path select() noexcept
{
    // Entry points read the stored path afresh on each call, so a new choice takes effect from the
    // next call, not within a running one.
    const auto path = choose();
    activePath.store ((int) path);
    return path;
}

ScopedPath::ScopedPath (Path path) noexcept
{
    // The force has to be stored before select, which reads it through choose.
    forcedPath.store ((int) path);
    select();
}

ScopedPath::~ScopedPath()
{
    // Clears the force outright instead of restoring an earlier one, so only one ScopedPath should
    // be alive at a time. The select after it brings back the unforced choice.
    forcedPath.store (noForce);
    select();
}

//==============================================================================
void processVoice (ChorusVoice& voice, const ChorusVoice::BlockContext& context) noexcept
{
    if (useAvx2())
        vortane_avx2_entries::processVoice (&voice, &context);
    else
        voice.process (context);
}

void processGlobalChain (GlobalToneChain& chain, float* const* wet, float* const* out, int channels,
                         int numSamples, float meanVoiceDepth, float maxOrvel) noexcept
{
    if (useAvx2())
        vortane_avx2_entries::processGlobalChain (&chain, wet, out, channels, numSamples, meanVoiceDepth, maxOrvel);
    else
        chain.process (wet, out, channels, numSamples, meanVoiceDepth, maxOrvel);
}

void processOutputStage (OutputStage& stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    if (useAvx2())
        vortane_avx2_entries::processOutputStage (&stage, channels, numChannels, numSamples);
    else
        stage.process (channels, numChannels, numSamples);
}

float processSafeLimiter (SafeLimiter& limiter, float* const* channels, int numChannels, int numSamples,
                          int mode, float sampleRate, float* peaks) noexcept
{
    if (useAvx2())
        return vortane_avx2_entries::processSafeLimiter (&limiter, channels, numChannels, numSamples, mode, sampleRate, peaks);

    return limiter.process (channels, numChannels, numSamples, mode, sampleRate, peaks);
}

OutputPathResult processOutputPath (OutputStage& stage, SafeLimiter& limiter, float* const* channels, int numChannels,
                                    int numSamples, int mode, float sampleRate, float* peaks) noexcept
{
    if (useAvx2())
        return vortane_avx2_entries::processOutputPath (&stage, &limiter, channels, numChannels, numSamples, mode, sampleRate, peaks);

    return runOutputPathEntry (stage, limiter, channels, numChannels, numSamples, mode, sampleRate, peaks);
}

OutputPathResult processEngineBlock (EngineBlock& block) noexcept
{
    // One test of the path covers the whole sub-block: the voices, the chain, the output stage and
    // the limiter then all run in the same copy.
    if (useAvx2())
        return vortane_avx2_entries::processEngineBlock (&block);

    return runPlainEngineBlock (block);
}

void processWeaveBlock (WeaveStage& stage, const float* xL, const float* xR, const float* reactSlow, const float* react,
                        float* wL, float* wR, int numSamples) noexcept
{
    if (useAvx2())
        vortane_avx2_entries::processWeaveBlock (&stage, xL, xR, reactSlow, react, wL, wR, numSamples);
    else
        stage.processBlock (xL, xR, reactSlow, react, wL, wR, numSamples);
}

void processMathInAvx2Copy (MathFunction function, const float* in, float* out, int n) noexcept
{
   #if VORTANE_HAS_AVX2_COPY
    // Asks whether the copy can run, not whether it is selected, so its functions can be tested
    // even while the plain path is forced.
    if (avx2Available())
        return vortane_avx2_entries::processMath ((int) function, in, out, n);
   #endif

    // Reached when the build has no AVX2 copy or the machine cannot run it; callers then get the
    // plain copy's results without being told.
    engine::processMath (function, in, out, n);
}
}
#endif
} // namespace vortane::engine

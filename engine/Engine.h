// The engine as a whole, behind the processor's frame.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/ChorusVoice.h"
#include "engine/EngineDispatch.h"
#include "engine/GlobalToneChain.h"
#include "engine/OutputStage.h"
#include "engine/SafeLimiter.h"

namespace vortane::engine
{

/** Both voices, the global chain, the output stage and the limiter, prepared together and run
    one sub-block at a time in the copy EngineDispatch chose (plain code itself, never compiled
    in the AVX2 copy). The frame that drives it (the processor) keeps the bypass, the meters,
    the scratch and the host: in go the parameters (bound once), the host's tempo and transport
    and the input block; out come the output block, its peaks and the limiter's smallest gain.
*/
class Engine
{
public:
    /** The raw parameters the stages read, bound once before the first preparation. */
    struct Parameters
    {
        std::array<std::array<std::atomic<float>*, ChorusVoice::numParams>, 2> voices {};
        GlobalToneChain::ParameterSource global;
        std::atomic<float>* level = nullptr;
    };

    /** The four drag bytes: space One, space Two, swirl One, swirl Two. */
    using DragFlags = ChorusVoice::DragFlags;

    Engine (DragFlags& dragFlags, juce::Random& randomState);
    ~Engine();

    void bind (const Parameters& parameters) noexcept;

    /** Sizes and restarts every stage for a rate and a largest sub-block; draws from the random
        state. The limiter starts in the given mode. */
    void prepare (double sampleRate, int maxBlockSize, int limiterMode);

    /** The wet buffer (channels of maxBlockSize floats) and the voices' scratch (null: their own). */
    void useScratch (float* const* wet, int channels, int maxBlockSize, float* voiceScratch) noexcept;

    /** Back to silence: the tempo, the drag bytes and the stages (but for the output path). */
    void reset() noexcept;

    /** The voices and the global chain back to silence (after a state turned non-finite). */
    void clearStages() noexcept;

    /** One sub-block in place: the voices, the global chain, the output stage and the limiter.
        Returns the limiter's smallest gain; adds the output's peaks into peaks (if not null). */
    float process (float* const* block, int channels, int numSamples, int mode, bool mono, float* peaks) noexcept;

    /** The host's tempo, where it is known and moved: retargets the synced voices' rates. */
    void setHostTempo (double bpm) noexcept;

    /** Holds the voices' motion for 60 ms after the host's transport starts. */
    void transportStarted() noexcept;

    //==============================================================================
    std::unique_ptr<ChorusVoice> voiceOne, voiceTwo;
    GlobalToneChain globalChain;             // depth, tilt, side, width, vintage, saturation, filters, mix
    OutputStage outputStage;                 // output level and fixed output filters
    SafeLimiter safeLimiter;

    double hostBpm = 120.0;
    int32_t transportStartCounter = 0;       // samples of hold after the transport starts
    juce::AudioBuffer<float> wetBuffer;      // refers to the frame's scratch
    float sampleRate = 44100.0f;
    int32_t voiceHoldSamples = 1;            // 10 ms at sampleRate, at least 1
    int32_t longDelaySize = 1;
    int32_t shortDelaySize = 1;

private:
    float restartAfterNonFinite (float* const* block, int channels, int numSamples, int mode, float* peaks) noexcept;

    DragFlags& dragFlags;
    juce::Random& randomState;               // shared by both voices and the global chain
    const std::atomic<float>* levelParameter = nullptr;
    EngineDispatch::EngineBlock block;       // what the engine's call takes, kept between blocks

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace vortane::engine

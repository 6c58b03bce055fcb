// The engine as a whole (see the header).

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

#include "engine/ParameterRead.h"

namespace vortane::engine
{

// Ties two voices, a global chain, an output stage and a limiter into one object that processes
// audio in place, a sub-block at a time. Parameters are bound first, since prepare already reads
// the level; prepare then sizes the stages and stores their addresses in one lasting block struct,
// useScratch adds the wet buffer, and process fills in the per-call fields and hands the struct to
// EngineDispatch. Tempo and transport calls change state that the next process passes to the
// voices. If the result comes back non-finite, the stages are cleared and a silent block goes
// through the limiter instead.
Engine::Engine (DragFlags& flags, juce::Random& random)
    : voiceOne (std::make_unique<ChorusVoice>()),
      voiceTwo (std::make_unique<ChorusVoice>()),
      dragFlags (flags),
      randomState (random)
{
    voiceOne->setVoiceIndex (0);
    voiceTwo->setVoiceIndex (1);
}

Engine::~Engine() = default;

void Engine::bind (const Parameters& parameters) noexcept
{
    for (int i = 0; i < ChorusVoice::numParams; ++i)
    {
        voiceOne->bindParameter (i, parameters.voices[0][(size_t) i]);
        voiceTwo->bindParameter (i, parameters.voices[1][(size_t) i]);
    }

    globalChain.bind (parameters.global);
    levelParameter = parameters.level;
}

void Engine::prepare (double rate, int maxBlockSize, int limiterMode)
{
    sampleRate = (float) rate;
    voiceHoldSamples = std::max (1, (int) std::round (0.01 * (double) sampleRate));

    const auto fs = std::max (1.0f, (float) rate);

    hostBpm = 120.0;

    // 0.55 s and 0.05 s rounded up to whole samples: 26400 and 2400 at 48 kHz. The floors keep
    // both sizes at 1 or more even for a rate of zero.
    longDelaySize = std::max (1, (int) std::ceil (0.55f * fs));
    shortDelaySize = std::max (1, (int) std::ceil (0.05f * fs));

    // Drawn before the voices get the shared random state, so the order of these calls decides
    // which numbers each one receives for a given seed.
    const auto vintagePhase = randomState.nextFloat();

    voiceOne->prepare (rate, maxBlockSize, longDelaySize, hostBpm, randomState);
    voiceTwo->prepare (rate, maxBlockSize, longDelaySize, hostBpm, randomState);

    globalChain.prepare (rate, maxBlockSize, shortDelaySize, vintagePhase);

    outputStage.prepare (rate, readParameter (levelParameter, 0.0f));

    voiceOne->updateLfoRate (hostBpm, true);
    voiceTwo->updateLfoRate (hostBpm, true);

    safeLimiter.prepare (rate, limiterMode);

    // These addresses stay valid for the engine's life, as the voices are made once in the
    // constructor and the rest are members. They are null until prepare has run, so process must
    // not come first.
    block.voices[0] = voiceOne.get();
    block.voices[1] = voiceTwo.get();
    block.chain = &globalChain;
    block.stage = &outputStage;
    block.limiter = &safeLimiter;
    block.sampleRate = sampleRate;
    block.context.wetBuffer = &wetBuffer;
    block.context.dragFlags = &dragFlags;
    block.context.randomState = &randomState;
}

void Engine::useScratch (float* const* wet, int channels, int maxBlockSize, float* voiceScratch) noexcept
{
    // Set before the null check, so a call without a wet buffer still changes the voices' scratch
    // and keeps the earlier wet buffer.
    block.context.scratch = voiceScratch;

    if (wet == nullptr)
        return;

    // The buffer only refers to the caller's memory, which must outlive its use here. With one
    // channel, the second wet pointer below becomes null.
    wetBuffer.setDataToReferTo (wet, channels, maxBlockSize);

    for (int c = 0; c < 2; ++c)
        block.wet[c] = c < wetBuffer.getNumChannels() ? wetBuffer.getWritePointer (c) : nullptr;
}

void Engine::reset() noexcept
{
    hostBpm = 120.0;

    for (auto& flag : dragFlags)
        flag.store (0, std::memory_order_relaxed);

    clearStages();
}

void Engine::clearStages() noexcept
{
    // The cap keeps the phase strictly below 1.
    const auto vintagePhase = std::min (randomState.nextFloat(), 0.9999999f);

    voiceOne->reset (randomState);
    voiceTwo->reset (randomState);

    globalChain.reset (vintagePhase);
}

void Engine::setHostTempo (double bpm) noexcept
{
    // Stored even when neither voice is retargeted, because process passes it on with every block.
    // Only voices whose time parameter reads above 0.5 get a new rate at once.
    hostBpm = bpm;

    for (auto* voice : { voiceOne.get(), voiceTwo.get() })
        if (readParameter (voice->parameterPointers[ChorusVoice::timeParam], 0.0f) > 0.5f)
            voice->updateLfoRate (hostBpm, true);
}

void Engine::transportStarted() noexcept
{
    // 2880 samples at 48 kHz. Taking the maximum means a repeated start renews the hold but never
    // shortens or adds to it.
    const auto hold = (int32_t) std::round (0.06 * (double) sampleRate);
    transportStartCounter = std::max (transportStartCounter, hold);
}

//==============================================================================
float Engine::process (float* const* samples, int channels, int numSamples, int mode, bool mono, float* peaks) noexcept
{
    if (numSamples < 1)
        return 1.0f;

    // Comes before the width and vintage terms are read from the chain for the context below.
    globalChain.setBlockTargets (mono);

    block.wetFits = wetBuffer.getNumChannels() >= channels && wetBuffer.getNumSamples() >= numSamples;
    block.out[0] = samples[0];
    block.out[1] = channels >= 2 ? samples[1] : nullptr;
    block.channels = channels;
    block.numSamples = numSamples;
    block.mode = mode;
    block.peaks = peaks;

    auto& context = block.context;
    context.inputLeft = samples[0];
    // A mono block gives the voices the same samples on both sides.
    context.inputRight = channels >= 2 ? samples[1] : samples[0];
    context.numChannels = channels;
    context.numSamples = numSamples;
    context.hostBpm = hostBpm;
    context.widthTerm = globalChain.getWidthTerm();
    context.vintageTerm = globalChain.getVintageValue();
    context.holdSamples = voiceHoldSamples;
    context.transportStartCounter = transportStartCounter;
    context.isMono = mono;

    const auto output = EngineDispatch::processEngineBlock (block);

    // Taken off after the voices have seen the count from the block's start; 100 left and a block
    // of 256 gives 0, not -156.
    transportStartCounter = std::max (0, transportStartCounter - numSamples);

    return output.finite ? output.minGain : restartAfterNonFinite (samples, channels, numSamples, mode, peaks);
}

float Engine::restartAfterNonFinite (float* const* samples, int channels, int numSamples, int mode, float* peaks) noexcept
{
    // A non-finite sample from the engine, or one the level made, leaves the output filters'
    // state non-finite: the stages start afresh, and the limiter and the bypass see silence
    // from them instead.
    clearStages();
    // clearStages leaves the output stage alone, so its filter state has to be reset here as well.
    outputStage.reset();

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::clear (samples[c], numSamples);

    return EngineDispatch::processSafeLimiter (safeLimiter, samples, channels, numSamples, mode, sampleRate, peaks);
}

} // namespace vortane::engine

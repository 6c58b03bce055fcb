#pragma once

#include <array>
#include <algorithm>
#include <atomic>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/ChorusVoice.h"
#include "engine/EngineDispatch.h"

using namespace vortane::engine;

/** One chorus voice on its own parameter values, seeded random state and wet buffer. VoiceType
    is the engine's voice or a class with the same interface. */
template <typename VoiceType>
struct BasicVoiceRig
{
    using Voice = VoiceType;

    explicit BasicVoiceRig (int voiceIndex = 0, double fs = 48000.0, int blockSize = 512, int channels = 2, juce::int64 seed = 42)
        : sampleRate (fs), maxBlock (blockSize), numChannels (channels)
    {
        // The parameter layout's defaults for voice One.
        const float defaults[Voice::numParams] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.6666667f,
                                                   1.0f, 0.5f, 0.0f, 5.0f, 0.1f, 0.0f, 0.0f };

        for (int i = 0; i < Voice::numParams; ++i)
        {
            params[(size_t) i].store (defaults[i]);
            voice.bindParameter (i, &params[(size_t) i]);
        }

        voice.setVoiceIndex (voiceIndex);
        random.setSeed (seed);
        wet.setSize (channels, blockSize);
        for (auto& flag : dragFlags)
            flag.store (0);
    }

    void set (typename Voice::Parameter p, float value) { params[(size_t) p].store (value); }

    void prepare()
    {
        voice.prepare (sampleRate, maxBlock, std::max (1, (int) std::ceil (0.55f * (float) sampleRate)), hostBpm, random);
    }

    /** Runs the input through the voice in sub-blocks of blockSize and returns the wet output. */
    std::array<std::vector<float>, 2> run (const std::array<std::vector<float>, 2>& input, int blockSize)
    {
        const auto total = (int) input[0].size();
        std::array<std::vector<float>, 2> out { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };

        for (int start = 0; start < total; start += blockSize)
        {
            const auto n = std::min (blockSize, total - start);
            runBlock (input[0].data() + start, input[1].data() + start, n);

            for (int ch = 0; ch < 2; ++ch)
                std::copy (wet.getReadPointer (std::min (ch, numChannels - 1)),
                           wet.getReadPointer (std::min (ch, numChannels - 1)) + n, out[(size_t) ch].begin() + start);
        }

        return out;
    }

    void runBlock (const float* left, const float* right, int n)
    {
        // A voice that writes the wet buffer finds it full of what ran before (here: NaN).
        if (writesWet)
            for (int ch = 0; ch < wet.getNumChannels(); ++ch)
                std::fill_n (wet.getWritePointer (ch), wet.getNumSamples(), std::numeric_limits<float>::quiet_NaN());
        else
            wet.clear();

        typename Voice::BlockContext context;
        context.inputLeft = left;
        context.inputRight = right;
        context.numChannels = numChannels;
        context.numSamples = n;
        context.wetBuffer = &wet;
        context.hostBpm = hostBpm;
        context.widthTerm = numChannels >= 2 ? widthTerm : 0.0f;
        context.vintageTerm = vintageTerm;
        context.holdSamples = std::max (1, (int) std::lround (0.01 * sampleRate));
        context.transportStartCounter = transportStartCounter;
        context.isMono = numChannels < 2;
        context.dragFlags = &dragFlags;
        context.randomState = &random;
        // The engine's voice runs in the copy the engine chose, as in the processor.
        if constexpr (std::is_same_v<Voice, vortane::engine::ChorusVoice>)
        {
            context.writesWet = writesWet;
            EngineDispatch::processVoice (voice, context);
        }
        else
            voice.process (context);

        transportStartCounter = std::max (0, transportStartCounter - n);
    }

    static std::array<std::vector<float>, 2> noise (int samples, float level = 0.5f, juce::int64 seed = 7)
    {
        juce::Random r (seed);
        std::array<std::vector<float>, 2> x { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };

        for (int i = 0; i < samples; ++i)
        {
            x[0][(size_t) i] = level * (2.0f * r.nextFloat() - 1.0f);
            x[1][(size_t) i] = level * (2.0f * r.nextFloat() - 1.0f);
        }

        return x;
    }

    double sampleRate;
    int maxBlock, numChannels;
    double hostBpm = 120.0;
    int transportStartCounter = 0;
    float widthTerm = 1.0f, vintageTerm = 0.0f;     // the global chain's terms the voice reads
    bool writesWet = false;                         // as the engine's first voice: the wet buffer is not cleared

    std::array<std::atomic<float>, Voice::numParams> params {};
    typename Voice::DragFlags dragFlags {};
    juce::Random random;
    juce::AudioBuffer<float> wet;
    Voice voice;
};

using VoiceRig = BasicVoiceRig<vortane::engine::ChorusVoice>;

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A play head whose tempo, transport and availability a test sets. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    bool playing = false;
    bool available = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! available)
            return {};

        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        return info;
    }
};

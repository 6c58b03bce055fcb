// The framework's juce::dsp::StateVariableTPTFilter<float>, step for step, with the engine's own
// tangent of the angle in single precision (the framework's takes the C library's in double): the
// reference chain's high-pass and low-pass.

#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "engine/ExactMath.h"

using namespace vortane::engine;

namespace globalreference
{
class FrameworkTptFilter
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;

    // The type only picks which output processSample returns, so neither coefficients nor state
    // change.
    void setType (Type newType)                 { filterType = newType; }
    void setCutoffFrequency (float newCutoffHz) { cutoffFrequency = newCutoffHz; update(); }
    void setResonance (float newResonance)      { resonance = newResonance; update(); }

    // Has to run before processSample, which indexes the state by channel. Cutoff, resonance and
    // type are kept, and the coefficients are worked out again for the new rate.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        s1.resize (spec.numChannels);
        s2.resize (spec.numChannels);
        reset();
        update();
    }

    void reset()
    {
        std::fill (s1.begin(), s1.end(), 0.0f);
        std::fill (s2.begin(), s2.end(), 0.0f);
    }

    float processSample (int channel, float inputValue)
    {
        auto& ls1 = s1[(size_t) channel];
        auto& ls2 = s2[(size_t) channel];

        // h solves the feedback loop for the current sample, so the high-pass comes first and the
        // other two outputs follow from it.
        auto yHP = h * (inputValue - ls1 * (g + R2) - ls2);

        auto yBP = yHP * g + ls1;
        // The state is overwritten only after yBP has used its old value.
        ls1      = yHP * g + yBP;

        auto yLP = yBP * g + ls2;
        ls2      = yBP * g + yLP;

        switch (filterType)
        {
            case Type::lowpass:   return yLP;
            case Type::bandpass:  return yBP;
            case Type::highpass:  return yHP;
            default:              return yLP;
        }
    }

private:
    // At a cutoff of a quarter of the sample rate g is 1; with R2 = 1.414, h is 1 / 3.414, about
    // 0.293. The resonance may not be 0.
    void update()
    {
        g  = ExactMath::tan (static_cast<float> (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h  = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float cutoffFrequency = 1000.0f, resonance = static_cast<float> (1.0 / std::sqrt (2.0));
    double sampleRate = 44100.0;
    Type filterType = Type::lowpass;
    std::vector<float> s1 { 2 }, s2 { 2 };
};
}

#pragma once

#include <atomic>
#include <cmath>

#include <juce_audio_processors/juce_audio_processors.h>

/** The framework's float and switch parameters, keeping their last finite value when a
    host sets NaN (sent as a value, or the result of a text such as "nan" or "inf" typed
    into its parameter field): a non-finite value is no change. Otherwise it would reach
    the texts and the saved state ("nan"), which restore then refuses. (A list parameter
    rounds every value to one of its entries; the framework clamps infinite values.)
    Safe on the audio thread: one atomic load or store, or a second setValue. */
namespace FiniteParameters
{
/** The last finite normalised value of one parameter. */
class LastFiniteValue
{
public:
    explicit LastFiniteValue (const juce::AudioProcessorParameter& parameter) noexcept
        : last (parameter.getDefaultValue())
    {
    }

    /** Called after every change: remembers a finite value, puts the last one back otherwise. */
    void keepFinite (juce::AudioProcessorParameter& parameter) noexcept
    {
        const auto value = parameter.getValue();

        if (std::isfinite (value))
            last.store (value, std::memory_order_relaxed);
        else
            parameter.setValue (last.load (std::memory_order_relaxed));
    }

private:
    std::atomic<float> last;
};

/** A framework parameter kind whose every change goes through LastFiniteValue. */
template <typename Base, typename ChangedValue>
class KeepingFinite final : public Base
{
public:
    using Base::Base;

private:
    void valueChanged (ChangedValue) override { lastFinite.keepFinite (*this); }
    LastFiniteValue lastFinite { *this };
};

using Float = KeepingFinite<juce::AudioParameterFloat, float>;
using Bool = KeepingFinite<juce::AudioParameterBool, bool>;
}

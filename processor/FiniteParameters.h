#pragma once

#include <atomic>
#include <cmath>
#include <type_traits>

#include <juce_audio_processors/juce_audio_processors.h>

/** The framework's float and switch parameters, keeping their last finite value when a
    host sets NaN (sent as a value, or the result of a text such as "nan" or "inf" typed
    into its parameter field): a non-finite value is no change. Otherwise it would reach
    the texts and the saved state ("nan"), which restore then refuses. A switch also takes
    0 or 1 in place of any other value a host sets (-1, 2, 1e30), the one it reads as: the
    framework's switch keeps the raw value, which hosts would read back and save. (A float
    parameter clamps to its range, and a list parameter rounds every value to one of its
    entries; the framework clamps infinite values.)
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

    /** Called after every change: remembers a finite value, puts the last one back otherwise.
        With isSwitch, a value other than 0 or 1 becomes 1 from 0.5 up, else 0. */
    void keepFinite (juce::AudioProcessorParameter& parameter, bool isSwitch) noexcept
    {
        const auto value = parameter.getValue();

        if (! std::isfinite (value))
            parameter.setValue (last.load (std::memory_order_relaxed));
        else if (isSwitch && value != 0.0f && value != 1.0f)
            parameter.setValue (value >= 0.5f ? 1.0f : 0.0f);
        else
            last.store (value, std::memory_order_relaxed);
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
    void valueChanged (ChangedValue) override { lastFinite.keepFinite (*this, std::is_same_v<Base, juce::AudioParameterBool>); }
    LastFiniteValue lastFinite { *this };
};

using Float = KeepingFinite<juce::AudioParameterFloat, float>;
using Bool = KeepingFinite<juce::AudioParameterBool, bool>;
}

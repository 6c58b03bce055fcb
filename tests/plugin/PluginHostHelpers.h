#pragma once

// Shared by the host-level plug-in tests: the built bundles, our parameters as a host
// sees them, and the check that every output sample must pass.

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processor/ParameterIds.h"
#include "processor/VortaneAudioProcessor.h"
#include "tools/render/HostedPlugin.h"

namespace PluginHost
{
struct BuiltPlugin
{
    const char* format;
    const char* path;
};

inline std::ostream& operator<< (std::ostream& os, const BuiltPlugin& plugin)
{
    return os << plugin.format;
}

inline std::vector<BuiltPlugin> builtPlugins()
{
    return { BuiltPlugin { "VST3", VORTANE_VST3_PATH }, BuiltPlugin { "LV2", VORTANE_LV2_PATH } };
}

inline std::string formatName (const ::testing::TestParamInfo<BuiltPlugin>& info)
{
    return info.param.format;
}

/** The symmetric clamp of the safe limiter and the lengths of its and the bypass's ramps. */
inline constexpr float clipLevel = 0.999654591f;
inline constexpr double limiterRampSeconds = 0.023;
inline constexpr double bypassRampSeconds = 0.02;

/** Samples after a change, made before a block, from which its ramp has certainly ended. */
inline juce::int64 settleSamples (double seconds, double sampleRate)
{
    return (juce::int64) std::ceil (seconds * sampleRate) + 1;
}

/** "Factory/Default" as plain values, and a setting that runs every stage of the engine. */
using PlainSettings = std::vector<std::pair<juce::String, float>>;

inline PlainSettings worstCaseSettings()
{
    return { { "reactOne", 1.0f }, { "reactTwo", 1.0f }, { "swirlOne", 1.0f }, { "swirlTwo", 1.0f },
             { "orvelOne", 1.0f }, { "orvelTwo", 1.0f }, { "sat", 0.6f }, { "vintage", 1.0f },
             { "hpf", 120.0f }, { "lpf", 9000.0f }, { "safeLimiterMode", 2.0f } };
}

/** Our 39 parameters as the loaded plug-in lists them, with the plug-in's own ranges
    (from a local processor) to turn plain values into the host's normalised ones. */
class ParameterTable
{
public:
    explicit ParameterTable (const HostedPlugin& hostedPlugin)
        : plugin (hostedPlugin), reference (std::make_unique<VortaneAudioProcessor>())
    {
        const auto lv2 = plugin.getFormatName() == "LV2";

        for (auto* parameter : reference->getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                const auto id = ranged->getParameterID();
                const auto hostId = lv2 ? "des:" + plugin.getDescription().fileOrIdentifier + ":" + id
                                        : juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
                entries[id] = { plugin.findParameter (hostId), ranged };
            }
        }
    }

    /** Every ID of ours that the host found, in the plug-in's order. */
    juce::StringArray ids() const
    {
        juce::StringArray result;

        for (auto* parameter : reference->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                result.add (ranged->getParameterID());

        return result;
    }

    int index (const juce::String& id) const
    {
        const auto found = entries.find (id);
        return found != entries.end() ? found->second.index : -1;
    }

    float normalise (const juce::String& id, float plain) const
    {
        const auto found = entries.find (id);
        return found != entries.end() ? found->second.local->convertTo0to1 (plain) : 0.0f;
    }

    float toPlain (const juce::String& id, float normalised) const
    {
        const auto found = entries.find (id);
        return found != entries.end() ? found->second.local->convertFrom0to1 (normalised) : 0.0f;
    }

    /** The normalised value of the nearest legal plain value. */
    float snapped (const juce::String& id, float normalised) const
    {
        const auto found = entries.find (id);

        if (found == entries.end())
            return normalised;

        const auto& range = found->second.local->getNormalisableRange();
        return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (normalised)));
    }

    /** Steps of a discrete parameter (2 for a switch), or 0 for a continuous one. */
    int numSteps (const juce::String& id) const
    {
        const auto found = entries.find (id);

        if (found == entries.end())
            return 0;

        auto* local = found->second.local;
        return local->isDiscrete() || local->isBoolean() ? local->getNumSteps() : 0;
    }

    void setPlain (HostedPlugin& target, const juce::String& id, float plain) const
    {
        target.setParameterValue (index (id), normalise (id, plain));
    }

    void apply (HostedPlugin& target, const PlainSettings& settings) const
    {
        for (const auto& [id, plain] : settings)
            setPlain (target, id, plain);
    }

    /** Sets every parameter to its default. */
    void applyDefaults (HostedPlugin& target) const
    {
        for (const auto& [id, entry] : entries)
            target.setParameterValue (entry.index, entry.local->getDefaultValue());
    }

private:
    struct Entry
    {
        int index = -1;
        juce::RangedAudioParameter* local = nullptr;
    };

    const HostedPlugin& plugin;
    std::unique_ptr<VortaneAudioProcessor> reference;
    std::map<juce::String, Entry> entries;
};

/** What the host knows about the limiter and the bypass: when each last changed. */
class SettleTracker
{
public:
    explicit SettleTracker (double sampleRateToUse)
        : limiterSettle (settleSamples (limiterRampSeconds, sampleRateToUse)),
          bypassSettle (settleSamples (bypassRampSeconds, sampleRateToUse))
    {
    }

    /** Records the values in force from the block that starts at this sample. */
    void update (bool limiterOn, bool bypassOn, juce::int64 blockStart)
    {
        if (limiterOn != limiter)
        {
            limiter = limiterOn;
            limiterSince = blockStart;
        }

        if (bypassOn != bypass)
        {
            bypass = bypassOn;
            bypassSince = blockStart;
        }
    }

    /** The limiter has been on for its whole ramp and the bypass has been off for its whole fade. */
    bool mustBeLimited (juce::int64 sample) const
    {
        return limiter && sample - limiterSince >= limiterSettle && ! bypass && sample - bypassSince >= bypassSettle;
    }

    bool mustBeBypassed (juce::int64 sample) const
    {
        return bypass && sample - bypassSince >= bypassSettle;
    }

private:
    juce::int64 limiterSettle, bypassSettle;
    bool limiter = true, bypass = false;
    juce::int64 limiterSince = 0, bypassSince = 0;
};

/** Checks one processed block against its input; returns an empty text or the first fault. */
inline std::string checkBlock (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                               int numSamples, juce::int64 blockStart, const SettleTracker& settle)
{
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = output.getSample (c, i);
            const auto x = input.getSample (c, i);
            const auto at = blockStart + i;
            std::ostringstream fault;

            if (! std::isfinite (y))
                fault << "non-finite output " << y;
            else if (std::fpclassify (y) == FP_SUBNORMAL)
                fault << "subnormal output " << y;
            else if (settle.mustBeLimited (at) && std::abs (y) > clipLevel)
                fault << "output " << y << " above the clip level with the limiter on";
            else if (settle.mustBeBypassed (at) && std::isfinite (x) && y != x)
                fault << "bypassed output " << y << " differs from the input " << x;

            if (! fault.str().empty())
            {
                fault << " at sample " << at << ", channel " << c;
                return fault.str();
            }
        }
    }

    return {};
}
}

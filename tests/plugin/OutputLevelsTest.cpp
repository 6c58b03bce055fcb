// The render host's levels: NaN and infinite samples are counted and shown, never left out of
// the peak and the RMS as if the rest were the whole output.

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tools/render/OutputLevels.h"

namespace
{
juce::AudioBuffer<float> twoChannels (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    int i = 0;

    for (auto x : left)
        buffer.setSample (0, i++, x);

    i = 0;

    for (auto x : right)
        buffer.setSample (1, i++, x);

    return buffer;
}

constexpr auto nanSample = std::numeric_limits<float>::quiet_NaN();
constexpr auto infSample = std::numeric_limits<float>::infinity();
}

TEST (OutputLevels, FiniteOutputReportsPeakAndRmsPerChannel)
{
    OutputLevels levels (2);
    const auto buffer = twoChannels ({ 0.5f, -0.5f, 0.5f, -0.5f }, { 0.25f, 0.0f, 0.0f, 0.0f });
    levels.add (buffer, 4);

    EXPECT_EQ (levels.describe ("peak", true), "peak  -6.02 dBFS  (L -6.02, R -12.04)");
    EXPECT_EQ (levels.describe ("rms", false), "rms   -8.77 dBFS  (L -6.02, R -18.06)");
    EXPECT_EQ (levels.nonFiniteSamples(), 0);
    EXPECT_EQ (levels.describeNonFinite(), "");
}

TEST (OutputLevels, NaNAndInfiniteSamplesShowInTheLevelsAndAreCounted)
{
    struct Case
    {
        std::vector<float> left, right;
        const char* peak;
        const char* rms;
        const char* nonFinite;
    };

    const Case cases[] = {
        // Mostly NaN: no level can be read from it.
        { { nanSample, nanSample, nanSample, 0.5f }, { nanSample, nanSample, 0.25f, nanSample },
          "peak  NaN dBFS  (L NaN, R NaN)", "rms   NaN dBFS  (L NaN, R NaN)", "non-finite 6 NaN, 0 infinite of 8 samples (75.00 %)" },
        // One infinite sample on the right peaks at infinity there and overall.
        { { 0.5f, 0.0f, 0.0f, 0.0f }, { 0.25f, -infSample, 0.0f, 0.0f },
          "peak  +inf dBFS  (L -6.02, R +inf)", "rms   +inf dBFS  (L -12.04, R +inf)", "non-finite 0 NaN, 1 infinite of 8 samples (12.50 %)" },
        // Both kinds: NaN wins, as no number describes the channel.
        { { nanSample, infSample, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f },
          "peak  NaN dBFS  (L NaN, R -inf)", "rms   NaN dBFS  (L NaN, R -inf)", "non-finite 1 NaN, 1 infinite of 8 samples (25.00 %)" },
    };

    for (const auto& c : cases)
    {
        OutputLevels levels (2);
        levels.add (twoChannels (c.left, c.right), 4);

        EXPECT_EQ (levels.describe ("peak", true), c.peak);
        EXPECT_EQ (levels.describe ("rms", false), c.rms);
        EXPECT_EQ (levels.describeNonFinite(), c.nonFinite);
    }
}

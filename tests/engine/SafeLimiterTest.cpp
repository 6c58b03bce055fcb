/*
 * Sends short stereo blocks with known peaks through SafeLimiter at 48 kHz and checks the samples
 * changed in place, the returned lowest gain and the gain left afterwards. Each test that
 * processes calls prepare first, which sets the starting mode; a different mode given to process
 * later starts a fade. The expected figures follow from the ceiling and from release times of 0.5
 * s in safe mode and 10 ms in aggro.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/SafeLimiter.h"

using namespace vortane::engine;

namespace
{
constexpr double rate = 48000.0;

// Two silent channels of n samples. The pointers are set in data(), at each call, so a copied
// Stereo does not hand out the buffers of the object it came from.
struct Stereo
{
    explicit Stereo (int n) : left ((size_t) n, 0.0f), right ((size_t) n, 0.0f) {}
    float* channels[2] = { nullptr, nullptr };
    std::vector<float> left, right;

    float* const* data() { channels[0] = left.data(); channels[1] = right.data(); return channels; }
};

float process (SafeLimiter& limiter, Stereo& s, int mode)
{
    return limiter.process (s.data(), 2, (int) s.left.size(), mode, (float) rate);
}
}

TEST (SafeLimiter, PreparationSizesRampsAndReleaseCoefficients)
{
    SafeLimiter limiter;
    limiter.prepare (rate, SafeLimiter::safe);
    EXPECT_EQ (limiter.getEnableRamp().getLengthInSamples(), 1104);
    EXPECT_EQ (limiter.getReleaseCoefRamp().getLengthInSamples(), 1104);
    // The release factor per sample is exp (-1 / (0.5 * 48000)) = 0.99995833 here; the 10 ms of
    // aggro give exp (-1 / 480) = 0.99791884 below.
    EXPECT_NEAR (limiter.getReleaseCoefRamp().getCurrentValue(), 0.99995833f, 1.0e-7f);
    EXPECT_EQ (limiter.getEnableRamp().getCurrentValue(), 1.0f);

    limiter.prepare (rate, SafeLimiter::aggro);
    EXPECT_NEAR (limiter.getReleaseCoefRamp().getCurrentValue(), 0.99791884f, 1.0e-7f);

    limiter.prepare (rate, SafeLimiter::off);
    EXPECT_EQ (limiter.getEnableRamp().getCurrentValue(), 0.0f);
}

TEST (SafeLimiter, KnownPeakGivesCeilingAndReduction)
{
    SafeLimiter limiter;
    limiter.prepare (rate, SafeLimiter::safe);

    Stereo s (64);
    s.left[0] = 2.0f;
    const auto minGain = process (limiter, s, SafeLimiter::safe);

    // The ceiling is about 0.99885, so a peak of 2.0 needs a gain of 0.49942, and already on its
    // own sample. The 63 zeros after it let the gain recover, hence getGain() ends above the
    // minimum.
    EXPECT_NEAR (minGain, 0.49942434f, 1.0e-6f);
    EXPECT_NEAR (s.left[0], 0.9988487f, 1.0e-6f);
    EXPECT_NEAR (20.0f * std::log10 (minGain), -6.03f, 0.005f);
    EXPECT_GT (limiter.getGain(), minGain);   // recovering
    EXPECT_LT (limiter.getGain(), 0.51f);     // slowly, with 0.5 s
}

TEST (SafeLimiter, AggroRecoversFasterThanSafe)
{
    float gains[2] {};
    const int modes[2] = { SafeLimiter::safe, SafeLimiter::aggro };

    for (int i = 0; i < 2; ++i)
    {
        SafeLimiter limiter;
        limiter.prepare (rate, modes[i]);
        Stereo s (480);   // 10 ms
        s.left[0] = 2.0f;
        process (limiter, s, modes[i]);
        gains[i] = limiter.getGain();
    }

    // After one time constant of 10 ms the gap to 1 has shrunk by about 1/e in Aggro.
    EXPECT_NEAR (1.0f - gains[1], (1.0f - 0.49942434f) * std::exp (-1.0f), 0.01f);
    // For safe mode 10 ms is a fiftieth of the release time, so only about 2 % of the gap closes:
    // 0.4994 + 0.0099 is about 0.509.
    EXPECT_LT (gains[0], 0.52f);
}

TEST (SafeLimiter, BothChannelsShareTheGain)
{
    SafeLimiter limiter;
    limiter.prepare (rate, SafeLimiter::safe);
    Stereo s (1);
    s.left[0] = 0.5f;
    s.right[0] = 1.5f;
    process (limiter, s, SafeLimiter::safe);

    // The louder channel sets the gain, about 0.666. The left one is below the ceiling but is
    // turned down equally, to about 0.333, which keeps the stereo balance.
    const auto g = SafeLimiter::ceiling / 1.5f;
    EXPECT_NEAR (s.left[0], 0.5f * g, 1.0e-6f);
    EXPECT_NEAR (s.right[0], 1.5f * g, 1.0e-6f);
}

TEST (SafeLimiter, PeaksUpToTheCeilingPassUnchanged)
{
    SafeLimiter limiter;
    limiter.prepare (rate, SafeLimiter::aggro);
    Stereo s (256);
    for (size_t i = 0; i < s.left.size(); ++i)
        s.left[i] = s.right[i] = SafeLimiter::ceiling * std::sin (0.1f * (float) i);

    // The sine's amplitude is the ceiling itself, so no reduction is due and the samples are
    // compared exactly, without a tolerance.
    const auto original = s.left;
    EXPECT_EQ (process (limiter, s, SafeLimiter::aggro), 1.0f);
    EXPECT_EQ (s.left, original);
}

TEST (SafeLimiter, HugePeaksComeOutAtMostAtTheClipLevel)
{
    // Far above full scale the blend of input and limited sample rounds by whole units of
    // the input; fully on, the output still stays within the clip level.
    for (const auto mode : { SafeLimiter::safe, SafeLimiter::aggro })
    {
        // The last level is close to the largest float, about 3.4e38, so merely doubling such a
        // sample would overflow to infinity.
        for (const auto level : { 1.0e4f, 3.7e5f, 1.0e6f, 1.0e8f, 1.0e20f, 3.0e38f })
        {
            SafeLimiter limiter;
            limiter.prepare (rate, mode);
            Stereo s (512);

            for (size_t i = 0; i < s.left.size(); ++i)
            {
                s.left[i] = level * std::sin (0.37f * (float) i);
                s.right[i] = level * std::cos (0.11f * (float) i);
            }

            process (limiter, s, mode);

            for (size_t i = 0; i < s.left.size(); ++i)
            {
                ASSERT_LE (std::abs (s.left[i]), SafeLimiter::clipLevel) << level << ", sample " << i;
                ASSERT_LE (std::abs (s.right[i]), SafeLimiter::clipLevel) << level << ", sample " << i;
            }
        }
    }
}

TEST (SafeLimiter, OffAtPreparationLeavesSignalAlone)
{
    SafeLimiter limiter;
    limiter.prepare (rate, SafeLimiter::off);
    Stereo s (64);
    s.left[3] = 3.0f;
    s.right[5] = -7.0f;

    // Prepared as off, the limiter has no fade to finish, so even the first samples must come out
    // exactly as they went in.
    EXPECT_EQ (process (limiter, s, SafeLimiter::off), 1.0f);
    EXPECT_EQ (s.left[3], 3.0f);
    EXPECT_EQ (s.right[5], -7.0f);
}

TEST (SafeLimiter, SwitchingOffFadesOverTwentyThreeMilliseconds)
{
    SafeLimiter limiter;
    limiter.prepare (rate, SafeLimiter::safe);

    Stereo loud (1);
    // The peak of 4.0 pulls the gain down to about 0.25, so the fade below starts from strong
    // limiting: the first 2.0 comes out near 0.5.
    loud.left[0] = 4.0f;
    process (limiter, loud, SafeLimiter::safe);

    // A constant 2.0 now goes through while the limiter fades out over 1104 samples.
    Stereo s (1200);
    std::fill (s.left.begin(), s.left.end(), 2.0f);
    process (limiter, s, SafeLimiter::off);

    EXPECT_LT (s.left[0], 1.0f);
    EXPECT_GT (s.left[600], s.left[300]);
    // Index 1103 is the 1104th sample, the last step of the fade, where the output must equal the
    // input exactly.
    EXPECT_EQ (s.left[1103], 2.0f);
    EXPECT_EQ (s.left[1199], 2.0f);

    Stereo after (16);
    // Once the fade is over, a further block in off mode must find the gain back at 1, with no
    // reduction left over.
    process (limiter, after, SafeLimiter::off);
    EXPECT_EQ (limiter.getGain(), 1.0f);
}

TEST (SafeLimiter, EmptySubBlockReportsNoReduction)
{
    SafeLimiter limiter;
    limiter.prepare (rate, SafeLimiter::safe);
    // With zero samples the null channels must not be read, and the result is 1 although the mode
    // differs from the prepared one.
    float* none[2] = { nullptr, nullptr };
    EXPECT_EQ (limiter.process (none, 2, 0, SafeLimiter::aggro, (float) rate), 1.0f);
}

TEST (SafeLimiter, ModeFromParameterTruncatesAndClamps)
{
    // Fractions are cut off, not rounded, and values above 2 are held at 2. NaN needs a case of
    // its own, since converting it to int is undefined in C++; it gives 0.
    EXPECT_EQ (SafeLimiter::modeFromParameter (0.0f), 0);
    EXPECT_EQ (SafeLimiter::modeFromParameter (1.9f), 1);
    EXPECT_EQ (SafeLimiter::modeFromParameter (2.0f), 2);
    EXPECT_EQ (SafeLimiter::modeFromParameter (7.0f), 2);
    EXPECT_EQ (SafeLimiter::modeFromParameter (std::nanf ("")), 0);
}

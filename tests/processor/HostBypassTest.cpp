// The host's own bypass: which wrapper is given bypassOn as its bypass parameter, and the
// cross-fade of processBlockBypassed, which the LV2 "enabled" port drives. Also the host
// programs each wrapper is shown.

#include <cmath>

#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
// A processor takes its wrapper type when it is constructed, so an instance has to exist before
// makeProcessor is called. The destructor puts the undefined type back, so a test that returns
// early cannot pass its wrapper on to the next one.
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

class HostBypassTest : public ProcessorTest {};

// Both channels carry the same 330 Hz tone at 48 kHz, peaking at 0.5. The start argument is an
// absolute sample position, so sine (4096, 2048) continues exactly where sine (2048, 0) ended.
juce::AudioBuffer<float> sine (int samples, juce::int64 start)
{
    juce::AudioBuffer<float> buffer (2, samples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * (double) (start + i) / 48000.0));

    return buffer;
}
}

TEST_F (HostBypassTest, EveryWrapperButLv2BypassesThroughBypassOn)
{
    struct Case { juce::AudioProcessor::WrapperType type; bool bypassOnIsTheHostBypass; };
    const Case cases[] {
        { juce::AudioProcessor::wrapperType_Undefined, true }, { juce::AudioProcessor::wrapperType_VST3, true },
        { juce::AudioProcessor::wrapperType_AudioUnit, true }, { juce::AudioProcessor::wrapperType_Standalone, true },
        { juce::AudioProcessor::wrapperType_LV2, false },
    };

    for (const auto& c : cases)
    {
        const ScopedWrapperType wrapper (c.type);
        auto p = makeProcessor();
        SCOPED_TRACE (p->getWrapperTypeDescription (c.type));
        // Pointers are compared, so the host has to be given the very parameter object that the
        // tree holds, not a copy with the same ID.
        EXPECT_EQ (p->getBypassParameter(), c.bypassOnIsTheHostBypass ? p->parameters.getParameter (bypassParameterId) : nullptr);
    }
}

TEST_F (HostBypassTest, EveryWrapperButLv2HasOneNamelessProgram)
{
    // The LV2 bundle would list each program as a preset named after it.
    for (const auto type : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3,
                             juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_LV2 })
    {
        const ScopedWrapperType wrapper (type);
        auto p = makeProcessor();
        SCOPED_TRACE (p->getWrapperTypeDescription (type));
        EXPECT_EQ (p->getNumPrograms(), type == juce::AudioProcessor::wrapperType_LV2 ? 0 : 1);
        // Index 0 is asked for even under LV2, where the count is zero, and still has to yield an
        // empty name.
        EXPECT_EQ (p->getCurrentProgram(), 0);
        EXPECT_EQ (p->getProgramName (0), "");
    }
}

TEST_F (HostBypassTest, ProcessBlockBypassedFadesToTheExactInputAndBackWithoutAClick)
{
    const ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_LV2);
    auto p = makeProcessor();

    // Under these settings the effect is the input at half level, so a hard switch shows.
    setPlain (*p, "mix", 0.0f);
    // -6 dB is a gain of 0.5012, close enough to a half for the tolerance used at the end.
    setPlain (*p, "level", -6.0f);
    setPlain (*p, "safeLimiterMode", 0.0f);
    p->prepareToPlay (48000.0, 256);

    constexpr int fade = 960;   // 20 ms
    juce::MidiBuffer midi;
    // Shared by all runs so the tone keeps its phase from one to the next. Restarting it would put
    // a jump in the input itself.
    juce::int64 position = 0;

    // Processes the tone in place, 256 samples at a time through views into one buffer, and
    // returns the output with its matching input. The sample count has to be a multiple of 256, or
    // the last view would reach past the end.
    const auto run = [&] (bool bypassed, int samples)
    {
        auto buffer = sine (samples, position);

        for (int offset = 0; offset < samples; offset += 256)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, offset, 256);

            if (bypassed)
                p->processBlockBypassed (view, midi);
            else
                p->processBlock (view, midi);
        }

        // The buffer now holds the output, so the input is generated again, before position moves
        // on.
        const auto input = sine (samples, position);
        position += samples;
        return std::make_pair (std::move (buffer), input);
    };

    const auto largestStep = [] (const juce::AudioBuffer<float>& buffer)
    {
        auto largest = 0.0f;

        for (int i = 1; i < buffer.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)));

        return largest;
    };

    // Neighbouring samples of a sine differ by at most 2 * amplitude * sin (w / 2), here about
    // 0.0216. The 5% margin allows about 0.0227, while a hard switch between half and full level
    // at a peak would jump by about 0.25.
    const auto sineStep = 0.5f * 2.0f * (float) std::sin (juce::MathConstants<double>::pi * 330.0 / 48000.0);

    run (false, 2048);
    const auto [bypassed, dry] = run (true, 4096);

    // Sample 958 is still inside the 960-sample fade. It is position 3006 of the tone, 20.67
    // cycles in and well away from a zero crossing, where half and full level would look alike.
    EXPECT_NE (bypassed.getSample (0, fade - 2), dry.getSample (0, fade - 2)) << "the fade takes 20 ms";

    for (int c = 0; c < 2; ++c)
        for (int i = fade; i < bypassed.getNumSamples(); ++i)
            ASSERT_EQ (bypassed.getSample (c, i), dry.getSample (c, i)) << "channel " << c << ", sample " << i;

    EXPECT_LT (largestStep (bypassed), sineStep * 1.05f);
    EXPECT_EQ (plain (*p, bypassParameterId), 0.0f) << "the host's bypass leaves bypassOn alone";

    const auto [back, input] = run (false, 4096);
    // The real gain of 0.5012 is at most 0.0006 away from a half at the tone's peak of 0.5, which
    // fits within 0.001.
    EXPECT_NEAR (back.getSample (0, 4000), 0.5f * input.getSample (0, 4000), 1.0e-3f) << "the effect returns";
    EXPECT_LT (largestStep (back), sineStep * 1.05f);
}

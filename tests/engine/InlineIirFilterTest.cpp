/*
 * Feeds identical noise or constant samples to a JUCE IIR filter and to InlineIirFilter and
 * requires equal output, so the framework filter serves as the reference and no expected samples
 * are stored. One test runs five designs and edits the coefficients in place halfway; the other
 * replaces the coefficients of filters that already hold a history.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/InlineIirFilter.h"

using namespace vortane::engine;

TEST (InlineIirFilter, MatchesTheFrameworkFilterBitForBit)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const juce::dsp::IIR::Coefficients<float>::Ptr designs[] = {
        Coefficients::makeHighPass (48000.0, 20.0f, 0.7071f),
        Coefficients::makeLowPass (44100.0, 9000.0f, 0.5f),
        Coefficients::makePeakFilter (96000.0, 1500.0f, 0.7f, 3.0f),
        Coefficients::makeFirstOrderLowPass (48000.0, 800.0f),
        Coefficients::makeLowShelf (192000.0, 95.0f, 0.7f, 0.5f),
    };

    for (size_t d = 0; d < std::size (designs); ++d)
    {
        juce::dsp::IIR::Filter<float> reference;
        InlineIirFilter filter;
        // Each filter gets its own copy of the design. With one shared object the edit at sample
        // 10000 would scale the same coefficient twice, by 0.81 instead of 0.9.
        reference.coefficients = new Coefficients (*designs[d]);
        filter.coefficients = new Coefficients (*designs[d]);
        reference.reset();
        filter.reset();

        juce::Random random (11);
        int mismatches = 0;

        for (int i = 0; i < 20000; ++i)
        {
            // Coefficients changed in place halfway, as the tone stages redesign.
            if (i == 10000)
            {
                auto* a = reference.coefficients->getRawCoefficients();
                auto* b = filter.coefficients->getRawCoefficients();
                a[0] *= 0.9f;
                b[0] *= 0.9f;
            }

            const auto x = 2.0f * random.nextFloat() - 1.0f;
            const auto y1 = reference.processSample (x);
            const auto y2 = filter.processSample (x);
            // Comparing bytes tells +0 from -0, which == would not. Counting gives one report per
            // design instead of up to 20000.
            mismatches += std::memcmp (&y1, &y2, sizeof (float)) != 0 ? 1 : 0;
        }

        EXPECT_EQ (0, mismatches) << "design " << d;
    }
}

TEST (InlineIirFilter, ResetsWhenTheOrderChanges)
{
    juce::dsp::IIR::Filter<float> reference;
    InlineIirFilter filter;

    // Fifty samples build up a history in both filters. No reset() follows the swap below, so
    // processSample itself has to deal with the new order.
    for (int i = 0; i < 50; ++i)
    {
        reference.processSample (1.0f);
        filter.processSample (1.0f);
    }

    const auto design = juce::dsp::IIR::Coefficients<float>::makeLowPass (48000.0, 1000.0f);
    reference.coefficients = new juce::dsp::IIR::Coefficients<float> (*design);
    filter.coefficients = new juce::dsp::IIR::Coefficients<float> (*design);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (reference.processSample (0.5f), filter.processSample (0.5f)) << i;
}

// Level and gain-reduction meters driven by scripted meter blocks, one tick at a time.

#include <cmath>

#include <gtest/gtest.h>

#include "processor/VortaneAudioProcessor.h"
#include "ui/controls/MeterBallistics.h"
#include "ui/controls/VortaneGRBar.h"
#include "ui/controls/VortaneLEDBar.h"

namespace
{
struct MeterFixture : ::testing::Test
{
    // Declared ahead of the processor because members are built in order and destroyed in reverse:
    // JUCE's message manager must exist before the processor and outlive it.
    juce::ScopedJuceInitialiser_GUI juce;
    VortaneAudioProcessor processor;

    /** One processed block: the engine's stores, then the counter. */
    void publish (float left, float right, float reduction = 0.0f)
    {
        processor.outputPeakDb[0].store (left);
        processor.outputPeakDb[1].store (right);

        for (auto& r : processor.limiterReductionDb)
            r.store (reduction);

        // The count goes up last, so a reader that sees a new count also finds the levels that
        // belong to it.
        processor.meterCounter.fetch_add (1);
    }

    template <typename Meter>
    void run (Meter& meter, int ticks, float left, float right, float reduction = 0.0f)
    {
        // Each tick gets its own block, so the counter moves every time and the meter never takes
        // the source for stopped. Tests of the idle behaviour call tick() directly instead.
        for (int i = 0; i < ticks; ++i)
        {
            publish (left, right, reduction);
            meter.tick();
        }
    }
};

constexpr float partialAt16dB = 0.6889f; // LED 4 (-15 dB) at -16 dB
}

TEST_F (MeterFixture, SteadyLevelsLightTheirLeds)
{
    VortaneLEDBar bar (processor);
    bar.setSize (40, 165);

    // fullyLit counts LEDs from the bottom, and partial is the brightness of the one just above
    // them. Everything higher is expected to be dark.
    struct Case { float level; int fullyLit; float partial; const char* name; };
    const Case cases[] = {
        { 0.0f,   9, 0.0f,          "0 dB: every LED up to -0.5 dB" },
        { -16.0f, 4, partialAt16dB, "-16 dB: four lit, the fifth glowing" },
        { -50.0f, 0, 0.0f,          "below -40 dB: nothing, LED 0 has no glow" },
        { 12.0f,  9, 0.0f,          "above +6 dB is clamped" },
    };

    for (const auto& c : cases)
    {
        bar.resized();
        // The same bar runs through every case, so the ticks must also cover the way down from the
        // case before. From -16 dB, passing -40 dB takes 19 ticks at 1.3125 dB each, which leaves
        // about forty for the brightness to fade out.
        run (bar, 60, c.level, c.level);

        for (size_t column = 0; column < 2; ++column)
        {
            for (int i = 0; i < VortaneLEDBar::numLeds; ++i)
            {
                // For -16 dB this expects 1 for LEDs 0 to 3, 0.6889 for LED 4 and 0 for the rest.
                const auto expected = i < c.fullyLit ? 1.0f : (i == c.fullyLit ? c.partial : 0.0f);
                EXPECT_NEAR (bar.ledBrightness[column][(size_t) i], expected, 0.002f) << c.name << ", LED " << i;
            }
        }
    }
}

TEST_F (MeterFixture, RisesAtOnceFallsSlowlyAndGoesQuietWhenBlocksStop)
{
    VortaneLEDBar bar (processor);
    bar.setSize (40, 165);

    publish (-6.0f, -20.0f);
    bar.tick();
    EXPECT_FLOAT_EQ (bar.displayedLevel[0], -6.0f);
    EXPECT_FLOAT_EQ (bar.displayedLevel[1], -20.0f);

    // The left drop of 24 dB is larger than one fall step, so only 1.3125 dB of it shows. The
    // right drop of 0.5 dB is smaller than a step and lands exactly on the reading.
    publish (-30.0f, -20.5f);
    bar.tick();
    EXPECT_FLOAT_EQ (bar.displayedLevel[0], -7.3125f) << "falls 1.3125 dB per tick";
    EXPECT_FLOAT_EQ (bar.displayedLevel[1], -20.5f) << "a small drop is taken as it is";

    // No new block: five ticks still show the last reading, the sixth reads silence.
    const auto before = bar.displayedLevel[1];
    // The right column already sits on its reading, so it shows the hold clearly. The left one
    // keeps falling toward -30 dB meanwhile and reaches -13.875 dB.
    for (int i = 0; i < 5; ++i)
        bar.tick();
    EXPECT_FLOAT_EQ (bar.displayedLevel[1], before);

    const auto lit = bar.ledBrightness[0][0];
    // This sixth tick without a block changes the target to silence. The level does not jump there
    // but starts down at the normal rate, from -20.5 to -21.8125 dB.
    bar.tick();
    EXPECT_FLOAT_EQ (bar.displayedLevel[1], before - 1.3125f);

    // The left column needs 65 ticks from -15.1875 dB to the -100 dB floor. The remaining ticks
    // let its LEDs fade until they are exactly zero.
    for (int i = 0; i < 200; ++i)
        bar.tick();
    EXPECT_FLOAT_EQ (bar.displayedLevel[0], -100.0f);
    EXPECT_LT (bar.ledBrightness[0][0], lit);
    EXPECT_FLOAT_EQ (bar.ledBrightness[0][0], 0.0f);
}

TEST_F (MeterFixture, NonFiniteReadingsAreSilenceAndMonoMirrorsTheLeftColumn)
{
    {
        VortaneLEDBar bar (processor);
        bar.setSize (40, 165);

        // Positive infinity is the telling case: a plain clamp would show it as full scale, but it
        // has to read as silence. A NaN let into the displayed level could stay there, since
        // arithmetic on NaN gives NaN again.
        for (auto bad : { std::nanf (""), HUGE_VALF, -HUGE_VALF })
        {
            publish (bad, bad);
            bar.tick();
            EXPECT_FLOAT_EQ (bar.displayedLevel[0], -100.0f) << bad;
            EXPECT_FLOAT_EQ (bar.displayedLevel[1], -100.0f) << bad;
        }
    }

    processor.setPlayConfigDetails (1, 1, 48000.0, 512);
    // The rest of the test means nothing on a stereo layout, so it stops here if the mono one was
    // not accepted.
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 1);

    VortaneLEDBar bar (processor);
    VortaneGRBar gr (processor, 0);
    bar.setSize (40, 165);
    gr.setSize (20, 200);

    // The right reading is deliberately silent. Column 1 can only show -16 dB by taking the left
    // channel's value.
    run (bar, 40, -16.0f, -100.0f);
    EXPECT_EQ (bar.ledBrightness[1], bar.ledBrightness[0]);
    EXPECT_FLOAT_EQ (bar.displayedLevel[1], -16.0f);

    processor.outputPeakDb[1].store (0.0f);
    // The two reductions differ so that the source of the second column can be told apart. No
    // publish() is needed: the counter has moved by 40 since this bar was built, and it has not
    // ticked yet.
    processor.limiterReductionDb[0].store (-3.0f);
    processor.limiterReductionDb[1].store (-24.0f);
    gr.tick();
    EXPECT_FLOAT_EQ (gr.displayedReduction[1], -3.0f) << "the second reading is the first";
}

TEST_F (MeterFixture, GainReductionCellsAndStages)
{
    struct Case { int stage; float reduction; int fullyLit; float partial; const char* name; };
    // The half glow of 0.474 is what partialGlow gives for 0.5, as -3.5 dB lies half a decibel
    // past the point where the fifth cell is still dark.
    const Case cases[] = {
        { 0, -3.5f,  4,  0.474f, "-3.5 dB: four cells and the fifth at half glow" },
        { 0, -3.0f,  4,  0.0f,   "exactly -3 dB: the fifth stays dark" },
        { 0, -24.0f, 15, 0.0f,   "-24 dB lights all fifteen" },
        { 0, -90.0f, 15, 0.0f,   "deeper than -60 dB is held at -60" },
        { 0, 3.0f,   0,  0.0f,   "a positive reading is no reduction" },
        { 1, -12.0f, 0,  0.0f,   "stage 1 reads the stage value, always 0 dB" },
        { 2, -12.0f, 0,  0.0f,   "stage 2 likewise" },
    };

    for (const auto& c : cases)
    {
        // A new bar for each case keeps the slow recovery out of the results. Coming back from -60
        // dB at 0.6 dB per tick takes 100 ticks, more than the 60 run here.
        VortaneGRBar bar (processor, c.stage);
        bar.setSize (20, 200);
        run (bar, 60, -10.0f, -10.0f, c.reduction);

        for (int i = 0; i < VortaneGRBar::numCells; ++i)
        {
            const auto expected = i < c.fullyLit ? 1.0f : (i == c.fullyLit ? c.partial : 0.0f);
            EXPECT_NEAR (bar.cellBrightness[0][(size_t) i], expected, 0.002f) << c.name << ", cell " << i;
        }
    }
}

TEST_F (MeterFixture, GainReductionRecoversSlowlyAndRestsWhenBlocksStop)
{
    VortaneGRBar bar (processor, 0);
    bar.setSize (20, 200);
    run (bar, 1, 0.0f, 0.0f, -10.0f);
    EXPECT_FLOAT_EQ (bar.displayedReduction[0], -10.0f);
    // Deeper reduction shows at once, but the way back is limited to 0.6 dB per tick, so -10
    // becomes -9.4 and not -2.
    run (bar, 1, 0.0f, 0.0f, -2.0f);
    EXPECT_FLOAT_EQ (bar.displayedReduction[0], -9.4f);

    // Five ticks without a block still head for the last reading of -2 dB: five steps of 0.6 bring
    // -9.4 to -6.4. The tolerance allows for rounding over the repeated additions.
    for (int i = 0; i < 5; ++i)
        bar.tick();
    EXPECT_NEAR (bar.displayedReduction[0], -6.4f, 1.0e-5f) << "recovering toward the last reading";

    // Ending at 0 and not at -2 shows that the last reading was dropped once blocks stopped. The
    // level needs about 11 ticks, and the others let the cells go dark.
    for (int i = 0; i < 100; ++i)
        bar.tick();
    EXPECT_FLOAT_EQ (bar.displayedReduction[0], 0.0f);
    EXPECT_FLOAT_EQ (bar.cellBrightness[0][0], 0.0f);

    publish (0.0f, 0.0f, std::nanf (""));
    bar.tick();
    EXPECT_FLOAT_EQ (bar.displayedReduction[0], 0.0f);
}

TEST_F (MeterFixture, LayoutScalesDownButNeverUp)
{
    VortaneLEDBar bar (processor);

    // The full size is nine 17 px LEDs and eight 1.5 px gaps, 165 px in all, inside a 1 px margin.
    // Two columns and their gap take 35.5 px, so a width of 40 leaves 2.25 px on each side. At 0.4
    // scale they take 14.2 px, which gives 12.9.
    struct Case { int width, height; float led, top, leftX; };
    const Case cases[] = {
        { 40, 167, 17.0f, 1.0f,   2.25f },  // exactly the design height
        { 40, 68,  6.8f,  1.0f,   12.9f },  // 66 of 165 px: LEDs and gaps scale by 0.4
        { 40, 367, 17.0f, 101.0f, 2.25f },  // taller: 17 px LEDs, centred
    };

    for (const auto& c : cases)
    {
        bar.setSize (c.width, c.height);
        const auto& bottom = bar.ledBounds[0][0];
        const auto& topLed = bar.ledBounds[0][8];
        EXPECT_NEAR (topLed.getWidth(), c.led, 1.0e-5f) << c.height;
        EXPECT_NEAR (topLed.getHeight(), c.led, 1.0e-5f) << c.height;
        EXPECT_NEAR (topLed.getY(), c.top, 1.0e-4f) << c.height;
        EXPECT_NEAR (topLed.getX(), c.leftX, 1.0e-4f) << c.height;
        EXPECT_GT (bottom.getY(), topLed.getY()) << "LED 0 is the bottom one";
        // The gap between the columns shrinks with the LEDs, from 1.5 px at full size to 0.6 px at
        // 0.4 scale.
        EXPECT_NEAR (bar.ledBounds[1][0].getX() - bottom.getRight(), c.led * 1.5f / 17.0f, 1.0e-4f);
    }

    VortaneGRBar gr (processor, 0);
    gr.setSize (22, 302); // 15 rows of 20 px
    // The 9.6 px cell is centred in its 20 px row, so it starts 5.2 px below the row's top at 1.
    // Cell 0 is the top one here, unlike LED 0 in the level bar.
    EXPECT_EQ (gr.cellBounds[0], juce::Rectangle<float> (4.0f, 6.2f, 14.0f, 9.6f));
    EXPECT_FLOAT_EQ (gr.cellBounds[14].getY(), 1.0f + 14.0f * 20.0f + 5.2f);
}

TEST_F (MeterFixture, MetersAreTickerClientsForTheirWholeLife)
{
    auto bar = std::make_unique<VortaneLEDBar> (processor);
    auto gr = std::make_unique<VortaneGRBar> (processor, 0);
    // Neither meter has a size or a parent yet, so construction alone must have registered them.
    EXPECT_TRUE (ZavUiTicker::instance().contains (bar.get()));
    EXPECT_TRUE (ZavUiTicker::instance().contains (gr.get()));

    const void* rawBar = bar.get();
    const void* rawGr = gr.get();
    bar.reset();
    gr.reset();
    EXPECT_FALSE (ZavUiTicker::instance().contains (static_cast<const ZavUiTicker::Client*> (rawBar)));
    EXPECT_FALSE (ZavUiTicker::instance().contains (static_cast<const ZavUiTicker::Client*> (rawGr)));
}

TEST (MeterBallistics, ASettledDisplayReportsNoChange)
{
    const float thresholds[] = { -40.0f, -30.0f, -22.0f };
    float brightness[] = { 0.0f, 0.0f, 0.0f };

    // -25 dB is above the first two thresholds and 5 dB into the 8 dB between -30 and -22. Two
    // LEDs therefore head for full brightness and the third for a partial glow.
    EXPECT_TRUE (MeterBallistics::updateLedBrightness (thresholds, brightness, 3, -25.0f));
    EXPECT_FLOAT_EQ (brightness[0], 0.45f) << "rises by 45 % of the distance per tick";

    int ticks = 1;
    // The return value tells whether a repaint is worthwhile. The cap keeps a display that never
    // settles from hanging the test.
    while (MeterBallistics::updateLedBrightness (thresholds, brightness, 3, -25.0f) && ticks < 100)
        ++ticks;

    EXPECT_LT (ticks, 20);
    EXPECT_NEAR (brightness[0], 1.0f, 0.003f) << "settled: what is left is too small to repaint";
    EXPECT_NEAR (brightness[1], 1.0f, 0.003f);
    EXPECT_NEAR (brightness[2], MeterBallistics::partialGlow (5.0f / 8.0f), 0.002f);
    EXPECT_FALSE (MeterBallistics::updateLedBrightness (thresholds, brightness, 3, -25.0f));
    EXPECT_FLOAT_EQ (brightness[0], 1.0f) << "the last step snaps to the target";

    EXPECT_TRUE (MeterBallistics::updateLedBrightness (thresholds, brightness, 3, -100.0f));
    EXPECT_FLOAT_EQ (brightness[0], 0.85f) << "falls by 15 % per tick";

    struct Glow { float f, g; };
    // The glow is zero up to a fraction of 0.1 and stops at 0.92, so an LED whose threshold is not
    // reached stays dimmer than a lit one. Fractions outside 0 to 1 give the end values.
    for (auto [f, g] : { Glow { -1.0f, 0.0f }, Glow { 0.1f, 0.0f }, Glow { 0.5f, 0.4743f }, Glow { 1.0f, 0.92f }, Glow { 3.0f, 0.92f } })
        EXPECT_NEAR (MeterBallistics::partialGlow (f), g, 1.0e-4f) << f;
}

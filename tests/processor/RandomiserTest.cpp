/*
 * Checks the randomiser against a second implementation of its draws. expectedValues() consumes a
 * generator with the same seed in the same order, so equal results and equal generator positions
 * confirm the sequence, not just the ranges. The other tests check bounds and proportions over
 * many runs, the parameters that must stay alone, the lock on some controls, and the gestures and
 * dirty bits of a run. The order of draws is part of what is tested: an added, dropped or moved
 * draw shifts those after it.
 */
#include <cmath>
#include <map>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterIds.h"
#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"

namespace
{
    struct RandomiserFixture
    {
        RandomiserFixture()
        {
            folder.getFile().createDirectory();
        }

        juce::ScopedJuceInitialiser_GUI juceInit;
        juce::TemporaryFile folder;
        VortaneAudioProcessor processor { folder.getFile().getChildFile ("Presets") };

        void setLocked (bool locked) { processor.presetLibrary->controlsLocked.store (locked); }

        void useMonoOutput()
        {
            // The input goes mono too, because stereo in with mono out is a refused layout.
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (processor.setBusesLayout (mono));
        }

        // The raw value is in plain units, unlike getValue(), which runs from 0 to 1.
        float value (const juce::String& id) const { return processor.parameters.getRawParameterValue (id)->load(); }

        std::map<juce::String, float> allValues() const
        {
            std::map<juce::String, float> values;
            for (auto* parameter : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    values[ranged->getParameterID()] = value (ranged->getParameterID());
            return values;
        }
    };

    /** The draws the randomiser must make, written out from its contract: which draw in
        which order, and the plain value each parameter ends with. */
    std::map<juce::String, float> expectedValues (juce::Random& r, bool locked, bool stereo, juce::AudioProcessorValueTreeState& tree)
    {
        // Holds only the parameters that were drawn; a missing ID means the value must not change.
        std::map<juce::String, float> out;

        const auto param = [&] (const juce::String& id) { return tree.getParameter (id); };
        // The trip through 0 to 1 and back applies the parameter's own snapping, so the
        // expectation matches what the parameter can store.
        const auto set = [&] (const juce::String& id, float plain) { out[id] = param (id)->convertFrom0to1 (param (id)->convertTo0to1 (plain)); };
        // Uniform in position rather than in plain value, so a skewed range shapes the result.
        const auto position = [&] (const juce::String& id) { return param (id)->convertFrom0to1 (r.nextFloat()); };
        const auto percent = [&] (int p) { return r.nextInt (100) < p; };

        for (const juce::String s : { "One", "Two" })
        {
            const auto time = r.nextBool();
            set ("time" + s, time ? 1.0f : 0.0f);
            // Drawn before the branch because both sides use it. With time off it keeps the rate
            // below 0.6176675. With time on it starts at step 12, so the value runs from 12/18 to
            // 18/18 instead of from 0/18 to 18/18.
            const auto slow = percent (60);

            if (! time)
                set ("rate" + s, r.nextFloat() * (slow ? 0.6176675f : 1.0f));
            else
                set ("rateBpm" + s, (float) ((slow ? 12 : 0) + r.nextInt (slow ? 7 : 19)) / 18.0f);

            set ("depth" + s, position ("depth" + s));
            set ("waveform" + s, (float) r.nextInt (5));
            set ("orvel" + s, r.nextBool() ? 1.0f : 0.0f);
            // Four times in five this is 0 to 0.6, otherwise 0.601 to 1, in steps of 0.001. The
            // percentage draw comes first.
            set ("detune" + s, (float) (percent (80) ? r.nextInt (601) : 601 + r.nextInt (400)) * 0.001f);
            set ("phase" + s, percent (10) ? 1.0f : 0.0f);
            set ("level" + s, r.nextFloat() * 7.0f - 6.0f);
            set ("swirl" + s, (float) (percent (80) ? r.nextInt (501) : 501 + r.nextInt (250)) * 0.001f);

            const auto shortSpace = percent (80);
            // The ends are turned into positions and the draw is made between those, so the
            // range's skew applies inside 0.1 to 60 or 60.1 to 500.
            const auto a = param ("space" + s)->convertTo0to1 (shortSpace ? 0.1f : 60.1f);
            const auto b = param ("space" + s)->convertTo0to1 (shortSpace ? 60.0f : 500.0f);
            set ("space" + s, param ("space" + s)->convertFrom0to1 (a + r.nextFloat() * (b - a)));
        }

        // With the lock on, these three draws are not made at all, so everything after them takes
        // earlier numbers from the generator.
        if (! locked)
        {
            set ("mix", position ("mix"));
            set ("depth", r.nextFloat() * 6.0f - 3.0f);
            set ("tilt", r.nextFloat() * 6.0f - 3.0f);
        }

        const auto mirror = r.nextBool();
        set ("panOne", position ("panOne"));
        // A mirrored pan takes no draw of its own and needs panOne already stored: 0.4 there gives
        // -0.4 here.
        set ("panTwo", mirror ? -out["panOne"] : position ("panTwo"));

        const auto satDraw = r.nextInt (10);
        // A draw of 0 to 4 gives exactly zero without a further draw, 5 to 8 gives up to 0.3, and
        // 9 the full span up to 1.
        set ("sat", satDraw < 5 ? 0.0f : (satDraw < 9 ? r.nextFloat() * 0.3f : r.nextFloat()));

        if (stereo)
            set ("width", (float) r.nextInt (201) * 0.01f);

        set ("vintage", r.nextBool() ? 1.0f : 0.0f);

        const auto highOn = r.nextInt (8) != 0;
        const auto lowOn = r.nextInt (8) != 0;
        // Even on a logarithmic scale, 10 * 300^u: u = 0 gives 10, u = 0.5 gives 173 after
        // rounding, and u near 1 gives 3000.
        const auto hpf = highOn ? std::round (std::exp (std::log (10.0f) + r.nextFloat() * std::log (300.0f))) : 0.0f;
        const auto wide = percent (95);
        // Keeps a gap above hpf. At hpf 173 a wide gap starts the lpf range at 2673; at the
        // highest hpf, 3000, it starts at 5500, still under 20000, so the logarithm of the ratio
        // below stays positive.
        const auto lo = highOn ? hpf + (wide ? 2500.0f : 500.0f) : 50.0f;
        const auto lpf = lowOn ? std::round (std::exp (std::log (lo) + r.nextFloat() * std::log (20000.0f / lo))) : 20001.0f;
        set ("hpf", hpf);
        set ("lpf", lpf);

        return out;
    }

    struct GestureCounter final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // Counts are kept per parameter index. maxOpen above 1 means a gesture was begun again on
        // a parameter whose last one had not ended; gestures overlapping on different parameters
        // do not show.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; ++open[index]; maxOpen = std::max (maxOpen, open[index]); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; --open[index]; }

        std::map<int, int> begins, ends, open;
        int maxOpen = 0;
    };
}

TEST (Randomiser, FollowsTheDrawOrderForASeededGenerator)
{
    struct Case
    {
        juce::int64 seed;
        bool locked;
        bool stereo;
    };

    // Covers each combination of lock and channel layout, as both change which draws are made.
    const Case cases[] { { 1, false, true }, { 42, true, true }, { 987654321, false, false }, { 7, true, false }, { 2024, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("seed " + std::to_string (c.seed) + (c.locked ? " locked" : "") + (c.stereo ? " stereo" : " mono"));
        RandomiserFixture fixture;
        fixture.setLocked (c.locked);
        if (! c.stereo)
            fixture.useMonoOutput();

        const auto before = fixture.allValues();
        juce::Random reference (c.seed);
        const auto expected = expectedValues (reference, c.locked, c.stereo, fixture.processor.parameters);

        juce::Random random (c.seed);
        fixture.processor.randomiseParameters (random);

        // Every draw was made, and no other: both generators are at the same point.
        EXPECT_EQ (random.nextInt64(), reference.nextInt64());

        for (const auto& [id, old] : before)
        {
            const auto it = expected.find (id);
            const auto want = it != expected.end() ? it->second : old;
            // The tolerance is relative above 1, since float steps grow with the value: near 20000
            // it is 0.2, for values up to 1 it is 0.00001.
            EXPECT_NEAR (fixture.value (id), want, 1.0e-5f * std::max (1.0f, std::abs (want))) << id;
        }
    }
}

TEST (Randomiser, NeverTouchesLevelBypassPowerOrLimiterAndKeepsLockedControls)
{
    RandomiserFixture fixture;
    auto& tree = fixture.processor.parameters;

    for (const auto* id : { "level", "mix", "depth", "tilt" })
        tree.getParameter (id)->setValueNotifyingHost (0.3f);
    tree.getParameter ("bypassOn")->setValueNotifyingHost (1.0f);
    tree.getParameter ("powerTwo")->setValueNotifyingHost (0.0f);
    tree.getParameter ("safeLimiterMode")->setValueNotifyingHost (1.0f);

    const auto before = fixture.allValues();
    juce::Random random (99);

    // The lock is not set here, so this also relies on the controls being locked from the start.
    for (int i = 0; i < 20; ++i)
        fixture.processor.randomiseParameters (random);

    for (const auto* id : { "level", "mix", "depth", "tilt", "bypassOn", "powerOne", "powerTwo", "safeLimiterMode" })
        EXPECT_EQ (fixture.value (id), before.at (id)) << id;

    fixture.setLocked (false);
    fixture.processor.randomiseParameters (random);
    EXPECT_EQ (fixture.value ("level"), before.at ("level"));
    EXPECT_NE (fixture.value ("mix"), before.at ("mix"));
}

TEST (Randomiser, DrawsStayWithinTheirBounds)
{
    RandomiserFixture fixture;
    fixture.setLocked (false);
    juce::Random random (31337);

    constexpr int calls = 400;
    int zeroSat = 0, mirrored = 0, highOff = 0, lowOff = 0;

    for (int i = 0; i < calls; ++i)
    {
        fixture.processor.randomiseParameters (random);

        const auto hpf = fixture.value ("hpf");
        const auto lpf = fixture.value ("lpf");
        highOff += hpf == 0.0f ? 1 : 0;
        lowOff += lpf == 20001.0f ? 1 : 0;

        if (hpf != 0.0f)
        {
            EXPECT_GE (hpf, 10.0f);
            EXPECT_LE (hpf, 3000.0f);
        }

        if (lpf != 20001.0f)
        {
            EXPECT_GE (lpf, hpf == 0.0f ? 50.0f : hpf + 500.0f);
            EXPECT_LE (lpf, 20000.0f);
        }

        for (const juce::String s : { "One", "Two" })
        {
            EXPECT_LE (fixture.value ("swirl" + s), 0.75f + 1.0e-6f);
            EXPECT_GE (fixture.value ("level" + s), -6.0f);
            EXPECT_LE (fixture.value ("level" + s), 1.0f);
            EXPECT_GE (fixture.value ("space" + s), 0.1f - 1.0e-4f);
        }

        for (const auto* id : { "depth", "tilt" })
        {
            EXPECT_GE (fixture.value (id), -3.0f);
            EXPECT_LE (fixture.value (id), 3.0f);
        }

        zeroSat += fixture.value ("sat") == 0.0f ? 1 : 0;
        mirrored += std::abs (fixture.value ("panTwo") + fixture.value ("panOne")) < 1.0e-5f ? 1 : 0;
    }

    // Fixed seed: these proportions are deterministic, the bounds only say "about".
    EXPECT_NEAR ((double) zeroSat / calls, 0.5, 0.1);
    EXPECT_NEAR ((double) mirrored / calls, 0.5, 0.1);
    // One in eight is off. The margin of 0.06 over 400 calls allows 26 to 74 around the expected
    // 50.
    EXPECT_NEAR ((double) highOff / calls, 0.125, 0.06);
    EXPECT_NEAR ((double) lowOff / calls, 0.125, 0.06);
}

TEST (Randomiser, EachChangeIsOneGestureAndTheDirtyMaskFollows)
{
    RandomiserFixture fixture;
    fixture.setLocked (true);
    GestureCounter gestures;
    fixture.processor.addListener (&gestures);

    juce::Random reference (5);
    // Shares the seed with the run below because the draws decide which IDs occur: each side gets
    // either rate or rateBpm, not both.
    const auto drawn = expectedValues (reference, true, true, fixture.processor.parameters);

    juce::Random random (5);
    fixture.processor.randomiseParameters (random);
    // The counter goes out of scope before the fixture, so it is detached first.
    fixture.processor.removeListener (&gestures);

    for (auto* parameter : fixture.processor.getParameters())
    {
        const auto index = parameter->getParameterIndex();
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();

        EXPECT_EQ (gestures.begins[index], drawn.count (id) != 0 ? 1 : 0) << id;
        EXPECT_EQ (gestures.ends[index], gestures.begins[index]) << id;
    }

    EXPECT_EQ (gestures.maxOpen, 1);

    // The active slot's mask shows what moved and nothing that the randomiser never touches.
    const auto mask = fixture.processor.dirtyMask[(size_t) fixture.processor.activeSlot.load()].load();
    EXPECT_NE (mask, 0u);

    // The 64-bit one matters: a plain int could not be shifted as far as the higher indices.
    for (const auto* id : { "level", "mix", "depth", "tilt", "powerOne", "powerTwo", "safeLimiterMode" })
        EXPECT_EQ (mask & (uint64_t { 1 } << indexOfSlotParameter (id)), 0u) << id;
}

// Validator-style checks of the built VST3 and LV2 through the render host's loading code:
// opening, plug-in info, every rate and block size, hostile input, automation, a second
// thread changing parameters, state save and restore, and corrupt states.

#include <atomic>
#include <thread>

#include "tests/support/MessageLoop.h"
#include "tests/plugin/PluginHostHelpers.h"

using namespace PluginHost;

namespace
{
enum class Input { silence, noise, square, nonFinite, tiny, huge };

const char* inputName (Input kind)
{
    switch (kind)
    {
        case Input::silence:   return "silence";
        case Input::noise:     return "noise";
        case Input::square:    return "full-scale square";
        case Input::nonFinite: return "non-finite samples";
        case Input::tiny:      return "subnormal-level noise";
        case Input::huge:      return "the largest floats and 1e38";
    }

    return "?";
}

/** Writes numSamples of the given input into every channel; position counts samples. */
void generate (juce::AudioBuffer<float>& buffer, int numSamples, Input kind, juce::int64 position,
               double sampleRate, juce::Random& random)
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Counted from the start of the render, not of the block, so the periodic inputs run on
        // across block borders whatever the block size.
        const auto at = position + i;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto x = 0.0f;

            switch (kind)
            {
                case Input::silence: break;
                case Input::noise:   x = random.nextFloat() * 2.0f - 1.0f; break;
                // A 997 Hz square. At 48 kHz its period is about 48.14 samples: samples 0 to 24
                // are +1 (24 * 997 / 48000 = 0.4985), and sample 25 is the first at -1.
                case Input::square:  x = std::fmod ((double) at * 997.0 / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f; break;
                // The smallest normal float is about 1.18e-38, so values up to 1e-39 are
                // subnormal.
                case Input::tiny:    x = (random.nextFloat() * 2.0f - 1.0f) * 1.0e-39f; break;
                // The channel shifts the pattern: at sample 0 the left channel gets the largest
                // float and the right -1e38, and at sample 2 the right gets the largest and the
                // left -1e38. A sum or a square of such values can overflow to infinity.
                case Input::huge:    x = (at + c) % 3 == 0 ? std::numeric_limits<float>::max() : (at % 2 == 0 ? -1.0e38f : 1.0e38f); break;
                case Input::nonFinite:
                {
                    // Three of every 29 samples are not finite, the rest is noise. Adding the
                    // channel moves the right channel's pattern one sample earlier, so its first
                    // infinity falls on sample 6 and the left's on sample 7; the two channels are
                    // never hit by the same fault at once.
                    const auto pick = (at + c) % 29;
                    x = pick == 0 ? std::numeric_limits<float>::quiet_NaN()
                      : pick == 7 ? std::numeric_limits<float>::infinity()
                      : pick == 19 ? -std::numeric_limits<float>::infinity()
                      : random.nextFloat() * 2.0f - 1.0f;
                    break;
                }
            }

            buffer.setSample (c, i, x);
        }
    }
}

class HostValidation : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing bundle is
        // reported once by its path and not as a string of load errors.
        ASSERT_TRUE (juce::File (GetParam().path).exists()) << GetParam().path;
    }

    bool isLv2() const { return juce::String (GetParam().format) == "LV2"; }

    /** Loads and prepares a stereo instance. */
    ::testing::AssertionResult open (HostedPlugin& target, double sampleRate, int blockSize)
    {
        // Loading comes first, as there is no instance to prepare before it. Either failure comes
        // back with its own message, and the callers' ASSERT_TRUE prints it.
        if (const auto loaded = target.load (GetParam().path, sampleRate, blockSize); loaded.failed())
            return ::testing::AssertionFailure() << loaded.getErrorMessage();

        if (const auto prepared = target.prepare (sampleRate, blockSize, 2); prepared.failed())
            return ::testing::AssertionFailure() << prepared.getErrorMessage();

        return ::testing::AssertionSuccess();
    }

    /** Renders one block of this input and checks the output; returns the first fault. */
    static std::string renderBlock (HostedPlugin& target, juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& work,
                                    int numSamples, juce::int64 position, const SettleTracker& settle)
    {
        // The plug-in processes in place, so it gets a copy: checkBlock needs the untouched input
        // beside the output.
        for (int c = 0; c < work.getNumChannels(); ++c)
            work.copyFrom (c, 0, input, c, 0, numSamples);

        // A view onto work's channels that copies no samples; what the plug-in writes to it lands
        // in work. Its length is numSamples, which must not exceed the size of either buffer.
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), work.getNumChannels(), numSamples);
        target.process (block);
        return checkBlock (input, block, numSamples, position, settle);
    }

    // A member of the fixture, so JUCE is up before the test body starts and is shut down only
    // after the HostedPlugin objects local to that body are gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

/** Renders a quarter second of half-scale noise with the current settings and returns it. */
juce::AudioBuffer<float> renderNoise (HostedPlugin& target, double sampleRate, int blockSize)
{
    const auto total = (int) sampleRate / 4;
    juce::AudioBuffer<float> result (2, total);
    // The fixed seed gives every call at one rate the same noise, so differences in level between
    // renders come from the plug-in and not from the input.
    juce::Random random (7);
    generate (result, total, Input::noise, 0, sampleRate, random);
    result.applyGain (0.5f);

    for (int done = 0; done < total; done += blockSize)
    {
        // The last block may be short: 12000 samples in blocks of 256 are 46 full blocks and one
        // of 224.
        juce::AudioBuffer<float> block (result.getArrayOfWritePointers(), 2, done, juce::jmin (blockSize, total - done));
        target.process (block);
    }

    return result;
}

}

TEST_P (HostValidation, OpensColdAndWarm)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    // Cold: the first instance in this process; warm: reopened, then two instances side by
    // side, then released and prepared again. The voices start at random phases, so
    // instances differ in detail; each must pass the output checks at a like level.
    const auto check = [] (const juce::AudioBuffer<float>& output, const char* which)
    {
        SettleTracker settle (rate);
        // The noise was overwritten during the render, so the output stands in for the input as
        // well.
        EXPECT_EQ (checkBlock (output, output, output.getNumSamples(), 0, settle), "") << which;
        return output.getRMSLevel (0, 0, output.getNumSamples());
    };

    HostedPlugin cold;
    ASSERT_TRUE (open (cold, rate, block));
    const auto coldLevel = check (renderNoise (cold, rate, block), "cold");
    // The later levels are divided by this one, so near silence must stop the test here; the
    // ratios would mean nothing.
    ASSERT_GT (coldLevel, 0.01f);

    ASSERT_TRUE (open (cold, rate, block));
    const auto reopenedLevel = check (renderNoise (cold, rate, block), "reopened");

    // Both are open before either renders, so state shared between instances by mistake has a
    // chance to show.
    HostedPlugin second, third;
    ASSERT_TRUE (open (second, rate, block));
    ASSERT_TRUE (open (third, rate, block));
    const auto secondLevel = check (renderNoise (second, rate, block), "second");
    const auto thirdLevel = check (renderNoise (third, rate, block), "third");

    // Released and prepared without loading again, and with blocks of 64 in place of 256, so the
    // same instance has to adapt to a new maximum size.
    second.release();
    ASSERT_TRUE (second.prepare (rate, 64, 2).wasOk());
    const auto preparedAgainLevel = check (renderNoise (second, rate, 64), "prepared again");

    // 1.5 dB is a factor of about 1.19: for a cold level of 0.1 the others must lie between about
    // 0.084 and 0.119.
    for (const auto level : { reopenedLevel, secondLevel, thirdLevel, preparedAgainLevel })
        EXPECT_NEAR (juce::Decibels::gainToDecibels (level / coldLevel), 0.0f, 1.5f);
}

TEST_P (HostValidation, ReportsPluginInfo)
{
    HostedPlugin plugin;
    ASSERT_TRUE (open (plugin, 48000.0, 512));
    const auto& description = plugin.getDescription();
    auto* instance = plugin.getInstance();

    EXPECT_EQ (description.name, "vortane");
    EXPECT_EQ (description.pluginFormatName, GetParam().format);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.manufacturerName, "nalvex");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_LE (instance->getNumPrograms(), 1);

    // The LV2 wrapper has no way to report a tail.
    if (! isLv2())
    {
        EXPECT_EQ (description.version, "1.5.4");
        EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 2.0);
    }
    else
    {
        // The maintainer is named, with no empty e-mail address.
        const auto dsp = juce::File (GetParam().path).getChildFile ("dsp.ttl").loadFileAsString();
        EXPECT_TRUE (dsp.contains ("foaf:name \"nalvex\""));
        EXPECT_FALSE (dsp.contains ("foaf:mbox")) << "an empty foaf:mbox <> is no address";
        EXPECT_TRUE (dsp.contains ("foaf:homepage <https://vortane.org>"));
    }

    // Every parameter of ours is there and reads back a value in range.
    ParameterTable table (plugin);

    for (const auto& id : table.ids())
    {
        const auto index = table.index (id);
        ASSERT_GE (index, 0) << id;
        const auto value = plugin.getParameterValue (index);
        // Written as a positive range test so that NaN, for which both comparisons are false,
        // fails too.
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << id << " = " << value;
        EXPECT_FALSE (plugin.getParameter (index)->getCurrentValueAsText().isEmpty()) << id;
    }
}

TEST_P (HostValidation, EveryRateAndBlockSize)
{
    // Short renders of every input kind at each rate and block size; the settings
    // alternate between the defaults and a setting that runs every stage.
    const std::vector<double> rates { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const std::vector<int> blocks { 1, 16, 64, 512, 4096, -1 };
    // Noise comes a second time at the end, after the non-finite, subnormal and huge inputs, to
    // show whether the same instance still works once they have passed through it.
    const std::vector<Input> inputs { Input::silence, Input::noise, Input::square, Input::nonFinite, Input::tiny, Input::huge, Input::noise };
    constexpr int preparedForOversize = 512;
    // 1541 samples: three times the prepared size and 5 over, so it is no whole multiple of what
    // was prepared.
    constexpr int oversize = 3 * preparedForOversize + 5;

    for (size_t r = 0; r < rates.size(); ++r)
    {
        const auto rate = rates[r];
        HostedPlugin plugin;
        ASSERT_TRUE (open (plugin, rate, 512)) << rate << " Hz";
        ParameterTable table (plugin);

        for (size_t b = 0; b < blocks.size(); ++b)
        {
            // VST3 forbids blocks above the prepared maximum, and JUCE's VST3 wrapper copies
            // the host's block into buffers of that size, so only LV2 gets a larger one.
            if (blocks[b] < 0 && ! isLv2())
                continue;

            // -1 in the list marks the oversize case, which is prepared for 512 but rendered in
            // blocks of 1541. In the other cases both numbers are the same.
            const auto prepared = blocks[b] > 0 ? blocks[b] : preparedForOversize;
            const auto block = blocks[b] > 0 ? blocks[b] : oversize;
            // The parity of the two indices makes a chequerboard: a block size run with the
            // defaults at one rate runs with every stage on at the next.
            const auto worst = (r + b) % 2 == 1;

            // The instance is kept for all block sizes of a rate, so the settings of the case
            // before must be cleared first.
            table.applyDefaults (plugin);

            if (worst)
                table.apply (plugin, worstCaseSettings());

            ASSERT_TRUE (plugin.prepare (rate, prepared, 2).wasOk());

            const auto caseName = juce::String (rate, 0) + " Hz, block " + juce::String (block)
                                + (blocks[b] < 0 ? " (prepared " + juce::String (prepared) + ")" : juce::String())
                                + (worst ? ", every stage on" : ", defaults");

            // Small blocks get shorter segments: the per-call cost dominates there.
            const auto segment = (juce::int64) (rate * (block <= 16 ? 0.015 : 0.04));
            // One segment for each entry of inputs. At 48 kHz a segment is 720 samples for blocks
            // up to 16 and 1920 above that, so the totals are 5040 and 13440.
            const auto total = segment * (juce::int64) inputs.size();
            juce::AudioBuffer<float> input (2, block), work (2, block);
            // b stays below 10, so each pair of rate and block size has a seed of its own, and a
            // failing case gets the same input when run again.
            juce::Random random (1234 + (int) (r * 10 + b));
            SettleTracker settle (rate);

            for (juce::int64 done = 0; done < total; done += block)
            {
                // Chosen by the block's first sample and kept for the whole block: at 48 kHz with
                // blocks of 512, the block at 1536 is still silence and the one at 2048 is noise.
                const auto kind = inputs[(size_t) std::min<juce::int64> (done / segment, (juce::int64) inputs.size() - 1)];
                generate (input, block, kind, done, rate, random);
                const auto fault = renderBlock (plugin, input, work, block, done, settle);
                ASSERT_EQ (fault, "") << GetParam().format << ", " << caseName << ", input " << inputName (kind);
            }
        }
    }
}

TEST_P (HostValidation, RandomAutomationBetweenSmallBlocks)
{
    constexpr double rate = 48000.0;
    constexpr int block = 32;
    const auto seconds = 3.0;

    HostedPlugin plugin;
    ASSERT_TRUE (open (plugin, rate, block));
    ParameterTable table (plugin);
    const auto ids = table.ids();

    juce::Random random (20261216);
    juce::AudioBuffer<float> input (2, block), work (2, block);
    SettleTracker settle (rate);
    // These mirror the plug-in's limiter and bypass for the settle tracker, and so must start out
    // as the plug-in does and follow each change made below.
    auto limiterOn = true, bypassOn = false;
    juce::StringArray lastChanges;
    // Counted because the run could otherwise pass without the tracker ever having asked for a
    // limited or a bypassed output.
    int limitedBlocks = 0, bypassedBlocks = 0;

    const auto total = (juce::int64) (seconds * rate);

    for (juce::int64 done = 0; done < total; done += block)
    {
        lastChanges.clearQuick();
        const auto changes = random.nextInt (4);

        for (int n = 0; n < changes; ++n)
        {
            const auto& id = ids[random.nextInt (ids.size())];
            const auto steps = table.numSteps (id);
            auto value = random.nextFloat();

            // A stepped parameter gets one of its own steps: with three steps the value is 0, 0.5
            // or 1. Otherwise the random float stands.
            if (steps > 1)
                value = (float) random.nextInt (steps) / (float) (steps - 1);

            // The bypass and the limiter modes change less often, so both get time to settle.
            if ((id == "bypassOn" || id == "safeLimiterMode") && random.nextInt (8) != 0)
                continue;

            plugin.setParameterValue (table.index (id), value);
            lastChanges.add (id + "=" + juce::String (value, 3));

            if (id == "bypassOn")
                bypassOn = value > 0.5f;
            else if (id == "safeLimiterMode")
                limiterOn = (int) table.toPlain (id, value) != 0;
        }

        // Comes after this block's changes and before its render, with the position of the first
        // sample they can affect. An update after the render would check the block against
        // outdated settings.
        settle.update (limiterOn, bypassOn, done);
        limitedBlocks += settle.mustBeLimited (done) ? 1 : 0;
        bypassedBlocks += settle.mustBeBypassed (done) ? 1 : 0;

        // A quarter second is 12000 samples, so the kinds change at 12000, 24000 and 36000 and
        // start over at 48000; the three seconds go through the cycle three times.
        const auto phase = (done / (juce::int64) (0.25 * rate)) % 4;
        const auto kind = phase == 0 ? Input::noise : phase == 1 ? Input::square : phase == 2 ? Input::nonFinite : Input::silence;
        generate (input, block, kind, done, rate, random);

        const auto fault = renderBlock (plugin, input, work, block, done, settle);
        ASSERT_EQ (fault, "") << GetParam().format << ", input " << inputName (kind)
                              << ", changes before this block: " << lastChanges.joinIntoString (" ");
    }

    // The run must have spent time in both checked states.
    EXPECT_GT (limitedBlocks, 100);
    EXPECT_GT (bypassedBlocks, 100);
}

TEST_P (HostValidation, ParameterChangesFromAnotherThread)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;

    HostedPlugin plugin;
    ASSERT_TRUE (open (plugin, rate, block));
    ParameterTable table (plugin);
    const auto ids = table.ids();

    // Looked up before the thread starts and only read by it afterwards, so the list needs no
    // lock. bypassOn is left out, as the thread would otherwise keep switching the effect out of
    // the signal.
    std::vector<int> indices;

    for (const auto& id : ids)
        if (id != "bypassOn")
            indices.push_back (table.index (id));

    std::atomic<bool> running { true };
    std::thread automation ([&]
    {
        // The thread has a generator of its own, since juce::Random must not be shared between
        // threads without a lock.
        juce::Random random (99);

        while (running.load())
        {
            plugin.setParameterValue (indices[(size_t) random.nextInt ((int) indices.size())], random.nextFloat());
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> input (2, block), work (2, block);
    juce::Random random (5);
    // The limiter may be switched at any moment, so only finiteness is checked here.
    SettleTracker settle (rate);
    settle.update (false, false, 0);
    // The fault is kept and checked after the join. An ASSERT in the loop would return while the
    // thread is still joinable, and the destructor of such a std::thread ends the whole process.
    std::string fault;

    for (juce::int64 done = 0; done < (juce::int64) rate && fault.empty(); done += block)
    {
        generate (input, block, (done / 4800) % 2 == 0 ? Input::noise : Input::square, done, rate, random);
        fault = renderBlock (plugin, input, work, block, done, settle);
    }

    // The flag has to be cleared before the join, or the thread would loop on and the join would
    // never return.
    running = false;
    automation.join();
    EXPECT_EQ (fault, "") << GetParam().format;
}

TEST_P (HostValidation, StateSavesAndRestores)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    HostedPlugin plugin;
    ASSERT_TRUE (open (plugin, rate, block));
    ParameterTable table (plugin);
    const auto ids = table.ids();

    juce::Random random (31);
    std::map<juce::String, float> expected;

    // Values on the parameters' own steps, as a user or a preset sets them.
    for (const auto& id : ids)
    {
        const auto steps = table.numSteps (id);
        const auto value = steps > 1 ? (float) random.nextInt (steps) / (float) (steps - 1) : random.nextFloat();
        plugin.setParameterValue (table.index (id), table.snapped (id, value));
    }

    // One silent block lets the plug-in take in the new values before they are read back and
    // saved.
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    plugin.process (buffer);

    // Expected values are read back from the plug-in, not taken from the random numbers, so any
    // rounding it does on setting a value is not mistaken for a loss in the state.
    for (const auto& id : ids)
        expected[id] = plugin.getParameterValue (table.index (id));

    // A host's message loop runs between its calls; let the dirty marks the changes
    // requested settle, as they would before a host saves.
    testing_support::pumpSeveralTicks();

    const auto saved = plugin.getState();
    ASSERT_FALSE (saved.isEmpty());
    EXPECT_EQ (saved, plugin.getState()) << "saving twice gave different bytes";

    // Restored into a fresh instance, as when a host reopens a project.
    HostedPlugin reopened;
    ASSERT_TRUE (open (reopened, rate, block));
    ASSERT_TRUE (reopened.setState (saved).wasOk());
    buffer.clear();
    reopened.process (buffer);
    testing_support::pumpSeveralTicks();
    // Indices are looked up afresh in the reopened instance; only the parameter IDs are carried
    // over from the first one.
    ParameterTable reopenedTable (reopened);

    for (const auto& id : ids)
        EXPECT_NEAR (reopened.getParameterValue (reopenedTable.index (id)), expected[id], 1.0e-4f) << id;

    EXPECT_EQ (reopened.getState(), reopened.getState()) << "saving a restored state twice gave different bytes";
}

TEST_P (HostValidation, SurvivesCorruptStates)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    HostedPlugin plugin;
    ASSERT_TRUE (open (plugin, rate, block));
    ParameterTable table (plugin);
    table.setPlain (plugin, "mix", 0.42f);
    table.setPlain (plugin, "spaceOne", 33.0f);

    juce::AudioBuffer<float> silence (2, block);
    silence.clear();
    plugin.process (silence);
    const auto good = plugin.getState();
    const auto mixIndex = table.index ("mix");
    // The reference for the truncated states below, which must leave mix where it was.
    const auto mixBefore = plugin.getParameterValue (mixIndex);

    std::vector<std::pair<std::string, juce::MemoryBlock>> corrupt;
    juce::Random random (77);

    // The lengths run from a single byte to one byte short of the whole. The word "truncated" in
    // the name matters: the loop at the end searches for it to decide whether mix must be
    // unchanged.
    for (const auto length : { (size_t) 1, (size_t) 8, good.getSize() / 3, good.getSize() / 2, good.getSize() - 1 })
        corrupt.emplace_back ("truncated to " + std::to_string (length) + " bytes", juce::MemoryBlock (good.getData(), length));

    for (int n = 0; n < 24; ++n)
    {
        auto flipped = good;
        const auto flips = 1 + random.nextInt (8);

        // XOR with 1 to 255 is never without effect, so each pass alters the byte it picks. Two
        // passes may pick the same byte.
        for (int f = 0; f < flips; ++f)
            static_cast<juce::uint8*> (flipped.getData())[random.nextInt ((int) flipped.getSize())] ^= (juce::uint8) (1 + random.nextInt (255));

        corrupt.emplace_back ("state with " + std::to_string (flips) + " bytes changed (case " + std::to_string (n) + ")", flipped);
    }

    juce::MemoryBlock garbage;

    // Appends the first byte of i, which on a little-endian machine counts from 0 to 255 sixteen
    // times over.
    for (int i = 0; i < 4096; ++i)
        garbage.append (&i, 1);

    corrupt.emplace_back ("4096 bytes of garbage", garbage);

    // For VST3, damage the plug-in's own blob inside the host's wrapper, so it reaches our reader.
    if (! isLv2())
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize()))
        {
            if (auto* component = xml->getChildByName ("IComponent"))
            {
                juce::MemoryBlock inner;
                ASSERT_TRUE (inner.fromBase64Encoding (component->getAllSubText()));

                const auto rewrap = [&] (const juce::MemoryBlock& damaged)
                {
                    // Works on a copy, so every damaged blob is wrapped in the intact XML and one
                    // case cannot leak into the next. The old text has to go first, or the new
                    // base64 would be added behind it.
                    juce::XmlElement copy (*xml);
                    copy.getChildByName ("IComponent")->deleteAllTextElements();
                    copy.getChildByName ("IComponent")->addTextElement (damaged.toBase64Encoding());
                    juce::MemoryBlock wrapped;
                    juce::AudioProcessor::copyXmlToBinary (copy, wrapped);
                    return wrapped;
                };

                for (const auto length : { (size_t) 0, (size_t) 4, inner.getSize() / 2, inner.getSize() - 1 })
                    corrupt.emplace_back ("plug-in blob truncated to " + std::to_string (length) + " bytes",
                                          rewrap (juce::MemoryBlock (inner.getData(), length)));

                for (int n = 0; n < 16; ++n)
                {
                    auto damaged = inner;
                    // The first eight bytes stay as they are and the damage falls somewhere behind
                    // them, so the blob must be longer than eight bytes. XOR with a non-zero
                    // constant always changes the byte.
                    static_cast<juce::uint8*> (damaged.getData())[8 + random.nextInt ((int) damaged.getSize() - 8)] ^= 0x5a;
                    corrupt.emplace_back ("plug-in blob with a byte changed (case " + std::to_string (n) + ")", rewrap (damaged));
                }
            }
        }
    }

    juce::AudioBuffer<float> input (2, block), work (2, block);
    SettleTracker settle (rate);
    // A damaged state may leave the limiter or the bypass in either position, so the tracker is
    // told that both are off.
    settle.update (false, false, 0);
    juce::int64 position = 0;

    for (const auto& [name, state] : corrupt)
    {
        // Refusing a damaged state and accepting it are both allowed, so the result is not
        // checked; what counts is the output and the parameter values afterwards.
        const auto result = plugin.setState (state);
        juce::ignoreUnused (result);

        // Eight blocks are 2048 samples of noise for each state. The position is not reset between
        // states, so it only grows over the whole test.
        for (int n = 0; n < 8; ++n, position += block)
        {
            generate (input, block, Input::noise, position, rate, random);
            const auto fault = renderBlock (plugin, input, work, block, position, settle);
            ASSERT_EQ (fault, "") << GetParam().format << " after restoring a " << name;
        }

        for (const auto& id : table.ids())
        {
            const auto value = plugin.getParameterValue (table.index (id));
            ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << id << " = " << value << " after restoring a " << name;
        }

        // A truncated blob cannot be read, so it changes nothing.
        if (name.find ("truncated") != std::string::npos)
        {
            EXPECT_NEAR (plugin.getParameterValue (mixIndex), mixBefore, 1.0e-4f) << "after restoring a " << name;
        }

        // Puts mix back to its reference before the next state. Without this, a changed byte that
        // altered mix would make a later truncated state fail for no fault of its own.
        ASSERT_TRUE (plugin.setState (good).wasOk());
    }
}

// Runs every test above once for each bundle that builtPlugins returns, with formatName supplying
// the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostValidation, ::testing::ValuesIn (builtPlugins()), formatName);

/*
 * Runs the engine's weave ensemble, delay line and whole stage next to plain reference versions
 * and counts the samples on which they differ. The stage test goes through compare(), which moves
 * the controls along a timed scene, feeds ReferenceWeaveStage sample by sample and WeaveStage in
 * blocks through EngineDispatch, and gathers the differences in a Residual. The ensemble and delay
 * line tests drive both sides directly with random settings. Resets, targets and pushes must reach
 * both sides in the same order, or their states drift apart. The random seeds are fixed, so a
 * failing run repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/EngineDispatch.h"
#include "engine/WeaveDelayLine.h"
#include "engine/WeaveEnsemble.h"
#include "engine/WeaveStage.h"
#include "tests/engine/weavereference/WeaveDelayLine.h"
#include "tests/engine/weavereference/WeaveDelayNetwork.h"
#include "tests/engine/weavereference/WeaveEnsemble.h"
#include "tests/engine/weavereference/WeaveOutputStage.h"

using namespace vortane::engine;

namespace
{
/** The weave stage built from the straightforward network, pair, line and output stage. */
struct ReferenceWeaveStage
{
    void prepare (double fs, int voice)
    {
        network.prepare (fs, voice);
        output.prepare (fs);
        ensemble.prepare (fs);
        inputFade.setLength (fs, 0.01);
        // The fade rests at one, so the input passes at full level until beginBlock() reports an
        // engage.
        inputFade.snap (1.0f);
    }

    void reset()
    {
        network.reset();
        output.reset();
        ensemble.reset();
        inputFade.snap (1.0f);
    }

    bool isEngaged() const { return network.isEngaged(); }

    // Takes the slow react value as it stands at the start of the block, whether the network is
    // engaged or not. The ensemble and output stage therefore already hold current targets when
    // beginBlock() engages.
    void setBlockTargets (float reactSlow, float nominalRateHz, bool stereo)
    {
        ensemble.setBlockTargets (reactSlow, nominalRateHz, stereo);
        output.setBlockTargets (reactSlow);
    }

    void beginBlock (float reactSlow, float spaceMs, float detune, int numSamples)
    {
        // Only the step from idle to engaged clears the output stage and ensemble, so nothing from
        // an earlier engagement sounds in the new one. Blocks that stay engaged keep their state
        // and their fade.
        if (network.beginBlock (reactSlow, spaceMs, detune, numSamples) == weavereference::WeaveDelayNetwork::BlockState::engaging)
        {
            output.clearState();
            ensemble.reset();
            inputFade.snap (0.0f);
            inputFade.retarget (1.0f);
        }
    }

    void processSample (float xL, float xR, float reactSlow, float react, float& wL, float& wR)
    {
        if (! network.isEngaged())
        {
            // While idle the output stage still moves on by one sample, but the ensemble and input
            // fade stand still. The early return also keeps the fade from being used up before the
            // network engages.
            output.advanceIdle();
            wL = wR = 0.0f;
            return;
        }

        // The input fades in after an engage.
        const auto g = inputFade.next();
        xL *= g;
        xR *= g;

        float sumA[2], sumB[2], eL, eR;
        // The loop signal and its gain are read before output.processSample() runs below, so the
        // network is fed what the output stage left after the previous sample. Running the output
        // first would change the feedback's timing.
        const auto fade = network.processSample (xL, xR, reactSlow, react, output.getLoop(), output.getLoopGain(), sumA, sumB);
        // The ensemble follows react before it makes its sample, so this sample already uses the
        // new value. Idle samples never get here.
        ensemble.followReact (reactSlow);
        ensemble.processSample (xL, xR, eL, eR);
        output.processSample (sumA, sumB, eL, eR, reactSlow, react, fade, wL, wR);
    }

    weavereference::WeaveDelayNetwork network;
    weavereference::WeaveEnsemble ensemble;
    weavereference::WeaveOutputStage output;
    LinearRamp inputFade { 1.0f };
};

/** Weave, space and detune move through the run, so the network engages, fades pairs in and
    out, cross-fades its delays and drops back to idle. */
struct Scene
{
    // With top at 1 the rise gives 0.5 at t = 0.4 and is held at 1 from t = 0.7. The clamp is at
    // one and not at top, so with top at 0.6 the value goes on rising to nearly 0.8 just before t
    // = 0.9.
    float weaveAt (double t) const
    {
        if (t < 0.1)  return 0.0f;
        if (t < 0.9)  return juce::jlimit (0.0f, 1.0f, (float) ((t - 0.1) / 0.6) * top);
        if (t < 1.3)  return 0.0f;
        if (t < 1.35) return 0.5f * top;
        return top;
    }

    // Space jumps while weave is held at top, whereas detune jumps during the stretch where weave
    // is zero.
    float spaceAt (double t) const  { return t < 1.6 ? 5.0f : 90.0f; }
    float detuneAt (double t) const { return t < 1.0 ? 0.2f : 0.8f; }

    float top = 1.0f;
};

struct Residual
{
    double signal = 0.0, error = 0.0;
    float maxError = 0.0f;
    int mismatches = 0;

    void add (float reference, float optimised)
    {
        signal += (double) reference * reference;
        const auto e = (double) optimised - (double) reference;
        error += e * e;
        maxError = std::max (maxError, (float) std::abs (e));
        // Compares by value: 0.0 and -0.0 count as equal, and a NaN on either side counts as a
        // mismatch.
        mismatches += (reference != optimised);
    }

    // The floor under the error keeps the logarithm finite when both outputs agree: a signal of 1
    // with no error gives -3000 dB. A silent reference gives -400 whatever the error, so the
    // result means something only together with a check on signal.
    double decibels() const { return signal > 0.0 ? 10.0 * std::log10 (std::max (error, 1e-300) / signal) : -400.0; }
};

struct Case
{
    double sampleRate;
    int block;
    int voice;
    float top;
    bool stereo;
    bool reactJumps = false;    // the slow react value jumps to the weave value and holds it
};

// Plays one scene through both stages and returns the summed differences of both channels. Time is
// taken at each block's start, so weave, space and detune hold still within a block.
Residual compare (const Case& c, double seconds)
{
    ReferenceWeaveStage reference;
    WeaveStage optimised;
    reference.prepare (c.sampleRate, c.voice);
    optimised.prepare (c.sampleRate, c.voice);

    Scene scene;
    scene.top = c.top;
    juce::Random random (7);
    Residual residual;

    // The slow react ramp follows the block value over 140 ms, like the voice's.
    const auto step = c.reactJumps ? 2.0f : (float) (1.0 / (0.14 * c.sampleRate));
    auto reactSlow = 0.0f;
    const auto total = (int) (seconds * c.sampleRate);
    auto resetDone = false;
    std::vector<float> xL ((size_t) c.block), xR ((size_t) c.block), slow ((size_t) c.block);
    std::vector<float> rL ((size_t) c.block), rR ((size_t) c.block), oL ((size_t) c.block), oR ((size_t) c.block);

    for (int start = 0; start < total; start += c.block)
    {
        const auto t = start / c.sampleRate;
        const auto weave = scene.weaveAt (t);

        // An engine reset while the stage is engaged, half a second in.
        if (! resetDone && t >= 0.5)
        {
            // Makes sure that the reset really meets a running stage; were it idle, the case would
            // pass without testing anything.
            EXPECT_TRUE (optimised.isEngaged());
            EXPECT_EQ (optimised.isEngaged(), reference.isEngaged());
            reference.reset();
            optimised.reset();
            // The slow ramp lives outside the stages, so it is put back by hand and climbs from
            // zero again after the reset.
            reactSlow = 0.0f;
            resetDone = true;
        }

        // Here reactSlow is still the value from the last sample of the previous block. With
        // reactJumps, the block in which weave first rises therefore gets targets and a block
        // start for zero, though its first sample already carries the full weave value.
        reference.setBlockTargets (reactSlow, 1.3f, c.stereo);
        optimised.setBlockTargets (reactSlow, 1.3f, c.stereo);
        const auto n = std::min (total - start, c.block);
        reference.beginBlock (reactSlow, scene.spaceAt (t), scene.detuneAt (t), n);
        optimised.beginBlock (reactSlow, scene.spaceAt (t), scene.detuneAt (t), n);

        for (int i = 0; i < n; ++i)
        {
            // At 48 kHz the usual step is 1/6720, so a full sweep takes 6720 samples. The jump
            // step of 2 is wider than the whole range, and min and max then land on weave at once;
            // they also stop the ordinary ramp from overshooting.
            reactSlow = reactSlow < weave ? std::min (weave, reactSlow + step) : std::max (weave, reactSlow - step);
            const auto tone = (float) std::sin (0.05 * (start + i));
            xL[(size_t) i] = 0.5f * tone + 0.3f * (random.nextFloat() * 2.0f - 1.0f);
            xR[(size_t) i] = 0.4f * tone - 0.3f * (random.nextFloat() * 2.0f - 1.0f);
            slow[(size_t) i] = reactSlow;
            reference.processSample (xL[(size_t) i], xR[(size_t) i], reactSlow, weave, rL[(size_t) i], rR[(size_t) i]);
        }

        // The stage takes the block in two calls, split anywhere.
        const auto split = random.nextInt (n + 1);
        // The split may be anything from 0 to n, so either call can get no samples at all and must
        // then leave the stage unchanged.
        const std::vector<float> react ((size_t) n, weave);
        EngineDispatch::processWeaveBlock (optimised, xL.data(), xR.data(), slow.data(), react.data(), oL.data(), oR.data(), split);
        EngineDispatch::processWeaveBlock (optimised, xL.data() + split, xR.data() + split, slow.data() + split, react.data() + split,
                                           oL.data() + split, oR.data() + split, n - split);

        for (int i = 0; i < n; ++i)
        {
            residual.add (rL[(size_t) i], oL[(size_t) i]);
            residual.add (rR[(size_t) i], oR[(size_t) i]);
        }
    }

    return residual;
}
} // namespace

TEST (WeaveReference, EnsembleMatchesTheStraightforwardEnsemble)
{
    // Settings move every block, stereo switches on and off, resets come between blocks, and the
    // inputs carry huge values, infinities and NaNs; outputs must match bit for bit.
    struct EnsembleCase
    {
        double sampleRate;
        int block;
    };

    // Blocks of one sample give new targets before every sample.
    const EnsembleCase cases[] = { { 44100.0, 37 }, { 48000.0, 512 }, { 96000.0, 64 }, { 22050.0, 1 } };
    const float specials[] = { 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -0.0f };

    for (const auto& c : cases)
    {
        weavereference::WeaveEnsemble reference;
        WeaveEnsemble optimised;
        reference.prepare (c.sampleRate);
        optimised.prepare (c.sampleRate);

        juce::Random random (11);
        auto reactSlow = 0.0f;
        auto stereo = true;
        auto mismatches = 0;
        const auto total = (int) (0.75 * c.sampleRate);

        for (int start = 0; start < total; start += c.block)
        {
            if (random.nextInt (40) == 0)
            {
                reference.reset();
                optimised.reset();
            }

            if (random.nextInt (25) == 0)
                stereo = ! stereo;

            reactSlow = juce::jlimit (0.0f, 1.0f, reactSlow + (random.nextFloat() - 0.5f) * 0.2f);
            // A NaN rate comes up in about one block in ten, and both ensembles must deal with it
            // alike.
            const auto rate = random.nextInt (10) == 0 ? std::numeric_limits<float>::quiet_NaN() : random.nextFloat() * 6.0f;
            reference.setBlockTargets (reactSlow, rate, stereo);
            optimised.setBlockTargets (reactSlow, rate, stereo);

            for (int k = start; k < std::min (total, start + c.block); ++k)
            {
                auto xL = 0.7f * (float) std::sin (0.03 * k) + 0.3f * (random.nextFloat() * 2.0f - 1.0f);
                auto xR = 0.3f * (random.nextFloat() * 2.0f - 1.0f);

                if (random.nextInt (500) == 0)
                    (random.nextBool() ? xL : xR) = specials[random.nextInt (6)];

                float rL, rR, oL, oR;
                reference.processSample (xL, xR, rL, rR);
                optimised.processSample (xL, xR, oL, oR);
                // Comparing bytes lets equal NaNs match, which != would not, and tells -0.0 from
                // 0.0.
                mismatches += std::memcmp (&rL, &oL, sizeof (float)) != 0 || std::memcmp (&rR, &oR, sizeof (float)) != 0;
            }
        }

        EXPECT_EQ (mismatches, 0) << c.sampleRate << " Hz, block " << c.block;
    }
}

TEST (WeaveReference, DelayLineReadsMatchTheStraightforwardLine)
{
    for (auto maxDelay : { 1, 5, 13, 64, 1000 })
    {
        WeaveDelayLine line;
        weavereference::WeaveDelayLine reference;
        line.prepare (maxDelay);
        reference.prepare (maxDelay);
        juce::Random random (3);
        auto mismatches = 0;

        for (int i = 0; i < 20 * maxDelay + 200; ++i)
        {
            // With a longest delay of 5 this clears every 32 passes, starting with the first, so
            // reads meet empty, partly filled and full lines.
            if (i % (3 * maxDelay + 17) == 0)
            {
                line.clear();
                reference.clear();
            }

            // Delays from below one to beyond the top, and a NaN.
            const auto d = i % 97 == 0 ? std::nanf ("") : random.nextFloat() * ((float) maxDelay + 3.0f) - 1.0f;
            // Both lines are read before the new sample is pushed. As != is true for NaN, a NaN
            // delay must still give an ordinary number from both.
            mismatches += line.read (d) != reference.read (d);
            const auto x = random.nextFloat() * 2.0f - 1.0f;
            line.push (x);
            reference.push (x);
        }

        EXPECT_EQ (mismatches, 0) << "longest delay " << maxDelay;
    }
}

TEST (WeaveReference, FourLineReadsMatchTheStraightforwardLine)
{
    // Rings of different sizes taking the same pushes, read four at once at delays from below one
    // to beyond each top (and NaN), through the clears' partial fills and across the wraps.
    const int maxDelays[4] = { 5, 13, 64, 1000 };
    WeaveDelayLine lines[4];
    weavereference::WeaveDelayLine reference[4];
    const float* data[4];
    int mask[4];
    float top[4];

    for (int i = 0; i < 4; ++i)
    {
        lines[i].prepare (maxDelays[i]);
        reference[i].prepare (maxDelays[i]);
        // The pointers are fetched once and used to the end, so clear() and push() must leave each
        // ring's storage where prepare() put it.
        data[i] = lines[i].getData();
        mask[i] = lines[i].getMask();
        top[i] = lines[i].getMaximumDelay();
    }

    // The fourth line has the longest delay, and its capacity serves as the common wrap for all
    // four. The bit mask below works only if that capacity is a power of two.
    const auto largest = (int) lines[3].getCapacity();
    juce::Random random (5);
    auto pushes = 0, mismatches = 0, partial = 0;

    for (int n = 0; n < 12000; ++n)
    {
        if (n == 700 || n == 5000)
        {
            for (int i = 0; i < 4; ++i)
            {
                lines[i].clear();
                reference[i].clear();
            }

            // The shared count stands in for the lines' own positions, so it must restart with
            // every clear.
            pushes = 0;
        }

        float delays[4];

        // A NaN falls in one lane at a time: lane 0 when n % 89 is 0, lane 1 when it is 1, and so
        // on. The other three lanes must stay unaffected by it.
        for (int i = 0; i < 4; ++i)
            delays[i] = n % 89 == i ? std::nanf ("") : random.nextFloat() * (top[i] + 3.0f) - 1.0f;

        __m128 out;
        // The flag is true on every third pass, while the expected values take no account of it:
        // both settings must give the same result.
        WeaveDelayLine::readFour (data, mask, pushes & (largest - 1), std::min (pushes, largest),
                                  _mm_loadu_ps (delays), _mm_loadu_ps (top), n % 3 == 0, out);
        float values[4];
        _mm_storeu_ps (values, out);

        for (int i = 0; i < 4; ++i)
        {
            const auto expected = reference[i].read (delays[i]);
            mismatches += std::memcmp (&values[i], &expected, sizeof (float)) != 0 ? 1 : 0;
            // Counts reads that come within four samples of the oldest push or go past it. After
            // 100 pushes a delay of 500 counts, and one of 50 does not.
            partial += ! std::isnan (delays[i]) && delays[i] + 4.0f > (float) pushes ? 1 : 0;
        }

        for (int i = 0; i < 4; ++i)
        {
            // Each line gets its own random value, so a lane that read another lane's ring would
            // show up.
            const auto x = random.nextFloat() * 2.0f - 1.0f;
            lines[i].push (x);
            reference[i].push (x);
        }

        ++pushes;
    }

    // Reads reaching past the pushes since a clear (their older taps read as silence) included.
    EXPECT_EQ (mismatches, 0);
    // Proves that enough reads reached into the unfilled part for the match above to cover it.
    EXPECT_GT (partial, 1000);
}

TEST (WeaveReference, StageMatchesTheStraightforwardStage)
{
    const Case cases[] = {
        { 44100.0, 64, 0, 1.0f, true },
        { 48000.0, 512, 1, 1.0f, true },
        { 48000.0, 33, 0, 0.6f, false },
        { 96000.0, 128, 1, 0.35f, true },
        { 192000.0, 256, 0, 1.0f, true },
        { 48000.0, 64, 1, 0.8f, true, true },   // engaging on the block inputs of the block before
    };

    for (const auto& c : cases)
    {
        // Two seconds take in the scene's last change, at 1.6 s, with time for its effects to be
        // heard.
        const auto r = compare (c, 2.0);
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, block " << c.block << ", voice " << c.voice
                                         << ", weave " << c.top << ": residual " << r.decibels() << " dB, max error "
                                         << r.maxError << ", " << r.mismatches << " samples differ");
        // Rules out a pass on silence, where the decibel figure would be -400 and the mismatches
        // could be zero.
        EXPECT_GT (r.signal, 1.0);
        EXPECT_LE (r.decibels(), -100.0);
        EXPECT_EQ (r.mismatches, 0);
    }
}

// The chorus of the voice's swirl choruses and weave ensemble (see the header). The delay times
// run eight at a time in the AVX2 copy (consecutive samples, lane j on sample i + j), then four at
// a time, repeating the plain tail's operations lane by lane. A pair of choruses runs side by
// side in one register: lanes (left of a, right of a, left of b, right of b).

#include "engine/FeedbackChorus.h"
#include "engine/ExactMath.h"
#include "engine/Float4.h"
#include "engine/Float8.h"

#include <algorithm>
#include <cmath>

#include "engine/Sse2.h"
#include "engine/EngineTarget.h"

// Delays a signal by a sine-swept time and feeds the delayed output back into the line, mixing it
// with the dry input. A chunk passes through two stages: planChunk advances the oscillator and the
// setting ramps and turns them into delays, then the line runners write, read and mix sample by
// sample. The lines run backwards through one interleaved buffer, so the frames just above the
// write position hold the newest samples. The setters move targets, while planAhead may have run
// the phase and ramps past the samples really used; settleAhead takes them back before targets
// change or a block is processed.
VORTANE_TARGET_BEGIN

FeedbackChorus::FeedbackChorus() noexcept
{
    // Hands the ramps their first targets from the members' default values.
    update();
}

// Sizes the delay line for the longest delay the settings can ask for, then sets the ramp targets
// and clears the state. It allocates, unlike reset, and the line runners index the buffer it lays
// out.
void FeedbackChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A plan left from before is dropped, not settled: settling in update below would bring back
    // the phase and ramps of the old sample rate.
    aheadUsed = aheadCount = 0;
    sampleRate = spec.sampleRate;
    numChannelsPrepared = std::clamp ((int) spec.numChannels, 1, maxChannels);

    const auto oscillatorRate = static_cast<float> (sampleRate);
    // Phase step in radians per sample for 1 Hz; oscillate multiplies it by the rate in Hz.
    baseIncrement = juce::MathConstants<float>::twoPi / oscillatorRate;
    frequency.reset (oscillatorRate, 0.05);

    // The sine peaks at 1, so full depth on top of the longest centre delay is the worst case in
    // milliseconds. If that came to 20 ms, 48000 Hz would give 960 samples and a line of 961
    // frames, whose longest delay, totalSize - 1, is again 960.
    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    totalSize = std::max (4, static_cast<int> (maxPossibleDelay) + 1);
    stride = numChannelsPrepared;
    // One buffer holds all prepared channels interleaved, a frame of stride floats per sample.
    // With two channels a single four-float load then covers two neighbouring frames, which
    // runStereo and the pair code rely on.
    lineStorage.assign ((size_t) (totalSize * stride), 0.0f);
    lines.fill (nullptr);

    for (int c = 0; c < numChannelsPrepared; ++c)
        lines[(size_t) c] = lineStorage.data() + c;

    update();
    reset();
}

// Returns to silence at phase 0 with the settings kept. The centre delay jumps to its current
// setting, so a glide under way is cut short.
void FeedbackChorus::reset() noexcept
{
    // Must be cleared here, or the next settleAhead would put the phase and ramps from before the
    // reset back over the fresh ones.
    aheadUsed = aheadCount = 0;
    lastOutput.fill (0.0f);
    position.fill (0);
    std::fill (lineStorage.begin(), lineStorage.end(), 0.0f);

    phase = 0.0f;
    frequency.reset (static_cast<double> (static_cast<float> (sampleRate)), 0.05);
    centreGlide.snap (centreDelay);

    dryVolume.reset (sampleRate, 0.05);
    wetVolume.reset (sampleRate, 0.05);
    oscVolume.reset (sampleRate, 0.05);

    for (auto& volume : feedbackVolume)
        volume.reset (sampleRate, 0.05);
}

// Passes the stored settings on to the ramps. The centre delay is not among them: setCentreDelay
// starts its glide itself.
void FeedbackChorus::update() noexcept
{
    // Before any target changes, the ramps have to stand at the last sample really used. A later
    // settle would otherwise restore the snapshot from before the plan and lose the new targets.
    settleAhead();
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);

    // Dry and wet targets add up to 1: a mix of 0.3 gives 0.7 dry and 0.3 wet, and a mix of 1.5 is
    // held to 1 and leaves no dry signal.
    const auto wet = juce::jlimit (0.0f, 1.0f, mix);
    dryVolume.setTargetValue (1.0f - wet);
    wetVolume.setTargetValue (wet);

    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

void FeedbackChorus::setRate (float newRateHz) noexcept
{
    // An unchanged value returns before update, so a plan made ahead stays usable when the same
    // setting is sent repeatedly. The other setters do the same.
    if (newRateHz == rate)
        return;

    rate = newRateHz;
    update();
}

void FeedbackChorus::setDepth (float newDepth) noexcept
{
    if (newDepth == depth)
        return;

    depth = newDepth;
    update();
}

// Moves the centre delay over glideSamples samples through its own glide instead of the ramps that
// update serves.
void FeedbackChorus::setCentreDelay (float newDelayMs, int glideSamples) noexcept
{
    // Limited before the comparison, so repeated requests below 1 ms all compare as 1 and do not
    // restart the glide.
    const auto limited = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);

    if (limited == centreDelay)
        return;

    // update is not called here, so the plan has to be settled by hand before the glide it has
    // already advanced is given a new goal.
    settleAhead();
    centreDelay = limited;
    centreGlide.start (limited, glideSamples);
}

void FeedbackChorus::setFeedback (float newFeedback) noexcept
{
    if (newFeedback == feedback)
        return;

    feedback = newFeedback;
    update();
}

void FeedbackChorus::setMix (float newMix) noexcept
{
    if (newMix == mix)
        return;

    mix = newMix;
    update();
}

namespace
{
/** The oscillator's phase after one step of increment, kept below 2 pi. */
float nextPhase (float phase, float increment) noexcept
{
    auto next = phase + increment;

    // A loop and not a single subtraction, since an increment above 2 pi can need several. From
    // phase 6.0 a step of 0.5 gives 6.5, which wraps to about 0.217.
    while (next >= juce::MathConstants<float>::twoPi)
        next -= juce::MathConstants<float>::twoPi;

    return next;
}

/** A run of smoothed values. */
struct Varying
{
    // Borrowed, not owned: the array must outlive the run. Varying and Steady answer to the same
    // calls, so one template body serves both moving and still settings.
    const float* values;

    float operator[] (int i) const noexcept  { return values[i]; }
    Varying from (int i) const noexcept      { return { values + i }; }
};

/** A setting that holds still. */
struct Steady
{
    // Returned for any index, and from gives the same object back, because a still setting has no
    // position to move along.
    float value;

    float operator[] (int) const noexcept    { return value; }
    Steady from (int) const noexcept         { return *this; }
};

/** The lowest and the highest of four lanes. */
inline float lowestLane (__m128 v) noexcept
{
    // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0: (5, 3, 4, 9) becomes
    // (4, 3) and then 3.
    const auto m = _mm_min_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_min_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 1, 1, 1))));
}

inline float highestLane (__m128 v) noexcept
{
    const auto m = _mm_max_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 1, 1, 1))));
}
}

/** The oscillator, the delays and the settings of one chunk, as processChunk runs them. */
void FeedbackChorus::planChunk (int numChannels, int numSamples, ChunkPlan& plan) noexcept
{
    // One moving setting is enough to take the sample-by-sample path below; a held plan needs all
    // of them at rest.
    auto settled = ! (frequency.isSmoothing() || oscVolume.isSmoothing() || wetVolume.isSmoothing() || dryVolume.isSmoothing()
                      || centreGlide.isMoving());

    for (int c = 0; c < numChannels; ++c)
        settled = settled && ! feedbackVolume[(size_t) c].isSmoothing();

    // Buffers here hold chunkSize values, so numSamples may not exceed that.
    alignas (16) float sines[chunkSize];
    plan.held = settled;

    // With nothing moving, the ramps need no advancing and their targets are the values. Only
    // element 0 of each settings array is written, so a held plan must be read through Steady or
    // spread first.
    if (settled)
    {
        oscillate (Steady { frequency.getTargetValue() }, sines, numSamples);
        plan.range = computeDelays (sines, Steady { oscVolume.getTargetValue() }, Steady { centreDelay }, plan.wholes,
                                    plan.fractions, numSamples);
        plan.wets[0] = wetVolume.getTargetValue();
        plan.drys[0] = dryVolume.getTargetValue();
        plan.feedbacksLeft[0] = feedbackVolume[0].getTargetValue();
        plan.feedbacksRight[0] = feedbackVolume[1].getTargetValue();
        return;
    }

    // One scratch array serves two ramps in turn: oscillate has used up the frequencies before the
    // oscillator volumes overwrite them.
    alignas (16) float values[chunkSize];
    frequency.next (values, numSamples);
    oscillate (Varying { values }, sines, numSamples);
    oscVolume.next (values, numSamples);
    plan.range = computeDelaysFromCentre (sines, Varying { values }, plan.wholes, plan.fractions, numSamples);

    wetVolume.next (plan.wets, numSamples);
    dryVolume.next (plan.drys, numSamples);
    feedbackVolume[0].next (plan.feedbacksLeft, numSamples);

    // With one channel the right feedback ramp stays where it is and feedbacksRight is left
    // unwritten; runLines does not read it then.
    if (numChannels > 1)
        feedbackVolume[1].next (plan.feedbacksRight, numSamples);
}

/** A held plan's settings written out for every sample. */
void FeedbackChorus::ChunkPlan::spread (int numSamples) noexcept
{
    if (! held)
        return;

    // Starts at element 1 because element 0 is the source, so numSamples must be at least 1.
    for (auto* values : { wets, drys, feedbacksLeft, feedbacksRight })
        std::fill (values + 1, values + numSamples, values[0]);

    held = false;
}

// Plans one chunk and runs the lines over it in place, picking the accessor type once so that the
// inner loops do not test whether settings move.
void FeedbackChorus::processChunk (float* const* channels, int numChannels, int offset, int numSamples) noexcept
{
    ChunkPlan plan;
    planChunk (numChannels, numSamples, plan);

    if (plan.held)
        runLines (channels, numChannels, offset, plan.wholes, plan.fractions, Steady { plan.wets[0] }, Steady { plan.drys[0] },
                  Steady { plan.feedbacksLeft[0] }, Steady { plan.feedbacksRight[0] }, numSamples);
    else
        runLines (channels, numChannels, offset, plan.wholes, plan.fractions, Varying { plan.wets }, Varying { plan.drys },
                  Varying { plan.feedbacksLeft }, Varying { plan.feedbacksRight }, numSamples);
}

template <typename Values>
void FeedbackChorus::oscillate (Values frequencies, float* sines, int numSamples) noexcept
{
    auto p = phase;

    for (int i = 0; i < numSamples; ++i)
    {
        // Moves the phase from 0 .. 2 pi to -pi .. pi before the sine is taken in place. Each
        // sample uses the phase before its own step, so phase 0 gives sin (-pi), about 0, and the
        // sweep first shortens the delay.
        sines[i] = p - juce::MathConstants<float>::pi;
        p = nextPhase (p, baseIncrement * frequencies[i]);
    }

    phase = p;
    ExactMath::sin (sines, sines, numSamples);
}

template <typename Values>
FeedbackChorus::WholeRange FeedbackChorus::computeDelaysFromCentre (const float* sines, Values volumes, int* wholes,
                                                                    float* fractions, int numSamples) noexcept
{
    // The glide is advanced only while it moves; at rest the stored centre delay stands in for it
    // and no array is filled.
    if (! centreGlide.isMoving())
        return computeDelays (sines, volumes, Steady { centreDelay }, wholes, fractions, numSamples);

    alignas (16) float centres[chunkSize];
    centreGlide.next (centres, numSamples);
    return computeDelays (sines, volumes, Varying { centres }, wholes, fractions, numSamples);
}

#if VORTANE_TARGET_AVX2
/** computeDelays for the whole eights from the start, eight at a time, with the four-wide loop's
    operations lane by lane (the conversion to samples in double precision, four lanes a register).
    Returns the number of delays done; lowest and highest take in theirs. */
template <typename Values, typename Centres>
int FeedbackChorus::computeEightDelays (const float* sines, Values volumes, Centres centres, int* wholes, float* fractions,
                                        int numSamples, float& lowest, float& highest) const noexcept
{
    // Too few for one register: lowest and highest stay as they came in, and the caller's narrower
    // loops do the work.
    if (numSamples < 8)
        return 0;

    const auto vModulation = _mm256_set1_ps (maximumDelayModulation);
    const auto vOne = _mm256_set1_ps (1.0f), vLongest = _mm256_set1_ps ((float) (totalSize - 1)), vZero = _mm256_setzero_ps();
    const auto vRate = _mm256_set1_pd (sampleRate), vThousand = _mm256_set1_pd (1000.0);
    const auto eight = [] (auto values, int i)
    {
        return _mm256_setr_ps (values[i], values[i + 1], values[i + 2], values[i + 3],
                               values[i + 4], values[i + 5], values[i + 6], values[i + 7]);
    };
    auto vLowest = _mm256_set1_ps (lowest), vHighest = _mm256_set1_ps (highest);
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        const auto lfo = _mm256_mul_ps (_mm256_loadu_ps (sines + i), eight (volumes, i));
        const auto raw = _mm256_add_ps (_mm256_mul_ps (vModulation, lfo), eight (centres, i));
        // Takes raw where 1 is below it and otherwise 1, the same choice as the scalar jmax. A NaN
        // compares false and so becomes 1 ms in both.
        const auto ms = _mm256_blendv_ps (vOne, raw, _mm256_cmp_ps (vOne, raw, _CMP_LT_OQ));

        // Each half is widened to double, multiplied, divided and rounded back to float, in the
        // scalar code's order. Doing it in float, or with a precomputed rate / 1000, could round
        // differently and make a delay depend on which loop handled it.
        const auto low = _mm256_div_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (ms)), vRate), vThousand);
        const auto high = _mm256_div_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (ms, 1)), vRate), vThousand);
        const auto samples = _mm256_set_m128 (_mm256_cvtpd_ps (high), _mm256_cvtpd_ps (low));

        // The same limits as the scalar jlimit: longest where it is below the value, then 0 where
        // the value is negative, by masking the lane away.
        const auto upper = _mm256_blendv_ps (samples, vLongest, _mm256_cmp_ps (vLongest, samples, _CMP_LT_OQ));
        const auto delay = _mm256_andnot_ps (_mm256_cmp_ps (samples, vZero, _CMP_LT_OQ), upper);

        vLowest = _mm256_min_ps (vLowest, delay);
        vHighest = _mm256_max_ps (vHighest, delay);

        const auto whole = _mm256_cvttps_epi32 (delay);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (wholes + i), whole);
        _mm256_storeu_ps (fractions + i, _mm256_sub_ps (delay, _mm256_cvtepi32_ps (whole)));
    }

    // Folds the eight lanes to four and then to one, so the narrower loops carry on from the
    // extremes found so far.
    lowest = lowestLane (_mm_min_ps (_mm256_castps256_ps128 (vLowest), _mm256_extractf128_ps (vLowest, 1)));
    highest = highestLane (_mm_max_ps (_mm256_castps256_ps128 (vHighest), _mm256_extractf128_ps (vHighest, 1)));
    return i;
}
#endif

// Turns sine values into a whole number of samples and a fraction for each sample, and reports the
// smallest and largest whole delay. With 15 samples the AVX2 copy does 8, then 4, then 3 one by
// one. The range later decides how the pair code may read the line.
template <typename Values, typename Centres>
FeedbackChorus::WholeRange FeedbackChorus::computeDelays (const float* sines, Values volumes, Centres centres, int* wholes,
                                                          float* fractions, int numSamples) const noexcept
{
    const auto fs = sampleRate;
    const auto longest = (float) (totalSize - 1);
    // Seeded the wrong way round on purpose of the search: the first delay replaces both unless it
    // sits on the limit itself.
    auto lowest = longest, highest = 0.0f;     // every delay lies in 0 .. longest
    int i = 0;

   #if VORTANE_TARGET_AVX2
    i = computeEightDelays (sines, volumes, centres, wholes, fractions, numSamples, lowest, highest);
   #endif

   #if defined (__SSE2__)
    // Four at a time, with the scalar code's operations and its comparisons for the limits.
    const auto vModulation = _mm_set1_ps (maximumDelayModulation);
    const auto vOne = _mm_set1_ps (1.0f), vLongest = _mm_set1_ps (longest), vZero = _mm_setzero_ps();
    const auto vRate = _mm_set1_pd (fs), vThousand = _mm_set1_pd (1000.0);
    auto vLowest = _mm_set1_ps (lowest), vHighest = _mm_set1_ps (highest);
    // Noted before the loop moves i on; without a group of four there is nothing to fold back
    // below.
    const auto fours = i + 4 <= numSamples;

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto volume = _mm_setr_ps (volumes[i], volumes[i + 1], volumes[i + 2], volumes[i + 3]);
        const auto lfo = _mm_mul_ps (_mm_loadu_ps (sines + i), volume);
        const auto centre = _mm_setr_ps (centres[i], centres[i + 1], centres[i + 2], centres[i + 3]);
        const auto raw = _mm_add_ps (_mm_mul_ps (vModulation, lfo), centre);
        const auto oneBelow = _mm_cmplt_ps (vOne, raw);
        const auto ms = selectLanes (oneBelow, raw, vOne);

        // Only two doubles fit in a register, so the lower and upper lanes are converted
        // separately and joined again as floats.
        const auto low = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (ms), vRate), vThousand);
        const auto high = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (ms, ms)), vRate), vThousand);
        const auto samples = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));

        const auto over = _mm_cmplt_ps (vLongest, samples);
        const auto upper = selectLanes (over, vLongest, samples);
        const auto delay = _mm_andnot_ps (_mm_cmplt_ps (samples, vZero), upper);

        vLowest = _mm_min_ps (vLowest, delay);
        vHighest = _mm_max_ps (vHighest, delay);

        const auto whole = _mm_cvttps_epi32 (delay);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (wholes + i), whole);
        _mm_storeu_ps (fractions + i, _mm_sub_ps (delay, _mm_cvtepi32_ps (whole)));
    }

    if (fours)
    {
        lowest = lowestLane (vLowest);
        highest = highestLane (vHighest);
    }
   #endif

    for (; i < numSamples; ++i)
    {
        const auto lfo = sines[i] * volumes[i];
        // Never shorter than 1 ms, however deep the sweep. A centre of 5 ms with a swing of -6 ms
        // would give -1 and is held at 1 ms, which is 48 samples at 48000 Hz.
        const auto ms = juce::jmax (1.0f, maximumDelayModulation * lfo + centres[i]);
        const auto delay = juce::jlimit (0.0f, longest, static_cast<float> (ms * fs / 1000.0));

        // Not negative here, so truncation is the floor.
        const auto whole = static_cast<int> (delay);
        wholes[i] = whole;
        // What is left after the whole part, 0 or more and below 1: a delay of 120.25 samples
        // gives 120 and 0.25. The line runners use it to blend two neighbouring frames.
        fractions[i] = delay - (float) whole;
        lowest = std::min (lowest, delay);
        highest = std::max (highest, delay);
    }

    // Truncation keeps order, so the truncated extremes are also the smallest and largest entries
    // written to wholes.
    return { static_cast<int> (lowest), static_cast<int> (highest) };
}

template <typename Values>
void FeedbackChorus::runLines (float* const* channels, int numChannels, int offset, const int* wholes, const float* fractions,
                               Values wets, Values drys, Values feedbacksLeft, Values feedbacksRight, int numSamples) noexcept
{
    // The stereo path needs one write position for both channels. They drift apart when a block is
    // run with one channel, since that advances channel 0 alone; from then on each channel runs
    // separately at its own position.
    if (numChannels == 2 && position[0] == position[1])
    {
        runStereo (channels[0] + offset, channels[1] + offset, wholes, fractions, wets, drys, feedbacksLeft, feedbacksRight, numSamples);
        return;
    }

    runChannel (0, channels[0] + offset, wholes, fractions, wets, drys, feedbacksLeft, numSamples);

    if (numChannels > 1)
        runChannel (1, channels[1] + offset, wholes, fractions, wets, drys, feedbacksRight, numSamples);
}

// Runs one channel in place: writes input less feedback at the write position, reads two
// neighbouring taps behind it, blends them by the fraction and mixes wet with dry.
template <typename Values>
void FeedbackChorus::runChannel (int channel, float* x, const int* wholes, const float* fractions, Values wets, Values drys,
                                 Values feedbacks, int numSamples) noexcept
{
    const auto size = totalSize;
    const auto step = stride;
    auto pos = position[(size_t) channel];
    auto last = lastOutput[(size_t) channel];

    // In runs that end where the write position wraps.
    for (int done = 0; done < numSamples;)
    {
        // The position counts down to frame 0, so pos + 1 writes fit before it wraps. With pos 2
        // and 5 samples, the first run writes frames 2, 1 and 0, and the second starts at size - 1
        // with the remaining 2.
        const auto run = std::min (numSamples - done, pos + 1);
        auto* const low = lines[(size_t) channel] + pos * step;
        const TapsAcrossEnd taps { lines[(size_t) channel], pos, size, step };
        auto* const xs = x + done;
        const auto* const ws = wholes + done;
        const auto* const fs = fractions + done;
        const auto wet = wets.from (done), dry = drys.from (done), fb = feedbacks.from (done);

        for (int k = 0; k < run; ++k)
        {
            // Kept in a variable because xs[k] is overwritten with the mix, which still needs the
            // dry input.
            const auto input = xs[k];
            // Written before the taps are read, so a whole delay of 0 reads this very sample. The
            // feedback is subtracted, which means a positive setting feeds back inverted.
            low[-k * step] = input - last;

            const auto value1 = *taps.first (k, ws[k]);
            const auto output = value1 + fs[k] * (*taps.second (k, ws[k]) - value1);

            // Feedback is taken from the delayed signal alone, before wet and dry gains, so the
            // mix setting does not alter how long echoes last.
            last = output * fb[k];
            xs[k] = output * wet[k] + input * dry[k];
        }

        done += run;
        pos -= run;

        if (pos < 0)
            pos = size - 1;
    }

    position[(size_t) channel] = pos;
    lastOutput[(size_t) channel] = last;
}

// runChannel's steps for both channels at once, valid only while their positions agree and a frame
// is exactly two floats.
template <typename Values>
void FeedbackChorus::runStereo (float* left, float* right, const int* wholes, const float* fractions, Values wets, Values drys,
                                Values feedbacksLeft, Values feedbacksRight, int numSamples) noexcept
{
    const auto size = totalSize;
    auto pos = position[0];
    auto* const frames = lineStorage.data();

    // Left and right in the two low lanes; a frame holds both channels, so one load fetches
    // both taps of both channels. The upper lanes carry values that are never stored.
    auto last = _mm_setr_ps (lastOutput[0], lastOutput[1], 0.0f, 0.0f);
    // Gives (l, r, 0, 0).
    const auto pairOf = [] (float l, float r) { return _mm_unpacklo_ps (_mm_set_ss (l), _mm_set_ss (r)); };

    for (int done = 0; done < numSamples;)
    {
        const auto run = std::min (numSamples - done, pos + 1);
        auto* const low = frames + 2 * pos;
        const TapsAcrossEnd taps { frames, pos, size, 2 };
        auto* const xl = left + done;
        auto* const xr = right + done;
        const auto* const ws = wholes + done;
        const auto* const fs = fractions + done;
        const auto wet = wets.from (done), dry = drys.from (done);
        const auto fbL = feedbacksLeft.from (done), fbR = feedbacksRight.from (done);

        for (int k = 0; k < run; ++k)
        {
            const auto input = pairOf (xl[k], xr[k]);
            const auto written = _mm_sub_ps (input, last);
            _mm_storel_pi (reinterpret_cast<__m64*> (low - 2 * k), written);

            // The load holds (left, right) of the nearer tap and then (left, right) of the one a
            // sample older; the next line brings the older pair down to lanes 0 and 1 so the two
            // can be blended.
            const auto read = taps.frames (k, ws[k]).v;
            const auto next = _mm_movehl_ps (read, read);
            const auto output = _mm_add_ps (read, _mm_mul_ps (_mm_set1_ps (fs[k]), _mm_sub_ps (next, read)));

            last = _mm_mul_ps (output, pairOf (fbL[k], fbR[k]));
            const auto y = _mm_add_ps (_mm_mul_ps (output, _mm_set1_ps (wet[k])), _mm_mul_ps (input, _mm_set1_ps (dry[k])));
            _mm_store_ss (xl + k, y);
            _mm_store_ss (xr + k, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        done += run;
        pos -= run;

        if (pos < 0)
            pos = size - 1;
    }

    lastOutput[0] = _mm_cvtss_f32 (last);
    lastOutput[1] = _mm_cvtss_f32 (_mm_shuffle_ps (last, last, _MM_SHUFFLE (1, 1, 1, 1)));

    position[0] = position[1] = pos;
}

// Plans aheadSize samples of channel 0 in advance, to be taken one after another with aheadUsed
// counting them. The previous plan must be used up or settled: the snapshot is taken from the
// current state, so any unused samples of it would be skipped.
void FeedbackChorus::planAhead() noexcept
{
    // Everything a one-channel planChunk advances has to be in this snapshot; a ramp left out
    // would stay at the plan's end after settleAhead. The right feedback ramp is absent because
    // one channel does not move it.
    aheadStart = { phase, frequency, oscVolume, dryVolume, wetVolume, feedbackVolume[0], centreGlide };

    planChunk (1, aheadSize, ahead);
    // Written out in full so that readers can index any sample without asking whether the plan is
    // held.
    ahead.spread (aheadSize);

    aheadUsed = 0;
    aheadCount = aheadSize;
}

// Makes the phase and ramps stand exactly after the samples already used, then drops the plan. The
// line, its position and the last output are left as they are.
void FeedbackChorus::settleAhead() noexcept
{
    // A fully used plan needs no rewinding, as its end is already the right state. With 5 samples
    // used, the snapshot is restored and advanced by 5.
    if (aheadUsed < aheadCount)
    {
        const auto used = aheadUsed;
        phase = aheadStart.phase;
        frequency = aheadStart.frequency;
        oscVolume = aheadStart.oscVolume;
        dryVolume = aheadStart.dryVolume;
        wetVolume = aheadStart.wetVolume;
        feedbackVolume[0] = aheadStart.feedbackVolume;
        centreGlide = aheadStart.centre;

        alignas (16) float values[aheadSize];
        frequency.next (values, used);
        auto p = phase;

        // Steps the phase one sample at a time with the increments oscillate uses, since a single
        // multiplied step would round differently and shift the sweep.
        for (int i = 0; i < used; ++i)
            p = nextPhase (p, baseIncrement * values[i]);

        phase = p;

        // The values are thrown away; the calls are made to move the ramps on by the used samples.
        for (auto* value : { &oscVolume, &dryVolume, &wetVolume, &feedbackVolume[0] })
            value->next (values, used);

        centreGlide.next (values, used);
    }

    aheadUsed = aheadCount = 0;
}

void FeedbackChorus::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Comes even before the early return, because planChunk continues from the live phase and
    // ramps, which may stand at the end of an unfinished plan.
    settleAhead();

    // Channels beyond those prepared have no line and pass through untouched.
    const auto n = std::min (numChannels, numChannelsPrepared);

    if (n < 1 || numSamples < 1)
        return;

    for (int offset = 0; offset < numSamples; offset += chunkSize)
        processChunk (channels, n, offset, std::min (chunkSize, numSamples - offset));
}

//==============================================================================
// Two stereo choruses side by side: lanes (left of a, right of a, left of b, right of b).

namespace
{
/** Gains of chorus a in lanes 0 and 1, of chorus b in lanes 2 and 3. */
inline Float4 perChorus (float a, float b) noexcept { return Float4 (_mm_setr_ps (a, a, b, b)); }

/** The settings of a pair of held chunk plans, in the pair's lanes. */
struct HeldPairSettings
{
    // Each already laid out as (a, a, b, b) or, for feedback, (left a, right a, left b, right b),
    // so the index is ignored.
    Float4 wets, drys, feedbacks;

    Float4 wet (int) const noexcept       { return wets; }
    Float4 dry (int) const noexcept       { return drys; }
    Float4 feedback (int) const noexcept  { return feedbacks; }
};

/** The settings of a pair of chunk plans, sample by sample, in the pair's lanes. */
struct MovingPairSettings
{
    const float* wetA; const float* wetB;
    const float* dryA; const float* dryB;
    const float* feedbackAL; const float* feedbackAR; const float* feedbackBL; const float* feedbackBR;

    Float4 wet (int k) const noexcept  { return perChorus (wetA[k], wetB[k]); }
    Float4 dry (int k) const noexcept  { return perChorus (dryA[k], dryB[k]); }

    Float4 feedback (int k) const noexcept
    {
        return Float4 (_mm_setr_ps (feedbackAL[k], feedbackAR[k], feedbackBL[k], feedbackBR[k]));
    }
};

/** Lanes 0 and 1 of a, then lanes 0 and 1 of b. */
inline Float4 lowHalves (Float4 a, Float4 b) noexcept   { return Float4 (_mm_movelh_ps (a.v, b.v)); }

/** Lanes 2 and 3 of a, then lanes 2 and 3 of b. */
inline Float4 highHalves (Float4 a, Float4 b) noexcept  { return Float4 (_mm_movehl_ps (b.v, a.v)); }

/** Lanes 0 and 1 of x stored at p. */
inline void storeLowHalf (float* p, Float4 x) noexcept  { _mm_storel_pi (reinterpret_cast<__m64*> (p), x.v); }

/** The left and right sums of the pair's outputs y (a + b of each channel). */
inline void storeSums (Float4 y, float* left, float* right) noexcept
{
    // Lanes 2 and 3 hold chorus b, so moving them down and adding gives left a + left b in lane 0
    // and right a + right b in lane 1. The results are stored over the old contents, not added to
    // them.
    const auto sum = y + highHalves (y, y);
    *left = laneOf (sum, 0);
    *right = laneOf (sum, 1);
}
}

// Runs both choruses on the same stereo input and writes the sum of their outputs. On false no
// sample has been processed and the caller has to run them separately. Without sumsNeeded the
// lines and feedback still advance but sumL and sumR are not written.
bool FeedbackChorus::processPair (FeedbackChorus& a, FeedbackChorus& b, const float* inL, const float* inR,
                                  float* sumL, float* sumR, int numSamples, bool sumsNeeded) noexcept
{
    a.settleAhead();
    b.settleAhead();

    // One write position and one wrap point drive all four lines, so sizes and positions must
    // match exactly.
    if (! (a.numChannelsPrepared == 2 && b.numChannelsPrepared == 2 && a.totalSize == b.totalSize
           && a.position[0] == a.position[1] && b.position[0] == b.position[1] && a.position[0] == b.position[0]))
        return false;

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - offset);
        ChunkPlan planA, planB;
        a.planChunk (2, n, planA);
        b.planChunk (2, n, planB);

        // If either plan moves, both are spread, because one settings type has to serve the pair.
        // Afterwards both held flags agree, so testing planA's alone is enough below.
        if (! (planA.held && planB.held))
        {
            planA.spread (n);
            planB.spread (n);
        }

        const auto run = [&] (auto settings)
        {
            runPair (a, b, planA, planB, settings, inL + offset, inR + offset, sumL + offset, sumR + offset, n, sumsNeeded);
        };

        if (planA.held)
            run (HeldPairSettings { perChorus (planA.wets[0], planB.wets[0]), perChorus (planA.drys[0], planB.drys[0]),
                                    Float4 (_mm_setr_ps (planA.feedbacksLeft[0], planA.feedbacksRight[0],
                                                         planB.feedbacksLeft[0], planB.feedbacksRight[0])) });
        else
            run (MovingPairSettings { planA.wets, planB.wets, planA.drys, planB.drys, planA.feedbacksLeft,
                                      planA.feedbacksRight, planB.feedbacksLeft, planB.feedbacksRight });
    }

    return true;
}

// Tells whether a whole run can read the line without wrapping each tap, and sets the base to read
// from. In a line of 100 frames, top 60 with delays up to 30 reaches frame 91 and stays below the
// end. Top 90 with run 20 and a lowest delay of 40 starts at 111, so all reads lie past the end
// and the base becomes -10. Top 90, run 20 and delays 5 .. 20 straddle the end and return false.
bool FeedbackChorus::tapsInPlace (int top, int run, WholeRange range, TapsInPlace& taps) const noexcept
{
    // Every read below the end (frames up to top + highest + 1), or every read past it.
    if (top + range.highest + 1 < totalSize)
        taps = { lineStorage.data(), top };
    else if (top - (run - 1) + range.lowest >= totalSize)
        taps = { lineStorage.data(), top - totalSize };
    else
        return false;

    return true;
}

/** The lines of both choruses for one chunk: runStereo's steps in the pair's lanes. In the AVX2
    copy two consecutive samples share a register where both read at least two samples back (so
    that the second reads nothing the first writes): lanes 0 .. 3 the first, 4 .. 7 the second. */
template <typename Settings>
void FeedbackChorus::runPair (FeedbackChorus& a, FeedbackChorus& b, const ChunkPlan& planA, const ChunkPlan& planB,
                              Settings settings, const float* inL, const float* inR, float* sumL, float* sumR,
                              int numSamples, bool sumsNeeded) noexcept
{
    const auto size = a.totalSize;
    auto pos = a.position[0];
    auto last = Float4 (_mm_setr_ps (a.lastOutput[0], a.lastOutput[1], b.lastOutput[0], b.lastOutput[1]));
    const PairRun pair { planA, planB, inL, inR, sumL, sumR, sumsNeeded };
    // With the first sample writing frame 10 and the second frame 9, a delay of 2 lets the second
    // read from frame 11 up; a delay of 1 would need frame 10 before it is written. The range
    // covers the chunk, so this is decided once.
    const auto inPairs = std::min (planA.range.lowest, planB.range.lowest) >= 2;

    for (int done = 0; done < numSamples;)
    {
        const auto run = std::min (numSamples - done, pos + 1);
        auto* const lowA = a.lineStorage.data() + 2 * pos;
        auto* const lowB = b.lineStorage.data() + 2 * pos;
        TapsInPlace inPlaceA, inPlaceB;

        // A run whose reads cross the line's end wraps each read.
        if (a.tapsInPlace (pos, run, planA.range, inPlaceA) && b.tapsInPlace (pos, run, planB.range, inPlaceB))
            last = runPairSteps (pair, settings, PairFrames<TapsInPlace> { lowA, lowB, inPlaceA, inPlaceB }, done, run, inPairs, last);
        else
            last = runPairSteps (pair, settings, PairFrames<TapsAcrossEnd> { lowA, lowB, { a.lineStorage.data(), pos, size, 2 },
                                                                             { b.lineStorage.data(), pos, size, 2 } },
                                 done, run, inPairs, last);

        done += run;
        pos -= run;

        if (pos < 0)
            pos = size - 1;
    }

    // Lanes go back to their owners, and all four positions are set alike, which keeps the pair
    // eligible for the next call.
    a.lastOutput = { laneOf (last, 0), laneOf (last, 1) };
    b.lastOutput = { laneOf (last, 2), laneOf (last, 3) };
    a.position.fill (pos);
    b.position.fill (pos);
}

template <typename Settings, typename Taps>
Float4 FeedbackChorus::runPairSteps (const PairRun& p, Settings settings, const PairFrames<Taps>& f, int done, int run,
                                     [[maybe_unused]] bool inPairs, Float4 last) noexcept
{
    int k = 0;

   #if VORTANE_TARGET_AVX2
    // Two at a time as far as they fit; an odd last sample of the run falls to the single-step
    // loop, which also does everything when delays are too short.
    if (inPairs)
        for (; k + 2 <= run; k += 2)
            last = pairStepTwo (p, settings, f, done, k, last);
   #endif

    for (; k < run; ++k)
        last = pairStep (p, settings, f, done, k, last);

    return last;
}

/** Sample done + k of runPair, k samples into a run that writes from f's lowA and lowB down; last
    holds the outputs times feedback of the sample before. Returns this sample's. */
template <typename Settings, typename Taps>
forcedinline Float4 FeedbackChorus::pairStep (const PairRun& p, Settings settings, const PairFrames<Taps>& f, int done, int k,
                                              Float4 last) noexcept
{
    const auto i = done + k;
    const auto input = Float4 (_mm_setr_ps (p.inL[i], p.inR[i], p.inL[i], p.inR[i]));
    const auto written = input - last;
    storeLowHalf (f.lowA - 2 * k, written);
    storeLowHalf (f.lowB - 2 * k, highHalves (written, written));

    // The two taps of each channel.
    const auto tapsA = f.tapsA.frames (k, p.planA.wholes[i]);
    const auto tapsB = f.tapsB.frames (k, p.planB.wholes[i]);
    // tapsA holds chorus a's nearer left and right, then its older left and right, and tapsB the
    // same for b. Regrouping gives all nearer taps in first and all older ones in second, in the
    // pair's lane order.
    const auto first = lowHalves (tapsA, tapsB), second = highHalves (tapsA, tapsB);
    const auto fraction = Float4 (_mm_setr_ps (p.planA.fractions[i], p.planA.fractions[i], p.planB.fractions[i], p.planB.fractions[i]));
    const auto output = first + fraction * (second - first);

    if (p.sumsNeeded)
        storeSums (output * settings.wet (i) + input * settings.dry (i), p.sumL + i, p.sumR + i);

    // Goes back in as last, to be subtracted from the next sample's input.
    return output * settings.feedback (i);
}

#if VORTANE_TARGET_AVX2
/** pairStep for samples done + k and done + k + 1 side by side, both reading two or more samples
    back: their taps first, then the writes (the second sample's from the first's outputs). */
template <typename Settings, typename Taps>
forcedinline Float4 FeedbackChorus::pairStepTwo (const PairRun& p, Settings settings, const PairFrames<Taps>& f, int done, int k,
                                                 Float4 last) noexcept
{
    const auto i = done + k;
    const auto both = [] (Float4 first, Float4 second) { return Float8 (_mm256_set_m128 (second.v, first.v)); };
    const auto input = both (Float4 (_mm_setr_ps (p.inL[i], p.inR[i], p.inL[i], p.inR[i])),
                             Float4 (_mm_setr_ps (p.inL[i + 1], p.inR[i + 1], p.inL[i + 1], p.inR[i + 1])));

    // Loading before writing matters at the longest delay too. In a line of 100 frames with the
    // first sample at frame 10, a delay of 99 reads frame 109, which wraps to 9, the frame the
    // second sample is about to overwrite.
    const auto tapsA = both (f.tapsA.frames (k, p.planA.wholes[i]), f.tapsA.frames (k + 1, p.planA.wholes[i + 1]));
    const auto tapsB = both (f.tapsB.frames (k, p.planB.wholes[i]), f.tapsB.frames (k + 1, p.planB.wholes[i + 1]));
    // The shuffle works within each 128-bit half, so each sample keeps its own half while the taps
    // are regrouped as in pairStep.
    const auto first = Float8 (_mm256_shuffle_ps (tapsA.v, tapsB.v, _MM_SHUFFLE (1, 0, 1, 0)));
    const auto second = Float8 (_mm256_shuffle_ps (tapsA.v, tapsB.v, _MM_SHUFFLE (3, 2, 3, 2)));
    const auto fractionOf = [&p] (int j) { return Float4 (_mm_setr_ps (p.planA.fractions[j], p.planA.fractions[j], p.planB.fractions[j], p.planB.fractions[j])); };
    const auto output = first + both (fractionOf (i), fractionOf (i + 1)) * (second - first);
    const auto fed = output * both (settings.feedback (i), settings.feedback (i + 1));

    // What each sample writes: its input less the fed-back outputs of the sample before.
    const auto written = input - Float8 (_mm256_permute2f128_ps (_mm256_castps128_ps256 (last.v), fed.v, 0x20));
    const auto writtenFirst = _mm256_castps256_ps128 (written.v), writtenSecond = _mm256_extractf128_ps (written.v, 1);
    // The line runs downwards, so the second sample belongs at the lower address: each four-float
    // store puts the second sample's frame first and the first sample's after it, starting one
    // frame below the first's position.
    const auto framesA = _mm_movelh_ps (writtenSecond, writtenFirst), framesB = _mm_movehl_ps (writtenFirst, writtenSecond);
    _mm_storeu_ps (f.lowA - 2 * k - 2, framesA);
    _mm_storeu_ps (f.lowB - 2 * k - 2, framesB);

    if (p.sumsNeeded)
    {
        const auto y = output * both (settings.wet (i), settings.wet (i + 1)) + input * both (settings.dry (i), settings.dry (i + 1));
        // Adds chorus b's lanes to chorus a's within each half, leaving the first sample's left
        // and right sums in the low half and the second's in the high half.
        const auto sum = _mm256_add_ps (y.v, _mm256_shuffle_ps (y.v, y.v, _MM_SHUFFLE (3, 2, 3, 2)));
        const auto sumFirst = _mm256_castps256_ps128 (sum), sumSecond = _mm256_extractf128_ps (sum, 1);
        p.sumL[i] = _mm_cvtss_f32 (sumFirst);
        p.sumR[i] = _mm_cvtss_f32 (_mm_shuffle_ps (sumFirst, sumFirst, _MM_SHUFFLE (1, 1, 1, 1)));
        p.sumL[i + 1] = _mm_cvtss_f32 (sumSecond);
        p.sumR[i + 1] = _mm_cvtss_f32 (_mm_shuffle_ps (sumSecond, sumSecond, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    // The second sample's feedback, which is what the sample after this pair has to subtract.
    return Float4 (_mm256_extractf128_ps (fed.v, 1));
}
#endif
VORTANE_TARGET_END

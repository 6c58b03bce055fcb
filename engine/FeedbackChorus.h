// The chorus of the voice's swirl choruses and weave ensemble. It computes what
// juce::dsp::Chorus<float> computes with the engine's own sine, sample for sample, in chunks and
// four (in the AVX2 copy eight) delays at a time; FeedbackChorusTest compares the two. Lanes: delays of consecutive
// samples, lane j on sample i + j; a stereo line's left and right in lanes 0 and 1; a pair of
// choruses as (left of a, right of a, left of b, right of b).

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/Float4.h"
#include "engine/LinearGlide.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** An oscillator-modulated delay with feedback and a dry/wet mix, for one or two channels.

    It computes exactly what juce::dsp::Chorus<float> computes with the engine's own sine
    (ExactMath::sin where the framework calls the C library), sample for sample, with the same
    setters, defaults and smoothing (50 ms for the depth, feedback and mix, 50 ms for the rate),
    without the framework's per-call overhead. The one addition: a new centre delay may glide
    in a straight line over a given number of samples, where the framework's jumps at once. Blocks run in chunks: the oscillator first, then
    the delays four at a time, then the delay lines of both channels together; settings that
    are not gliding are held as constants. The lines are interleaved and each sample is written
    once; a run of reads that stays on one side of the line's end reads in place, others wrap
    each read. Its output does not depend on how a signal is split into blocks or whether it
    goes through process or processSample.
*/
class FeedbackChorus
{
public:
    static constexpr int maxChannels = 2;

    FeedbackChorus() noexcept;

    /** Sizes the delay line for the sample rate, applies the settings and resets. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the delay line and the feedback, restarts the oscillator and settles every
        smoothed setting at its target. */
    void reset() noexcept;

    void setRate (float newRateHz) noexcept;
    void setDepth (float newDepth) noexcept;
    /** The centre delay, limited to 1..100 ms. With glideSamples of 1 or more it moves there in
        a straight line over that many samples (from where a running glide has got to), else at once. */
    void setCentreDelay (float newDelayMs, int glideSamples = 0) noexcept;
    void setFeedback (float newFeedback) noexcept;
    void setMix (float newMix) noexcept;

    /** Processes numChannels (at most the prepared count) distinct channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Runs two stereo choruses side by side on the same input (inL, inR), as process would run
        each on its own copy of it, and writes the sums of their outputs: sumL[k] = a's left +
        b's left, likewise right. With sumsNeeded false the sums are left alone (their gain is an
        exact zero) while both choruses move on exactly as they would. Returns false, doing
        nothing, unless both were prepared alike for two channels and stand at one write position. */
    static bool processPair (FeedbackChorus& a, FeedbackChorus& b, const float* inL, const float* inR,
                             float* sumL, float* sumR, int numSamples, bool sumsNeeded) noexcept;

    /** Processes one sample of a one-channel chorus (the first channel). */
    float processSample (float x) noexcept
    {
        if (aheadUsed == aheadCount)
            planAhead();

        const auto i = aheadUsed++;
        const auto output = channelSample (0, x, { ahead.wholes[i], ahead.fractions[i] }, ahead.feedbacksLeft[i]);
        return output * ahead.wets[i] + x * ahead.drys[i];
    }

private:
    static constexpr float maxDepth = 1.0f, maxCentreDelayMs = 100.0f, oscVolumeMultiplier = 0.5f,
                           maximumDelayModulation = 20.0f;
    static constexpr int chunkSize = 64;

    /** The framework's linear smoothed value, step for step, producing a run of values at once. */
    class Smoothed
    {
    public:
        explicit Smoothed (float initial = 0.0f) noexcept : current (initial), target (initial) {}

        void reset (double sampleRate, double seconds) noexcept
        {
            stepsToTarget = (int) std::floor (seconds * sampleRate);
            current = target;
            countdown = 0;
        }

        void setTargetValue (float newValue) noexcept
        {
            if (newValue == target)
                return;

            if (stepsToTarget <= 0)
            {
                current = target = newValue;
                countdown = 0;
                return;
            }

            target = newValue;
            countdown = stepsToTarget;
            step = (target - current) / (float) countdown;
        }

        bool isSmoothing() const noexcept  { return countdown > 0; }
        float getTargetValue() const noexcept { return target; }

        /** Fills out[0, n) with the next n values, as n calls of the framework's getNextValue would. */
        void next (float* out, int n) noexcept
        {
            int i = 0;

            if (countdown > 0)
            {
                const auto ramped = std::min (countdown, n);
                const auto stepped = ramped == countdown ? ramped - 1 : ramped;
                auto value = current;

                for (; i < stepped; ++i)
                {
                    value += step;
                    out[i] = value;
                }

                countdown -= ramped;
                current = countdown > 0 ? value : target;
            }

            for (; i < n; ++i)
                out[i] = target;
        }

    private:
        float current, target, step = 0.0f;
        int countdown = 0, stepsToTarget = 0;
    };

    void update() noexcept;

    /** The lowest and highest whole delay of a chunk. */
    struct WholeRange
    {
        int lowest = 0, highest = 0;
    };

    /** Each sample's delay of one chunk and its wet, dry and feedback gains: held (index 0 only)
        or one per sample. */
    struct ChunkPlan
    {
        WholeRange range;
        alignas (16) int wholes[chunkSize];
        alignas (16) float fractions[chunkSize];
        alignas (16) float wets[chunkSize];
        alignas (16) float drys[chunkSize];
        alignas (16) float feedbacksLeft[chunkSize];
        alignas (16) float feedbacksRight[chunkSize];
        bool held = false;

        void spread (int numSamples) noexcept;
    };

    /** The oscillator, delays and settings of the next numSamples (up to chunkSize) samples. */
    void planChunk (int numChannels, int numSamples, ChunkPlan& plan) noexcept;

    /** Processes up to chunkSize samples of numChannels channels, from offset on. */
    void processChunk (float* const* channels, int numChannels, int offset, int numSamples) noexcept;

    template <typename Settings>
    static void runPair (FeedbackChorus& a, FeedbackChorus& b, const ChunkPlan& planA, const ChunkPlan& planB,
                         Settings settings, const float* inL, const float* inR, float* sumL, float* sumR,
                         int numSamples, bool sumsNeeded) noexcept;

    /** What runPair's steps read and write besides the lines. */
    struct PairRun
    {
        const ChunkPlan& planA;
        const ChunkPlan& planB;
        const float* inL;
        const float* inR;
        float* sumL;
        float* sumR;
        bool sumsNeeded;
    };

    /** Where a run of runPair writes in both lines (its first frame) and the frames it reads. */
    template <typename Taps>
    struct PairFrames
    {
        float* lowA;
        float* lowB;
        Taps tapsA, tapsB;
    };

    /** The samples done .. done + run of runPair, one run of the write position. */
    template <typename Settings, typename Taps>
    static Float4 runPairSteps (const PairRun& p, Settings settings, const PairFrames<Taps>& f, int done, int run,
                                bool inPairs, Float4 last) noexcept;

    template <typename Settings, typename Taps>
    static Float4 pairStep (const PairRun& p, Settings settings, const PairFrames<Taps>& f, int done, int k, Float4 last) noexcept;

   #if VORTANE_TARGET_AVX2
    template <typename Settings, typename Taps>
    static Float4 pairStepTwo (const PairRun& p, Settings settings, const PairFrames<Taps>& f, int done, int k, Float4 last) noexcept;
   #endif

    /** The sines of the oscillator phases before each step. */
    template <typename Values>
    void oscillate (Values frequencies, float* sines, int numSamples) noexcept;

    /** The delays for a run of oscillator sines, depth volumes and centre delays (ms), and
        their range. */
    template <typename Values, typename Centres>
    WholeRange computeDelays (const float* sines, Values volumes, Centres centres, int* wholes, float* fractions,
                              int numSamples) const noexcept;

   #if VORTANE_TARGET_AVX2
    template <typename Values, typename Centres>
    int computeEightDelays (const float* sines, Values volumes, Centres centres, int* wholes, float* fractions,
                            int numSamples, float& lowest, float& highest) const noexcept;
   #endif

    /** computeDelays with the centre delay held or gliding, as the glide stands. */
    template <typename Values>
    WholeRange computeDelaysFromCentre (const float* sines, Values volumes, int* wholes, float* fractions, int numSamples) noexcept;

    /** The delay lines, feedback and mix of each channel, both at once while their write positions agree. */
    template <typename Values>
    void runLines (float* const* channels, int numChannels, int offset, const int* wholes, const float* fractions,
                   Values wets, Values drys, Values feedbacksLeft, Values feedbacksRight, int numSamples) noexcept;

    template <typename Values>
    void runChannel (int channel, float* x, const int* wholes, const float* fractions, Values wets, Values drys,
                     Values feedbacks, int numSamples) noexcept;

    template <typename Values>
    void runStereo (float* left, float* right, const int* wholes, const float* fractions, Values wets, Values drys,
                    Values feedbacksLeft, Values feedbacksRight, int numSamples) noexcept;

    struct Delay
    {
        int whole;
        float fraction;
    };

    /** The frames a run writing down from frame top reads: sample k of the run, delayed by
        whole, reads frames top - k + whole and the one after, each modulo the line's size. */
    struct TapsAcrossEnd
    {
        const float* line;
        int top, size, step;

        const float* frame (int j) const noexcept             { return line + (j < size ? j : j - size) * step; }
        const float* first (int k, int whole) const noexcept  { return frame (top - k + whole); }
        const float* second (int k, int whole) const noexcept { return frame (top - k + whole + 1); }

        /** Both stereo frames (left, right, next left, next right). */
        Float4 frames (int k, int whole) const noexcept
        {
            const auto load = [] (const float* p) { return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)); };
            return Float4 (_mm_movelh_ps (load (first (k, whole)), load (second (k, whole))));
        }
    };

    /** The same for a stereo line where no read of the run crosses the line's end: both
        frames lie in one piece, shift frames above the line's start (top, or top less the size
        once every read has crossed). */
    struct TapsInPlace
    {
        const float* line;
        int shift;

        Float4 frames (int k, int whole) const noexcept { return Float4::load (line + 2 * (shift + whole - k)); }
    };

    /** For a run of the pair's lines writing down from frame top over run samples whose wholes
        lie in range: whether its reads stay on one side of the end, and where. */
    bool tapsInPlace (int top, int run, WholeRange range, TapsInPlace& taps) const noexcept;

    /** For processSample: computes the oscillator, delays and settings of the next samples in
        one go, keeping the state they started from. */
    void planAhead() noexcept;

    /** Before anything changes the settings or runs a block: puts the oscillator and settings
        back to where the samples processed so far left them, and drops the rest of the plan. */
    void settleAhead() noexcept;

    float channelSample (int channel, float input, Delay d, float feedbackGain) noexcept
    {
        auto* line = lines[(size_t) channel];
        auto& pos = position[(size_t) channel];

        line[pos * stride] = input - lastOutput[(size_t) channel];

        const TapsAcrossEnd taps { line, pos, totalSize, stride };
        const auto value1 = *taps.first (0, d.whole);
        const auto output = value1 + d.fraction * (*taps.second (0, d.whole) - value1);

        pos = pos == 0 ? totalSize - 1 : pos - 1;
        lastOutput[(size_t) channel] = output * feedbackGain;
        return output;
    }

    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
    LinearGlide centreGlide { 7.0f };     // the centre delay on its way to centreDelay
    double sampleRate = 44100.0;
    int numChannelsPrepared = 0;

    float phase = 0.0f, baseIncrement = 0.0f;
    Smoothed frequency { 440.0f };
    Smoothed oscVolume;
    std::array<Smoothed, maxChannels> feedbackVolume;
    std::array<float, maxChannels> lastOutput {};

    // The channels' lines interleaved (stride floats per frame), totalSize frames.
    std::vector<float> lineStorage;
    std::array<float*, maxChannels> lines {};
    int stride = 1;
    int totalSize = 4;
    std::array<int, maxChannels> position {};

    Smoothed dryVolume, wetVolume;

    static constexpr int aheadSize = 32;
    static_assert (aheadSize <= chunkSize);

    struct Start
    {
        float phase;
        Smoothed frequency, oscVolume, dryVolume, wetVolume, feedbackVolume;
        LinearGlide centre;
    };

    ChunkPlan ahead;    // every sample's settings written out
    Start aheadStart;
    int aheadUsed = 0, aheadCount = 0;

    JUCE_DECLARE_NON_COPYABLE (FeedbackChorus)
};

VORTANE_TARGET_END

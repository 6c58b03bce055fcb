// The formulas of the voice's modulation signals and main-delay read times, written once for
// every path of the voice's first loop (see ChorusVoice.cpp). Lanes: the templates take a float
// (one sample) or consecutive samples in a Float4 or Float8 (lane j on sample k + j); a block's
// terms are floats, broadcast to every lane.

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/Float4.h"
#include "engine/SwirlNetwork.h"
#include "engine/VoiceModulation.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** The formulas of a chorus voice's modulation signals and main-delay read times, each written
    once. Every path of the voice's first loop calls them: the plain per-sample one and the faster
    ones differ only in how they loop. The templates take a float for one sample or a Float4 or
    Float8 for four or eight samples at once. */
namespace VoiceDelayTimes
{
    using engine::clampTo;

    constexpr float unset = std::numeric_limits<float>::quiet_NaN();

    /** Detune amount m from the detune follower's value clamped to 0..1. */
    inline float detuneAmount (float detune) noexcept
    {
        return clampTo ((22.0f * detune + 2.0f) * (3.0f - 2.0f * detune) * detune * detune / 24.0f, 0.0f, 1.0f);
    }

    /** The oscillator taps' rate spread for a detune amount. */
    inline float tapSpread (float m) noexcept { return 0.85f * m + 0.15f; }

    /** Modulation load h: how busy the voice and the global chain already are. */
    inline float modulationLoad (float depth, float widthTerm, float orvel, float vintageTerm) noexcept
    {
        return clampTo (0.1f * widthTerm + 0.45f * depth + 0.25f * orvel + 0.2f * vintageTerm, 0.0f, 1.0f);
    }

    /** The depth-scaled modulation in samples before the swirl factor. */
    inline float depthBase (float depth, float m, float load, float sampleRate) noexcept
    {
        return depth * (1.0f + 0.38f * m) * 0.02f * sampleRate * (1.0f - 0.18f * load);
    }

    /** Share b of taps 2 and 3 in the modulation mixes (taps 0 and 1 take 1 - b). */
    inline float secondPairShare (float m, float stageC) noexcept
    {
        return clampTo (clampTo (0.28f * m, 0.0f, 0.35f) + 0.25f + 0.14f * stageC, 0.25f, 0.48f);
    }

    //==============================================================================
    /** The taps' weights in the left and right mixes: gain, static offset, pan weights and the
        normalisation of each pair's pan weights. As floats, or each broadcast to lanes (W). */
    template <typename W>
    struct TapWeightsOf
    {
        std::array<W, VoiceModulation::numTaps> gain, offsetMs, left, right;
        W leftNormFirst, leftNormSecond, rightNormFirst, rightNormSecond;
    };

    using TapWeights = TapWeightsOf<float>;

    constexpr TapWeights makeTapWeights() noexcept
    {
        TapWeights w {};

        for (size_t i = 0; i < 4; ++i)
        {
            w.gain[i] = VoiceModulation::tapGains[i];
            w.offsetMs[i] = VoiceModulation::tapOffsetsMs[i];
            w.left[i] = (1.0f - VoiceModulation::tapPans[i]) * 0.5f;
            w.right[i] = (1.0f + VoiceModulation::tapPans[i]) * 0.5f;
        }

        w.leftNormFirst = 1.0f / std::max (0.001f, w.left[0] + w.left[1]);
        w.leftNormSecond = 1.0f / std::max (0.001f, w.left[2] + w.left[3]);
        w.rightNormFirst = 1.0f / std::max (0.001f, w.right[0] + w.right[1]);
        w.rightNormSecond = 1.0f / std::max (0.001f, w.right[2] + w.right[3]);
        return w;
    }

    inline constexpr TapWeights tapWeights = makeTapWeights();

    /** tapWeights broadcast to lanes, for a pass that keeps them. */
    template <typename W>
    TapWeightsOf<W> tapWeightsIn() noexcept
    {
        const auto& w = tapWeights;
        const auto each = [] (const std::array<float, 4>& a) { return std::array<W, 4> { W (a[0]), W (a[1]), W (a[2]), W (a[3]) }; };
        return { each (w.gain), each (w.offsetMs), each (w.left), each (w.right),
                 W (w.leftNormFirst), W (w.leftNormSecond), W (w.rightNormFirst), W (w.rightNormSecond) };
    }

    /** One side's blend of four per-tap values a0..a3 with its pan weights: each pair normalised
        by its weights, the second pair taking the share b. */
    template <typename V, typename W>
    V pairBlend (V b, V a0, V a1, V a2, V a3, const std::array<W, 4>& weight, W normFirst, W normSecond) noexcept
    {
        return (1.0f - b) * (a0 * weight[0] + a1 * weight[1]) * normFirst
             + b * (a2 * weight[2] + a3 * weight[3]) * normSecond;
    }

    /** Everything the delay times take from the four taps t0..t3 (after separation). */
    template <typename V>
    struct TapSignals
    {
        V mid, halfDifference;              // (mixL + mixR) / 2 and (mixL - mixR) / 2 of the tap mixes
        V offsetMixLeft, offsetMixRight;    // how the taps move the swirl offsets, per channel
        V difference, reversedDifference;   // t2 - t3 and t3 - t2
    };

    template <typename V, typename W = float>
    TapSignals<V> tapSignals (V t0, V t1, V t2, V t3, V b, const TapWeightsOf<W>& w = tapWeights) noexcept
    {
        const V g0 = w.gain[0] * t0, g1 = w.gain[1] * t1, g2 = w.gain[2] * t2, g3 = w.gain[3] * t3;
        const auto mixL = pairBlend (b, g0, g1, g2, g3, w.left, w.leftNormFirst, w.leftNormSecond);
        const auto mixR = pairBlend (b, g0, g1, g2, g3, w.right, w.rightNormFirst, w.rightNormSecond);

        return { (mixL + mixR) * 0.5f, (mixL - mixR) * 0.5f,
                 0.2f * t0 + 0.65f * t2 + 0.15f * t3, 0.2f * t1 + 0.65f * t3 + 0.15f * t2,
                 t2 - t3, t3 - t2 };
    }

    /** The taps' static offsets blended like the taps, in ms, per channel. */
    struct TapOffsets
    {
        float left, right;
    };

    inline TapOffsets tapOffsets (float b) noexcept
    {
        const auto& w = tapWeights;
        const auto& f = w.offsetMs;
        return { pairBlend (b, f[0], f[1], f[2], f[3], w.left, w.leftNormFirst, w.leftNormSecond),
                 pairBlend (b, f[0], f[1], f[2], f[3], w.right, w.rightNormFirst, w.rightNormSecond) };
    }

    /** Moves two taps apart to at least minGap, within -1..1; taps that coincide move in
        fallbackDirection. */
    inline void separate (float& a, float& b, float minGap, float fallbackDirection) noexcept
    {
        const auto diff = a - b;
        const auto gap = std::abs (diff);

        if (gap >= minGap)
            return;

        const auto d = gap > 0.0001f ? (diff >= 0.0f ? 1.0f : -1.0f) : fallbackDirection;
        const auto push = d * (minGap - gap) * 0.5f;
        a = clampTo (a + push, -1.0f, 1.0f);
        b = clampTo (b - push, -1.0f, 1.0f);
    }

    /** The signals of one sample's taps; the random waveform first pulls coinciding taps apart.
        taps receives the taps as used. */
    inline TapSignals<float> separatedTapSignals (const float* tapValues, int waveform, float direction, float b,
                                                  std::array<float, 4>& taps) noexcept
    {
        std::copy (tapValues, tapValues + 4, taps.begin());

        if (waveform == VoiceModulation::random)
        {
            separate (taps[0], taps[1], 0.22f, direction);
            separate (taps[2], taps[3], 0.18f, -direction);
        }

        return tapSignals (taps[0], taps[1], taps[2], taps[3], b);
    }

    /** Target of the stereo spread follower, N. */
    template <typename V, typename S = float>
    V spreadTarget (S spreadScale, const TapSignals<V>& s) noexcept
    {
        return spreadScale * s.difference * 0.5f + s.halfDifference;
    }

    /** Whether N sets the direction coinciding taps take, and that direction. */
    inline bool setsDirection (float N) noexcept  { return std::abs (N) > 0.00001f; }
    inline float directionOf (float N) noexcept   { return N >= 0.0f ? 1.0f : -1.0f; }

    /** spreadTarget, setting the direction too. */
    inline float spreadTarget (float spreadScale, const TapSignals<float>& s, float& direction) noexcept
    {
        const auto N = spreadTarget (spreadScale, s);

        if (setsDirection (N))
            direction = directionOf (N);

        return N;
    }

    /** Target of the stereo offset follower, S, in samples. */
    template <typename V, typename S = float>
    V stereoOffsetTarget (S offsetScale, V tapDifference, S msToSamples) noexcept
    {
        return tapDifference * 0.5f * offsetScale * msToSamples * 0.5f;
    }

    /** A left and a right value: one sample's (float) or four samples' (Float4). */
    template <typename V>
    struct PairOf
    {
        V left, right;
    };

    using TimePair = PairOf<float>;

    /** The modulation of each channel: the mid of the tap mixes plus and minus the spread n. */
    template <typename V>
    PairOf<V> modulationPair (V mid, V spread) noexcept
    {
        return { clampTo (mid + spread, V (-1.35f), V (1.35f)), clampTo (mid - spread, V (-1.35f), V (1.35f)) };
    }

    /** Read times are kept between 0.1 ms and the end of the main delay. */
    struct ReadRange
    {
        float lowest, highest;

        template <typename V>
        V clamp (V x) const noexcept { return clampTo (x, V (lowest), V (highest)); }
    };

    //==============================================================================
    /** The terms that scale with the detune amount m, in samples. */
    struct DetuneTerms
    {
        float m = unset, mM = 0.0f, tapDifferenceScale = 0.0f, channelShift = 0.0f, extraScale = 0.0f;

        void set (float newM, float msToSamples) noexcept
        {
            if (newM == m)
                return;

            m = newM;
            mM = m * msToSamples;
            tapDifferenceScale = 2.6f * mM;
            channelShift = 1.6f * mM;
            extraScale = 7.0f * mM;
        }
    };

    /** What one sample (or four) hands the delay-time formula besides the slowly moving terms. */
    template <typename V>
    struct DelayInputsOf
    {
        V modulationLeft, modulationRight, offsetMixLeft, offsetMixRight;
        V tapDifference, reversedTapDifference, extraSine;
    };

    using DelayInputs = DelayInputsOf<float>;

    /** What the delay-time formula takes from a set of delay times and the detune terms. */
    template <typename T>
    struct DelayTermsOf
    {
        T base, depth, offset1, offset2, halfSkew;
        T tapDifferenceScale, channelShift, extraScale;
    };

    /** The left and right delay times, before the stereo offset and unclamped: terms t (floats, or
        held in lanes) and one sample's inputs (or four samples'). */
    template <typename T, typename V>
    PairOf<V> delayTimes (const DelayTermsOf<T>& t, const DelayInputsOf<V>& in) noexcept
    {
        const V extra = t.extraScale * in.extraSine;
        return { t.base + t.depth * in.modulationLeft + t.offset1 * in.offsetMixLeft - t.offset2
                     + t.tapDifferenceScale * in.tapDifference - t.channelShift + extra + t.halfSkew,
                 t.base + t.depth * in.modulationRight + t.offset1 * in.offsetMixRight + t.offset2
                     + t.tapDifferenceScale * in.reversedTapDifference + t.channelShift - extra - t.halfSkew };
    }

    /** The terms of one set of delay times for its swirl value, recomputed only when one of
        their inputs moves. */
    struct DelaySet
    {
        // Inputs of the terms below.
        float swirl = unset, depthBase = 0.0f, spaceMs = 0.0f, m = 0.0f, offsetL = 0.0f, offsetR = 0.0f;
        float stagesSwirl = unset;
        SwirlNetwork::Stages stages;

        // D, the two swirl offsets, half the static left/right difference l, and the base delay.
        float depth = 0.0f, offset1 = 0.0f, offset2 = 0.0f, halfSkew = 0.0f, base = 0.0f;

        void refresh (float newSwirl, float newDepthBase, float newSpaceMs, float newM, TapOffsets offsets,
                      float msToSamples, float mM) noexcept
        {
            if (newSwirl == swirl && newDepthBase == depthBase && newSpaceMs == spaceMs && newM == m
                && offsets.left == offsetL && offsets.right == offsetR)
                return;

            swirl = newSwirl;
            depthBase = newDepthBase;
            spaceMs = newSpaceMs;
            m = newM;
            offsetL = offsets.left;
            offsetR = offsets.right;

            if (! (swirl == stagesSwirl))
            {
                stagesSwirl = swirl;
                stages = SwirlNetwork::stagesOf (swirl);
            }

            const auto M = msToSamples;
            const auto& st = stages;
            depth = depthBase * (1.0f + 0.35f * st.b + 0.35f * st.c + 0.55f * st.a);
            offset1 = (5.0f * st.b + 6.0f * st.c + 9.0f * st.a) * M;
            offset2 = (0.25f * st.b + 0.35f * st.c + 0.3f * st.a) * M;
            const auto skew = (offsetL - offsetR) * (0.08f + 0.04f * st.e + 0.08f * st.c + 0.16f * m) * M;
            halfSkew = skew * 0.5f;
            base = std::max (spaceMs * M, 1.35f * depth + 0.35f * M + offset1 + offset2 + 11.2f * mM + std::abs (skew) * 0.5f);
        }

        /** The left and right delay times, before the stereo offset and unclamped. */
        template <typename V>
        PairOf<V> times (const DelayInputsOf<V>& in, const DetuneTerms& d) const noexcept
        {
            return delayTimes (termsOf<float> (d), in);
        }

        /** The terms the delay times take from this set and from d, as floats or in lanes. */
        template <typename T>
        DelayTermsOf<T> termsOf (const DetuneTerms& d) const noexcept
        {
            return { T (base), T (depth), T (offset1), T (offset2), T (halfSkew),
                     T (d.tapDifferenceScale), T (d.channelShift), T (d.extraScale) };
        }
    };

    /** Spread scale K and offset scale of the active waveform. */
    struct WaveformScales
    {
        int waveform = -1;
        float stageE = unset, stageC = unset, m = unset;
        float spread = 0.0f, offset = 0.0f;

        /** onlyWaveformMoves: the caller knows the stages and m are those of the last call. */
        template <bool onlyWaveformMoves = false>
        void set (int newWaveform, const SwirlNetwork::Stages& stages, float newM, float orvel) noexcept
        {
            if (onlyWaveformMoves ? newWaveform == waveform
                                  : (newWaveform == waveform && stages.e == stageE && stages.c == stageC && newM == m))
                return;

            static constexpr std::array<float, 5> spreadBase { 0.03f, 0.035f, 0.045f, 0.06f, 0.055f };
            static constexpr std::array<float, 5> offsetBase { 0.36f, 0.44f, 0.58f, 0.72f, 0.62f };

            waveform = newWaveform;
            stageE = stages.e;
            stageC = stages.c;
            m = newM;
            spread = spreadBase[(size_t) waveform] + 0.012f * stages.e + 0.024f * stages.c + 0.02f * m;
            offset = offsetBase[(size_t) waveform] + 0.1f * stages.e + 0.22f * stages.c + 0.22f * m + 0.12f * orvel;
        }
    };

    /** The spread follower's resting value for a waveform: its spread scale with every stage and m at 0. */
    inline float restingSpread (int waveform) noexcept
    {
        WaveformScales scales;
        scales.set (waveform, {}, 0.0f, 0.0f);
        return scales.spread;
    }

    //==============================================================================
    /** The slowly moving terms of a block's delay times, each recomputed only when its inputs
        move. They are pure functions of their inputs, so where they are recomputed never moves a
        bit; each pass of the loop works on its own copy. */
    struct BlockTerms
    {
        BlockTerms (float sampleRate, int longDelaySize, float widthTerm, float orvel, float vintageTerm) noexcept
            : fs (sampleRate), msToSamples (sampleRate / 1000.0f),
              readRange { 0.1f * (sampleRate / 1000.0f), (float) (longDelaySize - 1) },
              width (widthTerm), orvelValue (orvel), vintage (vintageTerm) {}

        /** The width, orvel and vintage terms of one sample, where they glide through the block. */
        void setLoadTerms (float widthTerm, float orvel, float vintageTerm) noexcept
        {
            if (widthTerm == width && orvel == orvelValue && vintageTerm == vintage)
                return;

            width = widthTerm;
            orvelValue = orvel;
            vintage = vintageTerm;

            // The load, the depth scale and the offset scale take them up.
            loadDepth = baseDepth = unset;
            scales.waveform = -1;
        }

        /** Detune amount m first, then the swirl follower's value and the depth follower's. */
        void setDetune (float m) noexcept { detune.set (m, msToSamples); }

        void setSwirl (float swirl) noexcept
        {
            if (! (swirl == stagesSwirl))
            {
                stagesSwirl = swirl;
                stages = SwirlNetwork::stagesOf (swirl);
            }

            if (! (detune.m == shareM && stages.c == shareStageC))
            {
                shareM = detune.m;
                shareStageC = stages.c;
                share = secondPairShare (detune.m, stages.c);
                offsets = tapOffsets (share);
            }
        }

        void setDepth (float depth) noexcept
        {
            if (! (depth == loadDepth))
            {
                loadDepth = depth;
                load = modulationLoad (depth, width, orvelValue, vintage);
            }

            if (! (depth == baseDepth && detune.m == baseM))
            {
                baseDepth = depth;
                baseM = detune.m;
                depthScale = depthBase (depth, detune.m, load, fs);
            }
        }

        void refresh (float m, float swirl, float depth) noexcept
        {
            setDetune (m);
            setSwirl (swirl);
            setDepth (depth);
        }

        /** Set 0 follows swirlFrom (or the dragged swirl), set 1 swirlTo during a cross-fade. */
        const DelaySet& delaySet (int index, float setSwirl, float spaceMs) noexcept
        {
            auto& set = sets[(size_t) index];
            set.refresh (setSwirl, depthScale, spaceMs, detune.m, offsets, msToSamples, detune.mM);
            return set;
        }

        float fs, msToSamples;
        ReadRange readRange;
        float width, orvelValue, vintage;

        DetuneTerms detune;
        float stagesSwirl = unset;
        SwirlNetwork::Stages stages;
        float shareM = unset, shareStageC = unset, share = 0.0f;
        TapOffsets offsets { 0.0f, 0.0f };
        float loadDepth = unset, load = 0.0f;
        float baseDepth = unset, baseM = unset, depthScale = 0.0f;
        WaveformScales scales;
        std::array<DelaySet, 2> sets;
    };
}

VORTANE_TARGET_END

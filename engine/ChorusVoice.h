// The chorus voice, the engine stage run once per voice and sub-block. ChorusVoice.cpp says how
// the fast paths of its first loop relate to the plain one. Lanes: its per-sample values sit in
// one array per quantity (Lanes), so that a pass reads consecutive samples into a Float4 or
// Float8, lane j on sample k + j; each source file says which of its passes do.

#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/LagrangeDelayLineEights.h"
#include "engine/LaneLoops.h"
#include "engine/LinearGlide.h"
#include "engine/LinearRamp.h"
#include "engine/ScratchPool.h"
#include "engine/SwirlNetwork.h"
#include "engine/VoiceDelayTimes.h"
#include "engine/VoiceModulation.h"
#include "engine/WeaveStage.h"
#include "engine/EngineTarget.h"

VORTANE_TARGET_BEGIN

/** One chorus voice: a four-tap oscillator with tempo sync, a modulated stereo main delay with
    its swirl feedback network and two extra choruses, and the weave stage; it adds its output
    into the engine's wet buffer.

    The processor calls, in this order: bindParameter and setVoiceIndex once at construction;
    prepare from the engine preparation; process once per sub-block (voice One first);
    updateLfoRate from prepareToPlay and when the host tempo changes; reset from the engine
    reset. Everything but bindParameter, setVoiceIndex and requestWaveform belongs to the
    audio thread (or to the host thread while no audio runs).
*/
class ChorusVoice
{
public:
    /** Index of each raw parameter pointer, in the order of the processor's voice parameter names. */
    enum Parameter
    {
        powerParam, phaseParam, timeParam, waveformParam, orvelParam, rateParam, rateBpmParam,
        depthParam, detuneParam, reactParam, spaceParam, swirlParam, panParam, levelParam,
        numParams
    };

    /** The four drag bytes of the processor: space One, space Two, swirl One, swirl Two. */
    using DragFlags = std::array<std::atomic<uint8_t>, 4>;

    /** What the engine hands a voice for one sub-block. */
    struct BlockContext
    {
        const float* inputLeft = nullptr;           // channel 0 of the engine's input block
        const float* inputRight = nullptr;          // channel 1; ignored with one engine channel
        int numChannels = 0;                        // engine channels: min (output channels, 2)
        int numSamples = 0;
        juce::AudioBuffer<float>* wetBuffer = nullptr;  // the voice adds into its channels
        double hostBpm = 120.0;
        float widthTerm = 0.0f;                     // 0 in mono, else the raw width clamped to 0..1
        float vintageTerm = 0.0f;                   // current value of the global vintage ramp
        int holdSamples = 1;                        // max (1, round (0.01 fs))
        int32_t transportStartCounter = 0;          // as read at the start of the sub-block
        bool isMono = false;
        bool writesWet = false;                     // the first voice: writes its channels of the wet buffer
                                                    // (left uncleared) as adding into zeros would
        const DragFlags* dragFlags = nullptr;
        juce::Random* randomState = nullptr;        // shared by both voices and the engine
        float* scratch = nullptr;                   // scratchFloats (prepared block size) floats for this
                                                    // call alone, or null: the voice's own
    };

    ChorusVoice();
    ~ChorusVoice();

    //==============================================================================
    void bindParameter (int index, std::atomic<float>* value) noexcept
    {
        parameterPointers[(size_t) index] = value;
        parameterSources[(size_t) index] = value != nullptr ? value : &unboundParameter;
    }

    /** 0 for voice One, 1 for voice Two. */
    void setVoiceIndex (int index) noexcept;
    int getVoiceIndex() const noexcept { return voiceIndex; }

    /** Called by the processor's parameter listener with the waveform parameter's value. */
    void requestWaveform (float parameterValue) noexcept;

    //==============================================================================
    /** Sizes and restarts everything for a sample rate and block size. Draws the tap phases
        from randomState. longDelaySize is the capacity of the voice's delay lines in samples. */
    void prepare (double sampleRate, int blockSize, int longDelaySize, double hostBpm, juce::Random& randomState);

    /** The floats of block-sized scratch one process call uses, for prepare's block size. */
    static size_t scratchFloats (int blockSize) noexcept;

    /** Returns the voice to silence without reallocating; draws new tap phases. */
    void reset (juce::Random& randomState) noexcept;

    /** Re-derives the LFO rate from the rate or tempo parameters and retargets it. */
    void updateLfoRate (double hostBpm, bool force) noexcept;

    /** Block stage and both per-sample loops; adds the voice into context.wetBuffer. Runs only
        the block stage when the wet buffer is too small for the call. */
    void process (const BlockContext& context) noexcept;

    //==============================================================================
    std::array<std::atomic<float>*, numParams> parameterPointers {};

    /** The voice's depth and orvel followers; the global chain's vintage stage reads their
        current values after the voices have run. */
    LinearRamp depthRamp, orvelRamp;

    //==============================================================================
    /** Values of the last processed sample, for tests and diagnostics. */
    struct Probe
    {
        float readLeft = 0.0f, readRight = 0.0f;    // main-delay read times, samples
        std::array<float, 4> taps {};               // tap values after separation
        float tapDirection = 1.0f;                  // the way coinciding taps are pulled apart
        int waveform = 0;                           // active waveform
        float feedback = 0.0f;                      // main-delay feedback amount f
        float feedbackPeak = 0.0f;                  // f x peak of the clipped feedback
    };

    const Probe& getProbe() const noexcept { return probe; }
    const VoiceModulation& getModulation() const noexcept { return modulation; }
    const SwirlNetwork& getSwirl() const noexcept { return swirl; }
    const WeaveStage& getWeave() const noexcept { return weave; }

private:
    /** The raw values of the voice's parameters as one read takes them (NaN for an unbound one). */
    struct RawParameters
    {
        std::array<float, numParams> values;

        /** The value as the audio thread uses it: the fallback when it is not finite. */
        float get (Parameter index, float fallback) const noexcept
        {
            const auto value = values[(size_t) index];
            return std::isfinite (value) ? value : fallback;
        }

        bool sameBitsAs (const RawParameters& other) const noexcept
        {
           #if VORTANE_TARGET_AVX2
            // Two overlapping eights cover the fourteen.
            static_assert (numParams > 8 && numParams <= 16);
            const auto eightDiffer = [this, &other] (size_t from)
            {
                return _mm256_xor_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (values.data() + from)),
                                         _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (other.values.data() + from)));
            };
            const auto differ = _mm256_or_si256 (eightDiffer (0), eightDiffer (numParams - 8));
            return _mm256_testz_si256 (differ, differ) != 0;
           #else
            return std::memcmp (values.data(), other.values.data(), sizeof values) == 0;
           #endif
        }
    };

    RawParameters readRawParameters() const noexcept;
    template <size_t... index>
    RawParameters readRawParameters (std::index_sequence<index...>) const noexcept;
    float parameter (Parameter index, float fallback) const noexcept;
    int waveformParameter() const noexcept;
    /** The rate parameters, detune and tempo the rates were worked out for, and the rates: the
        nominal one and the voice's own (VoiceModulation::voiceRate). */
    struct Rates
    {
        bool synced = false;
        float value = VoiceDelayTimes::unset, detune = VoiceDelayTimes::unset;
        double hostBpm = 0.0;
        float nominal = 0.0f, voice = 0.0f;
    };

    const Rates& rates (double hostBpm, const RawParameters& p) noexcept;
    void snapDelayFollowers (float samples) noexcept;
    void prepareFollowers (double sampleRate) noexcept;
    void snapMotionFollowers (float space) noexcept;
    static float powerTarget (const RawParameters& p) noexcept;
    static float polarityTarget (const RawParameters& p) noexcept;
    static float orvelTarget (const RawParameters& p) noexcept;

    void runBlockStage (const BlockContext& context, const RawParameters& p, bool spaceDrag, bool swirlDrag) noexcept;
    float retargetFollowers (const RawParameters& p, double hostBpm, bool spaceDrag) noexcept;
    void runSecondLoop (const BlockContext& context) noexcept;
    void runWeaveSecondLoop (const BlockContext& context) noexcept;
    void runIdleWeaveSecondLoop (const BlockContext& context) noexcept;

    /** A follower's shaped values over a block: one held value, or one per sample. */
    struct BlockValues
    {
        const float* perSample = nullptr;
        float held = 0.0f;

        template <typename V>
        V at (int k) const noexcept { return perSample != nullptr ? loadSamples<V> (perSample + k) : V (held); }
    };

    /** The per-sample gains of the idle-weave second loop. */
    struct SecondLoopValues
    {
        BlockValues level, panLeft, panRight, orvel, power, polarity, weave;
        bool choruses = true;       // false: the orvel choruses' gain is an exact zero, their sums unused

        bool allHeld() const noexcept
        {
            for (const auto* v : { &level, &panLeft, &panRight, &orvel, &power, &polarity, &weave })
                if (v->perSample != nullptr)
                    return false;

            return true;
        }
    };

    SecondLoopValues secondLoopValues (int numSamples) noexcept;

    bool chorusSumsHeard() const noexcept;
    void weaveInputs (int start, int numSamples, float* xL, float* xR, float* react, float* reactSlow) noexcept;

    /** A shaped value held from block to block: worked out again only for another input. */
    struct HeldShape
    {
        uint32_t inputBits = 0xffffffffu;   // a NaN: nothing held yet
        float output = 0.0f, second = 0.0f;
    };

    template <typename Shape>
    BlockValues followerValues (LinearRamp& ramp, float* out, int numSamples, Shape shape, HeldShape& held) noexcept;
    void followPan (SecondLoopValues& values, int numSamples) noexcept;

    /** The followers the usual block moves, on local copies for its loop. */
    struct UsualFollowers
    {
        LinearRamp spread, offset, duck, depth, space, jump, fromL, fromR;
        float direction;
    };

    UsualFollowers takeUsualFollowers() const noexcept;
    void keepUsualFollowers (const UsualFollowers&) noexcept;

    // The first loop's passes, in the order they run.
    bool runFirstLoop (const BlockContext& context, bool spaceDrag, bool swirlDrag) noexcept;
    void computeDetuneAmounts (int numSamples) noexcept;
    void runOscillator (int numSamples, juce::Random& random, bool oneSpread) noexcept;
    std::optional<float> computeBlockReadTimes (int numSamples, bool stereo, bool usual, bool followersSettled,
                                                bool spaceDrag, bool swirlDrag, bool steadyInputsHeld) noexcept;
    bool steadyPassFits (int numSamples) const noexcept;
    bool longFollowerRamps() const noexcept;
    void computeUsualReadTimes (const VoiceDelayTimes::BlockTerms& terms, int numSamples, bool followersSettled) noexcept;
    template <bool settled, bool longRamps>
    void runUsualLoop (VoiceDelayTimes::BlockTerms terms, int numSamples) noexcept;
    float computeSteadyReadTimes (float widthTerm, float orvel, float vintageTerm, int numSamples, bool inputsHeld) noexcept;
    /** The steady block's terms of its read-time targets: floats, or held in lanes. */
    template <typename V>
    struct ReadTimeTerms
    {
        VoiceDelayTimes::DelayTermsOf<V> delay;
        V lowest, highest;      // the read range
    };

    template <typename V>
    VoiceDelayTimes::PairOf<V> readTargets (const ReadTimeTerms<V>& t, int k, V spread, V offset) const noexcept;
    void followSteadyTimes (const VoiceDelayTimes::BlockTerms& terms, const VoiceDelayTimes::DelaySet& set, int numSamples) noexcept;
    VoiceDelayTimes::PairOf<Float4> followFour (LinearRamp4& ramps, const ReadTimeTerms<Float4>& t, int k, bool first, bool last,
                                                VoiceDelayTimes::PairOf<Float4> readTargetsBefore) noexcept;
    template <typename V>
    void storeTapSignals (int k, const VoiceDelayTimes::TapSignals<V>& signals) noexcept;
    void computeModulationSignals (VoiceDelayTimes::BlockTerms terms, int numSamples, bool stereo) noexcept;
    void computeReadTimes (VoiceDelayTimes::BlockTerms terms, int numSamples, bool stereo, bool spaceDrag, bool swirlDrag) noexcept;
    void storeFeedbackTerms (int k, const VoiceDelayTimes::BlockTerms& terms, float jump) noexcept;
    void followSwirlCrossfade (int k, VoiceDelayTimes::TimePair to, const VoiceDelayTimes::ReadRange& range, bool swirlDrag) noexcept;
    float nextDuckTarget (bool spaceDrag) noexcept;
    template <bool mayFade>
    void readAndWriteMainDelay (const float* inputL, const float* inputR, int numSamples) noexcept;

    /** The lines, the feedback shaping state and the signals of one run of readAndWriteMainDelay. */
    struct MainDelayRun
    {
        LagrangeDelayLine::Cursor lineL, lineR;
        SwirlNetwork::FeedbackShape shaper;
        const float* inputL;
        const float* inputR;
        float* outL;
        float* outR;
    };

    /** The feedback shaping of four (Float4) or eight (Float8) samples at once: their stages
        (none yet: NaN), drive terms and peaks. */
    template <typename V>
    struct LanesShape
    {
        V stageB { VoiceDelayTimes::unset }, stageA { VoiceDelayTimes::unset }, peak { 0.0f };
        SwirlNetwork::FeedbackDrive<V> drive { 0.0f, 0.0f, 0.0f };
        bool moved = false;     // the stages and drive terms differ from those taken in

        void follow (V newStageB, V newStageA) noexcept;
        void keepLastLane (SwirlNetwork::FeedbackShape& shaper) const noexcept;
    };

    MainDelayRun startMainDelayRun (const float* inputL, const float* inputR) noexcept;
    void keepMainDelayRun (const MainDelayRun& run) noexcept;
    template <bool mayFade>
    void finishMainDelay (const float* inputL, const float* inputR, int k, int numSamples) noexcept;
    void prepareMainReads (int from, int count) noexcept;
    template <bool mayFade>
    void readAndWriteSample (MainDelayRun& run, int k) noexcept;
    int readAndWriteEightWide (const float* inputL, const float* inputR, int numSamples) noexcept;
    void prepareMainDelay (int capacity);
    LagrangeEights::EightLimits mainDelayLimitsL, mainDelayLimitsR;     // set in prepareMainDelay
    LagrangeEights::EightConstants mainDelayConstants;
    LanesShape<Float8> mainDelayShape;      // the eights' stages and drive terms, from block to block
    int readAndWriteFourWide (MainDelayRun& run, int from, int numSamples) noexcept;
    template <typename V>
    V writeMainDelayLanes (MainDelayRun& run, LanesShape<V>& shape, int k, V readL, V readR) noexcept;

    int voiceIndex = 0;
    float sampleRate = 44100.0f;
    int longDelaySize = 1;

    VoiceModulation modulation;
    LagrangeDelayLine mainDelayL, mainDelayR;
    SwirlNetwork swirl;
    WeaveStage weave;
    juce::AudioBuffer<float> mainOut;               // refers to the call's scratch, as tapScratch does

    /** Per-sample values handed from one pass of the first loop to the next, one lane each. */
    struct Lanes
    {
        float* detuneAmount;        // m
        float* tapSpread;           // rate spread of the taps
        float* tapZeroPhase;
        float* waveform;            // the active waveform
        float* extraSine;           // e
        float* swirl;               // the swirl follower
        float* tapMid;              // the tap signals (VoiceDelayTimes::TapSignals)
        float* tapHalfDifference;
        float* offsetMixLeft;
        float* offsetMixRight;
        float* tapDifference;
        float* tapDifferenceReversed;
        float* modulationLeft;      // the modulation pair after the stereo spread
        float* modulationRight;
        float* stereoOffset;        // the stereo offset follower
        float* spreadTarget;        // the spread and offset followers' targets, of the steady pass
        float* offsetTarget;
        float* readLeft;            // main-delay read times, samples
        float* readRight;
        float* fading;              // 1 while a swirl cross-fade runs
        float* newReadLeft;         // its second pair of read times and its gains
        float* newReadRight;
        float* fadeIn;
        float* fadeOut;
        float* duck;
        float* stageB;              // swirl stages B and A of the follower, for the feedback
        float* stageA;
        float* load;                // modulation load h
        float* jump;                // space-jump follower
        float* feedback;            // feedback amount f
        float* width;               // the load terms, while they glide through the block
        float* orvel;
        float* vintage;
        float* levelGain;           // the second loop's gains, while they move
        float* panLeft;
        float* panRight;
        float* orvelGain;
        float* power;
        float* polarity;
        float* weaveShare;
        LagrangeDelayLine::Weights weightsLeft, weightsRight;   // of the read times
    };

    static constexpr int numLanes = 40 + 12;

    /** Points the lanes, tapScratch, mainOut and the swirl's chorusSum at base (scratchFloats). */
    void useScratch (float* base) noexcept;
    void pointLanesAtScratch (float* base, size_t stride) noexcept;

    /** The width, orvel and vintage terms glide from their last block's values to this block's;
        returns true when one of them moves, after filling their lanes. */
    bool glideLoadTerms (const BlockContext& context) noexcept;

    juce::AudioBuffer<float> tapScratch;            // four taps per sample
    Lanes lanes {};
    ScratchStorage ownScratch;                      // for calls that bring none
    float* scratchInUse = nullptr;
    int scratchBlock = 0;

    LinearRamp detuneRamp, reactRamp, reactSlowRamp, spaceRamp, panRamp, levelRamp;
    LinearRamp powerRamp, polarityRamp, spaceJumpRamp;
    LinearRamp delayFromL, delayFromR, delayToL, delayToR;
    LinearRamp stereoSpread, stereoOffset, spaceDuck;

    // The block values of the modulation load: the global width term, the orvel follower's value
    // at the block's start and the global vintage follower's value.
    LinearGlide widthGlide, orvelGlide, vintageGlide;
    bool loadGlidesPrimed = false;
    bool loadTermsMoving = false;

    // The parameters as the block stage reads them: an unbound one reads as NaN.
    static inline const std::atomic<float> unboundParameter { VoiceDelayTimes::unset };
    std::array<const std::atomic<float>*, numParams> parameterSources;

    Rates rateCache;
    RawParameters blockParameters {};           // the raw values the followers were last retargeted with
    bool blockParametersKept = false;

    // The idle-weave second loop's values: held while its followers rest, else of this block.
    std::optional<SecondLoopValues> restingSecondLoop;
    SecondLoopValues secondLoopMoving;
    struct { float value = VoiceDelayTimes::unset, amount = 0.0f; } heldDetune;   // detune, and its amount m
    bool blockOnOneWaveform = false;
    HeldShape heldLevel, heldWeaveShare, heldPan;
    std::optional<VoiceDelayTimes::BlockTerms> steadyTerms;   // the steady pass's, kept between blocks

    /** The inputs steadyTerms were last brought up to date with. */
    struct SteadyInputs
    {
        float width, orvel, vintage, detuneAmount, swirl, depth, swirlFrom, spaceMs, waveform;
    };

    static bool sameBits (const SteadyInputs& a, const SteadyInputs& b) noexcept;
    SteadyInputs steadyInputsOf (float widthTerm, float orvel, float vintageTerm) const noexcept;
    void refreshSteadyTerms (float widthTerm, float orvel, float vintageTerm) noexcept;
    SteadyInputs steadyInputs {};
    bool steadyInputsKept = false;

    // The steady pass's terms of its followers' targets in lanes, kept with steadyTerms: the
    // targets' pass takes them from here as they are.
    struct SteadyTargetTerms
    {
        VoiceDelayTimes::TapWeightsOf<Float8> weights;
        Float8 share, spreadScale, offsetScale, msToSamples, stageB, stageA;
    };

    SteadyTargetTerms steadyTargetTerms { VoiceDelayTimes::tapWeightsIn<Float8>(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    // The steady pass's read-time terms in lanes, worked out with steadyTerms.
    ReadTimeTerms<Float4> steadyReadTerms { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f, 0.0f };

    // The spread, stereo offset and read-time followers in the lanes of the steady pass, while
    // blocks keep taking it: stereoSpread, stereoOffset, delayFromL and delayFromR are out of date
    // until keepSteadyFollowers hands the state back (every other pass calls it first; a snap of
    // the motion followers drops it).
    std::optional<LinearRamp4> steadyFollowers;
    void keepSteadyFollowers() noexcept;
    void runSteadyRounds (LinearRamp4& ramps, const ReadTimeTerms<Float4>& t, int fours) noexcept;
    void followDetune (int numSamples) noexcept;
    template <bool duckResting>
    void computeBlockFollowerTargets (int numSamples) noexcept;
    void snapSecondReadFollowers() noexcept;

    // Per-block glue at rest: the idle-weave second loop's gains and buffers.
    template <typename V>
    struct IdleGains
    {
        V level, panLeft, panRight, orvel, power, polarity, weave;
    };

    struct IdleMixRun
    {
        const float* mainL;
        const float* mainR;
        const float* chorusL;
        const float* chorusR;
        float* wetL;
        float* wetR;                // null: a mono wet buffer takes the mean
    };

    template <typename V>
    static IdleGains<V> gainsAt (const SecondLoopValues& values, int k) noexcept;
    template <typename V>
    static IdleGains<V> heldGains (const SecondLoopValues& values) noexcept;
    IdleMixRun idleMixRun (juce::AudioBuffer<float>& wet, bool stereoOut) noexcept;
    template <bool writes, typename V>
    static void mixIntoWet (const IdleMixRun& run, const IdleGains<V>& gains, bool choruses, int k) noexcept;
    template <bool writes>
    void mixMovingIntoWet (const IdleMixRun& run, int numSamples) noexcept;
    static void clearWetForAdding (const BlockContext& context) noexcept;

    // The read times of a block the steady pass does not take (see computeBlockReadTimes).
    void computeMovingReadTimes (int numSamples, bool stereo, bool usual, bool followersSettled, bool spaceDrag,
                                 bool swirlDrag) noexcept;

    // The resting voice: every block decision of the last block stood (parameters and tempo
    // unchanged, motion and swirl followers resting, load terms still, the steady pass taken, the
    // weave stage idle on resting inputs, the second loop's gains held), so the next block on the
    // same inputs takes them again after one test. Dropped with blockParametersKept.
    bool restingBlock = false;

    /** What the first loop decided for its block. */
    struct FirstLoopPlan
    {
        bool stereo, usual, followersSettled, detuneHeld, spaceDrag, swirlDrag;
        bool steadyInputsHeld;      // a resting block: the steady pass's inputs, but for the waveform, are the last block's
    };

    bool restsOn (const BlockContext& context, const RawParameters& p) const noexcept;
    void runRestingBlock (const BlockContext& context) noexcept;
    void followSwirl (int numSamples) noexcept;
    void fillRestingLanes (int numSamples) noexcept;
    void catchUpSecondReadFollowers() noexcept;
    bool secondReadsOnLastReads = false;        // delayToL and delayToR are behind: they rest on probe.readLeft and readRight
    bool runFirstLoopPasses (const BlockContext& context, const FirstLoopPlan& plan) noexcept;
    void runHeldSecondLoop (const BlockContext& context) noexcept;
    IdleGains<Float8> heldGainLanes { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };     // restingSecondLoop's gains, set with it
    template <bool writes>
    void mixHeldIntoWet (const IdleMixRun& run, const SecondLoopValues& values, int numSamples) noexcept;

    float tapDirection = 1.0f;
    float lastSpace = 5.0f;
    int32_t dragHold = 0;

    Probe probe;

    // The detune, depth, space and space-jump followers rest (the jump at 0) where the raw
    // parameters left them: kept from the first loop that finds them so until a retarget or snap.
    bool motionResting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusVoice)
};

VORTANE_TARGET_END

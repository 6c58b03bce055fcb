/*
 * Runs the vintage stage in place on one or two channels. Each sample passes through two
 * feed-forward echo taps, then a swept short tap, then a crossfade into tanh saturation followed
 * by a low and a high shelf. Per-sample ramps for the switch and shelf gains, the gliding load
 * values and one LFO phase are shared by both channels, while delay lines and filter state are
 * separate. prepare must run before process, since it sizes the delay lines and creates the
 * second-order designs.
 */
#include "tests/engine/globalreference/VintageStage.h"
#include "engine/ExactMath.h"
#include "engine/ExactFloor.h"
#include "engine/Smoothstep.h"

#include <algorithm>
#include <cmath>

#include "tests/engine/globalreference/CookbookBiquad.h"

using namespace vortane::engine;

namespace globalreference
{
namespace
{
constexpr float shelfQ = 0.7071f;
constexpr float lowShelfHz = 90.0f;
constexpr float highShelfHz = 5000.0f;
constexpr float lfoHz = 0.11f;
constexpr int redesignInterval = 16;
// Smallest linear gain change, measured from the last designed gain, that triggers a new design.
// Slow drifts therefore add up until they cross it.
constexpr float redesignThreshold = 0.0005f;

float smoothstep (float x) noexcept { return Smoothstep::ss (x); }
}

void VintageStage::prepare (double sampleRate, int shortDelaySize, bool switchedOn, float lfoPhase)
{
    fs = std::max (1.0f, (float) sampleRate);
    delaySize = std::max (1, shortDelaySize);

    vintageDelayL.prepare (delaySize);
    vintageDelayR.prepare (delaySize);
    vintageLfoPhase = lfoPhase;

    for (auto* f : { &vintageLowL, &vintageLowR, &vintageHighL, &vintageHighR })
        f->coefficients = CookbookBiquad::makeUnity();

    const auto wLow = CookbookBiquad::omega (lowShelfHz, fs);
    const auto wHigh = CookbookBiquad::omega (highShelfHz, fs);
    CookbookBiquad::lowShelf (*vintageLowL.coefficients, wLow, shelfQ, 1.0f);
    CookbookBiquad::lowShelf (*vintageLowR.coefficients, wLow, shelfQ, 1.0f);
    CookbookBiquad::highShelf (*vintageHighL.coefficients, wHigh, shelfQ, 1.0f);
    CookbookBiquad::highShelf (*vintageHighR.coefficients, wHigh, shelfQ, 1.0f);

    // Must follow the designs, because reset takes each filter's order from its present
    // coefficients.
    for (auto* f : { &vintageLowL, &vintageLowR, &vintageHighL, &vintageHighR })
        f->reset();

    // No real gain lies near -1, so the first redesign always computes both shelves.
    vintageLowDesigned = -1.0f;
    vintageHighDesigned = -1.0f;
    vintageCountdown = 0;

    vintageRamp.setLength (sampleRate, 0.023);
    vintageLowGain.setLength (sampleRate, 0.023);
    vintageHighGain.setLength (sampleRate, 0.023);
    vintageRamp.snap (switchedOn ? 1.0f : 0.0f);
    vintageLowGain.snap (1.0f);
    vintageHighGain.snap (1.0f);

    // A matching pair: switch value 0 means 0 dB, hence gain 1.
    lastSwitch = 0.0f;
    lastSwitchGain = 1.0f;
    loadPrimed = false;
}

void VintageStage::reset (float lfoPhase) noexcept
{
    vintageDelayL.reset();
    vintageDelayR.reset();

    for (auto* f : { &vintageLowL, &vintageLowR, &vintageHighL, &vintageHighR })
        f->reset();

    // Makes the next sample check the shelf gains at once instead of finishing the old interval.
    vintageCountdown = 0;
    vintageLfoPhase = lfoPhase;
}

void VintageStage::redesign (float lowGain, float highGain) noexcept
{
    if (std::abs (lowGain - vintageLowDesigned) > redesignThreshold)
    {
        const auto w = CookbookBiquad::omega (lowShelfHz, fs);
        const auto A = CookbookBiquad::amplitudeForGain (lowGain);
        CookbookBiquad::lowShelf (*vintageLowL.coefficients, w, shelfQ, A);
        CookbookBiquad::lowShelf (*vintageLowR.coefficients, w, shelfQ, A);
        vintageLowDesigned = lowGain;
    }

    if (std::abs (highGain - vintageHighDesigned) > redesignThreshold)
    {
        const auto w = CookbookBiquad::omega (highShelfHz, fs);
        const auto A = CookbookBiquad::amplitudeForGain (highGain);
        CookbookBiquad::highShelf (*vintageHighL.coefficients, w, shelfQ, A);
        CookbookBiquad::highShelf (*vintageHighR.coefficients, w, shelfQ, A);
        vintageHighDesigned = highGain;
    }
}

void VintageStage::process (float* left, float* right, int numSamples, bool switchedOn, const Load& load) noexcept
{
    // Retargeting comes before the early return, so a switch change is taken up even by an empty
    // block.
    vintageRamp.retarget (switchedOn ? 1.0f : 0.0f);
    vintageLowGain.retarget (switchedOn ? lowShelfOnGain : 1.0f);
    vintageHighGain.retarget (switchedOn ? highShelfOnGain : 1.0f);

    if (left == nullptr || numSamples < 1)
        return;

    // The first block after prepare has no earlier values to glide from, so it snaps. reset leaves
    // the flag alone, so later blocks keep gliding.
    if (loadPrimed)
    {
        depthGlide.start (load.meanVoiceDepth, numSamples);
        orvelGlide.start (load.maxOrvel, numSamples);
        widthGlide.start (load.width, numSamples);
    }
    else
    {
        depthGlide.snap (load.meanVoiceDepth);
        orvelGlide.snap (load.maxOrvel);
        widthGlide.snap (load.width);
        loadPrimed = true;
    }

    // Kept at 1 or more so that the clamp in tap never gets an upper bound below its lower one.
    const auto maxD = std::max (1.0f, (float) (delaySize - 1));
    const auto msToSamples = fs / 1000.0f;
    const auto phaseStep = lfoHz / fs;

    // Milliseconds to a delay in samples; at 44100 Hz, 3.7 ms gives about 163.2, unless the line
    // is shorter.
    const auto tap = [&] (float ms) { return std::clamp (ms * msToSamples, 1.0f, maxD); };
    const auto l1 = tap (3.7f), l2 = tap (7.9f), r1 = tap (4.4f), r2 = tap (8.6f);

    for (int i = 0; i < numSamples; ++i)
    {
        // The load glides from the last block's values to this one's.
        const auto D = depthGlide.next();
        const auto O = std::max (0.0f, orvelGlide.next());
        const auto base = 0.45f * D + 0.25f * O;
        const auto sD = smoothstep ((D - 0.4f) / 0.49999997f);
        const auto wv = 0.1f * std::clamp (widthGlide.next(), 0.0f, 1.0f);

        const auto gLow = vintageLowGain.next();
        const auto gHigh = vintageHighGain.next();

        // Tests the count before the decrement: from 0 it redesigns at once, then again every 16
        // samples.
        const auto before = vintageCountdown--;
        if (before <= 1)
        {
            vintageCountdown = redesignInterval;
            redesign (gLow, gHigh);
        }

        const auto v = vintageRamp.next();
        // The gain is recomputed only while the switch ramp moves; fully on it is -2 dB, about
        // 0.794.
        if (v != lastSwitch)
        {
            lastSwitch = v;
            lastSwitchGain = ExactMath::decibelsToGain (-2.0f * v);
        }
        const auto gv = lastSwitchGain;

        vintageLfoPhase += phaseStep;
        vintageLfoPhase -= exactFloor (vintageLfoPhase);
        // Subtracting the floor of a tiny negative phase can round up to exactly 1, which belongs
        // at 0.
        if (vintageLfoPhase >= 1.0f)
            vintageLfoPhase = 0.0f;
        const auto s = ExactMath::sin (juce::MathConstants<float>::twoPi * vintageLfoPhase);

        // With width, switch, D and O all at 1, a is 0.1 + 0.2 + 0.7 = 1 and wet reaches 0.75.
        // Switched off, wet is 0 and the echoes vanish.
        const auto a = std::clamp (wv + 0.2f * v + base, 0.0f, 1.0f);
        const auto wet = std::clamp (0.45f * a + 0.3f, 0.0f, 0.75f) * v;
        const auto k1 = 0.1f * (1.0f - 0.25f * a);
        const auto k2 = 0.06f * (1.0f - 0.25f * a);
        // Not scaled by the switch, so the swept tap still acts on deep voices when vintage is
        // off.
        const auto mA = (0.045f * a + 0.035f) * sD;

        {
            const auto x = left[i];
            const auto t1 = vintageDelayL.read (l1);
            const auto t2 = vintageDelayL.read (l2);
            const auto tm = vintageDelayL.read (tap (1.25f + 0.35f * s));
            // Pushed after the reads, so taps see only earlier input; pushing x rather than the
            // result keeps the echoes from feeding back.
            vintageDelayL.push (x);

            const auto y1 = x + wet * (k1 * t1 + k2 * t2);
            const auto y2 = y1 + mA * (tm - y1);
            // Crossfades from y2 at v = 0 to the saturated, shelved signal at v = 1. The filters
            // run even at 0, so their state is current when the switch fades in.
            left[i] = y2 + v * (gv * vintageHighL.processSample (vintageLowL.processSample (ExactMath::tanh (1.5f * y2))) - y2);
        }

        if (right != nullptr)
        {
            const auto x = right[i];
            const auto t1 = vintageDelayR.read (r1);
            const auto t2 = vintageDelayR.read (r2);
            // The sweep has the opposite sign to the left channel: as the left tap rises to 1.6
            // ms, this one falls to 1.0 ms.
            const auto tm = vintageDelayR.read (tap (1.35f - 0.35f * s));
            vintageDelayR.push (x);

            const auto y1 = x + wet * (k1 * t1 + k2 * t2);
            const auto y2 = y1 + mA * (tm - y1);
            right[i] = y2 + v * (gv * vintageHighR.processSample (vintageLowR.processSample (ExactMath::tanh (1.5f * y2))) - y2);
        }
    }
}
} // namespace globalreference

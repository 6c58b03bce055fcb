/*
 * Draws new values for the two voices, the shared controls and the filters, and sends them to the
 * host as parameter changes. All writes pass through setPlainValueAsGesture, which takes plain
 * values, not normalised ones. The results depend on the order of the draws, so moving, adding or
 * dropping one changes what a given generator state produces. The processor's randomiseParameters
 * runs the whole pass and then recomputes the dirty mask under stateMutex.
 */
#include "processor/Randomiser.h"

#include <cmath>

#include "processor/ParameterIds.h"
#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"

Randomiser::Randomiser (juce::AudioProcessorValueTreeState& parametersToUse, bool controlsLocked, int numOutputChannels)
    : parameters (parametersToUse), locked (controlsLocked), outputChannels (numOutputChannels)
{
}

// convertTo0to1 first snaps the value to the parameter's legal range. The begin and end calls let
// the host record each value as one complete edit.
void Randomiser::setPlainValueAsGesture (const juce::String& parameterId, float plainValue)
{
    auto* parameter = parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

// A choice takes an index from 0 to its size minus one. Other ranged parameters are drawn evenly
// over the normalised travel, so a skewed range does not give evenly spread plain values.
void Randomiser::setRandomisedParameter (const juce::String& parameterId, juce::Random& random)
{
    auto* parameter = parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        setPlainValueAsGesture (parameterId, (float) random.nextInt (choice->choices.size()));
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        setPlainValueAsGesture (parameterId, random.nextBool() ? 1.0f : 0.0f);
    else
        setPlainValueAsGesture (parameterId, parameter->convertFrom0to1 (random.nextFloat()));
}

// The raw value is already plain, and a parameter change updates it before setValueNotifyingHost
// returns, so randomise can read "panOne" back at once.
float Randomiser::currentPlainValue (const juce::String& parameterId) const
{
    if (auto* value = parameters.getRawParameterValue (parameterId))
        return value->load();

    return 0.0f;
}

void Randomiser::randomise (juce::Random& random)
{
    randomiseVoice ("One", random);
    randomiseVoice ("Two", random);

    if (! locked)
    {
        setRandomisedParameter ("mix", random);
        // Spans -3 up to just below 3; a draw of 0.5 gives 0.
        setPlainValueAsGesture ("depth", random.nextFloat() * 6.0f - 3.0f);
        setPlainValueAsGesture ("tilt", random.nextFloat() * 6.0f - 3.0f);
    }

    const auto mirrorPan = random.nextBool();
    setRandomisedParameter ("panOne", random);

    // Mirrors around zero: a "panOne" of 0.4 gives -0.4.
    if (mirrorPan)
        setPlainValueAsGesture ("panTwo", -currentPlainValue ("panOne"));
    else
        setRandomisedParameter ("panTwo", random);

    // Draws 0 to 4 leave saturation at zero, 5 to 8 give less than 0.3, and 9 alone uses the full
    // span up to 1.
    const auto saturationDraw = random.nextInt (10);
    auto saturation = 0.0f;

    if (saturationDraw >= 5 && saturationDraw <= 8)
        saturation = random.nextFloat() * 0.3f;
    else if (saturationDraw == 9)
        saturation = random.nextFloat();

    setPlainValueAsGesture ("sat", saturation);

    // Steps of 0.01 from 0 to 2; a draw of 150 gives 1.5. With fewer than two outputs the width
    // stays as it is.
    if (outputChannels >= 2)
        setPlainValueAsGesture ("width", (float) random.nextInt (201) * 0.01f);

    setRandomisedParameter ("vintage", random);
    randomiseFilters (random);
}

void Randomiser::randomiseVoice (const juce::String& suffix, juce::Random& random)
{
    const auto time = random.nextBool();
    // Decides which of the two rate parameters is drawn below; the other one keeps its value.
    setPlainValueAsGesture ("time" + suffix, time ? 1.0f : 0.0f);

    const auto slow = chance (random, 60);

    if (! time)
    {
        setPlainValueAsGesture ("rate" + suffix, random.nextFloat() * (slow ? oneHertzRatePosition : 1.0f));
    }
    else
    {
        // Slow: "1/4" to "2 Bars"; otherwise any of the 19 divisions.
        const auto first = slow ? 12 : 0;
        // When slow, the draw of 0 to 6 lands on 12 to 18. Index 12 is stored as 12 / 18, about
        // 0.667, the form that ParameterText::subdivisionIndex reads.
        const auto index = juce::jlimit (0, numBpmSubdivisions - 1, first + random.nextInt (numBpmSubdivisions - first));
        setPlainValueAsGesture ("rateBpm" + suffix, (float) index / 18.0f);
    }

    setRandomisedParameter ("depth" + suffix, random);
    setRandomisedParameter ("waveform" + suffix, random);
    setRandomisedParameter ("orvel" + suffix, random);

    const auto narrowDetune = chance (random, 80);
    // Thousandths from 0 to 600, or from 601 to 1000, so the two bands meet without overlapping.
    const auto detune = narrowDetune ? random.nextInt (601) : 601 + random.nextInt (400);
    setPlainValueAsGesture ("detune" + suffix, (float) detune * 0.001f);

    setPlainValueAsGesture ("phase" + suffix, chance (random, 10) ? 1.0f : 0.0f);
    // Spans -6 up to just below 1; a draw of 0.5 gives -2.5.
    setPlainValueAsGesture ("level" + suffix, random.nextFloat() * 7.0f - 6.0f);

    const auto narrowSwirl = chance (random, 80);
    // The upper band ends at 501 + 249, so swirl never exceeds 0.75.
    const auto swirl = narrowSwirl ? random.nextInt (501) : 501 + random.nextInt (250);
    setPlainValueAsGesture ("swirl" + suffix, (float) swirl * 0.001f);

    // Even in the knob's travel: draw a position between those of the two limits.
    const auto shortSpace = chance (random, 80);
    const auto low = shortSpace ? 0.1f : 60.1f;
    const auto high = shortSpace ? 60.0f : 500.0f;

    if (auto* space = parameters.getParameter ("space" + suffix))
    {
        const auto a = space->convertTo0to1 (low);
        const auto b = space->convertTo0to1 (high);
        setPlainValueAsGesture ("space" + suffix, space->convertFrom0to1 (a + random.nextFloat() * (b - a)));
    }
    else
    {
        // Uses up the draw that the other branch makes, so the values drawn afterwards stay the
        // same.
        random.nextFloat();
    }
}

void Randomiser::randomiseFilters (juce::Random& random)
{
    const auto highOn = random.nextInt (8) != 0;
    const auto lowOn = random.nextInt (8) != 0;

    // Log-even draws in single precision, rounded to whole Hz with halves away from zero.
    auto hpf = hpfOffValue;

    // Spans 10 to 3000 Hz; a draw of 0.5 gives 10 times the square root of 300, rounded to 173.
    if (highOn)
        hpf = std::round (std::exp (std::log (10.0f) + random.nextFloat() * std::log (300.0f)));

    const auto wide = chance (random, 95);
    auto lpf = lpfOffValue;

    if (lowOn)
    {
        // Starts the low-pass above the high-pass by 2500 or 500 Hz. The highest start is 3000 +
        // 2500 = 5500, so the logarithm below stays positive.
        const auto low = highOn ? hpf + (wide ? 2500.0f : 500.0f) : 50.0f;
        lpf = std::round (std::exp (std::log (low) + random.nextFloat() * std::log (20000.0f / low)));
    }

    // Set them in the order that never puts the low-pass below the high-pass on the way.
    const auto currentLpf = currentPlainValue ("lpf");

    // With the low-pass at 1000 and new values of 2000 and 6000, 2000 exceeds 1000 - 500, so the
    // low-pass moves up first.
    if (currentLpf > 20000.0f || hpf <= currentLpf - 500.0f)
    {
        setPlainValueAsGesture ("hpf", hpf);
        setPlainValueAsGesture ("lpf", lpf);
    }
    else
    {
        setPlainValueAsGesture ("lpf", lpf);
        setPlainValueAsGesture ("hpf", hpf);
    }
}

//==============================================================================
void VortaneAudioProcessor::randomiseParameters (juce::Random& random)
{
    // Without a preset library the controls count as unlocked.
    const auto locked = presetLibrary != nullptr && presetLibrary->controlsLocked.load();

    Randomiser (parameters, locked, getTotalNumOutputChannels()).randomise (random);

    // Taken after the changes are made, so this function does not hold the mutex while the host
    // and listeners react to them.
    const std::scoped_lock lock (stateMutex);
    recomputeDirtyMask (activeSlot.load() != 0 ? 1 : 0);
}

#pragma once

#include "processor/VortaneAudioProcessor.h"

/** The editor a processor shows: the main editor inside the rescaling shell. */
juce::AudioProcessorEditor* createVortaneEditor (VortaneAudioProcessor& processor);

/** Registers createVortaneEditor as every processor's editor factory. */
void useVortaneEditor() noexcept;

/*
 * Gives processor tests their surroundings: temporary preset folders, preset text, parameter
 * access in plain units, state round trips and a clock moved by hand. A test derives from a
 * fixture that builds processors on a folder of its own, so tests do not share preset files. State
 * passes through the processor's binary form, with XML on either side for tests that inspect or
 * edit it.
 */
#pragma once

#include <atomic>
#include <map>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PresetLibrary.h"
#include "processor/VortaneAudioProcessor.h"

namespace testsupport
{
/** A fresh preset root in the temporary folder, deleted afterwards. */
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    /* createTempFile() only picks an unused name; the constructor body then makes the directory,
       as this member is initialised first. */
    juce::File folder = juce::File::createTempFile ("vortane-presets");
};

inline void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    /* A failed ASSERT returns from this helper only; the calling test runs on with the failure
       recorded. */
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
}

/** A preset document with one PARAM per (id, value) pair. */
inline juce::String presetText (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VortaneParams>\n");

    /* Values go in unescaped and in the given order, so duplicates and unreadable numbers reach
       the document as written. */
    for (const auto& [id, value] : values)
        text << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\n";

    return text + "</VortaneParams>\n";
}

inline float plain (VortaneAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

/* convertTo0to1() snaps to the parameter's legal values first, so what is read back may differ
   from what was passed. The ID must exist, as the pointer is used unchecked. */
inline void setPlain (VortaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float defaultPlain (VortaneAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

/** A millisecond clock that tests move by hand. */
inline std::atomic<juce::uint32> fakeNow { 1000000 };
/* A free function with global state, since the processor holds a bare function pointer. Processors
   on this clock share one time. */
inline juce::uint32 fakeClock() noexcept { return fakeNow.load(); }

inline void useFakeClock (VortaneAudioProcessor& p)
{
    fakeNow = 1000000;
    p.millisecondClock = &fakeClock;
    /* A limit set under the previous clock means nothing on this one, so it is cleared. */
    p.dirtySuppressUntilMs = 0;
}

inline juce::MemoryBlock saveState (VortaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline std::unique_ptr<juce::XmlElement> stateXml (VortaneAudioProcessor& p)
{
    const auto block = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock encode (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline void restore (VortaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline void restore (VortaneAudioProcessor& p, const juce::XmlElement& xml)
{
    restore (p, encode (xml));
}

inline juce::MemoryBlock snapshotOf (VortaneAudioProcessor& p, int slot)
{
    /* The returned copy is made before the lock is released. A slot above 0 reads the second
       snapshot, anything else the first. */
    const juce::SpinLock::ScopedLockType lock (p.slotLock);
    return p.slotSnapshot[(size_t) (slot > 0 ? 1 : 0)];
}

/** Values of all parameters in plain units, by ID. */
inline std::map<juce::String, float> allValues (VortaneAudioProcessor& p)
{
    std::map<juce::String, float> values;

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());

    return values;
}

/** Each test builds its own processor on its own preset root. */
class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    TempFolder root;

    std::unique_ptr<VortaneAudioProcessor> makeProcessor()
    {
        return std::make_unique<VortaneAudioProcessor> (root.folder);
    }

    juce::File presetFile (const juce::String& relativePath) const
    {
        /* The extension is appended, not substituted: "Pad 1.5" gives "Pad 1.5.zav". */
        return root.folder.getChildFile (relativePath + ".zav");
    }
};

/** A preset library on a root of its own (no factory presets in it), beside a processor
    whose parameters it reads and writes. */
class OwnLibraryTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        library = std::make_unique<PresetLibrary> (processor->parameters, libraryRoot.folder);
    }

    /** The file of a preset path below the library's root. */
    juce::File libraryFile (const juce::String& relativePath) const
    {
        return libraryRoot.folder.getChildFile (relativePath + ".zav");
    }

    TempFolder libraryRoot;
    /* Declared before the library, which works on its parameters, so it is destroyed after it. */
    std::unique_ptr<VortaneAudioProcessor> processor;
    std::unique_ptr<PresetLibrary> library;
};
}

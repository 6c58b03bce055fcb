// setStateInformation over arbitrary blobs, then getStateInformation: the processor must keep
// its invariants, and the state it saves must restore to the same state elsewhere.
//
// The first byte picks the form of the rest: 0 a raw blob; 1 the text of the outer document,
// wrapped as the framework does; 2 the text of slot A's snapshot, a zero byte, then the bytes
// of slot A's baseline blob, placed inside a saved state.

#include "fuzz/FuzzSupport.h"
#include "processor/UntrustedXml.h"

using namespace fuzzsupport;

namespace
{
struct Fixture
{
    // Fields are built in this order and destroyed in reverse, so the framework's initialiser is
    // alive for the whole life of both processors, which each get their own folder.
    juce::File scratch = makeScratchFolder();
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VortaneAudioProcessor> subject = std::make_unique<VortaneAudioProcessor> (scratch.getChildFile ("subject"));
    std::unique_ptr<VortaneAudioProcessor> mirror = std::make_unique<VortaneAudioProcessor> (scratch.getChildFile ("mirror"));
    std::unique_ptr<juce::XmlElement> savedTemplate;

    Fixture()
    {
        // The template is saved from the new subject before any input reaches it, so every form 2
        // blob starts from the same document.
        juce::MemoryBlock saved;
        subject->getStateInformation (saved);
        savedTemplate = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    }
};

Fixture& fixture()
{
    // The fixture is never deleted, so no processor is torn down at exit. Both live on from one
    // input to the next, so a result can also depend on the inputs before it.
    static auto* instance = new Fixture();
    return *instance;
}

juce::MemoryBlock wrapText (const uint8_t* data, size_t size)
{
    juce::MemoryOutputStream out;
    // Two 32-bit words, the text, then a zero byte that the length leaves out: 5 bytes of text
    // make a block of 4 + 4 + 5 + 1 = 14 bytes.
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (data, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blobFor (const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};

    // The same byte also sets isStateA in form 2: byte 2 gives 2 % 3 = 2 and flag 0, byte 5 gives
    // 5 % 3 = 2 and flag 5 / 3 = 1.
    const auto selector = data[0];
    ++data;
    --size;

    switch (selector % 3)
    {
        case 0: return { data, size };
        case 1: return wrapText (data, size);
        default: break;
    }

    // With "ab", a zero and "cd" left, textSize is 2 and the baseline is the last 2 bytes. Without
    // a zero byte all of it is text and the baseline is empty.
    const auto* zero = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const auto textSize = zero != nullptr ? (size_t) (zero - data) : size;
    const auto* baseline = zero != nullptr ? zero + 1 : data + size;

    juce::XmlElement xml (*fixture().savedTemplate);
    xml.setAttribute ("isStateA", (selector / 3) % 2);

    auto* stateA = xml.getChildByName ("STATE_A");
    stateA->deleteAllChildElements();
    stateA->addTextElement (wrapText (data, textSize).toBase64Encoding());

    auto* baselineA = xml.getChildByName ("BASELINE_A");
    baselineA->deleteAllChildElements();
    baselineA->addTextElement (juce::MemoryBlock (baseline, (size_t) (data + size - baseline)).toBase64Encoding());

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// Values must match exactly, except that parameters may move by 1e-5 and only the lowest bit of
// the shortcut setting counts.
void checkSameState (VortaneAudioProcessor& a, VortaneAudioProcessor& b)
{
    check (a.activeSlot.load() == b.activeSlot.load(), "active slot differs after a round trip");
    check (a.presetLibrary->controlsLocked.load() == b.presetLibrary->controlsLocked.load(), "lock differs after a round trip");
    check ((a.uiShortcutsEnabled.load() & 1) == (b.uiShortcutsEnabled.load() & 1), "shortcut switch differs after a round trip");
    check (a.devTuning == b.devTuning, "developer tuning differs after a round trip");

    for (int s = 0; s < 2; ++s)
    {
        check (a.getSlotPresetPath (s) == b.getSlotPresetPath (s), "preset path differs after a round trip");
        check (a.dirtyMask[(size_t) s].load() == b.dirtyMask[(size_t) s].load(), "dirty mask differs after a round trip");

        std::vector<float> x, y;
        a.getSlotBaseline (s, x);
        b.getSlotBaseline (s, y);
        check (x == y, "baseline differs after a round trip");
    }

    const auto x = normalisedValues (a);
    const auto y = normalisedValues (b);

    for (const auto& [id, value] : x)
        check (std::abs (value - y.at (id)) <= 1.0e-5f, "parameter differs after a round trip");
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    const auto blob = blobFor (data, size);

    f.subject->setStateInformation (blob.getData(), (int) blob.getSize());
    // Called by hand because this function runs no message loop to deliver it, so whatever is
    // deferred to it happens before the checks.
    f.subject->handleAsyncUpdate();

    checkParameters (*f.subject);
    checkSlots (*f.subject);

    juce::MemoryBlock a, b;
    check (f.subject->getSlotState (0, a) && f.subject->getSlotState (1, b), "a slot holds no valid snapshot");

    juce::MemoryBlock saved;
    f.subject->getStateInformation (saved);
    check (UntrustedXml::parseBinary (saved.getData(), saved.getSize()) != nullptr, "the saved state cannot be read back");

    // The mirror still holds what the previous input left in it, so a value that the saved state
    // fails to carry can show up as a difference.
    f.mirror->setStateInformation (saved.getData(), (int) saved.getSize());
    checkSameState (*f.subject, *f.mirror);
    return 0;
}
